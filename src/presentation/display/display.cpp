/*
 * Drives one display window: each setter only records a request (requested_, requestedScreen_,
 * requestedView_), and Present applies the requests against what is in force (screen_, mode_,
 * view_). Present applies them in order: a new screen size resizes the root job and remakes the
 * fader, then a ticking frame pass runs, then a mode switch through ApplyMode, then the view. It
 * then works out the letterbox, gathers the dirty area and replays PlanCopy's operations onto the
 * output before presenting. A window hook records moves, snaps user resizes, and turns paints and
 * deactivation into dirty areas or mode requests.
 */
#include "presentation/display/display.h"

#include <algorithm>

#include "core/class_ids.h"
#include "core/diagnostics.h"
#include "core/interface_mng.h"
#include "presentation/display/display_geometry.h"
#include "raster/bg.h"

namespace {

SceneFaderMaker g_fader_maker = nullptr;

constexpr std::uint32_t kCreateStyle = 0x12CB0000u;  // visible, clip children, caption, menu, boxes
constexpr std::uint32_t kFullScreenStyle = 0x92000000u;  // pop-up, visible, clip children
constexpr std::uint32_t kFullScreenExStyle = WS_EX_TOPMOST;

platform::Rect ToPlatform(const BgRect& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

void SetSceneFaderMaker(SceneFaderMaker make) { g_fader_maker = make; }

VeskDisplayDx9::~VeskDisplayDx9() {
  // fitted_ is built on *output_, so it is released first.
  fitted_.reset();
  output_.reset();
  RemoveHook();
}

void VeskDisplayDx9::RemoveHook() {
  // The hook is removed only when both a window and a hook exist, but it is released either way.
  if (window_ && hook_) window_->RemoveHook(hook_.get());
  hook_.Reset();
}

HRESULT VeskDisplayDx9::Create(IGWindow* window, int width, int height, int depth, bool full_screen, int screen_width,
                               int screen_height, int screen_depth, int display_type) {
  // A window that is passed in is shared; otherwise one is created by class id with the creation
  // style at the requested size.
  if (window) {
    window_ = ref_ptr<IGWindow>(window);
  } else {
    CreateByClassId(CLSID_VeskWindow, window_);
    if (window_) window_->Create("", kCreateStyle, 0, 0, width, height, nullptr, nullptr);
  }
  if (!window_) return E_FAIL;
  // The window's current position becomes the window-mode position that leaving full screen and
  // Term return to.
  window_->GetPosition(&requested_.x, &requested_.y);
  HWND handle = window_->GetHandle();

  if (display_type == DISPLAY_TYPE_ACCELERATED || display_type == DISPLAY_TYPE_ACCELERATED_DESKTOP) {
    if (handle) output_ = platform::GetBackend().OpenDisplayOutput(handle, platform::OUTPUT_ACCELERATED, width, height);
    // Refused before anything is bound, so that the caller can create again with the window
    // output.
    if (!output_) {
      window_.Reset();
      return E_FAIL;
    }
    accelerated_ = true;
    // Only the desktop variant keeps the desktop resolution in full screen; ApplyMode then skips
    // the mode search.
    keepResolution_ = display_type == DISPLAY_TYPE_ACCELERATED_DESKTOP;
  }
  savedExStyle_ = window_->GetExStyle();
  savedStyle_ = window_->GetStyle();
  if (accelerated_) {
    // Accelerated windows get a sizing frame, and the sizes the user drags them to go through
    // SnapClientSize.
    savedStyle_ |= WS_THICKFRAME;
    window_->SetStyles(savedExStyle_, savedStyle_);
  } else {
    keepResolution_ = false;
    if (handle) output_ = platform::GetBackend().OpenDisplayOutput(handle, platform::OUTPUT_WINDOW, width, height);
  }
  // Starting values for SnapClientSize, which acts only on a change from these.
  window_->GetClientSize(&lastClientWidth_, &lastClientHeight_);

  // The hook runs OnWindowMessage on this object for the window's messages; the destructor and
  // Term remove it again.
  hook_ = MakeCallbackProc(&VeskDisplayDx9::OnWindowMessage, this);
  window_->AddHook(hook_.get());

  requestedScreen_ = {screen_width, screen_height, screen_depth};
  requested_.width = width;
  requested_.height = height;
  requested_.depth = depth;
  requested_.fullScreen = full_screen;
  mode_ = DisplayMode{};
  mode_.fullScreen = !full_screen;  // the first Present switches completely
  requestedView_ = {0, 0, width, height};
  // The whole picture is marked dirty so that the first Present uploads all of it.
  Invalidate(nullptr);
  // Present(false) applies the screen size, mode and view just requested without running a frame.
  return Present(false);
}

HRESULT VeskDisplayDx9::Term() {
  // Leaving full screen before teardown gives the window back its frame, styles and saved
  // position.
  if (window_ && mode_.fullScreen) {
    DisplayMode back = mode_;
    back.fullScreen = false;
    // The window position kept from window mode, not the full-screen corner.
    back.x = requested_.x;
    back.y = requested_.y;
    // changing_ stops OnWindowMessage and SnapClientSize from recording the moves and sizes that
    // this switch causes.
    changing_ = true;
    ApplyMode(back, mode_);
    changing_ = false;
    mode_ = back;
    // requested_ takes the window mode too, so a later Present does not switch back.
    requested_ = back;
  }
  fitted_.reset();
  output_.reset();
  accelerated_ = false;
  RemoveHook();
  return 0;
}

HRESULT VeskDisplayDx9::SetMode(int width, int height, int depth, bool full_screen) {
  requested_.width = width;
  requested_.height = height;
  requested_.depth = depth;
  requested_.fullScreen = full_screen;
  // Only a mode that differs from the applied one is flagged; the switch itself waits for Present.
  if (!SameMode(requested_, mode_)) changing_ = true;
  return 0;
}

HRESULT VeskDisplayDx9::SetScreenSize(int width, int height, int depth) {
  requestedScreen_ = {width, height, depth};
  return 0;
}

HRESULT VeskDisplayDx9::SetViewRect(const BgRect* rect) {
  // Null selects the whole requested screen: a 640x480 screen gives {0, 0, 640, 480}.
  requestedView_ = rect ? *rect : BgRect{0, 0, requestedScreen_.width, requestedScreen_.height};
  return 0;
}

HRESULT VeskDisplayDx9::GetViewRect(BgRect* rect) {
  if (rect) *rect = requestedView_;
  return 0;
}

// Reports the requested mode, which may not be applied until the next Present.
HRESULT VeskDisplayDx9::GetMode(int* width, int* height, int* depth, bool* full_screen) {
  if (width) *width = requested_.width;
  if (height) *height = requested_.height;
  if (depth) *depth = requested_.depth;
  if (full_screen) *full_screen = requested_.fullScreen;
  return 0;
}

HRESULT VeskDisplayDx9::GetScreenSize(int* width, int* height, int* depth) {
  // Reports the applied screen size, unlike GetMode.
  if (width) *width = screen_.width;
  if (height) *height = screen_.height;
  if (depth) *depth = screen_.depth;
  return 0;
}

HRESULT VeskDisplayDx9::Invalidate(const BgRect* rect) {
  // anyDirty_ says that something is dirty, and wholeDirty_ overrides area_; once the whole
  // picture is dirty, later rects are ignored until Present clears both flags.
  if (!anyDirty_) {
    anyDirty_ = true;
    if (rect)
      area_ = *rect;
    else
      wholeDirty_ = true;
  } else if (!wholeDirty_) {
    // Rects grow area_ to their bounding box: {0,0,10,10} and then {20,5,30,15} give {0,0,30,15}.
    if (rect)
      area_ = {std::min(area_.left, rect->left), std::min(area_.top, rect->top), std::max(area_.right, rect->right),
               std::max(area_.bottom, rect->bottom)};
    else
      wholeDirty_ = true;
  }
  return 0;
}

IGDrawTarget* VeskDisplayDx9::GetDrawTarget() { return rootJob_ ? rootJob_->GetCurrentDrawTarget() : nullptr; }

HRESULT VeskDisplayDx9::CopyScreenTo(IGBg* image) {
  IGDrawTarget* target = GetDrawTarget();
  if (!target || !target->GetImage() || !image) return E_FAIL;
  return image->CopyFrom(target->GetImage());
}

HRESULT VeskDisplayDx9::Present(bool tick) {
  // showed_ reports only this call: it stays false unless the final Present of the output
  // succeeds.
  showed_ = false;
  if (requestedScreen_.width != screen_.width || requestedScreen_.height != screen_.height ||
      requestedScreen_.depth != screen_.depth) {
    // A changed screen size resizes the root job, creating it if needed, and makes a new fader; a
    // null maker leaves no fader.
    screen_ = requestedScreen_;
    if (!rootJob_) CreateByClassId(CLSID_VeskRootJob, rootJob_);
    if (rootJob_) {
      const BgSize size{screen_.width, screen_.height};
      rootJob_->ResizeScreen(&size);
    }
    fader_ = ref_ptr<IGSceneFader>(g_fader_maker ? g_fader_maker(this) : nullptr);
  }
  // Only a ticking call runs the root job's frame; Create's Present(false) does not.
  if (tick && rootJob_) rootJob_->FramePass();

  if (!SameMode(requested_, mode_)) {
    changing_ = true;
    // changing_ is held across the switch so that the window messages it triggers are not taken
    // for user moves.
    ApplyMode(requested_, mode_);
    mode_ = requested_;
    changing_ = false;
  }
  if (requestedView_.left != view_.left || requestedView_.top != view_.top || requestedView_.right != view_.right ||
      requestedView_.bottom != view_.bottom) {
    view_ = requestedView_;
    // A changed view redraws the whole picture.
    Invalidate(nullptr);
  }

  const int w = mode_.width, h = mode_.height;
  const BgRect whole{0, 0, w, h};
  BgRect letterbox = whole;
  int cw = w, ch = h;
  // A full screen keeps the picture's shape whatever size the window got: the desktop's
  // resolution kept, a larger mode, or no mode change at all.
  if ((accelerated_ || mode_.fullScreen) && window_) {
    window_->GetClientSize(&cw, &ch);
    // A client area of zero size keeps the plain w x h rect as the letterbox.
    if (cw > 0 && ch > 0) letterbox = LetterboxRect(cw, ch, w, h);
  }
  // The root job learns where the picture lands and which view it shows only on ticking calls.
  if (tick && rootJob_) rootJob_->SetScreenRects(&letterbox, &view_);
  platform::DisplayOutput* output = output_.get();
  if (!accelerated_ && output_) {
    // For the window output, a change of letterbox redraws the whole picture.
    if (!SameRect(letterbox, shownLetterbox_)) {
      shownLetterbox_ = letterbox;
      Invalidate(nullptr);
    }
    // When the letterbox differs from the plain w x h rect, drawing goes through fitted_, placed
    // for this client size; otherwise the plain output is used directly.
    if (!SameRect(letterbox, whole)) {
      if (!fitted_) fitted_ = std::make_unique<FittedOutput>(*output_);
      fitted_->Place(w, h, cw, ch, letterbox);
      output = fitted_.get();
    }
  }
  // A view whose size differs from the mode's, such as a 320x240 view in a 640x480 mode, has to be
  // stretched.
  const bool stretched = view_.right - view_.left != w || view_.bottom - view_.top != h;

  IGDrawTarget* target = GetDrawTarget();
  // Without a draw target nothing can be shown, and the dirty area stays for a later call.
  if (!target) return 0;
  IGBg* image = target->GetImage();
  // The areas the frame redrew join the dirty area through their bounds.
  if (IGMultiRects* redrawn = rootJob_->GetFrameDirtyRects(); redrawn && redrawn->GetCount() > 0)
    if (const BgRect* bounds = redrawn->GetBounds()) Invalidate(bounds);
  if (!image || !image->GetPixels()) return 0;
  // Both outputs keep what they were shown, a stretched view too: nothing changed, nothing to
  // upload or present.
  if (!anyDirty_ && !wholeDirty_) return 0;
  // A lost device keeps the area for the frame that can show it.
  if (!output || !output->IsUsable()) return 0;

  // Whole-picture dirt takes the image's full rect; the flags are cleared before drawing, and a
  // failed Present below marks everything dirty again.
  const BgRect r = wholeDirty_ ? *image->GetRect() : area_;
  anyDirty_ = wholeDirty_ = false;
  platform::FrameView frame{image->GetPixels(), image->GetRect()->right, image->GetRect()->bottom, image->GetPitch()};
  // PlanCopy turns the dirty rect into copies, stretches and fills onto the output, which are
  // replayed in order.
  for (const OutputOp& op : PlanCopy(w, h, screen_.width, screen_.height, view_, r, stretched)) {
    switch (op.kind) {
      case OutputOp::COPY:
        output->Copy(frame, op.src.left, op.src.top, ToPlatform(op.dst));
        break;
      case OutputOp::STRETCH:
        output->Stretch(frame, ToPlatform(op.src), ToPlatform(op.dst));
        break;
      case OutputOp::FILL:
        output->Fill(ToPlatform(op.dst), op.colour);
        break;
    }
  }
  // When presenting fails, the whole picture is marked dirty so that the next frame redraws it.
  showed_ = output->Present(ToPlatform(letterbox));
  if (!showed_) Invalidate(nullptr);
  return 0;
}

// Dispatches every pending message so that the window events of a mode switch are handled before
// the switch goes on.
void VeskDisplayDx9::PumpMessages() {
  platform::Backend& backend = platform::GetBackend();
  platform::Msg m;
  bool quit = false;
  while (backend.PeekMessage(&m)) {
    // Only a quit with no window is held back; all other messages are dispatched.
    if (m.message == WM_QUIT && !m.hwnd) {
      quit = true;
      continue;
    }
    backend.DispatchMessage(m);
  }
  // A quit request met here belongs to the frame step's pump: handed on, not lost.
  if (quit) backend.PostQuitMessage(0);
}

HRESULT VeskDisplayDx9::ApplyMode(const DisplayMode& next, const DisplayMode& current) {
  Invalidate(nullptr);
  if (!window_) return E_FAIL;
  HWND handle = window_->GetHandle();
  // A switch happens when full screen turns on or off, or when the depth changes while in full
  // screen; otherwise only the styles, size and position are set.
  const bool switching = next.fullScreen != current.fullScreen || (next.fullScreen && next.depth != current.depth);
  if (switching && handle) {
    // To change resolution, the client is sized to the mode, a mode is chosen from the backend's
    // list, the accelerated output is reset to the new size, and the window is made full screen in
    // that mode; any failing step returns E_FAIL.
    if (next.fullScreen && !keepResolution_) {
      window_->SetClientSize(next.width, next.height);
      const std::vector<platform::DisplayModeInfo> modes = platform::GetBackend().ListDisplayModes();
      if (modes.empty()) return E_FAIL;
      const int chosen = ChooseFullScreenMode(modes, next.width, next.height, next.depth);
      if (chosen < 0) return E_FAIL;
      if (accelerated_ && !output_->Reset(next.width, next.height)) return E_FAIL;
      if (!handle->SetFullScreen(platform::FULLSCREEN_MODE, &modes[static_cast<std::size_t>(chosen)]))
        return E_FAIL;
    } else if (next.fullScreen) {
      // The desktop resolution is kept, and only the accelerated output is reset to the new size.
      if (accelerated_) output_->Reset(next.width, next.height);
    } else {
      // On leaving full screen, the pump lets the backend's resulting messages arrive while
      // changing_ is still set.
      handle->SetFullScreen(platform::FULLSCREEN_NONE, nullptr);
      PumpMessages();
    }
  }
  if (next.fullScreen) {
    // Full screen uses the pop-up, topmost styles; the desktop variant goes full screen at the
    // desktop's resolution here.
    window_->SetStyles(kFullScreenExStyle, kFullScreenStyle);
    if (keepResolution_ && handle) handle->SetFullScreen(platform::FULLSCREEN_DESKTOP, nullptr);
    PumpMessages();
  } else {
    // Window mode gets back the styles saved at Create, made visible, at the mode's client size
    // and the kept position.
    window_->SetStyles(savedExStyle_, savedStyle_ | WS_VISIBLE);
    window_->SetClientSize(next.width, next.height);
    window_->Move(next.x, next.y);
    PumpMessages();
    if (accelerated_) {
      int cw = 0, ch = 0;
      window_->GetClientSize(&cw, &ch);
      g_DeviceLog.Printf("(%d,%d,%d,%d)", 0, 0, cw, ch);
      // The accelerated output is reset to the mode's size only after the window has settled.
      if (!output_->Reset(next.width, next.height)) return E_FAIL;
    }
  }
  return 0;
}

// Snaps a user-resized accelerated window's client area with SnapSizing against the mode's size.
// The last client size is recorded first, so even a skipped call updates it.
void VeskDisplayDx9::SnapClientSize(int cw, int ch) {
  const int w = mode_.width, h = mode_.height;
  const bool width_changed = cw != lastClientWidth_;
  const bool height_changed = ch != lastClientHeight_;
  lastClientWidth_ = cw;
  lastClientHeight_ = ch;
  // Nothing is done for the window output, in full screen, during a switch, when the size did not
  // change, or when the mode is empty.
  if (!accelerated_ || mode_.fullScreen || changing_ || (!width_changed && !height_changed) || w <= 0 || h <= 0)
    return;
  // A width change is treated as a drag of the bottom-right corner, and a height-only change as a
  // drag of the bottom edge.
  const platform::Rect snapped =
      SnapSizing(width_changed ? WMSZ_BOTTOMRIGHT : WMSZ_BOTTOM, {0, 0, cw, ch}, 0, 0, w, h);
  if (snapped.right == cw && snapped.bottom == ch) return;
  // The snapped size is recorded before SetClientSize, so a WM_SIZE that it may cause sees no
  // change and does not snap again.
  lastClientWidth_ = snapped.right;
  lastClientHeight_ = snapped.bottom;
  window_->SetClientSize(snapped.right, snapped.bottom);
}

long VeskDisplayDx9::OnWindowMessage(HWND hwnd, unsigned message, unsigned wParam, long lParam,
                                     VeskWindowCallbackInfo& info) {
  switch (message) {
    case WM_MOVE:
      // Only moves in window mode are kept, as the position to return to; moves during a switch,
      // in full screen, or while minimised or maximised are ignored.
      if (!changing_ && !mode_.fullScreen && hwnd && !hwnd->IsMinimized() && !hwnd->IsMaximized()) {
        // The outer corner, which is what Move takes back to.
        const platform::Rect r = hwnd->GetWindowRect();
        requested_.x = mode_.x = r.left;
        requested_.y = mode_.y = r.top;
      }
      break;
    case WM_SIZE:
      if (accelerated_) {
        // Only a restored size is snapped, but every size change of an accelerated window redraws
        // the whole picture.
        if (wParam == SIZE_RESTORED) SnapClientSize(LowWord(static_cast<unsigned long>(lParam)), HighWord(static_cast<unsigned long>(lParam)));
        Invalidate(nullptr);
      }
      break;
    case WM_PAINT:
      // A paint only marks everything dirty for the next Present, and the message counts as
      // handled.
      Invalidate(nullptr);
      info.handled = true;
      break;
    case WM_ACTIVATE:
      if (wParam == WA_INACTIVE) {
        // Losing focus drops a full-screen request to window mode, which is applied on the next
        // Present.
        if (requested_.fullScreen) SetMode(requested_.width, requested_.height, requested_.depth, false);
        if (accelerated_ && hwnd && hwnd->IsMinimized()) {
          // A minimised accelerated window marks everything dirty and leaves the message
          // unhandled.
          wholeDirty_ = anyDirty_ = true;
          break;
        }
        info.handled = true;
      }
      break;
  }
  return 0;
}
