/*
 * Turns window messages into per-frame mouse state, and can place or glide the pointer and hide it
 * when idle. A window hook installed by Init collects presses, releases and wheel movement into
 * the incoming state. Update copies that state into the frame copy once per frame and reads or
 * glides the cursor; GetButton and GetPosition answer from that copy. A MouseMng job attached to
 * the root job drives cursor hiding each frame through its owner_ pointer, which the destructor
 * clears before detaching the job.
 */
#include "core/mouse.h"

#include "core/class_ids.h"
#include "core/interface_mng.h"

namespace {
// How long a glide lasts, in milliseconds. At or past it, Update places the pointer at the target
// and ends the glide.
constexpr int kGlideMs = 200;
}

VeskMouse::VeskMouse() {
  current_ = platform::GetBackend().GetCursorPos();
  // No movement before the first Update, so that a SetPosition made then is not ignored.
  previous_ = current_;
  move_start_ = current_;
  job_ = ref_ptr<MouseMng>(new MouseMng(this));
  IUnknown* root = nullptr;
  // The root job comes from the interface manager. Without a root the job stays unattached and
  // does no hiding. The reference GetInstance gave is released once AddChild has taken the tree's
  // own.
  if (IGInterfaceMng* mng = GetInterfaceMng(); mng && SUCCEEDED(mng->GetInstance(SID_RootJob, &root)) && root) {
    static_cast<VeskJob*>(root)->AddChild(job_.get(), 0);
    root->Release();
  }
  // No message hook until Init is given a window.
  Init(nullptr);
}

VeskMouse::~VeskMouse() {
  platform::DeleteBitmap(cursor_object_);
  // The job can outlive the mouse until the root's next Run applies the removal. Clearing owner_
  // first keeps its hooks from calling into a destroyed object.
  job_->owner_ = nullptr;
  job_->Detach();
  // Removes the hook from the window so that OnMessage no longer reaches this object.
  Init(nullptr);
}

bool VeskMouse::SetCursorObject(platform::BitmapHandle object) {
  // Takes the new bitmap and deletes the previous one; the last one is deleted in the destructor.
  platform::DeleteBitmap(cursor_object_);
  cursor_object_ = object;
  return true;
}

void VeskMouse::MouseMng::OnEnterRoot() {
  if (owner_) owner_->KeepCursorShown();
}

void VeskMouse::MouseMng::Update() {
  if (owner_) owner_->UpdateCursorHiding();
}

HRESULT VeskMouse::Init(IGWindow* window) {
  // The hook is taken off the old window before it is replaced.
  if (window_ && hook_) window_->RemoveHook(hook_.get());
  hook_.Reset();
  window_ = ref_ptr<IGWindow>(window);
  if (window) {
    hook_ = MakeCallbackProc(&VeskMouse::OnMessage, this);
    window->AddHook(hook_.get());
  }
  return S_OK;
}

void VeskMouse::CancelHeld() {
  // Every held button is marked cancelled and no longer held, without the released flag.
  for (Button& b : incoming_)
    if (b.held) {
      b.flags |= kMouseCancelled;
      b.held = false;
    }
}

void VeskMouse::Press(int i, std::uint32_t flag) {
  platform::Backend& backend = platform::GetBackend();
  // A press on a button already held means its release never arrived. The capture is dropped,
  // every held button is cancelled, and this press is not recorded.
  if (incoming_[i].held) {
    // Its release was lost.
    backend.ReleaseCapture();
    CancelHeld();
    return;
  }
  // Capture makes the release arrive even off the window.
  if (window_ && window_->GetHandle()) backend.SetCapture(window_->GetHandle());
  incoming_[i].flags |= flag;
  incoming_[i].held = true;
}

void VeskMouse::ReleaseButton(int i) {
  if (!incoming_[i].held) return;
  incoming_[i].held = false;
  // Another button still held keeps the capture: losing it would cancel that button.
  bool any_held = incoming_[0].held || incoming_[1].held || incoming_[2].held;
  if (!any_held) platform::GetBackend().ReleaseCapture();
  incoming_[i].flags |= kMouseReleased;
}

long VeskMouse::OnMessage(HWND, unsigned message, unsigned wParam, long, VeskWindowCallbackInfo&) {
  switch (message) {
    case WM_LBUTTONDOWN: Press(0, kMousePressed); break;
    case WM_RBUTTONDOWN: Press(1, kMousePressed); break;
    case WM_MBUTTONDOWN: Press(2, kMousePressed); break;
    case WM_LBUTTONDBLCLK: Press(0, kMouseDoubleClicked); break;
    case WM_RBUTTONDBLCLK: Press(1, kMouseDoubleClicked); break;
    case WM_MBUTTONDBLCLK: Press(2, kMouseDoubleClicked); break;
    case WM_LBUTTONUP: ReleaseButton(0); break;
    case WM_RBUTTONUP: ReleaseButton(1); break;
    case WM_MBUTTONUP: ReleaseButton(2); break;
    // Wheel deltas add up until the next Update.
    case WM_MOUSEWHEEL: incoming_wheel_ += SignedHighWord(wParam); break;
    case WM_CAPTURECHANGED: CancelHeld(); break;
  }
  return 0;
}

std::uint32_t VeskMouse::GetButton(int index) {
  // An index outside 0 to 2, or suppressed buttons, answers 0.
  if (index < 0 || index > 2 || buttons_suppressed_) return 0;
  return frame_[index].flags;
}

void VeskMouse::SetScreenRects(const platform::Rect& screen, const platform::Rect& view) {
  screen_ = screen;
  view_ = view;
  mapping_set_ = true;
}

void VeskMouse::Update(bool) {
  buttons_suppressed_ = false;
  for (int i = 0; i < 3; ++i) {
    // Flags gathered since the last Update move into the frame copy. The held state carries over,
    // so a button held across frames reports kMouseHeld in each of them.
    frame_[i] = incoming_[i];
    if (frame_[i].held) frame_[i].flags |= kMouseHeld;
    incoming_[i].flags = 0;
  }
  frame_wheel_ = incoming_wheel_;
  incoming_wheel_ = 0;
  // While force_moved_ is set, previous_ is one pixel off current_, so the two differ for this
  // frame.
  previous_ = force_moved_ ? platform::Point{current_.x + 1, current_.y} : current_;

  platform::Backend& backend = platform::GetBackend();
  if (smooth_running_) {
    // The cursor no longer sits where the glide last put it, so the glide is abandoned where it
    // is.
    if (!(backend.GetCursorPos() == last_set_)) {
      // The user took the mouse.
      smooth_running_ = false;
      force_moved_ = false;
      return;
    }
    int t = move_clock_.GetTime();
    // Ease-out: f = 1 - 0.000025·(t-200)², so at t=0 f=0 (start), and at t=100 f=0.75. For s=0,
    // e=100 and t=100 this gives 75.
    auto axis = [t](int s, int e) {
      if (s == e || t >= kGlideMs) return e;
      if (t < 0) return s;
      float f = static_cast<float>(1.0 - 0.000025 * static_cast<double>(t - kGlideMs) * (t - kGlideMs));
      return static_cast<int>((1.0f - f) * static_cast<float>(s) + f * static_cast<float>(e));
    };
    last_set_ = {axis(move_start_.x, current_.x), axis(move_start_.y, current_.y)};
    backend.SetCursorPos(last_set_);
    force_moved_ = false;
    if (t >= kGlideMs)
      smooth_running_ = false;
    else
      NoteChangeIn(0);  // the pointer glides on a screen that may draw nothing
    return;
  }
  platform::Point p = backend.GetCursorPos();
  // Only outside a glide is the real position read; any change also moves move_start_.
  if (!(p == current_)) current_ = move_start_ = p;
  force_moved_ = false;
}

// Client coordinates, scaled from the screen rectangle into the view rectangle once set; (0,0)
// without a window. The answer points at result_, which the next call overwrites.
const platform::Point* VeskMouse::GetPosition() {
  result_ = current_;
  HWND hwnd = window_ ? window_->GetHandle() : nullptr;
  if (!hwnd) {
    result_ = {0, 0};
    return &result_;
  }
  result_ = hwnd->ScreenToClient(result_);
  if (mapping_set_) {
    auto map = [](int v, int s0, int s1, int v0, int v1) {
      // Screen 0..640 onto view 0..320: v=320 gives q=0.5 and 160. A zero-width screen passes the
      // value through.
      if (s1 == s0) return v;
      float q = static_cast<float>(v - s0) / static_cast<float>(s1 - s0);
      return v0 + static_cast<int>(q * static_cast<float>(v1 - v0));
    };
    result_.x = map(result_.x, screen_.left, screen_.right, view_.left, view_.right);
    result_.y = map(result_.y, screen_.top, screen_.bottom, view_.top, view_.bottom);
  }
  return &result_;
}

void VeskMouse::SetPosition(int x, int y, bool smooth) {
  if (mapping_set_) {
    // Into the screen rectangle, its left and top included, as reading maps out of it.
    auto map = [](int v, int s0, int s1, int v0, int v1) {
      if (v1 == v0) return s0;
      // The inverse mapping, with a 64-bit product: view 0..320 onto screen 0..640 turns 160 into
      // 320. A zero-width view maps to the screen's left or top.
      return s0 + static_cast<int>(static_cast<std::int64_t>(s1 - s0) * (v - v0) / (v1 - v0));
    };
    x = map(x, screen_.left, screen_.right, view_.left, view_.right);
    y = map(y, screen_.top, screen_.bottom, view_.top, view_.bottom);
  }
  HWND hwnd = window_ ? window_->GetHandle() : nullptr;
  // Ignored without a window, or while HasMoved reports a move.
  if (!hwnd || HasMoved()) return;
  int cw = 0, ch = 0;
  hwnd->GetClientSize(&cw, &ch);
  // Points outside the client area or the screen, or equal to the current position, are ignored.
  if (x < 0 || y < 0 || x >= cw || y >= ch) return;
  platform::Backend& backend = platform::GetBackend();
  platform::Point p = hwnd->ClientToScreen({x, y});
  int sw = 0, sh = 0;
  backend.GetScreenSize(&sw, &sh);
  if (p.x < 0 || p.y < 0 || p.x >= sw || p.y >= sh || p == current_) return;
  platform::Point old = current_;
  move_start_ = old;
  // Both are set to the target so that the jump itself makes previous and current agree. For a
  // glide, last_set_ becomes the real cursor position, which Update compares against to notice the
  // user taking the mouse.
  current_ = previous_ = p;
  last_set_ = old;
  smooth_running_ = smooth;
  if (smooth)
    last_set_ = backend.GetCursorPos();
  else
    backend.SetCursorPos(p);
  // Restarts the clock that Update reads as the glide time t.
  move_clock_.Set(0, 0);
}

void VeskMouse::SetCursorHideDelay(int ms) {
  // Changing the delay restarts the idle time.
  if (ms != hide_delay_) idle_clock_.Set(0, 0);
  hide_delay_ = ms;
}

void VeskMouse::ShowCursor(bool show) {
  if (show == cursor_shown_) return;
  platform::Backend& backend = platform::GetBackend();
  // The backend's ShowCursor moves a display counter, so each call repeats until the counter
  // crosses into shown (>= 0) or hidden (< 0).
  if (show)
    while (backend.ShowCursor(true) < 0) {
    }
  else
    while (backend.ShowCursor(false) >= 0) {
    }
  cursor_shown_ = show;
}

void VeskMouse::UpdateCursorHiding() {
  // Any movement restarts the idle time.
  if (HasMoved()) idle_clock_.Set(0, 0);
  int d = hide_delay_;
  int t = idle_clock_.GetTime();
  // A delay of 0 or less never hides. Before the delay runs out the cursor is shown, and the time
  // just past the delay is noted with the idle clock.
  if (d <= 0 || t <= d) {
    ShowCursor(true);
    if (d > 0) idle_clock_.NoteChangeAt(d + 1);
    return;
  }
  // With d=1000 and t=1200: e=200, and 200/150 = 1 is odd, so the cursor is hidden; the next
  // change is noted at 1000 + 2·150 = 1300. From e=600 on it stays hidden and nothing is noted.
  int e = t - d;
  // Blinks for 600 ms before it stays hidden.
  ShowCursor(e < 600 && (e / 150) % 2 == 0);
  if (e < 600) idle_clock_.NoteChangeAt(d + (e / 150 + 1) * 150);
}
