// The window messages, codes and records the engine's window logic is written in. The numbers
// are the ones that logic was written against; the backends translate their own events into them.
#pragma once
#include <cstdint>

namespace platform {
class NativeWindow;
}
// A window of the current backend; null for none.
using HWND = platform::NativeWindow*;

inline constexpr unsigned WM_NULL = 0x0000;
inline constexpr unsigned WM_CREATE = 0x0001;
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_MOVE = 0x0003;  // lParam: client-area origin, x low word, y high word
inline constexpr unsigned WM_SIZE = 0x0005;  // wParam: SIZE_*; lParam: client width, height
inline constexpr unsigned WM_ACTIVATE = 0x0006;  // wParam: WA_*
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_QUIT = 0x0012;
inline constexpr unsigned WM_SETCURSOR = 0x0020;  // lParam: hit-test code low, mouse message high
inline constexpr unsigned WM_COPYDATA = 0x004A;   // lParam: const COPYDATASTRUCT*
inline constexpr unsigned WM_KEYDOWN = 0x0100;    // wParam: virtual key
inline constexpr unsigned WM_KEYUP = 0x0101;
// Text typed or committed by the input method, one message per character: wParam is the Unicode
// code point (not a UTF-16 unit, so no character arrives in halves).
inline constexpr unsigned WM_CHAR = 0x0102;
// The input method's composition string changed; Backend::GetComposition has it.
inline constexpr unsigned WM_IME_COMPOSITION = 0x010F;
inline constexpr unsigned WM_SYSKEYDOWN = 0x0104;  // keys with Alt held, and F10
inline constexpr unsigned WM_SYSKEYUP = 0x0105;
inline constexpr unsigned WM_COMMAND = 0x0111;     // wParam low word: command
inline constexpr unsigned WM_SYSCOMMAND = 0x0112;  // wParam: SC_*
inline constexpr unsigned WM_TIMER = 0x0113;       // wParam: timer id
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;   // lParam of the mouse messages: client x, y
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned WM_RBUTTONUP = 0x0205;
inline constexpr unsigned WM_RBUTTONDBLCLK = 0x0206;
inline constexpr unsigned WM_MBUTTONDOWN = 0x0207;
inline constexpr unsigned WM_MBUTTONUP = 0x0208;
inline constexpr unsigned WM_MBUTTONDBLCLK = 0x0209;
inline constexpr unsigned WM_MOUSEWHEEL = 0x020A;  // wParam high word: signed delta, 120 a notch
inline constexpr unsigned WM_CAPTURECHANGED = 0x0215;  // lParam: the window that takes the capture

inline constexpr unsigned SIZE_RESTORED = 0;
inline constexpr unsigned SIZE_MINIMIZED = 1;
inline constexpr unsigned SIZE_MAXIMIZED = 2;
inline constexpr unsigned WA_INACTIVE = 0;
inline constexpr unsigned WA_ACTIVE = 1;
inline constexpr unsigned SC_MAXIMIZE = 0xF030;
inline constexpr unsigned HTCLIENT = 1;
inline constexpr int WHEEL_DELTA = 120;

// The arrow cursor; 0 is no cursor.
using HCURSOR = int;
inline constexpr HCURSOR IDC_ARROW = 32512;

struct COPYDATASTRUCT {
  std::uintptr_t dwData;
  std::uint32_t cbData;
  const void* lpData;
};

// Packs and unpacks the two 16-bit halves of a message parameter.
constexpr long MakeLParam(int low, int high) {
  return static_cast<long>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
                           static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16);
}
constexpr int LowWord(unsigned long v) { return static_cast<int>(v & 0xFFFF); }
constexpr int HighWord(unsigned long v) { return static_cast<int>((v >> 16) & 0xFFFF); }
constexpr int SignedLowWord(unsigned long v) { return static_cast<std::int16_t>(v & 0xFFFF); }
constexpr int SignedHighWord(unsigned long v) { return static_cast<std::int16_t>((v >> 16) & 0xFFFF); }

// Window styles the backends honour: a caption and frame, visibility, a sizing frame, always on
// top.
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000u;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000u;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000u;  // resizable
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008u;
