// One running instance per user: a non-blocking exclusive flock on a lock file named after the
// program's mutex name. The file lives in $XDG_RUNTIME_DIR, else in a folder of the user's own
// under the temporary folder ("vesk-<uid>", mode 0700), so that another user can neither take
// the lock nor plant a file there. The lock goes with the process, however it ends.
#pragma once
#include <string>

namespace platform {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this process now holds the lock of that name; false when another holder has it or
  // the lock file cannot be made (a name holding "/" is refused).
  bool Acquire(const std::string& name);
  // Gives the lock up; nothing when none is held.
  void Release();
  bool Held() const { return fd_ >= 0; }

  // The folder the lock files go to, made when missing; empty when no safe folder exists.
  static std::string LockFolder();

 private:
  int fd_ = -1;
};

}  // namespace platform
