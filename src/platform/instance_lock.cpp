/*
 * InstanceLock keeps one named, per-user lock by holding an exclusive flock on a file in a lock
 * folder. Acquire drops any lock already held, checks the name, picks the folder, then opens the
 * file and tries the lock without waiting. It reports BUSY when another holder has the lock. While
 * held, the descriptor stays in fd_; Release or the destructor closes it, which ends the lock.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

// A real folder (not a link) owned by this user and closed to everybody else.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  // lstat does not follow a symlink, so a link in the folder's place fails the directory test.
  if (::lstat(path.c_str(), &st) != 0) return false;
  // Mode bits & 077 equal to zero means neither group nor others have any permission.
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string Failure(const char* what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

InstanceLock::~InstanceLock() { Release(); }

std::string InstanceLock::LockFolder(std::string* reason) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    struct stat st;
    // XDG_RUNTIME_DIR is used whenever it names a directory, without the ownership check applied
    // below.
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
  }
  std::error_code ec;
  std::string folder = std::filesystem::temp_directory_path(ec).string();
  if (ec || folder.empty()) folder = "/tmp";
  folder += "/vesk-" + std::to_string(::getuid());
  // EEXIST is tolerated so that an existing folder is reused; IsPrivateFolder then decides whether
  // it is acceptable.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (reason) *reason = Failure("cannot make the lock folder", folder, errno);
    return std::string();
  }
  if (IsPrivateFolder(folder)) return folder;
  if (reason) *reason = "the lock folder " + folder + " is not a folder of this user's own, closed to others";
  return std::string();
}

InstanceLock::Result InstanceLock::Acquire(const std::string& name) {
  Release();
  reason_.clear();
  // Refusing '/', "." and ".." keeps the lock file directly inside the lock folder.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    reason_ = "bad lock name \"" + name + "\"";
    return FAILED;
  }
  const std::string folder = LockFolder(&reason_);
  if (folder.empty()) return FAILED;
  const std::string path = folder + "/" + name + ".lock";
  // O_NOFOLLOW makes open fail when the last path component is a symlink.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    reason_ = Failure("cannot open the lock file", path, errno);
    return FAILED;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved first because close may overwrite it.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return BUSY;
    reason_ = Failure("cannot lock", path, error);
    return FAILED;
  }
  fd_ = fd;
  return ACQUIRED;
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing drops the lock
  fd_ = -1;
}

}  // namespace platform
