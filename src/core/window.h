// The main window: one backend window whose every message passes a chain of hooks (callback
// objects other parts of the engine add), then the default processing unless a hook handled it.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "core/callback.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "platform/backend.h"
#include "platform/window_messages.h"

class VeskWindow;

// Handed to every hook with one message. A hook that sets handled ends the chain; its result
// becomes the message's result.
struct VeskWindowCallbackInfo {
  bool handled = false;
  VeskWindow* window = nullptr;
};

using IGWindowHook = IGCallbackProc_r5<long, HWND, unsigned int, unsigned int, long, VeskWindowCallbackInfo&>;

// Kept for a derived window to adjust before its class is named.
struct VeskWindowClassInfo {
  std::string class_name;
};

struct IGWindow : IUnknown {
  virtual HRESULT Create(const char* caption, std::uint32_t style, int x, int y, int width, int height,
                         HWND parent, const char* class_name) = 0;
  // Creates the window on the current backend; width and height are the outer size. Without a
  // class name one is generated ("GW", the object's address and the tick count, 8 upper-case hex
  // digits each). Failure is not reported: GetHandle answers null.
  virtual HRESULT CreateEx(std::uint32_t ex_style, const char* caption, std::uint32_t style, int x, int y, int width,
                           int height, HWND parent, const char* class_name) = 0;
  virtual HRESULT SetStyle(std::uint32_t style) = 0;
  virtual HRESULT SetStyles(std::uint32_t ex_style, std::uint32_t style) = 0;
  // Removes every hook, then closes the window; no hook sees the messages of the destruction.
  virtual HRESULT Destroy() = 0;
  virtual HWND GetHandle() = 0;
  // Outer position and size; the results are 1, 0 without a window.
  virtual int Move(int x, int y) = 0;
  virtual int Resize(int width, int height) = 0;
  // Resizes so that the client area gets this size.
  virtual int SetClientSize(int width, int height) = 0;
  virtual int SetTopmost(bool topmost) = 0;
  virtual void GetPosition(int* x, int* y) = 0;
  virtual void GetSize(int* width, int* height) = 0;
  virtual void GetClientSize(int* width, int* height) = 0;
  virtual HRESULT SetCaption(const char* sjis) = 0;
  // The icon of the task bar and of the title bar, each of the icon's size nearest to where it
  // shows; null takes the icon away. The backend copies the pixels.
  virtual HRESULT SetIcon(const platform::WindowIcon* icon) = 0;
  // Returns whether the window was visible before.
  virtual bool Show(bool show) = 0;
  virtual bool IsVisible() = 0;
  // The cursor of the client area; whether the cursor handler shows it or none.
  virtual HRESULT SetCursor(HCURSOR cursor) = 0;
  virtual HRESULT SetCursorVisible(bool visible) = 0;
  // new = (old without remove) | add; applied only when it differs.
  virtual HRESULT ModifyStyle(std::uint32_t remove, std::uint32_t add) = 0;
  // Takes a reference; a hook added again moves to the front. The hook added last runs first.
  virtual HRESULT AddHook(IGWindowHook* hook) = 0;
  virtual HRESULT RemoveHook(IGWindowHook* hook) = 0;
  // Runs the chain for one message.
  virtual long WindowProc(unsigned message, unsigned wParam, long lParam) = 0;
  virtual int PreRegisterClass(VeskWindowClassInfo& info) = 0;
  virtual std::uint32_t GetStyle() = 0;
  virtual std::uint32_t GetExStyle() = 0;
  // The caption as last set (Shift-JIS).
  virtual const char* GetCaption() = 0;
  // Raises the window to the front.
  virtual HRESULT BringToFront() = 0;
};

class VeskWindow : public VeskUnknown<IGWindow> {
 public:
  VeskWindow() = default;
  ~VeskWindow() override;

  HRESULT Create(const char* caption, std::uint32_t style, int x, int y, int width, int height, HWND parent,
                 const char* class_name) override;
  HRESULT CreateEx(std::uint32_t ex_style, const char* caption, std::uint32_t style, int x, int y, int width,
                   int height, HWND parent, const char* class_name) override;
  HRESULT SetStyle(std::uint32_t style) override;
  HRESULT SetStyles(std::uint32_t ex_style, std::uint32_t style) override;
  HRESULT Destroy() override;
  HWND GetHandle() override { return handle_; }
  int Move(int x, int y) override;
  int Resize(int width, int height) override;
  int SetClientSize(int width, int height) override;
  int SetTopmost(bool topmost) override;
  void GetPosition(int* x, int* y) override;
  void GetSize(int* width, int* height) override;
  void GetClientSize(int* width, int* height) override;
  HRESULT SetCaption(const char* sjis) override;
  HRESULT SetIcon(const platform::WindowIcon* icon) override;
  bool Show(bool show) override;
  bool IsVisible() override;
  HRESULT SetCursor(HCURSOR cursor) override;
  HRESULT SetCursorVisible(bool visible) override;
  HRESULT ModifyStyle(std::uint32_t remove, std::uint32_t add) override;
  HRESULT AddHook(IGWindowHook* hook) override;
  HRESULT RemoveHook(IGWindowHook* hook) override;
  long WindowProc(unsigned message, unsigned wParam, long lParam) override;
  int PreRegisterClass(VeskWindowClassInfo&) override { return 1; }
  std::uint32_t GetStyle() override { return style_; }
  std::uint32_t GetExStyle() override { return ex_style_; }
  const char* GetCaption() override { return caption_.c_str(); }
  HRESULT BringToFront() override;

  const std::string& ClassName() const { return class_name_; }
  int CreatedWidth() const { return created_width_; }
  int CreatedHeight() const { return created_height_; }

 private:
  long CursorHandler(HWND hwnd, unsigned message, unsigned wParam, long lParam, VeskWindowCallbackInfo& info);
  void ApplyStyles();

  ref_ptr<IGWindowHook> own_hook_;
  std::unique_ptr<platform::NativeWindow> native_;
  HWND handle_ = nullptr;
  std::string class_name_;
  std::string caption_;
  HCURSOR cursor_ = IDC_ARROW;
  bool cursor_visible_ = true;
  std::list<ref_ptr<IGWindowHook>> hooks_;  // front runs first
  std::uint32_t style_ = 0;
  std::uint32_t ex_style_ = 0;
  int created_width_ = 0;
  int created_height_ = 0;
};
