#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_support/scratch_dir.h"

namespace {

// Points $XDG_RUNTIME_DIR and $TMPDIR elsewhere for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

using Lock = platform::InstanceLock;

TEST(InstanceLock, SecondHolderOfTheSameNameIsRefused) {
  platform::ScratchDir dir;
  ASSERT_TRUE(dir.Ready());
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Dir().c_str());
  platform::InstanceLock first, second, other;
  ASSERT_EQ(first.Acquire("Tavelo_APP"), Lock::ACQUIRED);
  EXPECT_TRUE(std::filesystem::exists(dir.Path("Tavelo_APP.lock")));
  EXPECT_EQ(second.Acquire("Tavelo_APP"), Lock::BUSY);
  EXPECT_FALSE(second.Held());
  EXPECT_EQ(other.Acquire("Other_APP"), Lock::ACQUIRED);
  first.Release();
  EXPECT_EQ(second.Acquire("Tavelo_APP"), Lock::ACQUIRED);
}

TEST(InstanceLock, BadNamesAreRefused) {
  platform::ScratchDir dir;
  ASSERT_TRUE(dir.Ready());
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Dir().c_str());
  platform::InstanceLock lock;
  for (const char* name : {"", ".", "..", "../escape", "a/b"}) EXPECT_EQ(lock.Acquire(name), Lock::FAILED) << name;
}

TEST(InstanceLock, WithoutRuntimeFolderUsesAPrivateTemporaryFolder) {
  platform::ScratchDir tmp;
  ASSERT_TRUE(tmp.Ready());
  ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv tmpdir("TMPDIR", tmp.Dir().c_str());
  const std::string expected = tmp.Dir() + "/vesk-" + std::to_string(::getuid());
  EXPECT_EQ(platform::InstanceLock::LockFolder(), expected);
  struct stat st;
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  platform::InstanceLock a, b;
  EXPECT_EQ(a.Acquire("Tavelo_APP"), Lock::ACQUIRED);
  EXPECT_EQ(b.Acquire("Tavelo_APP"), Lock::BUSY);

  // A folder others can enter, or a link in its place, is not used, and the failure says why.
  a.Release();
  ASSERT_EQ(::chmod(expected.c_str(), 0777), 0);
  EXPECT_EQ(platform::InstanceLock::LockFolder(), "");
  EXPECT_EQ(a.Acquire("Tavelo_APP"), Lock::FAILED);
  EXPECT_NE(a.Reason().find(expected), std::string::npos) << a.Reason();
  std::filesystem::remove_all(expected);
  std::filesystem::create_directory(tmp.Path("elsewhere"));
  std::filesystem::create_directory_symlink(tmp.Path("elsewhere"), expected);
  EXPECT_EQ(platform::InstanceLock::LockFolder(), "");
}

// A lock that cannot be taken for another reason than a holder fails, not busy, with the path.
TEST(InstanceLock, ALockFileThatCannotBeOpenedFailsAndSaysWhy) {
  platform::ScratchDir dir;
  ASSERT_TRUE(dir.Ready());
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Dir().c_str());
  // A folder in the lock file's place: opening it for writing fails, whoever runs the test.
  std::filesystem::create_directory(dir.Path("Tavelo_APP.lock"));
  Lock lock;
  EXPECT_EQ(lock.Acquire("Tavelo_APP"), Lock::FAILED);
  EXPECT_NE(lock.Reason().find(dir.Path("Tavelo_APP.lock")), std::string::npos) << lock.Reason();
  EXPECT_FALSE(lock.Held());
}

}  // namespace
