/*
 * Implements the headless windows and backend. Windows are plain rectangles and flags that report
 * their changes by sending WM_SIZE, WM_MOVE and WM_ACTIVATE. The backend keeps the list of open
 * windows, the focus, the screen size, the recorded message boxes with their queued answers, and
 * optionally a clock of its own. WaitMessage sleeps on the time source until the next scripted
 * event or timer.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <cstdio>

#include "platform/audio_output.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "platform/timer.h"
#include "platform/virtual_keys.h"

namespace platform {

HeadlessWindow::HeadlessWindow(Backend& backend, const char* caption, int x, int y, int width, int height)
    : NativeWindow(backend), caption_(caption ? caption : ""), rect_{x, y, x + width, y + height}, restored_(rect_) {
  // Each window enters the backend's list at construction and leaves it in Close, which the
  // destructor calls.
  Owner().windows_.push_back(this);
}

HeadlessWindow::~HeadlessWindow() { Close(); }

HeadlessBackend& HeadlessWindow::Owner() const { return static_cast<HeadlessBackend&>(GetBackend()); }

void HeadlessWindow::Close() {
  HeadlessBackend& b = Owner();
  auto& w = b.windows_;
  w.erase(std::remove(w.begin(), w.end(), this), w.end());
  if (b.focus_ == this) b.focus_ = nullptr;
  visible_ = false;
}

void HeadlessWindow::GetClientSize(int* width, int* height) {
  *width = rect_.right - rect_.left;
  *height = rect_.bottom - rect_.top;
}

void HeadlessWindow::SendSize(unsigned kind) {
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  Send(WM_SIZE, kind, MakeLParam(w, h));
}

void HeadlessWindow::SetPosition(int x, int y) {
  rect_ = {x, y, x + rect_.right - rect_.left, y + rect_.bottom - rect_.top};
  Send(WM_MOVE, 0, MakeLParam(x, y));
}

void HeadlessWindow::SetSize(int width, int height) {
  rect_.right = rect_.left + std::max(width, 0);
  rect_.bottom = rect_.top + std::max(height, 0);
  // Negative sizes clamp to 0 before WM_SIZE reports the new client size.
  SendSize(maximized_ ? SIZE_MAXIMIZED : SIZE_RESTORED);
}

void HeadlessWindow::Show(bool show) {
  // Showing gives the window the focus and WM_ACTIVATE; hiding takes the focus away only from the
  // focused window.
  if (show == visible_) return;
  visible_ = show;
  HeadlessBackend& b = Owner();
  if (show) b.SetFocus(this);
  else if (b.focus_ == this) b.SetFocus(nullptr);
}

void HeadlessWindow::Maximize() {
  if (maximized_) return;
  // The rectangle before maximising is kept in restored_; the window then covers the screen at (0,
  // 0).
  restored_ = rect_;
  maximized_ = true;
  minimized_ = false;
  int w = 0, h = 0;
  Owner().GetScreenSize(&w, &h);
  rect_ = {0, 0, w, h};
  SendSize(SIZE_MAXIMIZED);
}

void HeadlessWindow::SetMinimized(bool minimized) {
  if (minimized == minimized_) return;
  minimized_ = minimized;
  SendSize(minimized ? SIZE_MINIMIZED : maximized_ ? SIZE_MAXIMIZED : SIZE_RESTORED);
}

bool HeadlessWindow::HasInputFocus() { return Owner().focus_ == this; }

HeadlessBackend::HeadlessBackend() = default;

HeadlessBackend::~HeadlessBackend() {
  // Uninstalls the time source only while it is still this backend's clock, so a source installed
  // later stays.
  if (clock_ && &Time() == clock_.get()) SetTimeSource(nullptr);
}

std::unique_ptr<NativeWindow> HeadlessBackend::CreateNativeWindow(const char* caption, int x, int y, int width,
                                                                  int height) {
  return std::make_unique<HeadlessWindow>(*this, caption, x, y, width, height);
}

int HeadlessBackend::ShowMessageBox(HWND owner, const char* text, const char* caption, unsigned type) {
  std::vector<std::string> labels;
  for (const MessageBoxButton& button : MessageBoxButtons(type)) labels.emplace_back(button.label);
  boxes_.push_back({caption, text, type, owner, std::move(labels)});
  std::fprintf(stderr, "[message box] %s: %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
  std::fflush(stderr);
  // Without a queued answer the box returns IDOK at once, after being recorded and logged.
  if (answers_.empty()) return IDOK;
  const QueuedAnswer queued = answers_.front();
  answers_.erase(answers_.begin());
  std::uint32_t left = queued.held_ms;
  // The hold runs the timers: the callback sleeps at most the ms it is offered and counts held_ms
  // down, so 250 held at 100 a step sleeps 100, 100, then 50 before reporting done.
  RunModalLoop(platform::Timers(), [&left](std::uint32_t ms) {
    const std::uint32_t step = std::min(left, ms);
    SleepMs(step);
    left -= step;
    return left == 0;
  });
  return queued.answer;
}

TimerService& HeadlessBackend::Timers() { return headless::Timers(); }

std::unique_ptr<AudioOutput> HeadlessBackend::OpenAudioOutput() {
  return std::make_unique<headless::VirtualAudioOutput>();
}

void HeadlessBackend::ClearMessageBoxes() {
  boxes_.clear();
  answers_.clear();
}

void HeadlessBackend::GetScreenSize(int* width, int* height) {
  *width = screen_width_;
  *height = screen_height_;
}

void HeadlessBackend::SetScreenSize(int width, int height) {
  screen_width_ = width;
  screen_height_ = height;
  virtual_screen_ = {0, 0, width, height};
}

void HeadlessBackend::UseOwnClock() {
  if (!clock_) clock_ = std::make_unique<VirtualClock>();
  SetTimeSource(clock_.get());
}

void HeadlessBackend::SetFocus(HWND hwnd) {
  if (hwnd == focus_) return;
  HWND old = focus_;
  focus_ = hwnd;
  // The losing window gives up the capture before deactivation; WM_ACTIVATE goes to the old window
  // first, then to the new one.
  if (old && GetCapture() == old) ReleaseCapture();
  if (old) old->Send(WM_ACTIVATE, WA_INACTIVE, 0);
  if (hwnd) hwnd->Send(WM_ACTIVATE, WA_ACTIVE, 0);
}

void HeadlessBackend::WaitMessage(std::uint32_t timeout_ms) {
  if (HasPostedMessages()) return;
  std::uint32_t now = NowMs();
  std::uint32_t wait = timeout_ms;
  std::uint32_t due = 0;
  if (NextScriptDue(&due)) {
    // The signed difference copes with clock wrap and with due times already passed: due 990 at
    // now 1000 gives -10, so there is no sleep at all.
    std::int32_t d = static_cast<std::int32_t>(due - now);
    wait = std::min<std::uint32_t>(wait, d > 0 ? static_cast<std::uint32_t>(d) : 0);
  }
  if (NextTimerDue(&due)) {
    std::int32_t d = static_cast<std::int32_t>(due - now);
    wait = std::min<std::uint32_t>(wait, d > 0 ? static_cast<std::uint32_t>(d) : 0);
  }
  if (wait > 0) SleepMs(wait);
}

HWND HeadlessBackend::PointerWindow() const {
  // Without focus, the pointer goes to the oldest window still open.
  if (focus_) return focus_;
  return windows_.empty() ? nullptr : windows_.front();
}

void HeadlessWindow::SetIcon(int kind, const std::uint32_t* pixels, int width, int height) {
  // Index 1 holds ICON_BIG and 0 every other kind; null pixels or an empty size clears the slot.
  Icon& icon = icons_[kind == ICON_BIG];
  if (!pixels || width <= 0 || height <= 0) {
    icon = Icon{};
    return;
  }
  icon.width = width;
  icon.height = height;
  icon.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
}

}  // namespace platform
