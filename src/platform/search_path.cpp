/*
 * Implements the lookup with Linux's /proc/self/exe link for the executable's folder and getcwd
 * for the current one.
 */
#include "platform/search_path.h"

#include <limits.h>
#include <unistd.h>

#include "platform/files.h"

namespace platform {

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  // readlink writes no terminating null, so n alone bounds the path.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string SearchPath(const std::string& name) {
  if (name.empty()) return {};
  if (name.front() == '/') return IsRegularFile(name) ? name : std::string();
  std::string exe = ExecutableFolder();
  if (!exe.empty() && IsRegularFile(exe + name)) return exe + name;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd)) {
    std::string dir = cwd;
    // getcwd gives "/" for the root folder, so the slash is only added when missing.
    if (dir.back() != '/') dir += '/';
    if (IsRegularFile(dir + name)) return dir + name;
  }
  return {};
}

}  // namespace platform
