// The developer's trace channel: lines written here go to stderr as UTF-8.
#pragma once

namespace platform {

// text is Shift-JIS; written as it stands, no line end added.
void DebugOutput(const char* text);

}  // namespace platform
