// Modal message boxes with the button sets and answers the engine's logic is written in, shown
// by the current backend (backend.h): SDL2's message box, or on the headless backend recorded
// (readable by tests), echoed to stderr and answered with what the test queued, OK by default.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Button sets.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
// Answers; 0 when the box could not be shown.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Shows a box and waits for the answer. text and caption are Shift-JIS (null counts as empty);
// owner is the window the box belongs to (an HWND) or null.
int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned type);

namespace headless {

struct MessageBoxRecord {
  std::string caption;  // Shift-JIS, as given
  std::string text;     // Shift-JIS, as given
  unsigned type;
  void* owner;
};

// The boxes of the current backend when it is headless, else of the process's headless backend.
const std::vector<MessageBoxRecord>& MessageBoxes();
// Forgets the recorded boxes and the queued answers.
void ClearMessageBoxes();
// Answers the next box not yet answered; boxes without a queued answer get IDOK.
void QueueMessageBoxAnswer(int answer);

}  // namespace headless
}  // namespace platform
