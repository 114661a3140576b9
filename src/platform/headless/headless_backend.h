// The headless backend: windows without a display, deterministic for tests and replays. Time is
// whatever the installed time source says (a virtual clock in tests and headless runs); input
// comes from input scripts fed to it; message boxes are recorded and answered as queued.
#pragma once
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backed_memory.h"
#include "platform/backend.h"
#include "platform/display_output.h"
#include "platform/input_script.h"
#include "platform/message_box.h"
#include "platform/time_source.h"

namespace platform {

class HeadlessBackend;

// A window of the headless backend. It has no frame: outer and client rectangles are the same.
class HeadlessWindow final : public NativeWindow {
 public:
  HeadlessWindow(Backend& backend, const char* caption, int x, int y, int width, int height);
  ~HeadlessWindow() override;

  Rect GetWindowRect() override { return rect_; }
  Point GetClientOrigin() override { return {rect_.left, rect_.top}; }
  void GetClientSize(int* width, int* height) override;
  void SetPosition(int x, int y) override;
  void SetSize(int width, int height) override;
  void SetCaption(const char* sjis) override { caption_ = sjis ? sjis : ""; }
  void Show(bool show) override;
  bool IsVisible() override { return visible_; }
  bool IsMinimized() override { return minimized_; }
  bool IsMaximized() override { return maximized_; }
  void Maximize() override;
  void SetTopmost(bool topmost) override { topmost_ = topmost; }
  void SetBordered(bool bordered) override { bordered_ = bordered; }
  bool HasInputFocus() override;
  void SetClientCursor(HCURSOR cursor) override { cursor_ = cursor; }
  void SetResizable(bool resizable) override { resizable_ = resizable; }
  // Full screen covers the mode's size or the screen at (0, 0); WM_SIZE follows.
  bool SetFullScreen(int kind, const DisplayModeInfo* mode) override;
  void SetIcon(int kind, const std::uint32_t* pixels, int width, int height) override;

  // What a test looks at, and the user's own window actions.
  const std::string& Caption() const { return caption_; }
  bool IsTopmost() const { return topmost_; }
  bool IsBordered() const { return bordered_; }
  HCURSOR ClientCursor() const { return cursor_; }
  bool IsResizable() const { return resizable_; }
  int FullScreenKind() const { return full_screen_; }
  struct Icon {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
  };
  // The icon last set of the kind; empty before.
  const Icon& GetIcon(int kind) const { return icons_[kind == ICON_BIG]; }
  // As the user minimising or restoring the window: WM_SIZE follows.
  void SetMinimized(bool minimized);

 protected:
  void Close() override;

 private:
  HeadlessBackend& Owner() const;
  void SendSize(unsigned kind);
  std::string caption_;
  Rect rect_;
  Rect restored_;
  bool visible_ = false;
  bool minimized_ = false;
  bool maximized_ = false;
  bool topmost_ = false;
  bool bordered_ = true;
  bool resizable_ = false;
  int full_screen_ = FULLSCREEN_NONE;
  Rect windowed_;  // the rectangle to go back to from full screen
  HCURSOR cursor_ = IDC_ARROW;
  Icon icons_[2];
};

// The headless display output: an in-memory picture of what the window shows (the window
// output: its client size; the accelerated output: its content size), the operations of the
// current frame, and with VESK_FRAME_DUMP=folder each presented picture written there as
// "frame_000001.png" and on (with VESK_FRAME_DUMP_EVERY=n only frames 1, 1 + n, 1 + 2n, ...).
// The folder is made when missing; a frame that cannot be written is reported and ends the
// dumping.
class HeadlessDisplayOutput final : public DisplayOutput {
 public:
  struct Op {
    enum Kind { COPY, STRETCH, FILL } kind;
    Rect src;  // COPY: only left, top; FILL: unused
    Rect dst;
    std::uint32_t colour;
  };
  HeadlessDisplayOutput(HeadlessBackend& backend, NativeWindow* window, int kind, int width, int height);
  ~HeadlessDisplayOutput() override;

  bool IsUsable() override { return !lost_; }
  void Copy(const FrameView& frame, int sx, int sy, const Rect& dst) override;
  void Stretch(const FrameView& frame, const Rect& src, const Rect& dst) override;
  void Fill(const Rect& dst, std::uint32_t colour) override;
  bool Present(const Rect& letterbox) override;
  bool Reset(int width, int height) override;
  std::uint64_t UploadedBytes() override { return uploaded_; }

  int Kind() const { return kind_; }
  // Operations since the last Present, and those of the frame presented last.
  const std::vector<Op>& Pending() const { return pending_; }
  const std::vector<Op>& LastFrame() const { return last_; }
  int Presents() const { return presents_; }
  const Rect& LastLetterbox() const { return letterbox_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t Pixel(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
  // While lost, IsUsable is false and Present fails, as a reset device.
  void SetLost(bool lost) { lost_ = lost; }

 private:
  void Fit();
  void Dump();
  HeadlessBackend& backend_;
  NativeWindow* window_;
  int kind_;
  int width_ = 0;
  int height_ = 0;
  Block<std::uint32_t> pixels_;
  std::size_t count_ = 0;
  void Allocate(std::size_t count);
  std::vector<std::uint32_t> dump_;  // the opaque copy written out, kept between frames
  bool dump_failed_ = false;
  std::vector<Op> pending_;
  std::vector<Op> last_;
  int presents_ = 0;
  Rect letterbox_;
  std::uint64_t uploaded_ = 0;
  bool lost_ = false;
};

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend();
  ~HeadlessBackend() override;

  std::unique_ptr<NativeWindow> CreateNativeWindow(const char* caption, int x, int y, int width,
                                                   int height) override;
  int ShowMessageBox(HWND owner, const char* text, const char* caption, unsigned type) override;
  Point GetCursorPos() override { return cursor_; }
  void SetCursorPos(Point screen) override { cursor_ = screen; }
  void GetScreenSize(int* width, int* height) override;
  Rect GetVirtualScreen() override { return virtual_screen_; }
  // Advances the time source up to the next scripted event or timer, at most timeout_ms.
  void WaitMessage(std::uint32_t timeout_ms) override;
  // Timers expire on the time source; sound goes to a virtual output mixed at its pace.
  TimerService& Timers() override;
  std::unique_ptr<AudioOutput> OpenAudioOutput() override;
  std::vector<DisplayModeInfo> ListDisplayModes() override { return modes_; }
  std::unique_ptr<DisplayOutput> OpenDisplayOutput(NativeWindow* window, int kind, int width, int height) override;
  // No desktop, so no trash: a headless run leaves nothing in the user's trash.
  bool HasTrash() override { return false; }

  // The modes ListDisplayModes answers (800 x 600 and 1024 x 768 at 16 and 32 bits unless set);
  // whether the accelerated output opens; the output opened last (null once it is gone).
  void SetDisplayModes(std::vector<DisplayModeInfo> modes) { modes_ = std::move(modes); }
  void SetAcceleratedOutput(bool available) { accelerated_ = available; }
  HeadlessDisplayOutput* LastDisplayOutput() const { return last_output_; }


  // The window with the keyboard focus, which receives keys and the scripted pointer: the last
  // window shown unless a test moves it. Changing it sends WM_ACTIVATE to both windows, and the
  // window that loses it loses the capture.
  HWND GetFocus() const { return focus_; }
  void SetFocus(HWND hwnd);
  // One screen of the size at (0, 0), which is then the whole virtual screen.
  void SetScreenSize(int width, int height);
  // Screens beside the primary one: the rectangle they all span (it holds the primary one).
  void SetVirtualScreen(const Rect& rect) { virtual_screen_ = rect; }
  bool IsCursorShown() const { return cursor_shown_; }

  // Message boxes shown since the last clear, oldest first; a box without a queued answer gets
  // IDOK at once. A box held open moves the time source on in small steps, running the timers
  // that fall due.
  const std::vector<headless::MessageBoxRecord>& MessageBoxes() const { return boxes_; }
  void ClearMessageBoxes();
  void QueueMessageBoxAnswer(int answer, std::uint32_t held_ms = 0) { answers_.push_back({answer, held_ms}); }

  // Makes the backend run on a virtual clock of its own for the rest of the process.
  void UseOwnClock();

 protected:
  void PollEvents() override {}
  void ApplyCursorShown(bool shown) override { cursor_shown_ = shown; }
  HWND ScriptKeyWindow() override { return focus_; }
  HWND ScriptPointerWindow() override { return PointerWindow(); }
  void SetScriptCursor(Point screen) override { cursor_ = screen; }

 private:
  friend class HeadlessWindow;
  HWND PointerWindow() const;

  std::vector<HeadlessWindow*> windows_;
  HWND focus_ = nullptr;
  Point cursor_;
  bool cursor_shown_ = true;
  int screen_width_ = 1920;
  int screen_height_ = 1080;
  Rect virtual_screen_{0, 0, 1920, 1080};
  std::vector<headless::MessageBoxRecord> boxes_;
  struct QueuedAnswer {
    int answer;
    std::uint32_t held_ms;
  };
  std::vector<QueuedAnswer> answers_;
  std::unique_ptr<VirtualClock> clock_;
  std::vector<DisplayModeInfo> modes_{{800, 600, 16}, {800, 600, 32}, {1024, 768, 16}, {1024, 768, 32}};
  bool accelerated_ = true;
  HeadlessDisplayOutput* last_output_ = nullptr;
  friend class HeadlessDisplayOutput;
};

// The process's headless backend (current unless another backend was chosen or installed).
HeadlessBackend& DefaultHeadless();

}  // namespace platform
