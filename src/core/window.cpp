/*
 * Builds VeskWindow on the current platform backend. CreateEx makes one native window whose
 * procedure routes every message into WindowProc. WindowProc walks the hook list from the front
 * until a hook marks the message handled, and otherwise falls back to the platform's default
 * processing. handle_ mirrors the native window and is cleared on WM_DESTROY or by Destroy; every
 * method that reaches the backend checks it first, so calls on a closed window do nothing or
 * answer zeros. The window's own cursor hook is added at creation, so hooks added afterwards run
 * before it.
 */
#include "core/window.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/time_source.h"

VeskWindow::~VeskWindow() { Destroy(); }

HRESULT VeskWindow::Create(const char* caption, std::uint32_t style, int x, int y, int width, int height, HWND parent,
                           const char* class_name) {
  return CreateEx(0, caption, style, x, y, width, height, parent, class_name);
}

HRESULT VeskWindow::CreateEx(std::uint32_t ex_style, const char* caption, std::uint32_t style, int x, int y, int width,
                             int height, HWND /*parent*/, const char* class_name) {
  // The class name is fixed on the first creation only; a later CreateEx keeps it.
  if (class_name_.empty()) {
    if (class_name && *class_name) {
      class_name_ = class_name;
    } else {
      // 18 characters plus the terminator: "GW", then this object's address cut to an unsigned and
      // the millisecond clock, 8 hex digits each; with the clock at 0x1234 the name ends in
      // "00001234".
      char generated[19];
      std::snprintf(generated, sizeof generated, "GW%08X%08X",
                    static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)), platform::NowMs());
      class_name_ = generated;
    }
    VeskWindowClassInfo info{class_name_};
    PreRegisterClass(info);
  }
  caption_ = caption ? caption : "";
  // A backend that cannot make the window leaves native_ and handle_ null; the rest still runs and
  // S_OK is returned.
  native_ = platform::GetBackend().CreateNativeWindow(caption, x, y, width, height);
  handle_ = native_.get();
  if (native_) {
    // Every native message goes through the hook chain; handle_ is cleared only after the chain
    // has seen WM_DESTROY, so hooks can still reach the window while it closes.
    native_->SetProc([this](HWND, unsigned message, unsigned wParam, long lParam) {
      long r = WindowProc(message, wParam, lParam);
      if (message == WM_DESTROY) handle_ = nullptr;
      return r;
    });
    // WM_CREATE is sent before the cursor hook is added and before the size and styles are
    // applied.
    native_->Send(WM_CREATE, 0, 0);
    native_->SetSize(width, height);
    // Styles are stored only when the window exists, so a failed creation keeps the previous ones.
    style_ = style;
    ex_style_ = ex_style;
    ApplyStyles();
  }
  created_width_ = width;
  created_height_ = height;
  // The cursor handler becomes an ordinary hook; any hook added later runs before it and can take
  // WM_SETCURSOR from it.
  own_hook_ = MakeCallbackProc(&VeskWindow::CursorHandler, this);
  AddHook(own_hook_.get());
  return S_OK;
}

void VeskWindow::ApplyStyles() {
  if (!handle_) return;
  // Bordered only when every bit of WS_CAPTION is set.
  handle_->SetBordered((style_ & WS_CAPTION) == WS_CAPTION);
  handle_->SetTopmost(ex_style_ & WS_EX_TOPMOST);
  handle_->SetResizable(style_ & WS_THICKFRAME);
  // WS_VISIBLE can show the window, but a style without it never hides it.
  if (style_ & WS_VISIBLE) handle_->Show(true);
}

HRESULT VeskWindow::SetStyle(std::uint32_t style) {
  style_ = style;
  ApplyStyles();
  return S_OK;
}

HRESULT VeskWindow::SetStyles(std::uint32_t ex_style, std::uint32_t style) {
  ex_style_ = ex_style;
  style_ = style;
  ApplyStyles();
  return S_OK;
}

HRESULT VeskWindow::ModifyStyle(std::uint32_t remove, std::uint32_t add) {
  // For example, style 0x0C with remove 0x04 and add 0x01 gives 0x09; an unchanged result skips
  // the backend.
  std::uint32_t style = (style_ & ~remove) | add;
  if (style != style_) SetStyle(style);
  return S_OK;
}

HRESULT VeskWindow::Destroy() {
  // Hooks go first, so a WM_DESTROY sent while the native window closes finds an empty chain and
  // gets only the default processing.
  own_hook_.Reset();
  hooks_.clear();
  if (handle_) handle_->Destroy();
  handle_ = nullptr;
  native_.reset();
  return S_OK;
}

int VeskWindow::Move(int x, int y) {
  if (!handle_) return 0;
  handle_->SetPosition(x, y);
  return 1;
}

int VeskWindow::Resize(int width, int height) {
  if (!handle_) return 0;
  handle_->SetSize(width, height);
  return 1;
}

int VeskWindow::SetClientSize(int width, int height) {
  // The frame is outer minus client size: outer 816x639 around a client of 800x600 turns a request
  // for 640x480 into Resize(656, 519).
  int outer_w = 0, outer_h = 0, client_w = 0, client_h = 0;
  GetSize(&outer_w, &outer_h);
  GetClientSize(&client_w, &client_h);
  return Resize(width + outer_w - client_w, height + outer_h - client_h);
}

int VeskWindow::SetTopmost(bool topmost) {
  if (!handle_) return 0;
  handle_->SetTopmost(topmost);
  return 1;
}

void VeskWindow::GetPosition(int* x, int* y) {
  // Without a window the empty rectangle gives 0, 0.
  platform::Rect r = handle_ ? handle_->GetWindowRect() : platform::Rect{};
  *x = r.left;
  *y = r.top;
}

void VeskWindow::GetSize(int* width, int* height) {
  platform::Rect r = handle_ ? handle_->GetWindowRect() : platform::Rect{};
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

void VeskWindow::GetClientSize(int* width, int* height) {
  *width = *height = 0;
  // Zeroed first, so without a window both answers are 0.
  if (handle_) handle_->GetClientSize(width, height);
}

HRESULT VeskWindow::SetCaption(const char* sjis) {
  caption_ = sjis ? sjis : "";
  if (handle_) handle_->SetCaption(sjis);
  return S_OK;
}

HRESULT VeskWindow::SetIcon(const platform::WindowIcon* icon) {
  if (!handle_) return S_OK;
  // The big and the small slot each take the image Nearest picks for their size; a null icon or no
  // fitting image clears that slot.
  for (const auto& [kind, size] : {std::pair{platform::ICON_BIG, platform::kBigIconSize},
                                   std::pair{platform::ICON_SMALL, platform::kSmallIconSize}}) {
    const platform::WindowIcon::Image* image = icon ? icon->Nearest(size) : nullptr;
    if (image) handle_->SetIcon(kind, image->pixels.data(), image->width, image->height);
    else handle_->SetIcon(kind, nullptr, 0, 0);
  }
  return S_OK;
}

HRESULT VeskWindow::BringToFront() {
  if (handle_) handle_->Raise();
  return S_OK;
}

bool VeskWindow::Show(bool show) {
  bool was = IsVisible();
  // The backend is called only for a change; hiding a hidden window answers false.
  if (show != was && handle_) handle_->Show(show);
  return was;
}

bool VeskWindow::IsVisible() { return handle_ && handle_->IsVisible(); }

HRESULT VeskWindow::SetCursor(HCURSOR cursor) {
  // Only stored; the cursor changes at the next WM_SETCURSOR the cursor handler takes.
  cursor_ = cursor;
  return S_OK;
}

HRESULT VeskWindow::SetCursorVisible(bool visible) {
  cursor_visible_ = visible;
  return S_OK;
}

HRESULT VeskWindow::AddHook(IGWindowHook* hook) {
  if (!hook) return S_OK;
  // Removing first keeps each hook in the list once and moves a re-added hook to the front.
  RemoveHook(hook);
  hooks_.push_front(ref_ptr<IGWindowHook>(hook));
  return S_OK;
}

HRESULT VeskWindow::RemoveHook(IGWindowHook* hook) {
  // Matched by raw pointer; removing a hook that is not listed does nothing.
  hooks_.remove_if([&](const ref_ptr<IGWindowHook>& h) { return h.GetRaw() == hook; });
  return S_OK;
}

long VeskWindow::WindowProc(unsigned message, unsigned wParam, long lParam) {
  hooks_.remove_if([](const ref_ptr<IGWindowHook>& h) { return !h; });
  // A hook may add or remove hooks while it runs: walk a copy, skipping hooks removed meanwhile.
  std::vector<ref_ptr<IGWindowHook>> chain(hooks_.begin(), hooks_.end());
  // Taken once, so every hook and the default processing get the same handle even if a hook closes
  // the window.
  HWND hwnd = handle_;
  for (ref_ptr<IGWindowHook>& hook : chain) {
    IGWindowHook* h = hook.get();
    if (std::none_of(hooks_.begin(), hooks_.end(), [&](const ref_ptr<IGWindowHook>& x) { return x.GetRaw() == h; }))
      continue;
    // Each hook gets fresh info; the first to set handled ends the walk, skipping later hooks and
    // the default processing.
    VeskWindowCallbackInfo info{false, this};
    long result = h->Invoke(hwnd, message, wParam, lParam, info);
    if (info.handled) return result;
  }
  return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

long VeskWindow::CursorHandler(HWND, unsigned message, unsigned, long lParam, VeskWindowCallbackInfo& info) {
  // For any other message or hit code it answers 0 without setting handled, so the chain goes on.
  if (message != WM_SETCURSOR || LowWord(static_cast<unsigned long>(lParam)) != HTCLIENT) return 0;
  // A hidden cursor is passed to the backend as cursor 0.
  if (handle_) handle_->SetClientCursor(cursor_visible_ ? cursor_ : 0);
  info.handled = true;
  return 1;
}
