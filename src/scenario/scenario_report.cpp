// Error reports of the player: plain ones go to the warning box only; positioned ones carry the
// running row's place and also go to the report stream while one is set.
#include <cstdarg>

#include "core/data.h"
#include "core/diagnostics.h"
#include "scenario/scenario.h"

int VeskScenario::Report(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = VFormatString(format, args);
  va_end(args);
  return g_WarningBox.Printf("%s", text.c_str());
}

void VeskScenario::ReportAtLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = VFormatString(format, args);
  va_end(args);
  ReportError(text.c_str());
}

void VeskScenario::ReportError(const char* text) { ReportAt(current_level_, text); }

void VeskScenario::ReportAt(const CallStackLevel* level, const char* text) {
  std::string line;
  if (level) {
    line = level->file ? FormatString("[%s(%d):%d] ", level->file->name.c_str(), level->row, level->line)
                       : FormatString("[memory(%d):%d] ", level->row, level->line);
  }
  line += text ? text : "";
  if (report_stream_) {
    const std::string out = line + "\r\n";
    report_stream_->Write(out.data(), static_cast<std::uint32_t>(out.size()));
  }
  if (show_error_box_) g_WarningBox.Printf("%s", line.c_str());
}

void VeskScenario::SetReportTarget(IGStream* stream, bool show_box) {
  report_stream_ = ref_ptr<IGStream>(stream);
  show_error_box_ = show_box;
}
