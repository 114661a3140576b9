/*
 * Converts Shift-JIS text to UTF-8, writes it to stderr and flushes; null text writes nothing.
 */
#include "platform/debug_output.h"

#include <cstdio>

#include "platform/sjis.h"

namespace platform {

void DebugOutput(const char* text) {
  if (!text) return;
  std::string utf8 = ToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
