/*
 * Handles the main window's messages for the application through the host and the shared settings.
 * It saves the outer position and client size only while in a plain window, turns maximising into
 * the 32-bit full-screen command, and turns WM_COMMAND identifiers into display-mode changes.
 */
#include "core/app_window_hook.h"

#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/virtual_keys.h"

long VeskAppWindowHook::WindowHook(HWND hwnd, unsigned message, unsigned wParam, long lParam,
                                   VeskWindowCallbackInfo& info) {
  auto lp = static_cast<unsigned long>(lParam);
  switch (message) {
    case WM_DESTROY:
      host_.RequestQuit();
      info.handled = true;
      break;
    case WM_MOVE:
      // Skipped in full screen, minimised or maximised, so those positions never overwrite the
      // saved windowed one.
      if (hwnd && !host_.IsFullScreen() && !hwnd->IsMinimized() && !hwnd->IsMaximized()) {
        platform::Rect r = hwnd->GetWindowRect();
        settings_.window_x = r.left;
        settings_.window_y = r.top;
      }
      break;
    case WM_SIZE:
      if (wParam == SIZE_MAXIMIZED) {
        // Posted rather than run here, so the mode change happens after this size message has been
        // handled.
        if (!host_.IsFullScreen() && hwnd) hwnd->GetBackend().PostMessage(hwnd, WM_COMMAND, kCommandFull32, 0);
      } else if (wParam != SIZE_MINIMIZED && hwnd && !host_.IsFullScreen() && !hwnd->IsMinimized() &&
                 !hwnd->IsMaximized()) {
        // The low word of lParam is the width and the high word the height: 0x02580320 gives 800
        // by 600.
        settings_.client_width = LowWord(lp);
        settings_.client_height = HighWord(lp);
      }
      break;
    case WM_CLOSE:
      info.handled = true;
      // Cancel leaves the message handled without requesting quit, so the window stays open.
      if (settings_.confirm_close &&
          platform::ShowMessageBox(hwnd, SJ("終了してもよろしいですか？"), settings_.title.c_str(),
                                   platform::MB_OKCANCEL) == platform::IDCANCEL)
        break;
      host_.RequestQuit();
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
      if (wParam == VK_F10) info.handled = true;
      break;
    case WM_COMMAND:
      host_.SuppressInput();
      RunCommand(static_cast<unsigned>(LowWord(wParam)));
      break;
    case WM_SYSCOMMAND:
      if (wParam == SC_MAXIMIZE && !host_.IsFullScreen()) {
        if (hwnd) hwnd->GetBackend().PostMessage(hwnd, WM_COMMAND, kCommandFull32, 0);
        info.handled = true;
      }
      break;
  }
  return 0;
}

void VeskAppWindowHook::RunCommand(unsigned command) {
  // Every mode uses the design size; kCommandNone and unknown identifiers fall through with no
  // change.
  int w = settings_.design_width, h = settings_.design_height;
  switch (command) {
    case kCommandFull16:
      host_.SetDisplayMode(w, h, 16, true);
      break;
    case kCommandFull32:
      host_.SetDisplayMode(w, h, 32, true);
      break;
    case kCommandWindow:
      host_.SetDisplayMode(w, h, 32, false);
      break;
    case kCommandToggle:
      host_.SetDisplayMode(w, h, 32, !host_.IsFullScreen());
      break;
  }
}
