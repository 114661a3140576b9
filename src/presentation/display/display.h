// The display service: binds to the main window, owns the root job of the sprite tree and the
// scene fader, keeps the screen mode (window, or full screen at 16 or 32 bits per pixel) and
// once per frame copies the changed part of the screen image to the output: the window itself,
// or the accelerated output's texture drawn into the letterbox rectangle.
#pragma once
#include <cstdint>
#include <memory>

#include "core/display.h"
#include "core/ref_ptr.h"
#include "core/root_job.h"
#include "core/window.h"
#include "platform/display_output.h"
#include "presentation/display/fitted_output.h"

class VeskDisplayDx9 : public VeskUnknown<IGDisplay> {
 public:
  struct DisplayMode {
    int width = 0;
    int height = 0;
    int depth = 0;
    bool fullScreen = false;
    int x = 0;
    int y = 0;
  };
  struct ScreenSize {
    int width = 0;
    int height = 0;
    int depth = 0;
  };

  VeskDisplayDx9() = default;
  VeskDisplayDx9(const VeskDisplayDx9&) = delete;
  VeskDisplayDx9& operator=(const VeskDisplayDx9&) = delete;
  // Leaves the window's hook chain: the window may outlive the display.
  ~VeskDisplayDx9() override;

  HRESULT Create(IGWindow* window, int width, int height, int depth, bool full_screen, int screen_width,
                 int screen_height, int screen_depth, int display_type) override;
  HRESULT Term() override;
  HRESULT SetMode(int width, int height, int depth, bool full_screen) override;
  HRESULT SetScreenSize(int width, int height, int depth) override;
  HRESULT SetViewRect(const BgRect* rect) override;
  HRESULT GetViewRect(BgRect* rect) override;
  HRESULT GetMode(int* width, int* height, int* depth, bool* full_screen) override;
  HRESULT GetScreenSize(int* width, int* height, int* depth) override;
  HRESULT Invalidate(const BgRect* rect) override;
  IGWindow* GetWindow() override { return window_.get(); }
  HRESULT CopyScreenTo(IGBg* image) override;
  HRESULT Present(bool tick) override;
  bool PresentShowedChange() override { return showed_; }
  VeskRootJob* GetRootJob() override { return rootJob_.get(); }
  IGDrawTarget* GetDrawTarget() override;
  IGSceneFader* GetSceneFader() override { return fader_.get(); }

  // The window-message handler; returns 0.
  long OnWindowMessage(HWND hwnd, unsigned message, unsigned wParam, long lParam, VeskWindowCallbackInfo& info);

  bool IsAccelerated() const { return accelerated_; }
  platform::DisplayOutput* GetOutput() { return output_.get(); }
  const DisplayMode& ModeInForce() const { return mode_; }

 private:
  static bool SameRect(const BgRect& a, const BgRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
  static bool SameMode(const DisplayMode& a, const DisplayMode& b) {
    return a.width == b.width && a.height == b.height && a.depth == b.depth && a.fullScreen == b.fullScreen;
  }
  HRESULT ApplyMode(const DisplayMode& next, const DisplayMode& current);
  void PumpMessages();
  void RemoveHook();
  // Keeps a resizable window's client area at the mode's aspect after the user resized it.
  void SnapClientSize(int client_width, int client_height);

  DisplayMode mode_;
  DisplayMode requested_;
  bool changing_ = false;
  ScreenSize screen_;
  ScreenSize requestedScreen_;
  BgRect view_{0, 0, 0, 0};
  BgRect requestedView_{0, 0, 0, 0};
  ref_ptr<IGWindowHook> hook_;
  ref_ptr<VeskRootJob> rootJob_;
  ref_ptr<IGSceneFader> fader_;
  bool showed_ = false;  // the last Present reached the output
  bool anyDirty_ = false;
  bool wholeDirty_ = false;
  BgRect area_{0, 0, 0, 0};
  ref_ptr<IGWindow> window_;
  std::uint32_t savedExStyle_ = 0;
  std::uint32_t savedStyle_ = 0;
  std::unique_ptr<platform::DisplayOutput> output_;
  // Between the window output and the display while the window is not the picture's size.
  std::unique_ptr<FittedOutput> fitted_;
  // Where the window output last showed the picture; a move redraws it whole.
  BgRect shownLetterbox_{0, 0, 0, 0};
  bool accelerated_ = false;
  bool keepResolution_ = false;
  int lastClientWidth_ = 0;
  int lastClientHeight_ = 0;
};

// The scene fader a display makes for each new screen size; null until one is installed.
using SceneFaderMaker = IGSceneFader* (*)(IGDisplay* display);
void SetSceneFaderMaker(SceneFaderMaker make);
