#include "platform/sdl/sdl_backend.h"

#include <SDL.h>

#include "platform/sdl/sdl_functions.h"
#include "platform/sdl/x11_link.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/display_output.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "platform/timer.h"

namespace platform {
namespace {

class SdlBackend;

class SdlWindow final : public NativeWindow {
 public:
  SdlWindow(SdlBackend& backend, SDL_Window* window);
  ~SdlWindow() override { Close(); }

  SDL_Window* Raw() const { return window_; }
  Rect GetWindowRect() override {
    Point o = GetClientOrigin();
    int w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
    GetClientSize(&w, &h);
    if (window_) SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
    return {o.x - left, o.y - top, o.x + w + right, o.y + h + bottom};
  }
  Point GetClientOrigin() override {
    Point p;
    if (window_) SDL_GetWindowPosition(window_, &p.x, &p.y);
    return p;
  }
  void GetClientSize(int* width, int* height) override {
    *width = *height = 0;
    if (!window_) return;
    // In full screen SDL answers the size it asked for, which the window has only when a window
    // manager granted it: the picture is fitted to what the window really got.
    if ((Flags() & SDL_WINDOW_FULLSCREEN) && sdl::x11::ClientSize(window_, width, height)) return;
    SDL_GetWindowSize(window_, width, height);
  }
  void SetPosition(int x, int y) override {
    int top = 0, left = 0;
    if (!window_) return;
    SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
    SDL_SetWindowPosition(window_, x + left, y + top);
  }
  void SetSize(int width, int height) override {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!window_) return;
    SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
    SDL_SetWindowSize(window_, std::max(width - left - right, 1), std::max(height - top - bottom, 1));
  }
  void SetCaption(const char* sjis) override {
    if (window_) SDL_SetWindowTitle(window_, ToUtf8(sjis ? sjis : "").c_str());
  }
  void Show(bool show) override {
    if (!window_) return;
    if (show)
      SDL_ShowWindow(window_);
    else
      SDL_HideWindow(window_);
  }
  bool IsVisible() override { return Flags() & SDL_WINDOW_SHOWN; }
  bool IsMinimized() override { return Flags() & SDL_WINDOW_MINIMIZED; }
  bool IsMaximized() override { return Flags() & SDL_WINDOW_MAXIMIZED; }
  void Maximize() override {
    if (!window_) return;
    maximizing_ = true;
    SDL_MaximizeWindow(window_);
  }
  void Raise() override {
    if (window_) SDL_RaiseWindow(window_);
  }
  void SetTopmost(bool topmost) override {
    if (window_) SDL_SetWindowAlwaysOnTop(window_, topmost ? SDL_TRUE : SDL_FALSE);
  }
  void SetBordered(bool bordered) override {
    if (window_) SDL_SetWindowBordered(window_, bordered ? SDL_TRUE : SDL_FALSE);
  }
  bool HasInputFocus() override { return Flags() & SDL_WINDOW_INPUT_FOCUS; }
  void SetClientCursor(HCURSOR cursor) override;
  void SetIcon(int kind, const std::uint32_t* pixels, int width, int height) override {
    if (!window_ || kind != ICON_BIG || !pixels || width <= 0 || height <= 0) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window_, surface);  // SDL keeps its own copy
    SDL_FreeSurface(surface);
  }
  void SetResizable(bool resizable) override {
    if (window_) SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
  }
  bool SetFullScreen(int kind, const DisplayModeInfo* mode) override {
    if (!window_) return false;
    if (kind == FULLSCREEN_MODE) {
      if (!mode) return false;
      SDL_DisplayMode want{}, got{};
      want.w = mode->width;
      want.h = mode->height;
      want.format = mode->depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
      int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
      if (!SDL_GetClosestDisplayMode(display, &want, &got) || SDL_SetWindowDisplayMode(window_, &got) != 0)
        return false;
      return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN) == 0;
    }
    return SDL_SetWindowFullscreen(window_, kind == FULLSCREEN_DESKTOP ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
  }

  // Set while our own Maximize runs, so that SDL's report of it is not taken for the user's.
  bool maximizing_ = false;
  HCURSOR cursor_ = IDC_ARROW;

 protected:
  void Close() override;

 private:
  Uint32 Flags() const { return window_ ? SDL_GetWindowFlags(window_) : 0; }
  SdlBackend& Owner() const;
  SDL_Window* window_;
};

class SdlBackend final : public Backend {
 public:
  SdlBackend() = default;
  ~SdlBackend() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  std::unique_ptr<NativeWindow> CreateNativeWindow(const char* caption, int x, int y, int width,
                                                   int height) override {
    SDL_Window* w = SDL_CreateWindow(ToUtf8(caption ? caption : "").c_str(), x, y, std::max(width, 1),
                                     std::max(height, 1), SDL_WINDOW_HIDDEN);
    if (!w) {
      std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
      return nullptr;
    }
    return std::make_unique<SdlWindow>(*this, w);
  }

  // SDL's box blocks the thread that shows it, so it is shown from a thread of its own while this
  // thread runs the box's modal loop: the timers that fall due run here, as in the frame step,
  // and the streams keep playing. Nothing but SDL's box runs on the other thread.
  int ShowMessageBox(HWND owner, const char* text, const char* caption, unsigned type) override {
    const std::string utf8_text = ToUtf8(text);
    const std::string utf8_caption = ToUtf8(caption);
    const std::vector<MessageBoxButton> set = MessageBoxButtons(type);
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (const MessageBoxButton& button : set) buttons.push_back({0, button.answer, button.label});
    buttons.front().flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    buttons.back().flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = owner ? static_cast<SdlWindow*>(owner)->Raw() : nullptr;
    // SDL centres a box over its parent by the parent's offset within its own parent plus its
    // place on the screen: without a window manager's frame that counts the offset twice and
    // can put the box off the screen. There, where nothing else reads the parent, a hidden
    // stand-in at the screen's corner, larger by the offset (SDL takes half the spare width
    // and a third of the spare height), brings the sum to the window's centre.
    SDL_Window* stand_in = nullptr;
    if (int x = 0, y = 0, w = 0, h = 0; box.window && sdl::x11::UnframedAwayFromCorner(box.window, &x, &y, &w, &h)) {
      if (x >= 0 && y >= 0) stand_in = SDL_CreateWindow("", 0, 0, w + 2 * x, h + 3 * y, SDL_WINDOW_HIDDEN);
      box.window = stand_in;  // none: centred on the screen
    }
    box.title = utf8_caption.c_str();
    box.message = utf8_text.c_str();
    box.numbuttons = static_cast<int>(buttons.size());
    box.buttons = buttons.data();

    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    int status = 0, chosen = 0;
    std::thread shower([&] {
      int button = 0;
      const int result = SDL_ShowMessageBox(&box, &button);
      const std::lock_guard<std::mutex> lock(mutex);
      status = result;
      chosen = button;
      done = true;
      answered.notify_one();
    });
    RunModalLoop(platform::Timers(), [&](std::uint32_t ms) {
      std::unique_lock<std::mutex> lock(mutex);
      const auto given = [&] { return done; };
      if (ms == kWaitForAnswer)
        answered.wait(lock, given);
      else
        answered.wait_for(lock, std::chrono::milliseconds(ms), given);
      return done;
    });
    shower.join();
    if (stand_in) SDL_DestroyWindow(stand_in);
    if (status != 0) {
      // No display to show it on: the message must not be lost.
      std::fprintf(stderr, "[message box] %s: %s\n", utf8_caption.c_str(), utf8_text.c_str());
      return 0;
    }
    // Closing the box without a button counts as its escape button.
    return chosen < 0 ? set.back().answer : chosen;
  }

  Point GetCursorPos() override { return cursor_; }

  void SetCursorPos(Point screen) override {
    cursor_ = screen;
    for (auto& [id, w] : windows_) {
      Point c = w->ScreenToClient(screen);
      int cw = 0, ch = 0;
      w->GetClientSize(&cw, &ch);
      if (c.x >= 0 && c.y >= 0 && c.x < cw && c.y < ch) {
        SDL_WarpMouseInWindow(w->Raw(), c.x, c.y);
        return;
      }
    }
    SDL_WarpMouseGlobal(screen.x, screen.y);
  }

  void GetScreenSize(int* width, int* height) override {
    *width = *height = 0;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
      SDL_Rect r;
      if (SDL_GetDisplayBounds(i, &r) != 0) continue;
      *width = std::max(*width, r.x + r.w);
      *height = std::max(*height, r.y + r.h);
    }
  }

  Rect GetVirtualScreen() override {
    std::vector<Rect> displays;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
      SDL_Rect r;
      if (SDL_GetDisplayBounds(i, &r) == 0) displays.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
    }
    return sdl::SpanOfDisplays(displays);
  }

  void WaitMessage(std::uint32_t timeout_ms) override {
    if (HasPostedMessages()) return;
    std::uint32_t due = 0;
    const auto until = [&](bool any) {
      const std::int32_t d = static_cast<std::int32_t>(due - NowMs());
      if (any) timeout_ms = std::min<std::uint32_t>(timeout_ms, d > 0 ? static_cast<std::uint32_t>(d) : 0);
    };
    until(NextTimerDue(&due));
    until(NextScriptDue(&due));
    // The timers expire on the main thread's clock, which nothing else wakes.
    until(platform::Timers().NextDue(&due));
    const int wait = static_cast<int>(std::min<std::uint32_t>(timeout_ms, INT32_MAX));
    if (!driver_waits_) {
      // A driver that cannot block on its events makes SDL poll them every millisecond; it
      // has none of its own, so sleeping until the timeout misses nothing.
      SDL_PumpEvents();
      if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) SDL_Delay(static_cast<Uint32>(wait));
      return;
    }
    SDL_WaitEventTimeout(nullptr, wait);
  }

  TimerService& Timers() override { return timers_; }
  std::unique_ptr<AudioOutput> OpenAudioOutput() override { return sdl::OpenAudioOutput(); }
  std::vector<DisplayModeInfo> ListDisplayModes() override {
    std::vector<DisplayModeInfo> modes;
    for (int i = 0, n = SDL_GetNumDisplayModes(0); i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) == 0)
        modes.push_back({m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format))});
    }
    return modes;
  }
  std::unique_ptr<DisplayOutput> OpenDisplayOutput(NativeWindow* window, int kind, int width,
                                                   int height) override {
    SDL_Window* w = SdlRawWindow(window);
    if (!w) return nullptr;
    return kind == OUTPUT_ACCELERATED ? sdl::OpenRendererOutput(w, width, height) : sdl::OpenSurfaceOutput(w);
  }

  void Add(Uint32 id, SdlWindow* w) { windows_[id] = w; }
  void Remove(SdlWindow* w) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
      if (it->second == w) {
        windows_.erase(it);
        return;
      }
  }
  void ApplyCursor() {
    bool any_hidden = false;
    for (auto& [id, w] : windows_) any_hidden |= w->cursor_ == 0;
    SDL_ShowCursor(cursor_shown_ && !any_hidden ? SDL_ENABLE : SDL_DISABLE);
  }

 protected:
  void PollEvents() override {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Translate(e);
  }
  void ApplyCursorShown(bool shown) override {
    cursor_shown_ = shown;
    ApplyCursor();
  }
  void ApplyCapture(bool captured) override { SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE); }

 public:
  void StartTextInput(const Rect& rect) override {
    Backend::StartTextInput(rect);
    SDL_Rect r{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    SDL_SetTextInputRect(&r);
    SDL_StartTextInput();
  }
  void StopTextInput() override {
    Backend::StopTextInput();
    SDL_StopTextInput();
  }

 protected:
  // A replayed script drives the window with the focus, else the first one.
  HWND ScriptKeyWindow() override {
    for (auto& [id, w] : windows_)
      if (w->HasInputFocus()) return w;
    return windows_.empty() ? nullptr : windows_.begin()->second;
  }
  HWND ScriptPointerWindow() override { return ScriptKeyWindow(); }
  void SetScriptCursor(Point screen) override { cursor_ = screen; }

 private:
  SdlWindow* Find(Uint32 id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
  }

  void Translate(const SDL_Event& e) {
    switch (e.type) {
      case SDL_QUIT:
        PostQuitMessage(0);
        break;
      case SDL_RENDER_TARGETS_RESET:
      case SDL_RENDER_DEVICE_RESET:
        sdl::NoteRenderReset();
        break;
      case SDL_WINDOWEVENT:
        if (SdlWindow* w = Find(e.window.windowID)) TranslateWindowEvent(w, e.window);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (int vk = VirtualKeyOfScancode(e.key.keysym.scancode))
          PostKey(Find(e.key.windowID), vk, e.type == SDL_KEYDOWN);
        break;
      case SDL_TEXTINPUT:
        if (IsTextInputOn()) {
          std::u32string text;
          DecodeUtf8(e.text.text, &text);  // a malformed tail is dropped
          SetComposition(Find(e.text.windowID), {});
          PostText(Find(e.text.windowID), text);
        }
        break;
      case SDL_TEXTEDITING:
        if (IsTextInputOn()) SetComposition(Find(e.edit.windowID), e.edit.text);
        break;
      case SDL_MOUSEMOTION:
        if (SdlWindow* w = Find(e.motion.windowID)) {
          cursor_ = w->ClientToScreen({e.motion.x, e.motion.y});
          PostMouse(w, WM_MOUSEMOVE, cursor_);
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        static constexpr unsigned kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static constexpr unsigned kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        static constexpr unsigned kDouble[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
        int i = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                : e.button.button == SDL_BUTTON_MIDDLE                                       ? 2
                                                                                             : -1;
        SdlWindow* w = Find(e.button.windowID);
        if (i < 0 || !w) break;
        cursor_ = w->ClientToScreen({e.button.x, e.button.y});
        unsigned m = e.type == SDL_MOUSEBUTTONUP              ? kUp[i]
                     : e.button.clicks >= 2 && e.button.clicks % 2 == 0 ? kDouble[i]
                                                               : kDown[i];
        PostMouse(w, m, cursor_);
        break;
      }
      case SDL_MOUSEWHEEL: {
        SdlWindow* w = Find(e.wheel.windowID);
        HWND target = GetCapture() ? GetCapture() : w;
        int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        notches = std::clamp(notches, -273, 273);
        if (target && notches)
          PostMessage(target, WM_MOUSEWHEEL, static_cast<unsigned>(MakeLParam(0, notches * WHEEL_DELTA)),
                      MakeLParam(cursor_.x, cursor_.y));
        break;
      }
    }
  }

  void TranslateWindowEvent(SdlWindow* w, const SDL_WindowEvent& e) {
    int cw = 0, ch = 0;
    w->GetClientSize(&cw, &ch);
    switch (e.event) {
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_EXPOSED:
        PostMessage(w, WM_PAINT, 0, 0);
        break;
      case SDL_WINDOWEVENT_MOVED:
        PostMessage(w, WM_MOVE, 0, MakeLParam(e.data1, e.data2));
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        PostMessage(w, WM_SIZE, w->IsMaximized() ? SIZE_MAXIMIZED : SIZE_RESTORED, MakeLParam(e.data1, e.data2));
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        PostMessage(w, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
      case SDL_WINDOWEVENT_MAXIMIZED:
        if (w->maximizing_) {
          w->maximizing_ = false;
          PostMessage(w, WM_SIZE, SIZE_MAXIMIZED, MakeLParam(cw, ch));
        } else {
          // The user's maximise box: undone, then asked of the hooks as the system command,
          // whose default processing maximises again.
          SDL_RestoreWindow(w->Raw());
          PostMessage(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        }
        break;
      case SDL_WINDOWEVENT_RESTORED:
        PostMessage(w, WM_SIZE, SIZE_RESTORED, MakeLParam(cw, ch));
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        PostMessage(w, WM_ACTIVATE, WA_ACTIVE, 0);
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        if (GetCapture() == w) ReleaseCapture();
        PostMessage(w, WM_ACTIVATE, WA_INACTIVE, 0);
        break;
      case SDL_WINDOWEVENT_CLOSE:
        PostMessage(w, WM_CLOSE, 0, 0);
        break;
    }
  }

  std::unordered_map<Uint32, SdlWindow*> windows_;
  ClockTimers timers_;
  // The dummy driver has no event source to wait on.
  bool driver_waits_ = !SDL_GetCurrentVideoDriver() || std::string(SDL_GetCurrentVideoDriver()) != "dummy";
  Point cursor_;
  bool cursor_shown_ = true;
};

SdlWindow::SdlWindow(SdlBackend& backend, SDL_Window* window) : NativeWindow(backend), window_(window) {
  backend.Add(SDL_GetWindowID(window), this);
}

SdlBackend& SdlWindow::Owner() const { return static_cast<SdlBackend&>(GetBackend()); }

void SdlWindow::SetClientCursor(HCURSOR cursor) {
  cursor_ = cursor;
  Owner().ApplyCursor();
}

void SdlWindow::Close() {
  if (!window_) return;
  Owner().Remove(this);
  SDL_DestroyWindow(window_);
  window_ = nullptr;
}

}  // namespace

SDL_Window* SdlRawWindow(HWND hwnd) {
  auto* w = dynamic_cast<SdlWindow*>(hwnd);
  return w ? w->Raw() : nullptr;
}

unsigned SdlWindowId(HWND hwnd) {
  auto* w = dynamic_cast<SdlWindow*>(hwnd);
  return w && w->Raw() ? SDL_GetWindowID(w->Raw()) : 0;
}

namespace sdl {
namespace {
BackendFunctions g_functions;
}  // namespace

Rect SpanOfDisplays(const std::vector<Rect>& displays) {
  Rect all;
  bool any = false;
  for (const Rect& r : displays) {
    if (r.right <= r.left || r.bottom <= r.top) continue;
    if (!any) {
      all = r;
      any = true;
      continue;
    }
    all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
           std::max(all.bottom, r.bottom)};
  }
  return all;
}

const BackendFunctions& Functions() { return g_functions; }

bool LoadBackendFunctions(std::string* error) {
  static std::string reason;
  static const bool loaded = g_functions.Load(&reason);
  if (!loaded && error) *error = reason;
  return loaded;
}
}  // namespace sdl

std::unique_ptr<Backend> OpenSdlBackend(std::string* reason) {
  if (std::string error; !sdl::LoadBackendFunctions(&error)) {
    if (reason) *reason = "SDL: " + error;
    return nullptr;
  }
  // Closing the last window is the engine's decision (it may ask first), not SDL's.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // The window output updates the window by rectangles; drawn through a renderer's texture, the
  // window surface would upload and draw the whole of it for every one.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (reason) *reason = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  // With no display to reach, SDL falls back to a driver that shows nothing; a window there
  // would run unseen for ever. Only a driver asked for by name (the tests' "dummy") is taken.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) && !(asked && *asked)) {
    if (reason) {
      const char* display = std::getenv("DISPLAY");
      *reason = (display && *display ? std::string("DISPLAY is \"") + display + "\"" : std::string("DISPLAY is not set")) +
                ", and SDL could start only its \"" + driver + "\" video driver, which shows nothing";
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  sdl::x11::Attach();
  // SDL starts with text input on; it is the name dialog's to turn on.
  SDL_StopTextInput();
  return std::make_unique<SdlBackend>();
}

}  // namespace platform
