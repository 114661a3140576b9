/*
 * Throws files away into the freedesktop.org trash, or deletes them. MoveToDesktopTrash finds the
 * trash folder from the environment and claims a free entry name by creating its .trashinfo
 * exclusively. It writes the escaped absolute path and the local time into that file, then renames
 * the file into "files". Whenever any step fails, it falls back to unlinking the file. MoveToTrash
 * takes the trash route only for backends that report a trash.
 */
#include "platform/trash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/backend.h"
#include "platform/files.h"

namespace platform {
namespace {

std::string TrashFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/Trash";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/Trash";
  // Empty when neither variable is set or both are empty; the caller then deletes the file.
  return {};
}

// The path as a ".trashinfo" file holds it: bytes outside the unreserved set and "/" as %XX.
std::string Escape(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      // A space (0x20) becomes %20, so "ss 1.sav" is stored as "ss%201.sav".
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

bool MoveToDesktopTrash(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path source = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::exists(source, ec)) return false;
  const std::string trash = TrashFolder();
  if (!trash.empty()) {
    std::filesystem::create_directories(trash + "/files", ec);
    std::filesystem::create_directories(trash + "/info", ec);
    const std::string name = source.filename().string();
    // Tries the bare name, then name.1, name.2 and so on up to name.999; each taken name fails the
    // exclusive create with EEXIST.
    for (int n = 0; n < 1000; ++n) {
      const std::string entry = n == 0 ? name : name + "." + std::to_string(n);
      const std::string info = trash + "/info/" + entry + ".trashinfo";
      // The info file is made first and exclusively: it claims the name.
      const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        break;
      }
      char when[32];
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
      const std::string text = "[Trash Info]\nPath=" + Escape(source.string()) + "\nDeletionDate=" + when + "\n";
      const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      ::close(fd);
      // rename fails across file systems, so the claimed info file is removed again and the file
      // is deleted below instead.
      if (written && ::rename(source.c_str(), (trash + "/files/" + entry).c_str()) == 0) return true;
      ::unlink(info.c_str());
      break;
    }
  }
  // No trash on this file system (or none at all): the file is deleted.
  return ::unlink(source.c_str()) == 0;
}

bool MoveToTrash(const std::string& path) {
  if (GetBackend().HasTrash()) return MoveToDesktopTrash(path);
  return ::unlink(path.c_str()) == 0;
}

}  // namespace platform
