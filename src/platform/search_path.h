// Finding a file the way the engine's start-up settings are found: first in the folder of the
// running executable, then in the current folder.
#pragma once
#include <string>

namespace platform {

// Folder of the running executable with a trailing '/', or empty when it cannot be told.
std::string ExecutableFolder();

// The full path of the first regular file called name in the executable's folder, then in the
// current folder; empty when there is none. An absolute name is only checked. Paths are UTF-8.
std::string SearchPath(const std::string& name);

}  // namespace platform
