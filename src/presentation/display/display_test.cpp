/*
 * Drives VeskDisplayDx9 on a headless backend under a virtual clock. Each test gets a window
 * created at (100, 50) with size 800 × 600 plus a display on it, calls SetMode, Invalidate and
 * Present, and reads back what the headless output recorded: presents, uploaded bytes, the last
 * frame's operations, pixels and the letterbox, along with the native window's full-screen state.
 * Mode requests take effect only at the next Present, so tests present before checking. Still
 * frames, letterbox scaling, lost devices, deactivation, a quit met during a switch, unhooking,
 * fallback and aspect snapping are covered.
 */
#include "presentation/display/display.h"

#include <gtest/gtest.h>

#include <functional>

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
    // This creation style is checked again after a return to window mode.
    window_->Create("main", 0x12CB0000u, 100, 50, 800, 600, nullptr, nullptr);
    display_ = ref_ptr<VeskDisplayDx9>(new VeskDisplayDx9);
  }
  void TearDown() override {
    // The display goes before the window it hooks, and both before the interface manager that
    // SetUp created.
    display_.Reset();
    window_.Reset();
    ReleaseInterfaceMng();
  }
  void Create(int type, bool full = false) {
    // An ASSERT here ends only this helper; the calling test goes on.
    ASSERT_EQ(display_->Create(window_.get(), 800, 600, 32, full, 800, 600, 32, type), S_OK);
  }
  // A window of the picture's size at (x, y), as window mode has it.
  void ExpectWindowAt(int x0, int y0) {
    int x = 0, y = 0, cw = 0, ch = 0;
    window_->GetPosition(&x, &y);
    window_->GetClientSize(&cw, &ch);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
    EXPECT_EQ(cw, 800);
    EXPECT_EQ(ch, 600);
  }
  platform::HeadlessDisplayOutput* Output() { return backend_.LastDisplayOutput(); }
  platform::HeadlessWindow* Native() { return static_cast<platform::HeadlessWindow*>(window_->GetHandle()); }

  // Members are built in order, so the clock and the backend exist before scope_ installs the
  // backend, and all of them outlive the window and display declared after them.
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
  // The first Presents carry the initial screen; only after them are the counts taken.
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
  // The source corner equals the destination corner, so the copy is in place.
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
  // The mode takes effect at the next Present, not here.
  display_->SetMode(800, 600, 32, true);
  display_->Present(true);
  EXPECT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_DESKTOP);
  display_->Present(true);
  const platform::Rect lb = Output()->LastLetterbox();
  // LetterboxRect(1920, 1080, 800, 600) gives a fitted width of 800 * 1080 / 600 = 1440 < 1920, so
  // the picture spans 240..1680 at full height.
  EXPECT_EQ(lb.left, 240);  // 1920 × 1080 screen
  EXPECT_EQ(lb.right, 1680);
  EXPECT_EQ(lb.bottom, 1080);
  BgRect screen, view;
  display_->GetRootJob()->GetScreenRects(&screen, &view);
  // The root job maps through the letterbox while its view stays the picture's 800 wide.
  EXPECT_EQ(screen.left, 240);
  EXPECT_EQ(view.right, 800);
}

// A full-screen window of another size than the picture shows the whole picture scaled into the
// centred letterbox with black bars, a part redrawn alone without a seam, and clicks mapped
// through the same rectangle; window mode brings the window's size and place back.
TEST_F(DisplayTest, TheWindowOutputFitsAFullScreenOfAnotherSize) {
  // 1280 × 1024 is taller than 4:3, so the picture takes full width 1280 and height 960 with top
  // (1024 - 960) / 2 = 32; 1024 × 768 fills exactly.
  struct Case {
    platform::DisplayModeInfo mode;
    platform::Rect letterbox;
  } cases[] = {
      {{1280, 1024, 32}, {0, 32, 1280, 992}},
      {{1920, 1080, 32}, {240, 0, 1680, 1080}},
      {{1024, 768, 32}, {0, 0, 1024, 768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode.width);
    // TearDown then SetUp give each case a new window and display. The backend is a member and
    // survives, so each case sets its single mode, which full screen then picks.
    TearDown();
    SetUp();
    backend_.SetDisplayModes({c.mode});
    Create(DISPLAY_TYPE_WINDOW);
    int x0 = 0, y0 = 0;
    // The window-mode place, checked again after returning from full screen.
    window_->GetPosition(&x0, &y0);
    display_->SetMode(800, 600, 32, true);
    display_->Present(true);
    // Drawn past the frame pass, which clears what nothing covers.
    IGBg* image = display_->GetDrawTarget()->GetImage();
    const BgRect all{0, 0, 800, 600}, quarter{400, 300, 800, 600};
    auto paint = [&] {
      image->Fill(0xFF204060u, &all);
      image->Fill(0xFFC08040u, &quarter);
      display_->Invalidate(nullptr);
      display_->Present(false);
    };
    paint();
    // The client area and every pixel of it: bars black, the letterbox the picture scaled.
    auto expect_fitted = [&] {
      int cw = 0, ch = 0;
      window_->GetClientSize(&cw, &ch);
      ASSERT_EQ(cw, c.mode.width);
      ASSERT_EQ(ch, c.mode.height);
      const platform::Rect& lb = c.letterbox;
      const int lw = lb.right - lb.left, lh = lb.bottom - lb.top;
      int wrong = 0;
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          std::uint32_t want = 0xFF000000u;
          if (x >= lb.left && x < lb.right && y >= lb.top && y < lb.bottom) {
            // Nearest source pixel: with a 1440-wide letterbox at 240, output x 240 samples 0 and
            // 1679 samples 1439 * 800 / 1440 = 799. Pixels are 4 bytes and rows are GetPitch
            // apart.
            const int px = (x - lb.left) * 800 / lw, py = (y - lb.top) * 600 / lh;
            want = *reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(image->GetPixels()) +
                                                            py * image->GetPitch() + px * 4);
          }
          // Alpha is forced on both sides so only colour is compared; counting keeps a failure to
          // one message instead of one per pixel.
          wrong += (Output()->Pixel(x, y) | 0xFF000000u) != (want | 0xFF000000u);
        }
      EXPECT_EQ(wrong, 0);
    };
    expect_fitted();
    BgRect screen, view;
    // The root job's screen rectangle is the letterbox, so clicks map through the same rectangle
    // as the picture.
    display_->GetRootJob()->GetScreenRects(&screen, &view);
    EXPECT_EQ(screen.left, c.letterbox.left);
    EXPECT_EQ(screen.top, c.letterbox.top);
    EXPECT_EQ(screen.right, c.letterbox.right);
    EXPECT_EQ(screen.bottom, c.letterbox.bottom);
    EXPECT_EQ(view.right, 800);

    // A part at odd places redrawn alone meets the rest as a whole redraw would.
    const BgRect part{101, 77, 437, 351};
    // Odd edges fall between scaled output pixels, and the partial redraw must still match the
    // whole-image expectation.
    image->Fill(0xFF80FF10u, &part);
    display_->Invalidate(&part);
    display_->Present(false);
    expect_fitted();

    display_->SetMode(800, 600, 32, false);
    display_->Present(true);
    paint();
    ExpectWindowAt(x0, y0);
    // Back in window mode, the pixels on either side of the quarter's corner show the picture
    // unscaled.
    EXPECT_EQ(Output()->Pixel(399, 299) | 0xFF000000u, 0xFF204060u);
    EXPECT_EQ(Output()->Pixel(400, 300) | 0xFF000000u, 0xFFC08040u);
    EXPECT_EQ(Output()->Pixel(799, 599) | 0xFF000000u, 0xFFC08040u);
    display_->GetRootJob()->GetScreenRects(&screen, &view);
    EXPECT_EQ(screen.top, 0);
    EXPECT_EQ(screen.right, 800);
  }
}

TEST_F(DisplayTest, ALostDeviceKeepsTheAreaForLater) {
  Create(DISPLAY_TYPE_ACCELERATED);
  // Two Presents settle the initial frames before counting.
  display_->Present(true);
  display_->Present(true);
  const int presents = Output()->Presents();
  Output()->SetLost(true);
  const BgRect area{0, 0, 16, 32};
  display_->Invalidate(&area);
  // Nothing is presented while the device is lost, but the area stays dirty, so one Present
  // follows once the device returns.
  display_->Present(true);
  EXPECT_EQ(Output()->Presents(), presents);
  Output()->SetLost(false);
  display_->Present(true);
  EXPECT_EQ(Output()->Presents(), presents + 1);
}

TEST_F(DisplayTest, PresentTellsWhetherItShowedAChange) {
  Create(DISPLAY_TYPE_ACCELERATED);
  display_->Present(true);
  display_->Present(true);
  const struct {
    const char* name;
    std::function<void(VeskDisplayDx9&)> change;
    bool showed;
  } cases[] = {
      {"nothing", [](VeskDisplayDx9&) {}, false},
      {"an area invalidated", [](VeskDisplayDx9& d) { const BgRect r{0, 0, 16, 32}; d.Invalidate(&r); }, true},
      {"the view moved", [](VeskDisplayDx9& d) { const BgRect v{3, 0, 803, 600}; d.SetViewRect(&v); }, true},
      {"the same view again", [](VeskDisplayDx9& d) { const BgRect v{3, 0, 803, 600}; d.SetViewRect(&v); }, false},
      {"the mode switched", [](VeskDisplayDx9& d) { d.SetMode(640, 480, 32, false); }, true},
  };
  // The cases run in order on one display: "the same view again" shows nothing only because the
  // case before it already set that view.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(*display_);
    display_->Present(true);
    EXPECT_EQ(display_->PresentShowedChange(), c.showed);
  }
  // A lost device shows nothing; the area it kept shows once the device is back.
  Output()->SetLost(true);
  display_->Invalidate(nullptr);
  display_->Present(true);
  EXPECT_FALSE(display_->PresentShowedChange());
  Output()->SetLost(false);
  display_->Present(true);
  EXPECT_TRUE(display_->PresentShowedChange());
}

TEST_F(DisplayTest, ModesSwitchAtTheNextPresentAndDeactivationLeavesFullScreen) {
  Create(DISPLAY_TYPE_WINDOW);
  int x0 = 0, y0 = 0;
  window_->GetPosition(&x0, &y0);
  // SetMode only records the request; the window stays windowed until Present.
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
  // The creation style's bits are back and the window is at its recorded place.
  EXPECT_EQ(window_->GetStyle() & 0x12CB0000u, 0x12CB0000u);
  ExpectWindowAt(x0, y0);
}

TEST_F(DisplayTest, AQuitRequestMetDuringAModeSwitchIsHandedOn) {
  Create(DISPLAY_TYPE_WINDOW);
  // The quit is queued before the switch, and after the Present a WM_QUIT must still be waiting
  // for the next PeekMessage.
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
  // Window mode first, so the full-screen request that follows differs from the one still in
  // force.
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
  // These messages carry no expectations: the test passes if the window's handling no longer
  // reaches the freed display.
  window_->WindowProc(WM_PAINT, 0, 0);
  window_->WindowProc(WM_SIZE, SIZE_RESTORED, MakeLParam(640, 480));
}

TEST_F(DisplayTest, DestroyingTheDisplayWithoutTermLeavesTheHookChainToo) {
  Create(DISPLAY_TYPE_ACCELERATED);
  // The destructor alone must unhook: paint, move and deactivation each reach the window after the
  // display is gone.
  display_.Reset();
  window_->WindowProc(WM_PAINT, 0, 0);
  window_->WindowProc(WM_MOVE, 0, MakeLParam(5, 5));
  window_->WindowProc(WM_ACTIVATE, WA_INACTIVE, 0);
}

TEST_F(DisplayTest, WithoutAnAcceleratedOutputCreateRefusesAndTheWindowOutputServes) {
  backend_.SetAcceleratedOutput(false);
  // The accelerated request fails with a negative HRESULT, and the same object then serves as a
  // window display.
  EXPECT_LT(display_->Create(window_.get(), 800, 600, 32, false, 800, 600, 32, DISPLAY_TYPE_ACCELERATED), 0);
  Create(DISPLAY_TYPE_WINDOW);
  EXPECT_FALSE(display_->IsAccelerated());
  EXPECT_EQ(Output()->Kind(), platform::OUTPUT_WINDOW);
}

TEST_F(DisplayTest, ResizingAnAcceleratedWindowSnapsToTheAspect) {
  Create(DISPLAY_TYPE_ACCELERATED);
  // A width of 1030 snaps to 1028, the nearest multiple of 4 below it, and the height to 1028 *
  // 600 / 800 = 771.
  window_->SetClientSize(1030, 600);
  int cw = 0, ch = 0;
  window_->GetClientSize(&cw, &ch);
  EXPECT_EQ(cw, 1028);
  EXPECT_EQ(ch, 771);
}

}  // namespace
