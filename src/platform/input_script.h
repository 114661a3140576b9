// Input scripts: a run's keyboard and mouse as text, one event per line at a time in
// milliseconds from the start of the script, so that any run can be replayed exactly on the
// headless backend.
//
//   # a comment; blank lines are skipped
//   0     key down Return        key names: see KeyFromName ("A", "F10", "Keypad8", "vk189")
//   120   key up Return
//   200   move 400 300           client coordinates of the window with the focus
//   250   press left             left, right or middle
//   260   release left
//   300   double left            a double click (the second press of one)
//   400   wheel 2                notches; positive is away from the user
//   5000  quit
//
// Times never go back; fields are separated by blanks and tabs; a line ends at LF or CRLF.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ScriptEvent {
  enum Kind { KEY_DOWN, KEY_UP, MOVE, PRESS, RELEASE, DOUBLE, WHEEL, QUIT };
  std::uint32_t time = 0;  // ms from the start of the script
  Kind kind = QUIT;
  int a = 0;  // key: virtual key; move: x; buttons: 0 left, 1 right, 2 middle; wheel: notches
  int b = 0;  // move: y
};

// Reads a whole script. On a bad line returns false with "line N: what is wrong" in *error and
// out holding the events before it.
bool ParseInputScript(std::string_view text, std::vector<ScriptEvent>* out, std::string* error);

}  // namespace platform
