/*
 * Tests VeskStxFile on sample archives built by the test environment. It checks which rectangle
 * Open settles on, how damaged or incomplete archives fail and when the warning box appears, and
 * how GetData composes one face or several frames. It also checks which missing entries fail
 * without touching the result, and that two files loaded by name keep their layer caches apart. At
 * and SizeOf read the pixels and sizes of the composed pictures.
 */
#include "stage/stx_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/sjis.h"
#include "test_support/scratch_dir.h"
#include "test_support/stx_test_env.h"

namespace {

using StxFileTest = StxTestEnv;

// Reads the pixel at column x, row y through the row table; callers must pass coordinates inside
// the picture.
std::uint32_t At(IGBg* bg, int x, int y) { return bg->GetRowTable()[y][x]; }
BgSize SizeOf(IGBg* bg) {
  BgSize s{0, 0};
  bg->GetSize(&s.width, &s.height);
  return s;
}

TEST_F(StxFileTest, OpenTakesTheStandRectOrTheSetRect) {
  const struct {
    BgRect set;
    bool present;
    BgRect expected;
  } cases[] = {
      {{0, 0, 0, 0}, false, {100, 50, 140, 110}},
      {{0, 0, 0, 600}, true, {100, 50, 140, 110}},  // empty across: ignored
      {{5, 0, 9, 0}, true, {100, 50, 140, 110}},    // empty down: ignored
      {{10, 20, 30, 40}, true, {10, 20, 30, 40}},
  };
  // The sample's stand rect is {100, 50, 140, 110}, and a set rect replaces it only when it is
  // non-empty both ways.
  for (const auto& c : cases) {
    ref_ptr<IGCDBNode> info = SampleInfo();
    if (c.present) SetRect(info.get(), "LayerInfo/%%set/0/rect", c.set);
    ref_ptr<VeskStxFile> file = OpenSample(info.get());
    EXPECT_EQ(file->Rect().left, c.expected.left);
    EXPECT_EQ(file->Rect().top, c.expected.top);
    EXPECT_EQ(file->Rect().right, c.expected.right);
    EXPECT_EQ(file->Rect().bottom, c.expected.bottom);
  }
}

// Damage of every kind ends in a failure, never a crash; only a readable tree that is not a
// character description, or one with a rectangle out of range, shows the box.
TEST_F(StxFileTest, DamagedFilesFail) {
  // "empty" and "cut short" fail in the archive before any tree is read, so no box shows. The
  // other three have readable trees that are refused: no StxInfo, a right edge of 2^30, and a left
  // edge of -2^25, both beyond 2^20.
  const Bytes good = FileBytes(SampleInfo().get(), SampleMembers());
  ref_ptr<IGCDBNode> noStx = CreateCDBNode();
  ASSERT_TRUE(noStx);
  noStx->GetLong("Other/x")->Set(1);
  ref_ptr<IGCDBNode> farRect = SampleInfo();
  SetRect(farRect.get(), "StxInfo/rect", BgRect{0, 0, 1 << 30, 10});
  ref_ptr<IGCDBNode> farSet = SampleInfo();
  SetRect(farSet.get(), "LayerInfo/%%set/0/rect", BgRect{-(1 << 25), 0, 10, 10});
  const struct {
    const char* what;
    Bytes bytes;
    bool box;
  } cases[] = {
      {"empty", {}, false},
      {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), false},
      {"no StxInfo", FileBytes(noStx.get(), SampleMembers()), true},
      {"stand rect out of range", FileBytes(farRect.get(), SampleMembers()), true},
      {"set rect out of range", FileBytes(farSet.get(), SampleMembers()), true},
  };
  for (const auto& c : cases) {
    // The box list is cleared for each case so each one sees only its own messages.
    platform::headless::ClearMessageBoxes();
    ref_ptr<VeskStxFile> file(new VeskStxFile());
    EXPECT_LT(file->Open(StreamOf(c.bytes).get()), 0) << c.what;
    if (c.box) {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{platform::ToSjis("stxファイルが異常です")}) << c.what;
    } else {
      EXPECT_TRUE(BoxTexts().empty()) << c.what;
    }
  }
}

TEST_F(StxFileTest, ArchiveWithoutInfoFails) {
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  ref_ptr<IGArchive> archive;
  ASSERT_EQ(CreateByClassId(CLSID_VeskArchive2, archive), S_OK);
  ASSERT_EQ(archive->Create(out.get()), S_OK);
  ASSERT_EQ(archive->AddData("body.png", "x", 1), S_OK);
  ASSERT_EQ(archive->EndCreate(), S_OK);
  // Reading starts from the start of what was written. The archive holds only a picture member, so
  // opening "info" fails.
  out->Seek(0);
  ref_ptr<VeskStxFile> file(new VeskStxFile());
  EXPECT_LT(file->Open(out.get()), 0);
}

// Face 1 has one face layer. The smile lands at columns 15 to 24 and rows 10 to 17 of the 40-wide
// body. Its neighbours at column 14, column 25 and row 18 stay body.
TEST_F(StxFileTest, SingleFaceIsDrawnIntoTheBody) {
  ref_ptr<VeskStxFile> file = OpenSample();
  StxPicture p;
  ASSERT_EQ(file->GetData("uniform", 1, &p), S_OK);
  EXPECT_TRUE(p.faceFrames.empty());
  EXPECT_EQ(p.bodyRect.left, 100);
  EXPECT_EQ(p.fileRect.bottom, 110);
  ASSERT_TRUE(p.picture);
  EXPECT_EQ(SizeOf(p.picture.get()).width, 40);
  EXPECT_EQ(At(p.picture.get(), 14, 10), kBody);
  EXPECT_EQ(At(p.picture.get(), 15, 10), kSmile);
  EXPECT_EQ(At(p.picture.get(), 24, 17), kSmile);
  EXPECT_EQ(At(p.picture.get(), 25, 17), kBody);
  EXPECT_EQ(At(p.picture.get(), 24, 18), kBody);
}

// Face 2's three eye frames each become a 10×4 picture with the body beneath, the first layer's
// "eye" option comes through, and the body picture is not drawn into.
TEST_F(StxFileTest, SeveralFramesEachCarryTheBody) {
  ref_ptr<VeskStxFile> file = OpenSample();
  StxPicture p;
  ASSERT_EQ(file->GetData("uniform", 2, &p), S_OK);
  EXPECT_EQ(p.option, "eye");
  ASSERT_EQ(p.faceFrames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    IGBg* f = p.faceFrames[i].picture.get();
    EXPECT_EQ(SizeOf(f).width, 10);
    EXPECT_EQ(SizeOf(f).height, 4);
    EXPECT_EQ(At(f, 0, 0), kEye(i));
    EXPECT_EQ(At(f, 9, 3), kEye(i));
  }
  EXPECT_EQ(At(p.picture.get(), 15, 10), kBody);  // the body itself stays bare
}

// A frame whose rectangle is larger than its picture is filled by the body beneath it.
TEST_F(StxFileTest, FrameRectLargerThanItsPictureShowsTheBody) {
  // eye1 at 110,60,130,70 gives a 20×10 canvas. Its own 10×4 pixels sit at the top left, and the
  // body shows elsewhere, for example at 12, 9.
  ref_ptr<IGCDBNode> info = SampleInfo();
  SetRect(info.get(), "LayerInfo/eye1/0/rect", BgRect{110, 60, 130, 70});
  ref_ptr<VeskStxFile> file = OpenSample(info.get());
  StxPicture p;
  ASSERT_EQ(file->GetData("uniform", 2, &p), S_OK);
  IGBg* f = p.faceFrames[1].picture.get();
  EXPECT_EQ(SizeOf(f).width, 20);
  EXPECT_EQ(At(f, 0, 0), kEye(1));
  EXPECT_EQ(At(f, 12, 9), kBody);
}

TEST_F(StxFileTest, MissingEntriesFailAndLeaveTheResult) {
  ref_ptr<IGCDBNode> info = SampleInfo();
  info->GetString("StxInfo/face/5")->Set("zero");                       // not an integer
  SetRect(info.get(), "LayerInfo/eye2/0/rect", BgRect{0, 0, 4000, 4000});  // more than its pictures
  info->GetLong("StxInfo/face/6")->Set(0);
  SetStrings(info.get(), "StxInfo/base/0/face/6", {"smile", "nomember"});
  info->GetNode("LayerInfo/nomember/0")->GetString("filename")->Set("nothing.png");
  ref_ptr<VeskStxFile> file = OpenSample(info.get());
  const struct {
    const char* cloth;
    int face;
  } cases[] = {{"uniform", 9}, {"uniform", 5}, {"jacket", 1}, {"ghost", 1}, {"uniform", 2}, {"uniform", 6}};
  for (const auto& c : cases) {
    StxPicture p;
    // option is preset so the test can see that a failing GetData leaves out as it was.
    p.option = "kept";
    EXPECT_EQ(file->GetData(c.cloth, c.face, &p), E_FAIL) << c.cloth << " " << c.face;
    EXPECT_EQ(p.option, "kept");
    EXPECT_FALSE(p.picture);
  }
  StxPicture p;
  ASSERT_EQ(file->GetData("uniform", 4, &p), S_OK);  // a face layer without a picture is skipped
  EXPECT_EQ(At(p.picture.get(), 15, 10), kBody);
}

TEST_F(StxFileTest, LayerOptionAndLoadBg) {
  ref_ptr<VeskStxFile> file = OpenSample();
  EXPECT_EQ(file->GetLayerOption("eye0"), "eye");
  EXPECT_EQ(file->GetLayerOption("eye1"), "");
  EXPECT_EQ(file->GetLayerOption("nothing"), "");
  ref_ptr<IGBg> picture;
  BgRect rect{1, 2, 3, 4};
  // "nothing" has no layer: S_OK with the picture empty and the rect kept at {1,2,3,4}. "ghost"
  // has a rect but no picture, so only the rect is filled.
  EXPECT_EQ(file->LoadBg("nothing", 0, &picture, &rect), S_OK);
  EXPECT_FALSE(picture);
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(file->LoadBg("ghost", 0, &picture, &rect), S_OK);  // a rectangle but no picture
  EXPECT_FALSE(picture);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(file->LoadBg("smile", 0, &picture, &rect), S_OK);
  ASSERT_TRUE(picture);
  EXPECT_EQ(rect.right, 125);
}

// Files loaded by name cache their layers under names that carry the file's name.
TEST_F(StxFileTest, SameLayerNameInTwoFilesSharesNothing) {
  platform::ScratchDir dir(true);
  ref_ptr<IGCDBNode> info = SampleInfo();
  // Both files get the same tree but bodies of different solid colours. Because the cache name
  // includes the file's name, the pixel at 0, 0 of each face-3 picture shows its own file's body.
  auto write = [&](const char* name, std::uint32_t colour) {
    std::vector<StxMember> members = SampleMembers();
    members[0] = Solid("body.png", 40, 60, colour);
    const Bytes bytes = FileBytes(info.get(), members);
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  };
  write("a.stx", 0xFF112233);
  write("b.stx", 0xFF445566);
  ref_ptr<VeskStxFile> a(new VeskStxFile()), b(new VeskStxFile());
  ASSERT_EQ(a->Load("a.stx"), S_OK);
  ASSERT_EQ(b->Load("b.stx"), S_OK);
  EXPECT_EQ(a->Name(), "a.stx");
  StxPicture pa, pb;
  ASSERT_EQ(a->GetData("uniform", 3, &pa), S_OK);
  ASSERT_EQ(b->GetData("uniform", 3, &pb), S_OK);
  EXPECT_EQ(At(pa.picture.get(), 0, 0), 0xFF112233u);
  EXPECT_EQ(At(pb.picture.get(), 0, 0), 0xFF445566u);
  ref_ptr<VeskStxFile> missing(new VeskStxFile());
  // A name the file system cannot open gives E_FAIL.
  EXPECT_EQ(missing->Load("c.stx"), E_FAIL);
}

}  // namespace
