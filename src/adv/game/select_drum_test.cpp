#include "adv/game/select_drum.h"

#include <gtest/gtest.h>

#include <cmath>

#include "test_support/game_screen_test_env.h"

namespace {

const char* const kPanels[] = {"pic/parts/select/thumb_web1a.pgx",      "pic/parts/select/thumb_web1b.pgx",
                               "|arc2.v2/parts/select/thumb_web2a.pgx", "|arc2.v2/parts/select/thumb_web2b.pgx",
                               "pic/parts/select/thumb_web3a.pgx",      "pic/parts/select/thumb_web3b.pgx"};

class SelectDrumTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    static const std::uint32_t colours[] = {0xFFE04040, 0xFF40E040, 0xFF4040E0, 0xFFE0E040, 0xFF40E0E0, 0xFFE040E0};
    for (int i = 0; i < 6; ++i) {
      colour_ = colours[i];
      // Small panels keep the per-frame card drawing cheap; places do not depend on the size.
      Picture(kPanels[i], 1, 100, 75, [](int) { return colour_; });
    }
    ref_ptr<IGBg> thumb = Picture("pic/parts/select/thumb.pgx", 4, 120, 95, [](int) { return 0xFFFFFFFFu; });
    Layer(thumb.get(), "%thumb", 0, {10, 10, 110, 85});
    ref_ptr<IGBg> layout = Picture("pic/parts/select/layout.pgx", 1, 800, 600, [](int) { return 0u; });
    Layer(layout.get(), "%left", 0, {20, 500, 80, 560});
    Layer(layout.get(), "%right", 0, {720, 500, 780, 560});
    for (const char* arrow : {"pic/parts/select/left.pgx", "pic/parts/select/right.pgx"})
      Picture(arrow, 4, 60, 60, [](int i) { return 0xFF606060u + 0x202020u * static_cast<std::uint32_t>(i); });
    Picture("pic/bg/bg029a.jpg", 1, 800, 600, [](int) { return 0xFF305070u; });
  }
  // A drum on the root, run until it is ready.
  ref_ptr<SelectDrum> ReadyDrum() {
    ref_ptr<SelectDrum> drum(new SelectDrum);
    root_->AddChild(drum.get(), 100);
    drum->CreatePanels(0);
    for (int i = 0; i < 200 && drum->GetState() != SelectDrum::READY; ++i) GameFrame();
    GameFrame();
    return drum;
  }
  void RunTurn(SelectDrum* drum) {
    for (int i = 0; i < 200 && drum->GetState() != SelectDrum::READY; ++i) GameFrame();
    GameFrame();
  }
  static inline std::uint32_t colour_ = 0;
};

TEST_F(SelectDrumTest, AtRestTheFrontPanelIsFramedAndItsNeighboursStandSixtyDegreesAway) {
  ref_ptr<SelectDrum> drum = ReadyDrum();
  ASSERT_EQ(drum->GetState(), SelectDrum::READY);
  DumpScreen("select_drum_ready.png");
  const Vec3f* front = drum->GetPanel(0)->GetPosition();
  EXPECT_EQ(front->x, 200);
  EXPECT_EQ(front->y, 222);
  // θ = ±60°: x = trunc(±sin × 360 + 200), y = trunc(cos × 72 + 150).
  const float step = 6.283f / 6;
  EXPECT_EQ(drum->GetPanel(1)->GetPosition()->x, static_cast<int>(std::sin(step) * 360.0f + 200));
  EXPECT_EQ(drum->GetPanel(5)->GetPosition()->x, static_cast<int>(std::sin(5 * step) * 360.0f + 200));
  EXPECT_EQ(drum->GetPanel(1)->GetPosition()->y, static_cast<int>(std::cos(step) * 360.0f * 0.2f + 150));
  // The frame sits around the front panel, over the panels, and the front panel over it.
  VeskBasicButton* frame = drum->GetFrontFrame();
  EXPECT_TRUE(frame->IsEnabled());
  EXPECT_TRUE(frame->IsVisible());
  EXPECT_EQ(frame->GetPosition()->x, 190);
  EXPECT_EQ(frame->GetPosition()->y, 212);
  EXPECT_EQ(frame->GetOrder(), 1000);
  EXPECT_EQ(drum->GetPanel(0)->GetOrder(), 1001);
  EXPECT_EQ(Pixel(250, 250) & 0xFFFFFF, 0xE04040u);
}

TEST_F(SelectDrumTest, TurnsWrapAroundAndQueueAtMostFiveSteps) {
  ref_ptr<SelectDrum> drum = ReadyDrum();
  struct Case {
    std::vector<int> steps;  // Rotate calls made while the first turn runs
    int pending;
    int index;
    bool framed;
  } cases[] = {
      {{-1}, -1, 5, false},              // from 0 back to 5: not choosable
      {{1}, 1, 0, true},                 // from 5 on to 0
      {{1, 1, 1, 1}, 4, 4, false},       // four quick clicks queue a turn of four
      {{1, 1, 1, 1, 1, 1, 1}, 5, 3, true},  // ignored once five are pending
      {{-1, -1, -1, -1, -1, -1}, -5, 4, false},  // -5 is queued, then ignored
      {{1, -1, 1}, 1, 5, false},
  };
  for (const Case& c : cases) {
    const int before = drum->GetIndex();
    for (int s : c.steps) drum->Rotate(s);
    EXPECT_EQ(drum->GetPending(), c.pending);
    EXPECT_EQ(drum->GetState(), SelectDrum::TURNING);
    // The frame is never clickable during a turn.
    GameFrame();
    EXPECT_FALSE(drum->GetFrontFrame()->IsEnabled());
    RunTurn(drum.get());
    EXPECT_EQ(drum->GetIndex(), c.index) << "from " << before;
    EXPECT_EQ(drum->GetPending(), 0);
    EXPECT_EQ(drum->GetFrontFrame()->IsVisible(), c.framed);
    EXPECT_FLOAT_EQ(drum->GetCurrentAngle(), -(static_cast<float>(c.pending) / 6) * 3.14159f * 2);
  }
}

TEST_F(SelectDrumTest, TheWheelTurnsTheDrumAndAClickOnTheFrameChooses) {
  int frame = 0;
  bool turned = false, clicked = false;
  onFrame_ = [&] {
    ++frame;
    SelectDrum* drum = FindOnRoot<SelectDrum>();
    if (!drum || drum->GetState() != SelectDrum::READY || !backend_.ScriptDone() || clicked) return;
    if (!turned) {
      // One notch down, then two arrow clicks to the left, then one to the right: index 2.
      Feed("0 move 400 300\n16 wheel -1\n900 move 50 530\n916 press left\n932 release left\n"
           "948 press left\n964 release left\n1800 move 750 530\n1816 press left\n1832 release left\n");
      turned = true;
    } else if (drum->GetIndex() == 2) {
      DumpScreen("select_drum_turned.png");
      ClickAt(250, 250);
      clicked = true;
    }
  };
  EXPECT_TRUE(RunSelectDrum());
  EXPECT_TRUE(clicked);
  EXPECT_EQ(player_->GetFlag("%jump%"), 2);
  EXPECT_EQ(FindOnRoot<SelectDrum>(), nullptr);
  EXPECT_EQ(FindOnRoot<VeskBasicButton>(), nullptr);
  EXPECT_EQ(FindOnRoot<VeskSpriteBg>(), nullptr);
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
}

}  // namespace
