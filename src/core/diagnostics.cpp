/*
 * Defines the process-wide reporters: two lazily opened log files, the developer trace, the
 * warning box and the fatal error. Each reporter formats through VFormatString, so messages have
 * no length limit. The owner of each box is looked up afresh when the box opens: the window filed
 * under SID_Window if there is one, else null.
 */
#include "core/diagnostics.h"

#include <cstdarg>
#include <cstdlib>

#include "core/class_ids.h"
#include "core/data.h"
#include "core/interface_mng.h"
#include "core/window.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/sjis.h"

LogFile g_SystemLog("log_system.txt", false);
LogFile g_DeviceLog("log_device.txt", false);
DebugTrace g_DebugTrace;
WarningBox g_WarningBox(SJ("エラー"));

int LogFile::Printf(const char* format, ...) {
  if (!enabled) return 0;
  va_list args;
  va_start(args, format);
  std::string text = VFormatString(format, args);
  va_end(args);
  // The Shift-JIS path is converted to UTF-8 for fopen; "wb" truncates an existing file and writes
  // the bytes untranslated.
  if (!file_) file_ = std::fopen(platform::ToUtf8(path_).c_str(), "wb");
  if (file_) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    // Flushing after every message keeps the file up to date with every line written so far while
    // the program runs.
    std::fflush(file_);
  }
  if (echo_) platform::DebugOutput(text.c_str());
  return 0;
}

void LogFile::Close() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void DebugTrace::Printf(const char* format, ...) {
  if (!enabled) return;
  va_list args;
  va_start(args, format);
  std::string text = VFormatString(format, args);
  va_end(args);
  platform::DebugOutput(text.c_str());
  platform::DebugOutput("\n");
}

void* BoxOwner() {
  IGInterfaceMng* mng = GetInterfaceMng();
  IUnknown* raw = nullptr;
  if (!mng || FAILED(mng->GetInstance(SID_Window, &raw)) || !raw) return nullptr;
  HWND handle = static_cast<IGWindow*>(raw)->GetHandle();
  // The handle is read before the reference returned by GetInstance is released.
  raw->Release();
  return handle;
}

int WarningBox::Printf(const char* format, ...) {
  if (!enabled) return 0;
  va_list args;
  va_start(args, format);
  std::string text = VFormatString(format, args);
  va_end(args);
  return platform::ShowMessageBox(BoxOwner(), text.c_str(), caption.c_str(), platform::MB_OK);
}

void FatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormatString(format, args);
  va_end(args);
  const char* caption = SJ("システムエラー");
  platform::ShowMessageBox(BoxOwner(), text.c_str(), caption, platform::MB_OK);
  platform::ShowMessageBox(BoxOwner(), SJ("システムを終了します"), caption, platform::MB_OK);
  std::exit(kFatalExitStatus);
}
