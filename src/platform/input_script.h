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
//   450   text 山田              text typed (UTF-8, the rest of the line), one WM_CHAR a character
//   440   compose やまだ         the input method's composition string; 'compose' alone clears it
//   5000  quit
//
// Lines that follow the screen instead of fixed times (what they name is looked up by the
// script probe the application installs; see SetScriptProbe):
//   6000  wait <what>            holds the script until <what> shows; every later time then
//                                counts as if this line had come when it showed
//   6000  click <what>           waits the same way, then moves to the centre of <what>, presses
//                                the left button and releases it 50 ms later
//   6000  dump <label>           has the probe record what is on the screen under <label>
// <what> and <label> are the rest of the line (runs of blanks read as one).
//
// Times never go back; fields are separated by blanks and tabs; a line ends at LF or CRLF.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ScriptEvent {
  enum Kind { KEY_DOWN, KEY_UP, MOVE, PRESS, RELEASE, DOUBLE, WHEEL, TEXT, COMPOSE, QUIT, WAIT, CLICK, DUMP };
  std::uint32_t time = 0;  // ms from the start of the script
  Kind kind = QUIT;
  int a = 0;  // key: virtual key; move: x; buttons: 0 left, 1 right, 2 middle; wheel: notches
  int b = 0;  // move: y
  std::u32string text;  // text, compose: the characters
  std::string target;   // wait, click: what to look for; dump: the label
};

// What the script's wait, click and dump lines ask of the application.
class ScriptProbe {
 public:
  virtual ~ScriptProbe() = default;
  // True when what shows, with the centre of the first match in the client coordinates of the
  // window the pointer events go to.
  virtual bool Find(const std::string& what, int* x, int* y) = 0;
  virtual void Dump(const std::string& label) = 0;
};

// The probe in force (null: none; a wait then never ends). The caller keeps it alive.
void SetScriptProbe(ScriptProbe* probe);
ScriptProbe* GetScriptProbe();

// How long a wait may hold, in ms of the clock: then the run ends with exit status 3 and a
// message naming the line's <what>, since the screen it expected never came.
inline constexpr std::uint32_t kScriptWaitLimitMs = 60000;

// Reads a whole script. On a bad line returns false with "line N: what is wrong" in *error and
// out holding the events before it.
bool ParseInputScript(std::string_view text, std::vector<ScriptEvent>* out, std::string* error);

}  // namespace platform
