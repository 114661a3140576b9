// The reporters every subsystem uses directly: two log files, the developer trace, the warning
// box and the fatal error. Each takes a printf-style format of any length; texts are Shift-JIS.
// Main thread only.
#pragma once
#include <cstdio>
#include <string>

// A log file in the current folder, created anew by the first message of a run (a run that
// logs nothing leaves the previous file alone) and kept open until the program ends. One line
// per message, ended by a bare line feed; the bytes are written as given.
class LogFile {
 public:
  LogFile(const char* path, bool echo) : path_(path), echo_(echo) {}
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile() { Close(); }

  // Writes one line and flushes it. A file that cannot be created is tried again at the next
  // message; the message is lost (but still echoed). Returns 0.
  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Closes the file; the next message creates it anew. For tests that play several runs.
  void Close();

  bool enabled = true;

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  bool echo_;  // also send each message to the developer trace
};

// "log_system.txt": present and device-reset failures of the display.
extern LogFile g_SystemLog;
// "log_device.txt": the steps and results of the accelerated display.
extern LogFile g_DeviceLog;

// The developer trace: each message and a line feed go to platform::DebugOutput.
class DebugTrace {
 public:
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool enabled = true;
};
extern DebugTrace g_DebugTrace;

// The window every box of the reporters belongs to, so that it opens over the game: the main
// window (the window service's handle) once it is registered, else null.
void* BoxOwner();

// A message box with an OK button for errors the program goes on after; it belongs to BoxOwner.
class WarningBox {
 public:
  explicit WarningBox(const char* caption) : caption(caption) {}
  // The platform::ShowMessageBox answer, or 0 when disabled.
  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  bool enabled = true;
  std::string caption;  // Shift-JIS
};
// Caption "エラー".
extern WarningBox g_WarningBox;

// The exit status of a fatal error.
constexpr int kFatalExitStatus = 255;

// Shows the text in a box captioned "システムエラー", then "システムを終了します" in a second box
// (both belonging to BoxOwner), then ends the process through exit with kFatalExitStatus
// (static objects are destroyed, so the log files are closed).
[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
