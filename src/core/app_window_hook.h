// The application's own hook on the main window: keeps the saved window position and client size
// up to date, turns maximising into full screen, swallows F10, asks before closing when told to,
// requests quitting on close and destroy, and carries out the window commands.
#pragma once
#include <string>

#include "core/window.h"

// Window commands (WM_COMMAND identifiers).
inline constexpr unsigned kCommandFull16 = 10000;
inline constexpr unsigned kCommandNone = 10001;
inline constexpr unsigned kCommandFull32 = 10002;
inline constexpr unsigned kCommandWindow = 10003;
inline constexpr unsigned kCommandToggle = 10004;  // Alt+Enter

// What the hook needs of the application.
class IGAppWindowHost {
 public:
  virtual ~IGAppWindowHost() = default;
  virtual void RequestQuit() = 0;
  // The display's current full-screen flag (false without a display).
  virtual bool IsFullScreen() = 0;
  // The display's SetMode.
  virtual void SetDisplayMode(int width, int height, int bits_per_pixel, bool full_screen) = 0;
  // The keyboard input's Suppress.
  virtual void SuppressInput() = 0;
};

// The application's window record and descriptor fields the hook reads and keeps.
struct AppWindowSettings {
  std::string title;  // Shift-JIS; the caption of the close confirmation
  bool confirm_close = false;
  int design_width = 800;
  int design_height = 600;
  int window_x = 0;  // saved outer position while in a window
  int window_y = 0;
  int client_width = 0;
  int client_height = 0;
};

class VeskAppWindowHook {
 public:
  VeskAppWindowHook(IGAppWindowHost& host, AppWindowSettings& settings) : host_(host), settings_(settings) {}

  // Returns 0 for every message.
  long WindowHook(HWND hwnd, unsigned message, unsigned wParam, long lParam, VeskWindowCallbackInfo& info);
  // A callback bound to WindowHook, for AddHook.
  ref_ptr<IGWindowHook> MakeHook() { return MakeCallbackProc(&VeskAppWindowHook::WindowHook, this); }

 private:
  void RunCommand(unsigned command);
  IGAppWindowHost& host_;
  AppWindowSettings& settings_;
};
