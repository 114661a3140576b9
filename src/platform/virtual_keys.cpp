/*
 * Maps characters and input-script key names to virtual-key codes. KeyFromName tries the fixed
 * name table first, then a single letter or digit, then the Keypad, F and vk forms, which carry a
 * number after the prefix. VkKeyScanA covers letters, digits, space, the unshifted punctuation
 * keys plus '_' and '+', and a few control characters. Both work byte by byte in ASCII.
 */
#include "platform/virtual_keys.h"

#include <cctype>
#include <charconv>
#include <string>

namespace platform {
namespace {

struct KeyName {
  const char* name;
  int vk;
};
// Some names share a code ("Return" and "Enter"); names are compared without regard to case, and
// the first match wins.
constexpr KeyName kNames[] = {
    {"Backspace", VK_BACK},   {"Tab", VK_TAB},         {"Clear", VK_CLEAR},
    {"Return", VK_RETURN},    {"Enter", VK_RETURN},    {"Shift", VK_SHIFT},
    {"Ctrl", VK_CONTROL},     {"Alt", VK_MENU},        {"Pause", VK_PAUSE},
    {"CapsLock", VK_CAPITAL}, {"Escape", VK_ESCAPE},   {"Space", VK_SPACE},
    {"PageUp", VK_PRIOR},     {"PageDown", VK_NEXT},   {"End", VK_END},
    {"Home", VK_HOME},        {"Left", VK_LEFT},       {"Up", VK_UP},
    {"Right", VK_RIGHT},      {"Down", VK_DOWN},       {"PrintScreen", VK_SNAPSHOT},
    {"Insert", VK_INSERT},    {"Delete", VK_DELETE},   {"KeypadMultiply", VK_MULTIPLY},
    {"KeypadPlus", VK_ADD},   {"KeypadMinus", VK_SUBTRACT}, {"KeypadPeriod", VK_DECIMAL},
    {"KeypadDivide", VK_DIVIDE}, {"NumLock", VK_NUMLOCK}, {"ScrollLock", VK_SCROLL},
    {"LeftShift", VK_LSHIFT}, {"RightShift", VK_RSHIFT}, {"LeftCtrl", VK_LCONTROL},
    {"RightCtrl", VK_RCONTROL}, {"LeftAlt", VK_LMENU}, {"RightAlt", VK_RMENU},
    {"Semicolon", VK_OEM_1},  {"Equals", VK_OEM_PLUS}, {"Comma", VK_OEM_COMMA},
    {"Minus", VK_OEM_MINUS},  {"Period", VK_OEM_PERIOD}, {"Slash", VK_OEM_2},
    {"Grave", VK_OEM_3},      {"LeftBracket", VK_OEM_4}, {"Backslash", VK_OEM_5},
    {"RightBracket", VK_OEM_6}, {"Apostrophe", VK_OEM_7},
};

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The number after a prefix ("F" 10, "Keypad" 8, "vk" 189), or -1.
int NumberAfter(std::string_view name, std::string_view prefix) {
  // The name must be longer than the prefix, so "F" on its own gives -1 rather than parsing an
  // empty number.
  if (name.size() <= prefix.size() || !EqualNoCase(name.substr(0, prefix.size()), prefix)) return -1;
  std::string_view digits = name.substr(prefix.size());
  int v = -1;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Trailing characters reject the name: "F10x" gives -1.
  if (ec != std::errc() || end != digits.data() + digits.size()) return -1;
  return v;
}

}  // namespace

int VkKeyScanA(char c) {
  // Lower-case letters give their upper-case code without Shift: 'a' (0x61) gives 0x41.
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  // Upper-case letters need Shift: 'A' (0x41) gives 0x141.
  if ((c >= 'A' && c <= 'Z')) return c | 0x100;
  if ((c >= '0' && c <= '9') || c == ' ') return c;
  switch (c) {
    case '-': return VK_OEM_MINUS;
    case '_': return VK_OEM_MINUS | 0x100;
    case '=': return VK_OEM_PLUS;
    case '+': return VK_OEM_PLUS | 0x100;
    case ',': return VK_OEM_COMMA;
    case '.': return VK_OEM_PERIOD;
    case '/': return VK_OEM_2;
    case ';': return VK_OEM_1;
    case '`': return VK_OEM_3;
    case '[': return VK_OEM_4;
    case '\\': return VK_OEM_5;
    case ']': return VK_OEM_6;
    case '\'': return VK_OEM_7;
    case '\r': return VK_RETURN;
    case '\t': return VK_TAB;
    case '\b': return VK_BACK;
    case 27: return VK_ESCAPE;
  }
  return -1;
}

std::optional<int> KeyFromName(std::string_view name) {
  for (const KeyName& k : kNames)
    if (EqualNoCase(name, k.name)) return k.vk;
  // A one-character name that matched no table entry is taken as a letter or digit and
  // upper-cased: "a" gives 0x41.
  if (name.size() == 1) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  // Keypad0 to Keypad9 map to 0x60 through 0x69: "Keypad8" gives 0x68.
  if (int n = NumberAfter(name, "Keypad"); n >= 0 && n <= 9) return VK_NUMPAD0 + n;
  // F1 to F24 start at 0x70: "F10" gives 0x79, which is VK_F10.
  if (int n = NumberAfter(name, "F"); n >= 1 && n <= 24) return VK_F1 + n - 1;
  // Any code from 1 to 255 may be named directly: "vk189" gives 189, which is VK_OEM_MINUS.
  if (int n = NumberAfter(name, "vk"); n >= 1 && n <= 255) return n;
  return std::nullopt;
}

}  // namespace platform
