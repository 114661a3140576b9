/*
 * Checks the mouse against a scripted input environment that feeds timed events and steps frames.
 * Button, wheel and move events reach the mouse through its window hook, and each Frame call runs
 * Update and publishes what arrived since the last one. The tests cover per-frame button flags,
 * capture and cancelling, mapping between the client area and the logical screen, set and gliding
 * cursor moves, cursor-object ownership and cursor hiding.
 */
#include "core/mouse.h"

#include "test_support/input_test_env.h"

namespace {

using MouseTest = InputTestEnv;

// Each frame publishes only the events fed since the previous frame, so flags describe one frame,
// not one event.
TEST_F(MouseTest, ButtonFlagsPerFrame) {
  Feed("0 press left\n50 release left\n"
       "100 press right\n105 release right\n"
       "200 double middle\n210 release middle\n");
  // Left pressed at 0 reads pressed|held (0x09), then held alone (0x08). Right goes down at 100
  // and up at 105, both before the frame at 116, so it reads 0x03 with no hold: the tap that
  // ReleasedThisFrame detects. A double click reads double|held (0x0C).
  const struct {
    int t;
    std::uint32_t left, right, middle;
  } frames[] = {{0, 0x09, 0, 0},  {16, 0x08, 0, 0}, {50, 0x02, 0, 0}, {66, 0, 0, 0},
                {116, 0, 0x03, 0}, {132, 0, 0, 0},  {200, 0, 0, 0x0C}, {216, 0, 0, 0x02}};
  for (const auto& f : frames) {
    Frame(f.t);
    EXPECT_EQ(mouse_->GetButton(0), f.left) << f.t;
    EXPECT_EQ(mouse_->GetButton(1), f.right) << f.t;
    EXPECT_EQ(mouse_->GetButton(2), f.middle) << f.t;
  }
  // Indexes past the middle button read 0.
  EXPECT_EQ(mouse_->GetButton(3), 0u);
  // With no button held, the capture is released.
  EXPECT_EQ(backend_.GetCapture(), nullptr);
}

// A second press of a held button stands for a lost release, and it cancels every held button, not
// only the one pressed again.
TEST_F(MouseTest, ALostReleaseCancelsEveryHeldButton) {
  Feed("0 press left\n0 press right\n10 press left\n");
  Frame(0);
  EXPECT_EQ(mouse_->GetButton(0), 0x09u);
  EXPECT_EQ(mouse_->GetButton(1), 0x09u);
  EXPECT_EQ(backend_.GetCapture(), window_->GetHandle());
  Frame(16);
  EXPECT_EQ(mouse_->GetButton(0), 0x10u);
  EXPECT_EQ(mouse_->GetButton(1), 0x10u);
  EXPECT_EQ(backend_.GetCapture(), nullptr);
}

// Releasing one of two held buttons is a normal release; the capture stays until the last button
// goes up.
TEST_F(MouseTest, ReleasingOneOfTwoButtonsKeepsTheOtherAndTheCapture) {
  Feed("0 press left\n0 press right\n10 release right\n30 release left\n");
  Frame(0);
  Frame(16);
  EXPECT_EQ(mouse_->GetButton(1), 0x02u);
  EXPECT_EQ(mouse_->GetButton(0), 0x08u);  // still held, not cancelled
  EXPECT_EQ(backend_.GetCapture(), window_->GetHandle());
  Frame(32);
  EXPECT_EQ(mouse_->GetButton(0), 0x02u);
  EXPECT_EQ(backend_.GetCapture(), nullptr);
}

// Moving the focus to another window loses the capture, which turns the held left button into a
// cancel.
TEST_F(MouseTest, LosingTheCaptureCancelsHeldButtons) {
  Feed("0 press left\n");
  Frame(0);
  auto other = backend_.CreateNativeWindow("other", 0, 0, 10, 10);
  backend_.SetFocus(other.get());
  Frame(16);
  EXPECT_EQ(mouse_->GetButton(0), 0x10u);
}

// Each wheel notch adds 120, so two notches before one frame sum to 240; the sum resets at the
// next Update.
TEST_F(MouseTest, WheelSumsBetweenFramesAndSuppressHidesButtons) {
  Feed("0 wheel 1\n0 wheel 1\n0 press left\n");
  Frame(0);
  EXPECT_EQ(mouse_->GetWheel(), 240);
  // Suppression lasts only until the next Update, which shows the still-held button as 0x08.
  mouse_->SuppressButtons();
  EXPECT_EQ(mouse_->GetButton(0), 0u);
  Frame(16);
  EXPECT_EQ(mouse_->GetWheel(), 0);
  EXPECT_EQ(mouse_->GetButton(0), 0x08u);
}

// The client area is twice the logical screen, so 801 * 800 / 1600 = 400.5 lands on 400.
TEST_F(MouseTest, PositionMapsTheScreenRectangleToTheView) {
  window_->SetClientSize(1600, 1200);
  mouse_->SetScreenRects({0, 0, 1600, 1200}, {0, 0, 800, 600});
  Feed("0 move 801 601\n");
  Frame(0);
  EXPECT_EQ(*mouse_->GetPosition(), (platform::Point{400, 300}));
  EXPECT_TRUE(mouse_->HasMoved());
  Frame(16);
  EXPECT_FALSE(mouse_->HasMoved());
  // No movement happened, but MarkMoved makes the next Update report one.
  mouse_->MarkMoved();
  Frame(32);
  EXPECT_TRUE(mouse_->HasMoved());
  // Without the mapping, the position reads client coordinates unchanged.
  mouse_->ClearScreenRects();
  EXPECT_EQ(*mouse_->GetPosition(), (platform::Point{801, 601}));
}

// In the letterbox, x maps as 100 + 400 * 600 / 800 = 400 and y as 300 * 450 / 600 = 225; reading
// back maps client (400, 225) to (400, 300).
TEST_F(MouseTest, SetPositionInALetterboxReadsBackTheSamePoint) {
  mouse_->SetScreenRects({100, 0, 700, 450}, {0, 0, 800, 600});
  Frame(0);
  mouse_->SetPosition(400, 300, false);
  EXPECT_EQ(backend_.GetCursorPos(), window_->GetHandle()->ClientToScreen({400, 225}));
  Frame(16);
  EXPECT_EQ(*mouse_->GetPosition(), (platform::Point{400, 300}));
}

TEST_F(MouseTest, SmoothMoveGlidesOver200MsAndStopsWhenTheUserMoves) {
  window_->SetClientSize(1600, 1200);
  mouse_->SetScreenRects({0, 0, 1600, 1200}, {0, 0, 800, 600});
  Feed("0 move 0 0\n");
  Frame(0);
  Frame(16);
  platform::Point start = backend_.GetCursorPos();
  mouse_->SetPosition(400, 300, true);
  EXPECT_EQ(backend_.GetCursorPos(), start);  // the cursor stays until the next update
  platform::Point end = window_->GetHandle()->ClientToScreen({800, 600});
  // At half the 200 ms the cursor has covered three quarters of the distance, so the glide is not
  // linear in time.
  Frame(116);  // 100 ms: f = 0.75
  EXPECT_EQ(backend_.GetCursorPos().x, start.x + (end.x - start.x) * 3 / 4);
  EXPECT_EQ(*mouse_->GetPosition(), (platform::Point{400, 300}));  // reads the target
  Frame(216);
  EXPECT_EQ(backend_.GetCursorPos(), end);
  Frame(232);
  EXPECT_FALSE(mouse_->HasMoved());

  // A new glide taken over by the user at 60 ms stays where the user put the cursor.
  mouse_->SetPosition(0, 0, true);
  // User movement during the glide ends it, and later frames leave the cursor where the user put
  // it.
  Feed("60 move 50 50\n");
  Frame(248);
  Frame(300);
  EXPECT_EQ(backend_.GetCursorPos(), window_->GetHandle()->ClientToScreen({50, 50}));
  Frame(500);
  EXPECT_EQ(backend_.GetCursorPos(), window_->GetHandle()->ClientToScreen({50, 50}));
}

// No mapping is set here, so SetPosition takes client coordinates of an 800 by 600 client area:
// 800 and -1 fall outside, 799 is inside.
TEST_F(MouseTest, SetPositionIgnoresPointsOutsideAndFramesWithUserMovement) {
  Feed("0 move 10 10\n");
  Frame(0);
  mouse_->SetPosition(20, 20, false);  // the user moved in this frame
  EXPECT_EQ(backend_.GetCursorPos(), window_->GetHandle()->ClientToScreen({10, 10}));
  Frame(16);
  mouse_->SetPosition(800, 20, false);
  mouse_->SetPosition(-1, 20, false);
  EXPECT_EQ(backend_.GetCursorPos(), window_->GetHandle()->ClientToScreen({10, 10}));
  mouse_->SetPosition(799, 599, false);
  EXPECT_EQ(backend_.GetCursorPos(), window_->GetHandle()->ClientToScreen({799, 599}));
}

// A new mouse sets both its current and previous points from the cursor, so it reports no movement
// even far from the origin.
TEST_F(MouseTest, AMouseMadeAwayFromTheOriginHasNotMovedBeforeItsFirstUpdate) {
  backend_.SetCursorPos(window_->GetHandle()->ClientToScreen({300, 200}));
  ref_ptr<VeskMouse> mouse(new VeskMouse);
  mouse->Init(window_.get());
  EXPECT_FALSE(mouse->HasMoved());
  mouse->SetPosition(10, 20, false);
  EXPECT_EQ(backend_.GetCursorPos(), window_->GetHandle()->ClientToScreen({10, 20}));
  mouse->Init(nullptr);
}

// Replacing the cursor object deletes the old one, and destroying the mouse deletes the last one,
// so the live bitmap count returns to where it started.
TEST_F(MouseTest, TheMouseKeepsItsCursorObjectAndDeletesIt) {
  const std::int32_t before = platform::LiveBitmapCount();
  std::uint32_t* bits = nullptr;
  {
    ref_ptr<VeskMouse> mouse(new VeskMouse);
    EXPECT_TRUE(mouse->SetCursorObject(platform::CreateBitmap32(1, 1, &bits)));
    EXPECT_TRUE(mouse->SetCursorObject(platform::CreateBitmap32(1, 1, &bits)));  // the first goes
    EXPECT_EQ(platform::LiveBitmapCount(), before + 1);
  }
  EXPECT_EQ(platform::LiveBitmapCount(), before);
}

// With the 5000 ms delay the cursor blinks before hiding: hidden at 5150, shown at 5300, hidden
// again at 5450, and it stays hidden after that.
TEST_F(MouseTest, CursorHidesAfterTheDelayAndBlinksFirst) {
  Feed("0 move 1 1\n");
  const struct {
    int t;
    bool shown;
  } frames[] = {{0, true},    {5000, true},  {5149, true},  {5150, false}, {5299, false},
                {5300, true}, {5449, true},  {5450, false}, {9000, false}};
  for (const auto& f : frames) {
    Frame(f.t);
    mouse_->UpdateCursorHiding();
    EXPECT_EQ(backend_.IsCursorShown(), f.shown) << f.t;
  }
  // A new movement restarts the idle time and shows the cursor again.
  Feed("0 move 2 2\n");
  Frame(9016);
  mouse_->UpdateCursorHiding();
  EXPECT_TRUE(backend_.IsCursorShown());
  // A delay of 0 turns hiding off, even after a long idle time.
  mouse_->SetCursorHideDelay(0);
  Frame(20000);
  mouse_->UpdateCursorHiding();
  EXPECT_TRUE(backend_.IsCursorShown());
}

// After detaching, fed events no longer reach the mouse, and with no window the position reads (0,
// 0).
TEST_F(MouseTest, DetachedMouseHearsNothingAndReadsOrigin) {
  mouse_->Init(nullptr);
  Feed("0 move 5 5\n0 press left\n");
  Frame(0);
  EXPECT_EQ(mouse_->GetButton(0), 0u);
  EXPECT_EQ(*mouse_->GetPosition(), (platform::Point{0, 0}));
}

}  // namespace
