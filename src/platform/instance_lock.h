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

  enum Result {
    ACQUIRED,  // this process now holds the lock of that name
    BUSY,      // another holder has it
    FAILED,    // no lock can be taken: no private folder, or no lock file (Reason says why)
  };
  // A name holding "/" fails.
  Result Acquire(const std::string& name);
  // Why the last Acquire failed (UTF-8: the path and the system's word for the error).
  const std::string& Reason() const { return reason_; }
  // Gives the lock up; nothing when none is held.
  void Release();
  bool Held() const { return fd_ >= 0; }

  // The folder the lock files go to, made when missing; empty when no safe folder exists, and
  // then why in *reason when given.
  static std::string LockFolder(std::string* reason = nullptr);

 private:
  int fd_ = -1;
  std::string reason_;
};

}  // namespace platform
