/*
 * Tests PackStx end to end. The fixture holds picture bytes by path and gives PackStx a reader
 * over them. One test packs a full description and opens the result with VeskStxFile to check the
 * composed stand. The other runs a table of bad descriptions, each of which must fail with a
 * reason containing a given phrase.
 */
#include "stage/stx_packer.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/sjis.h"

#include "test_support/stx_test_env.h"

namespace {

class StxPackerTest : public StxTestEnv {
 protected:
  // Pictures by path, as the packer's reader sees them.
  std::map<std::string, Bytes> files{
      {"pic/body.png", PngFile(40, 60, std::vector<std::uint32_t>(2400, kBody), true)},
      {"pic/smile.png", PngFile(10, 8, std::vector<std::uint32_t>(80, kSmile), true)},
      {"eye0.png", PngFile(10, 4, std::vector<std::uint32_t>(40, kEye(0)), true)},
      {"eye1.png", PngFile(10, 4, std::vector<std::uint32_t>(40, kEye(1)), true)},
  };
  // Copies the bytes for a known path and returns false for any other, which is how the "cannot
  // read" case arises. It captures this, so it also sees entries added to files later, such as
  // a/body.png.
  StxFileReader Reader() {
    return [this](const std::string& path, std::vector<std::uint8_t>& out) {
      auto it = files.find(path);
      if (it == files.end()) return false;
      out = it->second;
      return true;
    };
  }
  // The cloth id is not ASCII, so the Shift-JIS conversion of names is exercised. body serves as
  // both cloth and clothmask, smile is face 1's single layer, and eye0 and eye1 are face 2's
  // frames, with only eye0 carrying the eye option.
  static constexpr const char* kDescription = R"({
    "rect": [100, 50, 140, 110],
    "faces": {"1": 0, "2": 0},
    "bases": {"0": {"cloth": {"制服": ["body"]}, "clothmask": {"制服": ["body"]},
                    "face": {"1": ["smile"], "2": ["eye0", "eye1"]}}},
    "layers": {"body": {"file": "pic/body.png", "rect": [100, 50, 140, 110]},
               "smile": {"file": "pic/smile.png", "rect": [115, 60, 125, 68]},
               "eye0": {"file": "eye0.png", "rect": [115, 60, 125, 64], "option": "eye"},
               "eye1": {"file": "eye1.png", "rect": [115, 60, 125, 64]}}
  })";
};

TEST_F(StxPackerTest, PackedFileComposes) {
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  std::string error;
  ASSERT_TRUE(PackStx(kDescription, Reader(), out.get(), error)) << error;
  out->Seek(0);
  ref_ptr<VeskStxFile> file(new VeskStxFile());
  ASSERT_EQ(file->Open(out.get()), S_OK);
  // 140 is the right edge of the description's rect [100, 50, 140, 110].
  EXPECT_EQ(file->Rect().right, 140);
  const std::string cloth = platform::ToSjis("制服");
  StxPicture single, blinking;
  ASSERT_EQ(file->GetData(cloth.c_str(), 1, &single), S_OK);
  // With the picture's origin at the stand's corner (100, 50), row 10, column 15 is the point
  // (115, 60), the smile's top-left pixel. Row 9 lies just above it, so only the body shows there.
  EXPECT_EQ(single.picture->GetRowTable()[10][15], kSmile);
  EXPECT_EQ(single.picture->GetRowTable()[9][15], kBody);
  ASSERT_EQ(file->GetData(cloth.c_str(), 2, &blinking), S_OK);
  EXPECT_EQ(blinking.option, "eye");
  ASSERT_EQ(blinking.faceFrames.size(), 2u);
  EXPECT_EQ(blinking.faceFrames[1].picture->GetRowTable()[0][0], kEye(1));
  // The clothmask list is checked only for existing under the Shift-JIS cloth key, not through
  // composition.
  EXPECT_NE(file->Info()->FindData(("StxInfo/base/0/clothmask/" + cloth).c_str()), nullptr);
}

TEST_F(StxPackerTest, BadDescriptionsAreRefused) {
  const struct {
    const char* description;
    const char* says;
  } cases[] = {
      {"{", "bad description"},
      {R"({"layers": {}})", "needs"},
      {R"({"rect": [0, 0, 1], "layers": {}})", "four integers"},
      {R"({"rect": [0, 0, 1, 9999999], "layers": {}})", "out of range"},
      {R"({"rect": [0, 0, 1, 1], "layers": {}, "extra": 1})", "unknown key"},
      {R"({"rect": [0, 0, 1, 1], "faces": {"x": 0}, "layers": {}})", "not a number"},
      {R"({"rect": [0, 0, 1, 1], "bases": {"0": {"cloth": {"a/b": ["x"]}}}, "layers": {}})", "bad name"},
      {R"({"rect": [0, 0, 1, 1], "layers": {"x": {"file": "missing.png"}}})", "cannot read"},
      {R"({"rect": [0, 0, 1, 1], "layers": {"x": {"file": "pic/body.png"}, "y": {"file": "a/body.png"}}})",
       "two files"},
  };
  // Makes a/body.png readable too, so a duplicate member name is the only reason the two-files
  // case can fail.
  files["a/body.png"] = Bytes{1, 2, 3};
  for (const auto& c : cases) {
    ref_ptr<VeskMemStream> out(new VeskMemStream());
    std::string error;
    // Each case must both fail and report its phrase, so a case that fails for some other reason
    // is caught.
    EXPECT_FALSE(PackStx(c.description, Reader(), out.get(), error)) << c.description;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.description << ": " << error;
  }
}

}  // namespace
