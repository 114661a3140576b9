#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <cstdio>

#include "platform/audio_output.h"
#include "platform/sjis.h"
#include "platform/timer.h"
#include "platform/virtual_keys.h"

namespace platform {

HeadlessWindow::HeadlessWindow(Backend& backend, const char* caption, int x, int y, int width, int height)
    : NativeWindow(backend), caption_(caption ? caption : ""), rect_{x, y, x + width, y + height}, restored_(rect_) {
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
  SendSize(maximized_ ? SIZE_MAXIMIZED : SIZE_RESTORED);
}

void HeadlessWindow::Show(bool show) {
  if (show == visible_) return;
  visible_ = show;
  HeadlessBackend& b = Owner();
  if (show) b.SetFocus(this);
  else if (b.focus_ == this) b.SetFocus(nullptr);
}

void HeadlessWindow::Maximize() {
  if (maximized_) return;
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
  if (clock_ && &Time() == clock_.get()) SetTimeSource(nullptr);
}

std::unique_ptr<NativeWindow> HeadlessBackend::CreateNativeWindow(const char* caption, int x, int y, int width,
                                                                  int height) {
  return std::make_unique<HeadlessWindow>(*this, caption, x, y, width, height);
}

int HeadlessBackend::ShowMessageBox(HWND owner, const char* text, const char* caption, unsigned type) {
  boxes_.push_back({caption, text, type, owner});
  std::fprintf(stderr, "[message box] %s: %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
  std::fflush(stderr);
  if (answers_.empty()) return IDOK;
  int answer = answers_.front();
  answers_.erase(answers_.begin());
  return answer;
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
}

void HeadlessBackend::UseOwnClock() {
  if (!clock_) clock_ = std::make_unique<VirtualClock>();
  SetTimeSource(clock_.get());
}

void HeadlessBackend::SetFocus(HWND hwnd) {
  if (hwnd == focus_) return;
  HWND old = focus_;
  focus_ = hwnd;
  if (old && GetCapture() == old) ReleaseCapture();
  if (old) old->Send(WM_ACTIVATE, WA_INACTIVE, 0);
  if (hwnd) hwnd->Send(WM_ACTIVATE, WA_ACTIVE, 0);
}

void HeadlessBackend::Feed(std::vector<ScriptEvent> events) {
  std::uint32_t now = NowMs();
  for (const ScriptEvent& e : events) pending_.push_back({now + e.time, e});
}

bool HeadlessBackend::Feed(std::string_view script, std::string* error) {
  std::vector<ScriptEvent> events;
  std::string problem;
  if (!ParseInputScript(script, &events, &problem)) {
    if (error) *error = problem;
    return false;
  }
  Feed(std::move(events));
  return true;
}

void HeadlessBackend::WaitMessage(std::uint32_t timeout_ms) {
  if (HasPostedMessages()) return;
  std::uint32_t now = NowMs();
  std::uint32_t wait = timeout_ms;
  std::uint32_t due = 0;
  if (!pending_.empty()) {
    std::int32_t d = static_cast<std::int32_t>(pending_.front().due - now);
    wait = std::min<std::uint32_t>(wait, d > 0 ? static_cast<std::uint32_t>(d) : 0);
  }
  if (NextTimerDue(&due)) {
    std::int32_t d = static_cast<std::int32_t>(due - now);
    wait = std::min<std::uint32_t>(wait, d > 0 ? static_cast<std::uint32_t>(d) : 0);
  }
  if (wait > 0) SleepMs(wait);
}

HWND HeadlessBackend::PointerWindow() const {
  if (focus_) return focus_;
  return windows_.empty() ? nullptr : windows_.front();
}

void HeadlessBackend::PollEvents() {
  std::uint32_t now = NowMs();
  while (!pending_.empty() && static_cast<std::int32_t>(now - pending_.front().due) >= 0) {
    ScriptEvent e = pending_.front().event;
    pending_.pop_front();
    Play(e);
  }
}

void HeadlessBackend::Play(const ScriptEvent& e) {
  static constexpr unsigned kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr unsigned kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  static constexpr unsigned kDouble[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
  HWND w = PointerWindow();
  switch (e.kind) {
    case ScriptEvent::KEY_DOWN:
    case ScriptEvent::KEY_UP:
      PostKey(focus_, e.a, e.kind == ScriptEvent::KEY_DOWN);
      break;
    case ScriptEvent::MOVE:
      cursor_ = w ? w->ClientToScreen({e.a, e.b}) : Point{e.a, e.b};
      PostMouse(w, WM_MOUSEMOVE, cursor_);
      break;
    case ScriptEvent::PRESS:
      PostMouse(w, kDown[e.a], cursor_);
      break;
    case ScriptEvent::RELEASE:
      PostMouse(w, kUp[e.a], cursor_);
      break;
    case ScriptEvent::DOUBLE:
      PostMouse(w, kDouble[e.a], cursor_);
      break;
    case ScriptEvent::WHEEL:
      if (HWND target = GetCapture() ? GetCapture() : w)
        PostMessage(target, WM_MOUSEWHEEL, static_cast<unsigned>(MakeLParam(0, e.a * WHEEL_DELTA)),
                    MakeLParam(cursor_.x, cursor_.y));
      break;
    case ScriptEvent::QUIT:
      PostQuitMessage(0);
      break;
  }
}

}  // namespace platform
