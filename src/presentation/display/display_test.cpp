#include "presentation/display/display.h"

#include <gtest/gtest.h>

#include "core/core_classes.h"
#include "core/interface_mng.h"
#include "platform/headless/headless_backend.h"
#include "platform/time_source.h"
#include "presentation/display/draw_target.h"
#include "raster/bg.h"

namespace {

class DisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallCoreClasses();
    InstallRasterClasses();
    InstallDisplayClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    window_ = ref_ptr<VeskWindow>(new VeskWindow);
    window_->Create("main", 0x12CB0000u, 100, 50, 800, 600, nullptr, nullptr);
    display_ = ref_ptr<VeskDisplayDx9>(new VeskDisplayDx9);
  }
  void TearDown() override {
    display_.Reset();
    window_.Reset();
    ReleaseInterfaceMng();
  }
  void Create(int type, bool full = false) {
    ASSERT_EQ(display_->Create(window_.get(), 800, 600, 32, full, 800, 600, 32, type), S_OK);
  }
  platform::HeadlessDisplayOutput* Output() { return backend_.LastDisplayOutput(); }
  platform::HeadlessWindow* Native() { return static_cast<platform::HeadlessWindow*>(window_->GetHandle()); }

  platform::ScopedVirtualClock vc_{1000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
  ref_ptr<VeskWindow> window_;
  ref_ptr<VeskDisplayDx9> display_;
};

TEST_F(DisplayTest, AStillFrameCopiesNothing) {
  Create(DISPLAY_TYPE_WINDOW);
  ASSERT_NE(Output(), nullptr);
  EXPECT_EQ(Output()->Kind(), platform::OUTPUT_WINDOW);
  display_->Present(true);
  display_->Present(true);
  const int presents = Output()->Presents();
  const std::uint64_t bytes = Output()->UploadedBytes();
  EXPECT_GT(bytes, 0u);  // the first frames showed the screen
  for (int i = 0; i < 5; ++i) display_->Present(true);
  EXPECT_EQ(Output()->Presents(), presents);
  EXPECT_EQ(Output()->UploadedBytes(), bytes);

  // A changed area is copied alone, in place.
  const BgRect area{16, 32, 48, 64};
  display_->Invalidate(&area);
  display_->Present(true);
  ASSERT_EQ(Output()->LastFrame().size(), 1u);
  const auto& op = Output()->LastFrame()[0];
  EXPECT_EQ(op.kind, platform::HeadlessDisplayOutput::Op::COPY);
  EXPECT_EQ(op.dst.left, 16);
  EXPECT_EQ(op.dst.bottom, 64);
  EXPECT_EQ(op.src.left, 16);
}

TEST_F(DisplayTest, ScreenImageReachesTheOutput) {
  Create(DISPLAY_TYPE_WINDOW);
  IGBg* image = display_->GetDrawTarget()->GetImage();
  ASSERT_NE(image, nullptr);
  const BgRect box{10, 20, 30, 40};
  image->Fill(0xFF336699u, &box);
  display_->Invalidate(&box);
  display_->Present(false);
  EXPECT_EQ(Output()->Pixel(10, 20), 0xFF336699u);
  EXPECT_EQ(Output()->Pixel(29, 39), 0xFF336699u);
}

TEST_F(DisplayTest, AcceleratedOutputDrawsIntoTheLetterbox) {
  Create(DISPLAY_TYPE_ACCELERATED_DESKTOP);
  ASSERT_NE(Output(), nullptr);
  EXPECT_EQ(Output()->Kind(), platform::OUTPUT_ACCELERATED);
  EXPECT_TRUE(Native()->IsResizable());
  display_->SetMode(800, 600, 32, true);
  display_->Present(true);
  EXPECT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_DESKTOP);
  display_->Present(true);
  const platform::Rect lb = Output()->LastLetterbox();
  EXPECT_EQ(lb.left, 240);  // 1920 × 1080 screen
  EXPECT_EQ(lb.right, 1680);
  EXPECT_EQ(lb.bottom, 1080);
  BgRect screen, view;
  display_->GetRootJob()->GetScreenRects(&screen, &view);
  EXPECT_EQ(screen.left, 240);
  EXPECT_EQ(view.right, 800);
}

TEST_F(DisplayTest, ALostDeviceKeepsTheAreaForLater) {
  Create(DISPLAY_TYPE_ACCELERATED);
  display_->Present(true);
  display_->Present(true);
  const int presents = Output()->Presents();
  Output()->SetLost(true);
  const BgRect area{0, 0, 16, 32};
  display_->Invalidate(&area);
  display_->Present(true);
  EXPECT_EQ(Output()->Presents(), presents);
  Output()->SetLost(false);
  display_->Present(true);
  EXPECT_EQ(Output()->Presents(), presents + 1);
}

TEST_F(DisplayTest, ModesSwitchAtTheNextPresentAndDeactivationLeavesFullScreen) {
  Create(DISPLAY_TYPE_WINDOW);
  int x0 = 0, y0 = 0;
  window_->GetPosition(&x0, &y0);
  display_->SetMode(800, 600, 16, true);
  EXPECT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_NONE);
  display_->Present(true);
  EXPECT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_MODE);
  EXPECT_EQ(window_->GetStyle(), 0x92000000u);
  EXPECT_TRUE(Native()->IsTopmost());
  // Losing the focus asks for window mode at the same size and depth.
  window_->WindowProc(WM_ACTIVATE, WA_INACTIVE, 0);
  bool full = true;
  int depth = 0;
  display_->GetMode(nullptr, nullptr, &depth, &full);
  EXPECT_FALSE(full);
  EXPECT_EQ(depth, 16);
  display_->Present(true);
  EXPECT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_NONE);
  EXPECT_EQ(window_->GetStyle() & 0x12CB0000u, 0x12CB0000u);
  int x = 0, y = 0, cw = 0, ch = 0;
  window_->GetPosition(&x, &y);
  window_->GetClientSize(&cw, &ch);
  EXPECT_EQ(x, x0);
  EXPECT_EQ(y, y0);
  EXPECT_EQ(cw, 800);
  EXPECT_EQ(ch, 600);
}

TEST_F(DisplayTest, AQuitRequestMetDuringAModeSwitchIsHandedOn) {
  Create(DISPLAY_TYPE_WINDOW);
  backend_.PostQuitMessage(0);
  display_->SetMode(800, 600, 32, true);
  display_->Present(true);
  platform::Msg m;
  ASSERT_TRUE(backend_.PeekMessage(&m));
  EXPECT_EQ(m.message, WM_QUIT);
}

TEST_F(DisplayTest, TermLeavesFullScreenAndTheWindowsHookChain) {
  backend_.SetDisplayModes({});  // no mode: full screen is refused, the request stays in force
  Create(DISPLAY_TYPE_WINDOW, true);
  EXPECT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_NONE);
  backend_.SetDisplayModes({{800, 600, 32}});
  display_->SetMode(800, 600, 32, false);
  display_->Present(true);
  display_->SetMode(800, 600, 32, true);
  display_->Present(true);
  ASSERT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_MODE);
  EXPECT_EQ(display_->Term(), S_OK);
  EXPECT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_NONE);
  EXPECT_EQ(backend_.LastDisplayOutput(), nullptr);
  // The display is gone but the window lives on: its messages must not reach the display.
  display_.Reset();
  window_->WindowProc(WM_PAINT, 0, 0);
  window_->WindowProc(WM_SIZE, SIZE_RESTORED, MakeLParam(640, 480));
}

TEST_F(DisplayTest, DestroyingTheDisplayWithoutTermLeavesTheHookChainToo) {
  Create(DISPLAY_TYPE_ACCELERATED);
  display_.Reset();
  window_->WindowProc(WM_PAINT, 0, 0);
  window_->WindowProc(WM_MOVE, 0, MakeLParam(5, 5));
  window_->WindowProc(WM_ACTIVATE, WA_INACTIVE, 0);
}

TEST_F(DisplayTest, WithoutAnAcceleratedOutputCreateRefusesAndTheWindowOutputServes) {
  backend_.SetAcceleratedOutput(false);
  EXPECT_LT(display_->Create(window_.get(), 800, 600, 32, false, 800, 600, 32, DISPLAY_TYPE_ACCELERATED), 0);
  Create(DISPLAY_TYPE_WINDOW);
  EXPECT_FALSE(display_->IsAccelerated());
  EXPECT_EQ(Output()->Kind(), platform::OUTPUT_WINDOW);
}

TEST_F(DisplayTest, ResizingAnAcceleratedWindowSnapsToTheAspect) {
  Create(DISPLAY_TYPE_ACCELERATED);
  window_->SetClientSize(1030, 600);
  int cw = 0, ch = 0;
  window_->GetClientSize(&cw, &ch);
  EXPECT_EQ(cw, 1028);
  EXPECT_EQ(ch, 771);
}

}  // namespace
