/*
 * Checks the name window's frame cells, its open and close fades with their edge cases, and the
 * wait cursor's timing, in a headless scene. Each test builds the window on a four-cell 120 x 30
 * grey plate at opacity 200. It then steps the engine clock to chosen times and reads alpha,
 * visibility, source rectangles and the next announced change time.
 */
#include "adv/widgets/name_window.h"

#include <gtest/gtest.h>

#include "test_support/avg_widget_test_env.h"

namespace {

// Cell i gets grey level 0x20 + 0x30 i in all three channels, so every cell differs.
std::uint32_t Grey(int i) { return 0xFF000000u | std::uint32_t(0x20 + 0x30 * i) * 0x010101u; }

class NameWindowTest : public AvgWidgetTest {
 protected:
  void SetUp() override {
    AvgWidgetTest::SetUp();
    plate_ = Picture("plate", 4, 120, 30, Grey);
    CreateNameWindow(window_);
    window_->SetFrame(plate_.get(), 0);
    CreateTextSprite(name_);
    name_->SetSize(100, 20);
    window_->AttachTextSprite(name_.get(), 7, 5);
    window_->SetAlpha(200);
    // Hides only the plate, so the open fade is what brings it into sight.
    window_->SetVisible(false);
    root_->AddChild(window_.get(), 0);
    Step(0);
  }
  void TearDown() override {
    window_.Reset();
    name_.Reset();
    plate_.Reset();
    AvgWidgetTest::TearDown();
  }
  static void CreateTextSprite(ref_ptr<VeskTextSprite>& out) { out = ref_ptr<VeskTextSprite>(new VeskTextSprite); }
  // The cell shown, read back as a source rectangle. On this 120-wide plate, cell k starts at x =
  // 120 k.
  BgRect Source(VeskSpriteBg* sprite) {
    BgRect r{0, 0, 0, 0};
    sprite->GetSourceRect(&r);
    return r;
  }

  ref_ptr<IGBg> plate_;
  ref_ptr<AVG_NameWindow> window_;
  ref_ptr<VeskTextSprite> name_;
};

TEST_F(NameWindowTest, FrameShowsPlateCellAndOverlayTwoCellsOn) {
  EXPECT_EQ(window_->SetFrame(plate_.get(), 1), S_OK);
  // Cell 1 starts at 120, and the overlay's cell 3 starts at 360.
  EXPECT_EQ(Source(window_->Plate()).left, 120);
  EXPECT_EQ(Source(window_->Overlay()).left, 360);
  EXPECT_EQ(window_->Overlay()->GetBlendType(), 1);
  EXPECT_EQ(window_->GetSizePtr()->width, 120);
  EXPECT_EQ(window_->GetSizePtr()->height, 30);
  ASSERT_NE(name_->GetClipRect(), nullptr);
  EXPECT_EQ(name_->GetClipRect()->right, 120);
  // Visibility goes to the plate only.
  window_->SetVisible(true);
  EXPECT_TRUE(window_->Plate()->IsVisible());
  window_->SetVisible(false);
  EXPECT_FALSE(window_->Plate()->IsVisible());
  EXPECT_TRUE(window_->IsVisible());
}

TEST_F(NameWindowTest, OpenAndCloseFadeOnTheirTimelines) {
  struct Row {
    int t;
    bool running;
    std::uint8_t plate;
    std::uint8_t text;
    bool plateVisible;
  };
  window_->Open();
  // Elapsed times count from the effect's first frame (engine time 100).
  const Row open[] = {{0, true, 0, 0, true},      {80, true, 100, 127, true},
                      {160, true, 200, 255, true}, {161, false, 200, 255, true}};
  // Plate alpha is 200 t / 160 and name alpha is 255 t / 160, truncated, so t = 80 gives 100 and
  // 127. t = 160 still runs; t = 161 ends the fade.
  for (const Row& r : open) {
    Step(100 + r.t);
    EXPECT_EQ(window_->IsEffectRunning(), r.running) << r.t;
    EXPECT_EQ(window_->Plate()->GetAlpha(), r.plate) << r.t;
    EXPECT_EQ(name_->GetAlpha(), r.text) << r.t;
    EXPECT_EQ(window_->Plate()->IsVisible(), r.plateVisible) << r.t;
  }
  EXPECT_TRUE(window_->IsShown());
  EXPECT_TRUE(name_->IsVisible());
  EXPECT_EQ(name_->GetPosition()->x, 7);
  EXPECT_EQ(name_->GetPosition()->y, 5);

  window_->Open();  // shown: nothing
  EXPECT_FALSE(window_->IsEffectRunning());

  window_->Close();
  // The close fade starts at engine time 1000 and takes the plate from 200 to 0 over 100 ms. t =
  // 50 gives 100, and at t = 101 the plate is hidden.
  const Row close[] = {{0, true, 200, 255, true}, {50, true, 100, 127, true},
                       {100, true, 0, 0, true},   {101, false, 0, 0, false}};
  for (const Row& r : close) {
    Step(1000 + r.t);
    EXPECT_EQ(window_->IsEffectRunning(), r.running) << r.t;
    EXPECT_EQ(window_->Plate()->GetAlpha(), r.plate) << r.t;
    EXPECT_EQ(window_->Plate()->IsVisible(), r.plateVisible) << r.t;
  }
  EXPECT_FALSE(window_->IsShown());
  EXPECT_FALSE(name_->IsVisible());
}

TEST_F(NameWindowTest, CloseWithoutOpenAndOpenTwiceBeforeTheFirstFrame) {
  // The window is not shown yet, so Close returns without starting an effect.
  window_->Close();
  EXPECT_FALSE(window_->IsEffectRunning());
  Step(50);
  EXPECT_FALSE(window_->Plate()->IsVisible());

  // Not shown until the first frame of the fade: the second call starts the fade afresh,
  // without the warning about a running effect.
  window_->Open();
  window_->Open();
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  // This is the restarted fade's first frame, t = 0. At 280 it is t = 80, which gives 100.
  Step(200);
  EXPECT_EQ(window_->Plate()->GetAlpha(), 0);
  Step(280);
  EXPECT_EQ(window_->Plate()->GetAlpha(), 100);
  // Requesting the end makes the next frame run EndOpen, which jumps to the target of 200.
  window_->EndEffect(3);
  Step(281);
  EXPECT_FALSE(window_->IsEffectRunning());
  EXPECT_EQ(window_->Plate()->GetAlpha(), 200);
}

TEST_F(NameWindowTest, TargetAlphaTakesEffectAtTheNextOpen) {
  window_->Open();
  Step(100);
  // t = 200 is past 160, so this frame finishes the open at 200.
  Step(300);
  EXPECT_EQ(window_->Plate()->GetAlpha(), 200);
  // Only stored; the open plate keeps 200 until EndOpen runs again.
  window_->SetAlpha(95);
  Step(400);
  EXPECT_EQ(window_->Plate()->GetAlpha(), 200);
  EXPECT_EQ(name_->GetAlpha(), 255);
  window_->Close();
  window_->EndEffect(3);
  Step(500);
  // The reopened fade is cut short on its first frame and now reaches 95.
  window_->Open();
  window_->EndEffect(3);
  Step(600);
  EXPECT_EQ(window_->Plate()->GetAlpha(), 95);
  EXPECT_EQ(name_->GetAlpha(), 255);  // the name is always opaque once open
}

TEST_F(NameWindowTest, WaitCursorCyclesSixCellsEveryThreeSecondsAndAnnouncesEachWhileShown) {
  // Registers the six-cell 16 x 16 sheet that the cursor's constructor loads.
  Picture("parts/frame/waitcur.pgx", 6, 16, 16, Grey);
  Step(1000);
  ref_ptr<AvgWaitCursor> cursor(new AvgWaitCursor);
  root_->AddChild(cursor.get(), 2);
  // On a still page the next cell would otherwise come a whole still wait late.
  const struct {
    int t, cell, next;
  } table[] = {{0, 0, 500}, {499, 0, 500}, {500, 1, 1000}, {1499, 2, 1500}, {2999, 5, 3000}, {3000, 0, 3500}, {4600, 3, 5000}};
  // Each row's t is in ms since the cursor was made at engine time 1000. The expected cell is (t
  // mod 3000) / 500, and next is the following multiple of 500, so 4600 gives cell 3 and 5000.
  for (const auto& row : table) {
    // Clears any earlier announcement, so the one read after the step belongs to this frame.
    TakeNextChange(nullptr);
    Step(1000 + row.t);
    EXPECT_EQ(Source(cursor->Picture()).left, 16 * row.cell) << row.t;
    std::uint32_t due = 0;
    ASSERT_TRUE(TakeNextChange(&due)) << row.t;
    EXPECT_EQ(due, kStart + 1000 + row.next) << row.t;
  }
  // Hidden between pages, it wakes nobody.
  cursor->SetVisible(false);
  Step(6000);
  EXPECT_FALSE(TakeNextChange(nullptr));
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
}

}  // namespace
