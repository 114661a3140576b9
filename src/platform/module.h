// Loading plug-in modules: shared libraries opened with dlopen. A library opened twice is the
// same library: both calls return the same handle and it stays in the process until each load
// is freed.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Opens the library at path (UTF-8) with all its symbols bound now; null on failure. A path
// without a '/' is taken relative to the current folder, never searched for.
void* LoadModule(const std::string& path);

// The address of the exported symbol, or null.
void* FindModuleSymbol(void* module, const char* name);

// Drops one load of the library; null does nothing.
void FreeModule(void* module);

// The text of the last loading failure of this thread, or empty.
std::string LastModuleError();

// The paths matching a shell pattern ('*', '?', '[...]'), sorted byte-wise; folders are left
// out. Empty when nothing matches. Each path is the pattern's folder part plus the file name.
std::vector<std::string> ListMatchingFiles(const std::string& pattern);

}  // namespace platform
