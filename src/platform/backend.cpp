/*
 * Implements the part every backend shares: a posted-message queue, per-window timers, key and
 * button states, capture, the cursor counter and the input script player. PeekMessage drives it.
 * It lets the concrete backend turn its events into messages (PollEvents) and plays the script
 * events that are due. It then hands out the oldest posted message and, only when none waits, the
 * earliest due timer. Windows reach the queue and timers directly as a friend, and destroying or
 * deleting a window purges its messages, timers and capture. The rest picks the process's backend
 * once from the environment and ends the process when its display is lost.
 */
#include "platform/backend.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/input_script.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "platform/virtual_keys.h"

namespace platform {

// Deleting a window that was never destroyed still removes its queued messages, timers and capture
// from the backend, so none of them is left pointing at the freed object.
NativeWindow::~NativeWindow() { backend_.Forget(this); }

long NativeWindow::Send(unsigned message, unsigned wParam, long lParam) {
  if (destroyed_) return 0;
  return proc_ ? proc_(this, message, wParam, lParam) : DefWindowProc(this, message, wParam, lParam);
}

void NativeWindow::Destroy() {
  if (destroyed_) return;
  // WM_DESTROY goes out while the window is still live so its procedure sees it; only then is it
  // marked destroyed, which stops later Send and PostMessage, before the backend drops its pending
  // messages and the concrete window closes.
  Send(WM_DESTROY, 0, 0);
  destroyed_ = true;
  backend_.Forget(this);
  Close();
}

Point NativeWindow::ScreenToClient(Point p) {
  // Client coordinates are offsets from GetClientOrigin, so the two conversions undo each other.
  Point o = GetClientOrigin();
  return {p.x - o.x, p.y - o.y};
}

Point NativeWindow::ClientToScreen(Point p) {
  Point o = GetClientOrigin();
  return {p.x + o.x, p.y + o.y};
}

void NativeWindow::SetTimer(unsigned id, unsigned ms) {
  // Killing first makes a repeated id restart instead of adding a second timer; a destroyed window
  // gets none. A period of 0 becomes 1 ms, so a timer always waits at least a millisecond.
  KillTimer(id);
  if (destroyed_) return;
  ms = std::max(ms, 1u);
  backend_.timers_.push_back({this, id, ms, NowMs() + ms});
}

void NativeWindow::KillTimer(unsigned id) {
  // Removes the window's timer with this id; an id that is not running is no error.
  auto& t = backend_.timers_;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Backend::Timer& x) { return x.hwnd == this && x.id == id; }),
          t.end());
}

long DefWindowProc(HWND hwnd, unsigned message, unsigned wParam, long) {
  if (!hwnd) return 0;
  if (message == WM_CLOSE) hwnd->Destroy();
  // The low four bits of a system command's wParam are masked off before comparing, as in Win32.
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MAXIMIZE) hwnd->Maximize();
  return 0;
}

Backend::Backend() = default;
Backend::~Backend() = default;

const WindowIcon::Image* WindowIcon::Nearest(int size) const {
  const Image* best = nullptr;
  for (const Image& image : images) {
    if (!best) {
      best = &image;
      continue;
    }
    const int d = std::abs(image.width - size), best_d = std::abs(best->width - size);
    // Ties go to the larger width: for size 24, widths 16 and 32 are both 8 away and 32 wins. The
    // first image seeds the best, so any non-empty list gives one.
    if (d < best_d || (d == best_d && image.width > best->width)) best = &image;
  }
  return best;
}

Rect Backend::GetVirtualScreen() {
  // Assumes one screen at the origin: left and top stay 0.
  Rect r;
  GetScreenSize(&r.right, &r.bottom);
  return r;
}

// Releases a capture the window holds without sending it WM_CAPTURECHANGED, since the window is
// going away.
void Backend::Forget(NativeWindow* window) {
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const Msg& m) { return m.hwnd == window; }),
               queue_.end());
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.hwnd == window; }),
                timers_.end());
  if (capture_ == window) {
    capture_ = nullptr;
    ApplyCapture(false);
  }
}

bool Backend::PeekMessage(Msg* out) {
  // Polling and the due script come first, so the messages they make are queued ahead of any
  // timer.
  PollEvents();
  PlayDueScript();
  if (!queue_.empty()) {
    *out = queue_.front();
    queue_.pop_front();
    return true;
  }
  std::uint32_t now = NowMs();
  Timer* due = nullptr;
  for (Timer& t : timers_) {
    // Times compare by signed difference so the 32-bit millisecond clock may wrap: due 0xFFFFFFF0
    // and now 0x10 differ by 0x20, so the timer is due.
    if (static_cast<std::int32_t>(now - t.due) < 0) continue;
    // Among due timers the earliest deadline wins; equal ones keep the first in the vector.
    if (!due || static_cast<std::int32_t>(t.due - due->due) < 0) due = &t;
  }
  if (!due) return false;
  *out = {due->hwnd, WM_TIMER, due->id, 0};
  // The next deadline counts from now, not from the old due time, so a late timer fires once
  // rather than in a burst to catch up.
  due->due = now + due->period;
  return true;
}

void Backend::Feed(std::vector<ScriptEvent> events) {
  std::uint32_t now = NowMs();
  // Each time is an offset from this call; the deque is not sorted and only its front is checked,
  // so events play in the order fed.
  for (const ScriptEvent& e : events) script_.push_back({now + e.time, e});
}

bool Backend::Feed(std::string_view script, std::string* error) {
  std::vector<ScriptEvent> events;
  std::string problem;
  if (!ParseInputScript(script, &events, &problem)) {
    if (error) *error = problem;
    return false;
  }
  Feed(std::move(events));
  return true;
}

bool Backend::NextScriptDue(std::uint32_t* due) const {
  if (script_.empty()) return false;
  *due = script_.front().due;
  return true;
}

void Backend::PlayDueScript() {
  std::uint32_t now = NowMs();
  // A wait or click at the front that has not found its target stops the loop and holds back
  // everything behind it.
  while (!script_.empty() && static_cast<std::int32_t>(now - script_.front().due) >= 0) {
    const ScriptEvent::Kind kind = script_.front().event.kind;
    if (kind == ScriptEvent::WAIT || kind == ScriptEvent::CLICK) {
      if (!PlayWait(now)) return;
      continue;
    }
    // Copied before popping, since popping destroys the element a reference would point to.
    ScriptEvent e = script_.front().event;
    script_.pop_front();
    Play(e);
  }
}

bool Backend::PlayWait(std::uint32_t now) {
  // Looked for again every 20 ms: often enough for a frame, and a pending wait never asks the
  // clock to stand still.
  constexpr std::uint32_t kPollMs = 20;
  constexpr std::uint32_t kClickHoldMs = 50;
  ScriptedEvent& front = script_.front();
  // The first look starts counting at the event's scheduled time, not at now, so lateness in
  // reaching it counts toward the limit.
  if (!front.holding) {
    front.holding = true;
    front.since = front.due;
  }
  int x = 0, y = 0;
  ScriptProbe* probe = GetScriptProbe();
  // Without a probe nothing can be found, so the wait runs to the limit and ends the process with
  // status 3.
  if (!probe || !probe->Find(front.event.target, &x, &y)) {
    if (now - front.since >= kScriptWaitLimitMs) {
      std::fprintf(stderr, "VESK_INPUT_SCRIPT: '%s' did not show within %u ms\n", front.event.target.c_str(),
                   static_cast<unsigned>(kScriptWaitLimitMs));
      std::fflush(stderr);
      std::exit(3);
    }
    // Only the front is rescheduled; the later events keep their times until the shift below moves
    // them.
    front.due = now + kPollMs;
    return false;
  }
  const bool click = front.event.kind == ScriptEvent::CLICK;
  // Later events move by the time held plus a click's hold: a target found 300 ms after the wait
  // began shifts them 350 ms for a click.
  const std::uint32_t shift = now - front.since + (click ? kClickHoldMs : 0);
  script_.pop_front();
  for (ScriptedEvent& later : script_) later.due += shift;
  // A click moves to the found client point and presses the left button (index 0) now, then queues
  // the release 50 ms later at the front, ahead of the shifted events.
  if (click) {
    ScriptEvent e;
    e.kind = ScriptEvent::MOVE;
    e.a = x;
    e.b = y;
    Play(e);
    e.kind = ScriptEvent::PRESS;
    e.a = 0;
    Play(e);
    e.kind = ScriptEvent::RELEASE;
    script_.push_front({now + kClickHoldMs, e});
  }
  return true;
}

void Backend::Play(const ScriptEvent& e) {
  static constexpr unsigned kDown[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr unsigned kUp[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  static constexpr unsigned kDouble[] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
  HWND w = ScriptPointerWindow();
  switch (e.kind) {
    case ScriptEvent::KEY_DOWN:
    case ScriptEvent::KEY_UP:
      PostKey(ScriptKeyWindow(), e.a, e.kind == ScriptEvent::KEY_DOWN);
      break;
    case ScriptEvent::MOVE: {
      // Script coordinates are the pointer window's client coordinates; without a window they are
      // taken as screen coordinates.
      Point p = w ? w->ClientToScreen({e.a, e.b}) : Point{e.a, e.b};
      SetScriptCursor(p);
      PostMouse(w, WM_MOUSEMOVE, p);
      break;
    }
    case ScriptEvent::PRESS:
      // The index a picks left, right or middle; presses, releases and double clicks use the
      // current cursor position.
      PostMouse(w, kDown[e.a], GetCursorPos());
      break;
    case ScriptEvent::RELEASE:
      PostMouse(w, kUp[e.a], GetCursorPos());
      break;
    case ScriptEvent::DOUBLE:
      PostMouse(w, kDouble[e.a], GetCursorPos());
      break;
    case ScriptEvent::WHEEL:
      // The wheel goes to the capture holder first, with the steps times WHEEL_DELTA packed into
      // wParam beside a zero key state.
      if (HWND target = GetCapture() ? GetCapture() : w) {
        Point c = GetCursorPos();
        PostMessage(target, WM_MOUSEWHEEL, static_cast<unsigned>(MakeLParam(0, e.a * WHEEL_DELTA)),
                    MakeLParam(c.x, c.y));
      }
      break;
    case ScriptEvent::TEXT:
      PostText(ScriptKeyWindow(), e.text);
      break;
    case ScriptEvent::COMPOSE: {
      std::string utf8;
      // Composition arrives as code points and is stored as UTF-8, one EncodeUtf8 piece per
      // character.
      for (char32_t c : e.text) utf8 += EncodeUtf8(c);
      SetComposition(ScriptKeyWindow(), std::move(utf8));
      break;
    }
    case ScriptEvent::QUIT:
      PostQuitMessage(0);
      break;
    case ScriptEvent::DUMP:
      if (ScriptProbe* probe = GetScriptProbe()) probe->Dump(e.target);
      break;
    case ScriptEvent::WAIT:
    case ScriptEvent::CLICK:
      break;  // played by PlayWait
  }
}

void Backend::PostText(HWND hwnd, std::u32string_view text) {
  if (!hwnd) return;
  // lParam 1 is the repeat count; code points above 16 bits go out whole in wParam.
  for (char32_t c : text) PostMessage(hwnd, WM_CHAR, static_cast<unsigned>(c), 1);
}

void Backend::SetComposition(HWND hwnd, std::string utf8) {
  // An unchanged composition posts nothing, so repeated identical updates do not flood the window.
  if (utf8 == composition_) return;
  composition_ = std::move(utf8);
  if (hwnd) PostMessage(hwnd, WM_IME_COMPOSITION, 0, 0);
}

bool Backend::NextTimerDue(std::uint32_t* due) const {
  bool any = false;
  for (const Timer& t : timers_) {
    // The first timer seeds *due, so its incoming value is never read; later ones replace it when
    // earlier by the wrap-safe difference.
    if (!any || static_cast<std::int32_t>(t.due - *due) < 0) *due = t.due;
    any = true;
  }
  return any;
}

// A null-window message such as WM_QUIT is not dispatched and gives 0.
long Backend::DispatchMessage(const Msg& msg) { return msg.hwnd ? msg.hwnd->Send(msg.message, msg.wParam, msg.lParam) : 0; }

void Backend::PostMessage(HWND hwnd, unsigned message, unsigned wParam, long lParam) {
  // Messages for a destroyed window are dropped; a null window (WM_QUIT) always queues.
  if (hwnd && hwnd->IsDestroyed()) return;
  queue_.push_back({hwnd, message, wParam, lParam});
}

short Backend::GetAsyncKeyState(int vk) {
  if (vk < 0 || vk >= 256) return 0;
  short v = static_cast<short>((down_[vk] ? 0x8000 : 0) | (pressed_[vk] ? 1 : 0));
  // Reading clears the pressed bit: a key tapped and released between two reads gives 1 on the
  // first read and 0 on the second.
  pressed_[vk] = false;
  return v;
}

void Backend::Refresh(int vk, bool down) {
  // pressed_ is set only on an up-to-down edge, so repeated downs of a held key count once.
  if (down && !down_[vk]) pressed_[vk] = true;
  down_[vk] = down;
}

void Backend::SetKey(int vk, bool down) {
  if (vk <= 0 || vk >= 256) return;
  physical_[vk] = down;
  Refresh(vk, down);
  static constexpr int kModifiers[][3] = {
      {VK_SHIFT, VK_LSHIFT, VK_RSHIFT}, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL}, {VK_MENU, VK_LMENU, VK_RMENU}};
  // A generic modifier stays down while any of its three keys is: with both Shifts down, releasing
  // the left leaves VK_SHIFT down.
  for (const auto& m : kModifiers)
    if (vk == m[0] || vk == m[1] || vk == m[2]) Refresh(m[0], physical_[m[0]] || physical_[m[1]] || physical_[m[2]]);
}

void Backend::PostKey(HWND hwnd, int vk, bool down) {
  // Read before updating, for the previous-state bit 30.
  bool was_down = IsKeyDown(vk);
  if (down)
    KeyDown(vk);
  else
    KeyUp(vk);
  if (!hwnd) return;
  bool sys = IsKeyDown(VK_MENU) || vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU || vk == VK_F10;
  unsigned message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Repeat count 1; bit 29 Alt held, bit 30 the key was down before, bit 31 released.
  unsigned long l = 1;
  if (IsKeyDown(VK_MENU)) l |= 1ul << 29;
  if (was_down) l |= 1ul << 30;
  if (!down) l |= 1ul << 31;
  // Messages name the generic modifier, as the engine's key logic expects.
  int reported = vk == VK_LSHIFT || vk == VK_RSHIFT ? VK_SHIFT
                 : vk == VK_LCONTROL || vk == VK_RCONTROL ? VK_CONTROL
                 : vk == VK_LMENU || vk == VK_RMENU ? VK_MENU
                                                     : vk;
  PostMessage(hwnd, message, static_cast<unsigned>(reported), static_cast<long>(l));
}

void Backend::PostMouse(HWND hwnd, unsigned message, Point screen) {
  // Button states change even when no window takes the message, so GetAsyncKeyState follows the
  // buttons.
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: KeyDown(VK_LBUTTON); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: KeyDown(VK_RBUTTON); break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: KeyDown(VK_MBUTTON); break;
    case WM_LBUTTONUP: KeyUp(VK_LBUTTON); break;
    case WM_RBUTTONUP: KeyUp(VK_RBUTTON); break;
    case WM_MBUTTONUP: KeyUp(VK_MBUTTON); break;
  }
  if (capture_) hwnd = capture_;
  if (!hwnd) return;
  if (message == WM_MOUSEWHEEL) return;  // posted by the caller with its delta
  Point c = hwnd->ScreenToClient(screen);
  // WM_SETCURSOR with HTCLIENT is queued ahead of the move, letting the window set its cursor
  // first.
  if (message == WM_MOUSEMOVE) PostMessage(hwnd, WM_SETCURSOR, 0, MakeLParam(HTCLIENT, WM_MOUSEMOVE));
  PostMessage(hwnd, message, 0, MakeLParam(c.x, c.y));
}

int Backend::ShowCursor(bool show) {
  // The counter starts at 0 (shown), and ApplyCursorShown runs only when it crosses between 0 and
  // -1: show, hide, hide gives 1, 0, -1 and hides once.
  bool before = cursor_count_ >= 0;
  cursor_count_ += show ? 1 : -1;
  bool after = cursor_count_ >= 0;
  if (before != after) ApplyCursorShown(after);
  return cursor_count_;
}

HWND Backend::SetCapture(HWND hwnd) {
  HWND previous = capture_;
  capture_ = hwnd;
  // The new holder is recorded before the old one hears WM_CAPTURECHANGED, whose lParam carries
  // the new holder; setting the same window again sends nothing.
  ApplyCapture(hwnd != nullptr);
  if (previous && previous != hwnd)
    previous->Send(WM_CAPTURECHANGED, 0, static_cast<long>(reinterpret_cast<std::intptr_t>(hwnd)));
  return previous;
}

bool Backend::ReleaseCapture() {
  HWND previous = capture_;
  capture_ = nullptr;
  ApplyCapture(false);
  // The old holder is told with lParam 0; the result is always true.
  if (previous) previous->Send(WM_CAPTURECHANGED, 0, 0);
  return true;
}

namespace {
// Atomics, because a lost display may be met on any thread.
std::atomic<DisplayLostHandler> g_display_lost_handler{nullptr};
std::atomic<bool> g_display_lost{false};
}  // namespace

void SetDisplayLostHandler(DisplayLostHandler handler) { g_display_lost_handler = handler; }

void EndForLostDisplay() {
  // Only the first caller goes on; any later caller parks in pause() until the first one's _exit
  // ends the process.
  if (g_display_lost.exchange(true))
    for (;;) ::pause();
  static constexpr char kSaid[] = "The display was lost: the program ends.\n";
  // write goes straight to the descriptor, not through stdio's buffer; its result is ignored.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
  if (DisplayLostHandler handler = g_display_lost_handler.load()) handler();
  // Flushes every stdio output stream, which _exit would skip.
  std::fflush(nullptr);
  ::_exit(kDisplayLostExitStatus);
}

namespace {
// An installed backend wins over the chosen one, and g_use_headless sets the chosen one aside for
// the headless one.
Backend* g_installed = nullptr;
std::unique_ptr<Backend> g_chosen;
bool g_use_headless = false;

HeadlessBackend& ProcessHeadless() {
  // Made on first use and kept for the process, so programs that never choose get it without
  // opening a display.
  static HeadlessBackend backend;
  return backend;
}
}  // namespace

Backend& GetBackend() {
  if (g_installed) return *g_installed;
  if (g_chosen && !g_use_headless) return *g_chosen;
  return ProcessHeadless();
}

Backend* SetBackend(Backend* backend) {
  Backend* previous = g_installed;
  g_installed = backend;
  return previous;
}

void UseHeadless() { g_use_headless = true; }

HeadlessBackend& DefaultHeadless() { return ProcessHeadless(); }

Backend& ChooseBackend(BackendOpener open_display) {
  const char* v = std::getenv("VESK_HEADLESS");
  // Only the exact value "1" selects headless.
  bool headless = v && std::strcmp(v, "1") == 0;
  // Without an opener the display is never tried and the run is headless.
  if (!headless && open_display) {
    std::string reason;
    g_chosen = open_display(&reason);
    if (!g_chosen) {
      std::fprintf(stderr, "No display could be opened: %s. VESK_HEADLESS=1 runs without one.\n",
                   reason.empty() ? "no reason given" : reason.c_str());
      std::exit(kNoDisplayExitStatus);
    }
  }
  Backend* chosen = g_chosen.get();
  if (!chosen) {
    HeadlessBackend& hb = ProcessHeadless();
    // Only a run that chose headless here switches the headless backend to its own clock and marks
    // it in use.
    hb.UseOwnClock();
    g_use_headless = true;
    chosen = &hb;
  }
  // The script feeds whichever backend was chosen, display or headless; an empty variable counts
  // as unset.
  if (const char* path = std::getenv("VESK_INPUT_SCRIPT"); path && *path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    std::vector<ScriptEvent> events;
    // 64 MiB is passed to ReadWholeFile as the limit; a false return ends the run with status 255.
    if (!ReadWholeFile(path, bytes, std::size_t(64) << 20)) {
      std::fprintf(stderr, "VESK_INPUT_SCRIPT: cannot read %s\n", path);
      std::exit(255);
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!ParseInputScript(text, &events, &error)) {
      std::fprintf(stderr, "VESK_INPUT_SCRIPT: %s: %s\n", path, error.c_str());
      std::exit(255);
    }
    chosen->Feed(std::move(events));
  }
  return *chosen;
}

}  // namespace platform
