// The platform backend: windows, their message queue, the keyboard and cursor state, capture and
// message boxes, behind one interface. One backend is chosen once at start (ChooseBackend: SDL2
// when a display opens, else headless) and every platform service asks GetBackend(); tests
// install their own with ScopedBackend. Programs that never choose (the data tool, the unit
// tests, the fuzz targets) get the headless backend and never load a display library.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_script.h"
#include "platform/window_messages.h"

namespace platform {

class AudioOutput;
class DisplayOutput;
class TimerService;

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Right and bottom exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct Msg {
  HWND hwnd = nullptr;  // null for WM_QUIT
  unsigned message = 0;
  unsigned wParam = 0;
  long lParam = 0;
};

using WindowProc = std::function<long(HWND, unsigned message, unsigned wParam, long lParam)>;

class Backend;

// A top-level window of a backend. Its owner sets the procedure that every message of the window
// goes to; Destroy closes it for good while the object lives on until the owner deletes it.
class NativeWindow {
 public:
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  virtual ~NativeWindow();

  Backend& GetBackend() const { return backend_; }
  void SetProc(WindowProc proc) { proc_ = std::move(proc); }
  // Calls the procedure now (DefWindowProc without one); 0 once the window is destroyed.
  long Send(unsigned message, unsigned wParam, long lParam);
  // Sends WM_DESTROY, then closes the window; nothing reaches it afterwards. Once only.
  void Destroy();
  bool IsDestroyed() const { return destroyed_; }

  // Outer rectangle in screen coordinates.
  virtual Rect GetWindowRect() = 0;
  // Screen position of the client area's top-left corner.
  virtual Point GetClientOrigin() = 0;
  virtual void GetClientSize(int* width, int* height) = 0;
  // Moves the outer top-left corner.
  virtual void SetPosition(int x, int y) = 0;
  // Sets the outer size.
  virtual void SetSize(int width, int height) = 0;
  virtual void SetCaption(const char* sjis) = 0;
  virtual void Show(bool show) = 0;
  virtual bool IsVisible() = 0;
  virtual bool IsMinimized() = 0;
  virtual bool IsMaximized() = 0;
  // Maximises (the default processing of SC_MAXIMIZE); the window then gets WM_SIZE.
  virtual void Maximize() = 0;
  virtual void SetTopmost(bool topmost) = 0;
  // Raises the window above the others and asks for the input focus; backends that cannot do
  // nothing.
  virtual void Raise() {}
  // Whether the window has a frame and caption.
  virtual void SetBordered(bool bordered) = 0;
  // The foreground test: the window has the keyboard focus.
  virtual bool HasInputFocus() = 0;
  // The cursor shown while the pointer is over the client area: IDC_ARROW, or 0 for none.
  virtual void SetClientCursor(HCURSOR cursor) = 0;
  // Whether the user may resize the window by its frame.
  virtual void SetResizable(bool resizable) = 0;
  // FULLSCREEN_NONE back to a window; FULLSCREEN_MODE switches the screen to the mode (given);
  // FULLSCREEN_DESKTOP covers the screen at the desktop's resolution. False when refused.
  virtual bool SetFullScreen(int kind, const struct DisplayModeInfo* mode) = 0;
  // The window's icon of the kind (ICON_BIG for the task bar, ICON_SMALL for the title bar):
  // width x height pixels 0xAARRGGBB, rows top down; copied. Backends with one icon per window
  // show the large one.
  virtual void SetIcon(int kind, const std::uint32_t* pixels, int width, int height) = 0;

  Point ScreenToClient(Point p);
  Point ClientToScreen(Point p);
  // WM_TIMER with the id every ms milliseconds (at least 1), from the message queue when it is
  // otherwise empty; setting an id again restarts it.
  void SetTimer(unsigned id, unsigned ms);
  void KillTimer(unsigned id);

 protected:
  explicit NativeWindow(Backend& backend) : backend_(backend) {}
  // The backend's own closing, after WM_DESTROY.
  virtual void Close() = 0;

 private:
  Backend& backend_;
  WindowProc proc_;
  bool destroyed_ = false;
};

inline constexpr int ICON_SMALL = 0;
inline constexpr int ICON_BIG = 1;

// An icon as a window takes it: one picture drawn at one or more sizes, each width x height
// pixels 0xAARRGGBB, rows top down.
struct WindowIcon {
  struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
  };
  std::vector<Image> images;
  // The image whose width is nearest to size (the larger of two as near); null without images.
  const Image* Nearest(int size) const;
};
// The sizes a window shows its icon at: the task bar's and the title bar's.
inline constexpr int kBigIconSize = 32;
inline constexpr int kSmallIconSize = 16;

inline constexpr int FULLSCREEN_NONE = 0;
inline constexpr int FULLSCREEN_MODE = 1;
inline constexpr int FULLSCREEN_DESKTOP = 2;

// A screen mode the display offers.
struct DisplayModeInfo {
  int width = 0;
  int height = 0;
  int depth = 0;  // bits per pixel
  friend bool operator==(const DisplayModeInfo&, const DisplayModeInfo&) = default;
};

// The default processing of a message no hook handled: WM_CLOSE destroys the window and
// SC_MAXIMIZE maximises it. Returns 0.
long DefWindowProc(HWND hwnd, unsigned message, unsigned wParam, long lParam);

class Backend {
 public:
  Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend();

  // A hidden window whose outer rectangle is at x, y with the given client size.
  virtual std::unique_ptr<NativeWindow> CreateNativeWindow(const char* caption, int x, int y, int width,
                                                           int height) = 0;
  // A modal box; see message_box.h.
  virtual int ShowMessageBox(HWND owner, const char* text, const char* caption, unsigned type) = 0;
  // The cursor in screen coordinates.
  virtual Point GetCursorPos() = 0;
  virtual void SetCursorPos(Point screen) = 0;
  // The size of the area all screens span.
  virtual void GetScreenSize(int* width, int* height) = 0;
  // The rectangle all screens span, in screen coordinates: the primary screen's top-left is
  // (0, 0), so screens left of or above it give negative edges. By default (0, 0) to the size
  // GetScreenSize gives.
  virtual Rect GetVirtualScreen();
  // Returns when a message may be waiting, or after at most timeout_ms.
  virtual void WaitMessage(std::uint32_t timeout_ms) = 0;
  // The backend's timer service and a new sound output of it (timer.h, audio_output.h).
  virtual TimerService& Timers() = 0;
  virtual std::unique_ptr<AudioOutput> OpenAudioOutput() = 0;
  // The screen modes of the display, in the order the display lists them.
  virtual std::vector<DisplayModeInfo> ListDisplayModes() = 0;
  // An output for the window's frames (display_output.h); null when it cannot be made (the
  // accelerated kind on a system without one).
  virtual std::unique_ptr<DisplayOutput> OpenDisplayOutput(NativeWindow* window, int kind, int width,
                                                           int height) = 0;
  // Text input: while it is on, typed text arrives as WM_CHAR and the input method's composition
  // as WM_IME_COMPOSITION; rect (client coordinates) is where the input method shows its
  // candidates. Off when the backend starts.
  virtual void StartTextInput(const Rect& rect) {
    textInput_ = true;
    textRect_ = rect;
  }
  virtual void StopTextInput() {
    textInput_ = false;
    composition_.clear();
  }
  bool IsTextInputOn() const { return textInput_; }
  const Rect& TextInputRect() const { return textRect_; }
  // The composition string (UTF-8) the input method shows, empty when none.
  const std::string& GetComposition() const { return composition_; }

  // Whether files the program throws away go to the user's trash (see trash.h); a backend
  // without a desktop deletes them instead.
  virtual bool HasTrash() { return true; }

  // Takes the next message: posted and input messages (the input script's due events among
  // them) in order, then a due timer. False when none is waiting.
  bool PeekMessage(Msg* out);

  // Plays the input script's events from now on, after those still waiting; their times count
  // from now.
  void Feed(std::vector<ScriptEvent> events);
  // Parses and feeds a script; false with the parser's error when it is bad (nothing is fed).
  bool Feed(std::string_view script, std::string* error = nullptr);
  // Whether every fed event has been played.
  bool ScriptDone() const { return script_.empty(); }
  // Sends the message to its window; 0 for a window that is gone.
  long DispatchMessage(const Msg& msg);
  void PostMessage(HWND hwnd, unsigned message, unsigned wParam, long lParam);
  void PostQuitMessage(int code) { PostMessage(nullptr, WM_QUIT, static_cast<unsigned>(code), 0); }

  // 0x8000 while the key is down, plus 1 when it went down since the previous read of it.
  short GetAsyncKeyState(int vk);
  // Whether the key is down, without the side effect of GetAsyncKeyState.
  bool IsKeyHeld(int vk) const { return IsKeyDown(vk); }
  // Raises or lowers the display counter; the cursor shows while it is 0 or more. Returns it.
  int ShowCursor(bool show);
  // Sends WM_CAPTURECHANGED to the window that loses the capture. Returns the previous holder.
  HWND SetCapture(HWND hwnd);
  bool ReleaseCapture();
  HWND GetCapture() const { return capture_; }

 protected:
  // Turns the backend's waiting events into messages and key states.
  virtual void PollEvents() = 0;
  virtual void ApplyCursorShown(bool /*shown*/) {}
  virtual void ApplyCapture(bool /*captured*/) {}
  // Key transitions of the physical keyboard and the mouse buttons (VK_LBUTTON...). The sided
  // modifiers also drive VK_SHIFT, VK_CONTROL and VK_MENU.
  void KeyDown(int vk) { SetKey(vk, true); }
  void KeyUp(int vk) { SetKey(vk, false); }
  bool IsKeyDown(int vk) const { return vk >= 0 && vk < 256 && down_[vk]; }
  // Posts a mouse message to the window that holds the capture, else to hwnd, with the point in
  // that window's client coordinates; the button keys follow.
  void PostMouse(HWND hwnd, unsigned message, Point screen);
  // Posts WM_KEYDOWN/WM_KEYUP (WM_SYS* with Alt held and for F10) after updating the key.
  void PostKey(HWND hwnd, int vk, bool down);
  // The earliest due time of a timer, if any runs.
  bool NextTimerDue(std::uint32_t* due) const;
  // The due time of the next scripted event, if any waits.
  bool NextScriptDue(std::uint32_t* due) const;
  // Where scripted keys and pointer events go (null: nowhere), and the cursor a scripted move
  // sets, in screen coordinates.
  virtual HWND ScriptKeyWindow() = 0;
  virtual HWND ScriptPointerWindow() = 0;
  virtual void SetScriptCursor(Point screen) = 0;
  bool HasPostedMessages() const { return !queue_.empty(); }
  // Posts one WM_CHAR per character of the committed text.
  void PostText(HWND hwnd, std::u32string_view text);
  // Stores the composition string and posts WM_IME_COMPOSITION when it changed.
  void SetComposition(HWND hwnd, std::string utf8);

 private:
  friend class NativeWindow;
  struct Timer {
    HWND hwnd;
    unsigned id;
    unsigned period;
    std::uint32_t due;
  };
  struct ScriptedEvent {
    std::uint32_t due;  // on the time source
    ScriptEvent event;
    bool holding = false;    // a wait or click that has begun looking
    std::uint32_t since = 0;  // when it began
  };
  // A wait or click at the front: true when what it looks for shows (then it has played and
  // the later events are moved on by the time it held); false to look again later.
  bool PlayWait(std::uint32_t now);
  void Forget(NativeWindow* window);
  void PlayDueScript();
  void Play(const ScriptEvent& e);
  void SetKey(int vk, bool down);
  void Refresh(int vk, bool down);

  std::deque<Msg> queue_;
  std::deque<ScriptedEvent> script_;
  std::vector<Timer> timers_;
  bool physical_[256] = {};  // as the keyboard reports it; a generic modifier only when named
  bool down_[256] = {};
  bool pressed_[256] = {};
  int cursor_count_ = 0;
  HWND capture_ = nullptr;
  bool textInput_ = false;
  Rect textRect_;
  std::string composition_;
};

// The current backend: the one installed last, else the one ChooseBackend chose, else the
// process's headless backend.
Backend& GetBackend();
// Installs a backend (not owned; null goes back to the chosen or headless one). Returns the
// previously installed one, null when there was none.
Backend* SetBackend(Backend* backend);
// Makes the process's headless backend current unless a test installed one, whatever was chosen.
void UseHeadless();

// Opens the display backend; null when no display can be opened, with the reason in *reason.
using BackendOpener = std::unique_ptr<Backend> (*)(std::string* reason);
// Chooses the backend of the run once, at start: headless when VESK_HEADLESS is "1" (or no
// opener is given), else the display's. A display that cannot be opened ends the process with
// one line that says why and status 255: the program never runs unseen unless asked to. A
// headless run runs on a virtual clock and plays the input script named by VESK_INPUT_SCRIPT; a
// script that cannot be read ends the process with status 255.
Backend& ChooseBackend(BackendOpener open_display);

// The exit status of a run that could not open its display: the status of a fatal error.
inline constexpr int kNoDisplayExitStatus = 255;
// The exit status of a run whose display went away under it (the X server ended: a logout, a
// crash of the server): not the user's quit, so not 0; the status of a fatal error.
inline constexpr int kDisplayLostExitStatus = 255;
// What a lost display leaves to do: the handler runs once, on whichever thread met the broken
// connection, when no window or display call may be made any more. It saves what needs no
// display (the settings, the game's global data), silently, and returns; the process then ends
// at once with kDisplayLostExitStatus. Null for none.
using DisplayLostHandler = void (*)();
void SetDisplayLostHandler(DisplayLostHandler handler);
// Called by a backend that finds its display connection broken: says so on stderr, runs the
// handler and ends the process without running exit handlers or destructors, any of which
// could wait on the dead connection for ever. A second thread that gets here meanwhile waits
// for the first to end the process.
[[noreturn]] void EndForLostDisplay();

class ScopedBackend {
 public:
  explicit ScopedBackend(Backend& backend) : previous_(SetBackend(&backend)) {}
  ~ScopedBackend() { SetBackend(previous_); }
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

 private:
  Backend* previous_;
};

}  // namespace platform
