/*
 * Tests VeskStxSprite against the test environment's sample file. The tests cover placement by
 * SetFile, a single face with no face sprite, the blink schedule's timing (read back through which
 * frame the face sprite shows), still frames without the eye option, tinting and a failed
 * composition. Stand keeps the opened file in the fixture so TearDown can drop it first.
 */
#include "stage/stx_sprite.h"

#include <gtest/gtest.h>

#include "test_support/stx_test_env.h"

namespace {

class StxSpriteTest : public StxTestEnv {
 protected:
  void TearDown() override {
    file.Reset();  // before the modules go
    StxTestEnv::TearDown();
  }
  // Opens the sample again on each call and replaces file; a stand made earlier keeps its own
  // reference through SetFile. The tests use face 1 as a single frame, face 2 for eye frames and
  // face 3 for several frames without the eye option.
  ref_ptr<VeskStxSprite> Stand(std::int32_t face, std::uint32_t tint = 0) {
    ref_ptr<VeskStxSprite> s(new VeskStxSprite());
    file = OpenSample();
    EXPECT_EQ(s->SetFile(file.get()), S_OK);
    s->STX_SetStand("uniform", face, 0, tint);
    root_->AddChild(s.get(), 0);
    return s;
  }
  // The face frame the face sprite shows, or -1 without one.
  static int ShownFrame(VeskStxSprite* s) {
    // Matches the face sprite's image by pointer against each face frame; -2 means the image is
    // none of them.
    if (!s->FaceSprite()) return -1;
    ref_ptr<IGBg> shown;
    IGBg* raw = nullptr;
    if (s->FaceSprite()->GetImage(&raw, nullptr) != S_OK) return -1;
    shown = ref_ptr<IGBg>(raw);
    raw->Release();
    for (std::size_t i = 0; i < s->Picture().faceFrames.size(); ++i)
      if (s->Picture().faceFrames[i].picture.GetRaw() == shown.GetRaw()) return static_cast<int>(i);
    return -2;
  }
  // Top-left pixel, used to tell pictures apart by content.
  static std::uint32_t First(const ref_ptr<IGBg>& p) { return p.GetRaw()->GetRowTable()[0][0]; }
  ref_ptr<VeskStxFile> file;
};

TEST_F(StxSpriteTest, SetFilePlacesTheSprite) {
  ref_ptr<VeskStxSprite> s(new VeskStxSprite());
  // Both a null file and a file that was never opened are refused.
  EXPECT_EQ(s->SetFile(nullptr), E_FAIL);
  ref_ptr<VeskStxFile> unopened(new VeskStxFile());
  EXPECT_EQ(s->SetFile(unopened.get()), E_FAIL);
  ref_ptr<VeskStxFile> f = OpenSample();
  ASSERT_EQ(s->SetFile(f.get()), S_OK);
  // The sample's rect starts at (100, 50) and spans 40 by 60.
  EXPECT_EQ(s->GetPosition()->x, 100);
  EXPECT_EQ(s->GetPosition()->y, 50);
  std::int32_t w = 0, h = 0;
  s->GetSize(&w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 60);
}

TEST_F(StxSpriteTest, SingleFaceHasNoFaceSprite) {
  ref_ptr<VeskStxSprite> s = Stand(1);
  // Even after time passes, a single-frame face gets no face sprite.
  FrameAt(0);
  FrameAt(3000);
  EXPECT_EQ(s->FaceSprite(), nullptr);
  ASSERT_NE(s->BodySprite(), nullptr);
  EXPECT_EQ(s->BodySprite()->GetPosition()->x, 100);
  EXPECT_EQ(s->Face(), 1);
}

// Frame 0 for 2 to 5 s, then frame 1 for 50 ms and frame 2 for 120 ms, and so on round the
// schedule, which repeats.
TEST_F(StxSpriteTest, EyesBlinkOnTheirSchedule) {
  ref_ptr<VeskStxSprite> s = Stand(2);
  const auto& schedule = s->BlinkSchedule();
  ASSERT_EQ(schedule.size(), 14u);
  // first is the random opening wait, within 2000 .. 4999 ms.
  const std::int32_t first = schedule[0].second;
  EXPECT_GE(first, 2000);
  EXPECT_LT(first, 5000);
  EXPECT_GE(schedule[3].second, 5000);
  EXPECT_LT(schedule[3].second, 7000);
  EXPECT_EQ(schedule.back(), (std::pair<std::int32_t, std::int32_t>{0, 0}));
  std::int32_t length = 0;
  // length is one full period of the schedule, the same sum as blinkLength_.
  for (const auto& e : schedule) length += e.second;

  // The cases sit on either side of each boundary: frame 1 from first for 50 ms, then frame 2 for
  // 120 ms until first + 170. length + first + 10 shows the wrap to the next period. length - 1
  // falls in the last 120 ms of frame 2, before the {0, 0} end.
  const struct {
    std::int32_t t;
    int frame;
  } cases[] = {{0, 0},          {first - 1, 0},          {first, 1},          {first + 49, 1},
               {first + 50, 2}, {first + 169, 2},        {first + 170, 0},    {length + first + 10, 1},
               {length - 1, 2}, {length, 0}};
  for (const auto& c : cases) {
    FrameAt(c.t);
    EXPECT_EQ(ShownFrame(s.get()), c.frame) << "at " << c.t;
  }
  // The face sprite sits at the frame's own rect, whose left edge in the sample is 115.
  EXPECT_EQ(s->FaceSprite()->GetPosition()->x, 115);
}

TEST_F(StxSpriteTest, FramesWithoutEyeOptionStayOnTheFirst) {
  ref_ptr<VeskStxSprite> s = Stand(3);
  // Face 3 has no eye option, so no schedule is built and Update keeps frame index 0.
  EXPECT_TRUE(s->BlinkSchedule().empty());
  for (std::int32_t t : {0, 2500, 5050, 9000}) {
    FrameAt(t);
    EXPECT_EQ(ShownFrame(s.get()), 0) << t;
  }
  // Back to a single face: the face sprite goes.
  s->STX_SetStand("uniform", 1, 0, 0);
  FrameAt(9100);
  // At the next Update the picture has a single frame, so the face sprite is removed.
  EXPECT_EQ(s->FaceSprite(), nullptr);
}

// The tint reaches the body and every face frame, and leaves the layer the image manager keeps.
TEST_F(StxSpriteTest, TintReachesBodyAndEveryFrame) {
  // 0xFF000080 tints with colour 0xFF0000 at strength 0x80, which is 128.
  ref_ptr<VeskStxSprite> plain = Stand(2);
  ref_ptr<VeskStxSprite> tinted = Stand(2, 0xFF000080);
  const StxPicture& a = plain->Picture();
  const StxPicture& b = tinted->Picture();
  EXPECT_NE(First(b.picture), First(a.picture));
  // All three of face 2's frames must change as well, not only the body.
  for (int i = 0; i < 3; ++i) EXPECT_NE(First(b.faceFrames[i].picture), First(a.faceFrames[i].picture)) << i;
  ref_ptr<VeskStxSprite> again = Stand(2);
  // A fresh untinted stand still shows kBody, so the tint did not reach the layer that the image
  // manager keeps.
  EXPECT_EQ(First(again->Picture().picture), kBody);
}

TEST_F(StxSpriteTest, FailedCompositionKeepsThePicture) {
  ref_ptr<VeskStxSprite> s = Stand(1);
  // Compared by pointer after composing a cloth that the sample does not have.
  IGBg* before = s->Picture().picture.GetRaw();
  s->STX_SetStand("jacket", 1, 0, 0);
  EXPECT_EQ(s->Picture().picture.GetRaw(), before);
  EXPECT_EQ(s->Face(), 1);
  ref_ptr<VeskStxSprite> empty(new VeskStxSprite());
  empty->STX_SetStand("uniform", 1, 0, 0x12345680);  // no file: nothing to compose or tint
  EXPECT_EQ(empty->BodySprite(), nullptr);
}

}  // namespace
