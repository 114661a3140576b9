// File modes that bind the test as they bind a normal user, also when the tests run as root:
// root reads and writes any file whatever its mode through two capabilities, which this drops
// from the calling thread's effective set for its scope. The permitted set keeps them, so the
// scope's end gives them back. Capabilities belong to a thread: only files that the calling
// thread opens meanwhile are held to their modes.
#pragma once
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

class ScopedFileModes {
 public:
  ScopedFileModes() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    changed_ = lowered[0].effective != saved_[0].effective;
    binding_ = !changed_ || ::syscall(SYS_capset, &header_, lowered) == 0;
    changed_ = changed_ && binding_;
  }
  ~ScopedFileModes() {
    if (changed_) ::syscall(SYS_capset, &header_, saved_);
  }
  ScopedFileModes(const ScopedFileModes&) = delete;
  ScopedFileModes& operator=(const ScopedFileModes&) = delete;

  // False when the capabilities could not be dropped: modes may not bind then.
  bool Binding() const { return binding_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool changed_ = false;
  bool binding_ = false;
};

}  // namespace platform
