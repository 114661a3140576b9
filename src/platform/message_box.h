// Modal message boxes with the button sets and answers the engine's logic is written in, shown
// by the current backend (backend.h): SDL2's message box, or on the headless backend recorded
// (readable by tests), echoed to stderr and answered with what the test queued, OK by default.
// While a box is open its modal loop runs the timers that fall due (the sound device's refill of
// the streams among them) on the calling thread, as the frame step's pump would.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/timer.h"

namespace platform {

// Button sets.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
// Answers; 0 when the box could not be shown.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// A button of a box: the answer it gives and its label (UTF-8), in the game's language.
struct MessageBoxButton {
  int answer;
  const char* label;
};
// The buttons of a set in the order shown: the first is the Return key's, the last the Escape
// key's (closing the box without a button answers the last).
std::vector<MessageBoxButton> MessageBoxButtons(unsigned type);

// Shows a box and waits for the answer. text and caption are Shift-JIS (null counts as empty);
// owner is the window the box belongs to (an HWND) or null.
int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned type);

// What a wait of the modal loop is given while no timer runs: only the answer ends it.
inline constexpr std::uint32_t kWaitForAnswer = UINT32_MAX;
// A box's modal loop: runs the timers of the service on the calling thread as they fall due (by
// NowMs) until the box is answered, and sleeps in between, so that a box left open wakes the
// thread only for its timers. wait(ms) blocks until the answer or for ms of the time source
// (kWaitForAnswer: for the answer alone) and tells whether the box is answered.
void RunModalLoop(TimerService& timers, const std::function<bool(std::uint32_t ms)>& wait);

namespace headless {

struct MessageBoxRecord {
  std::string caption;  // Shift-JIS, as given
  std::string text;     // Shift-JIS, as given
  unsigned type;
  void* owner;
  std::vector<std::string> buttons;  // the labels shown, UTF-8
};

// The boxes of the current backend when it is headless, else of the process's headless backend.
const std::vector<MessageBoxRecord>& MessageBoxes();
// Forgets the recorded boxes and the queued answers.
void ClearMessageBoxes();
// Answers the next box not yet answered, after the box has stayed open for held_ms of the time
// source; boxes without a queued answer get IDOK at once.
void QueueMessageBoxAnswer(int answer, std::uint32_t held_ms = 0);

}  // namespace headless
}  // namespace platform
