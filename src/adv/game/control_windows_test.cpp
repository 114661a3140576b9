/*
 * Checks both toolbar control windows against small pictures built in the fixture: window and
 * button rectangles in toolbar.pgx, a parts sheet with six looks, and two backgrounds. Each test
 * opens a window the way the toolbar does (base position, "open", attach, one frame) and then
 * advances a clock that starts at 1000 ms, 10 ms per frame. The slide tests trace the window's x
 * through the easing. The button tests check that presses act only after the effect has ended, and
 * in what order backlog inputs are written.
 */
#include "adv/game/control_windows.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/avg_widget_test_env.h"

namespace {

// Pictures: the window layouts in toolbar.pgx, a buttons sheet of six looks whose part n is a
// 20 x 20 square at (20n, 0) of each 380-wide cell, and the two backgrounds.
class ControlWindowsTest : public AvgWidgetTest {
 protected:
  void SetUp() override {
    AvgWidgetTest::SetUp();
    ref_ptr<IGBg> layout = Picture("pic/parts/toolbar/toolbar.pgx", 1, 800, 600, [](int) { return 0u; });
    Layer(layout.get(), "%auto_win", 0, {600, 500, 700, 540});
    Layer(layout.get(), "%auto_btn", 0, {610, 510, 630, 530});
    Layer(layout.get(), "%auto_btn", 1, {640, 510, 660, 530});
    Layer(layout.get(), "%his_win", 0, {500, 500, 700, 540});
    // Button rectangles are read relative to the window layer's corner. Button 2 at x 570, minus
    // the window's 500, gives the local x 70 expected below; y 510 - 500 gives 10.
    for (int i = 0; i < 4; ++i) Layer(layout.get(), "%his_btn", i, {510 + 30 * i, 510, 530 + 30 * i, 530});
    ref_ptr<IGBg> sheet = Picture("pic/parts/toolbar/buttons.pgx", 6, 380, 20,
                                  [](int cell) { return 0xFF000000u | static_cast<std::uint32_t>(cell * 40); });
    // Nineteen parts, 0 to 18, so that the entries both windows use (13-16 and 17-18) exist on the
    // sheet.
    for (int n = 0; n < 19; ++n) Layer(sheet.get(), "%parts", n, {20 * n, 0, 20 * n + 20, 20});
    Picture("pic/parts/toolbar/auto_win.pgx", 1, 100, 40, [](int) { return 0xFF204060u; });
    Picture("pic/parts/toolbar/his_win.pgx", 1, 200, 40, [](int) { return 0xFF406020u; });
  }
  // The toolbar's part: base, "open", attached one frame later.
  void Open(AvgControlWin* win, float x, float y) {
    win->SetBasePosition(x, y);
    win->StartEffect("open");
    root_->AddChild(win, 0);
    // After this step the window stands at its full slide offset, which is the at = 0 case in the
    // slide test.
    Step(now_ += 10);
  }
  void Run(int ms) {
    for (int t = 0; t < ms; t += 10) Step(now_ += 10);
  }
  std::int32_t X(VeskSprite* s) { return static_cast<std::int32_t>(s->GetSettings().position.x); }
  std::int32_t LocalLong(const char* path) { return Local()->GetLong(path)->Get(); }

  int now_ = 1000;
};

TEST_F(ControlWindowsTest, ButtonsSitInTheWindowAndItSlidesInFromTheRight) {
  ref_ptr<AvgHistoryWin> win(new AvgHistoryWin());
  EXPECT_FALSE(win->IsVisible());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(X(win->GetButton(i)), 10 + 30 * i) << i;
    EXPECT_EQ(static_cast<int>(win->GetButton(i)->GetSettings().position.y), 10) << i;
  }
  Open(win.get(), 100, 20);
  // Offsets D(1 - e), e = 1 - ((t - 200) / 200)^2 with D = 280, from the effect's first frame.
  const struct {
    int at;
    std::int32_t x;
  } cases[] = {{0, 100 + 280}, {50, 100 + 157}, {100, 100 + 70}, {150, 100 + 17}, {200, 100}, {210, 100}};
  int elapsed = 0;
  for (const auto& c : cases) {
    // With at = 0 the loop runs no frames, so the first check sees the window just as Open left
    // it.
    Run(c.at - elapsed);
    elapsed = c.at;
    EXPECT_EQ(X(win.get()), c.x) << c.at;
    EXPECT_TRUE(win->IsVisible());
  }
  EXPECT_FALSE(win->IsEffectRunning());
  EXPECT_EQ(static_cast<int>(win->GetSettings().position.y), 20);
}

TEST_F(ControlWindowsTest, CloseSlidesOutAndDetaches) {
  ref_ptr<AvgAutoplayWin> win(new AvgAutoplayWin());
  Open(win.get(), 40, 0);
  Run(220);
  win->StartEffect("close");
  Step(now_ += 10);
  EXPECT_EQ(X(win.get()), 40);
  Run(100);
  EXPECT_EQ(X(win.get()), 40 + 112);  // quadratic ease-out of 150 at half time
  Run(110);
  // After 210 ms of "close" the window is hidden but still attached. It leaves its parent only on
  // the next frame.
  EXPECT_FALSE(win->IsVisible());
  Step(now_ += 10);  // the tree settles between passes
  EXPECT_EQ(win->GetParent(), nullptr);
  EXPECT_FALSE(win->IsEffectRunning());
}

TEST_F(ControlWindowsTest, AutoplayStopPostsOnceAndOnlyWhenIdle) {
  ref_ptr<AvgAutoplayWin> win(new AvgAutoplayWin());
  Open(win.get(), 0, 0);
  win->GetButton(AvgAutoplayWin::BUTTON_STOP)->SetOn(true);
  Run(100);  // still sliding: the click waits
  EXPECT_TRUE(win->GetButton(AvgAutoplayWin::BUTTON_STOP)->IsOn());
  EXPECT_EQ(player_->GetPendingRequest(), nullptr);
  // By now 260 ms have passed since the open frame, so the slide is over and the idle pass takes
  // the press and posts the request.
  Run(150);
  EXPECT_FALSE(win->GetButton(AvgAutoplayWin::BUTTON_STOP)->IsOn());
  ASSERT_NE(player_->GetPendingRequest(), nullptr);
  EXPECT_STREQ(player_->GetPendingRequest(), "autoplay_end");
}

TEST_F(ControlWindowsTest, BacklogButtonsWriteTheirInputLowestFirst) {
  ref_ptr<AvgHistoryWin> win(new AvgHistoryWin());
  Open(win.get(), 0, 0);
  Local()->GetLong("/system/history/enable/voice")->Set(1);
  Local()->GetLong("/system/history/enable/prev")->Set(1);
  Local()->GetLong("/system/history/enable/next")->Set(1);
  Run(220);
  win->GetButton(AvgHistoryWin::BUTTON_NEXT)->SetOn(true);
  win->GetButton(AvgHistoryWin::BUTTON_STOP)->SetOn(true);
  // Stop (index 1) is lower than next (index 3), so only stop is written on this frame and next
  // stays on until the following one.
  Step(now_ += 10);
  EXPECT_EQ(LocalLong("/system/history/input/stop"), 1);
  EXPECT_EQ(LocalLong("/system/history/input/next"), 0);
  EXPECT_TRUE(win->GetButton(AvgHistoryWin::BUTTON_NEXT)->IsOn());
  Step(now_ += 10);
  EXPECT_EQ(LocalLong("/system/history/input/next"), 1);
  // Clearing the items is the backlog mode's business.
  Step(now_ += 10);
  EXPECT_EQ(LocalLong("/system/history/input/stop"), 1);
}

TEST_F(ControlWindowsTest, BacklogButtonsFollowTheEnableItems) {
  ref_ptr<AvgHistoryWin> win(new AvgHistoryWin());
  Open(win.get(), 0, 0);
  const struct {
    int voice, prev, next;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {1, 1, 1}, {2, 1, 0}};
  for (const auto& c : cases) {
    Local()->GetLong("/system/history/enable/voice")->Set(c.voice);
    Local()->GetLong("/system/history/enable/prev")->Set(c.prev);
    Local()->GetLong("/system/history/enable/next")->Set(c.next);
    Step(now_ += 10);
    const std::string at = std::to_string(c.voice) + std::to_string(c.prev) + std::to_string(c.next);
    EXPECT_EQ(win->GetButton(AvgHistoryWin::BUTTON_PLAY)->IsEnabled(), c.voice == 1) << at;
    EXPECT_EQ(win->GetButton(AvgHistoryWin::BUTTON_PREV)->IsEnabled(), c.prev == 1) << at;
    EXPECT_EQ(win->GetButton(AvgHistoryWin::BUTTON_NEXT)->IsEnabled(), c.next == 1) << at;
    EXPECT_TRUE(win->GetButton(AvgHistoryWin::BUTTON_STOP)->IsEnabled()) << at;
  }
}

TEST_F(ControlWindowsTest, UnknownEffectEndsAtOnceWithoutMoving) {
  ref_ptr<AvgAutoplayWin> win(new AvgAutoplayWin());
  win->SetBasePosition(30, 0);
  root_->AddChild(win.get(), 0);
  win->SetPosition(5, 6, 0);
  win->StartEffect("text_effect");
  // The unknown effect stops on this frame and keeps the position set by hand (x 5). The following
  // idle frame places the window at its base (x 30).
  Step(now_ += 10);
  EXPECT_FALSE(win->IsEffectRunning());
  EXPECT_EQ(X(win.get()), 5);
  Step(now_ += 10);
  EXPECT_EQ(X(win.get()), 30);
}

}  // namespace
