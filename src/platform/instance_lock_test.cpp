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

TEST(InstanceLock, SecondHolderOfTheSameNameIsRefused) {
  platform::ScratchDir dir;
  ASSERT_TRUE(dir.Ready());
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Dir().c_str());
  platform::InstanceLock first, second, other;
  ASSERT_TRUE(first.Acquire("Tavelo_APP"));
  EXPECT_TRUE(std::filesystem::exists(dir.Path("Tavelo_APP.lock")));
  EXPECT_FALSE(second.Acquire("Tavelo_APP"));
  EXPECT_FALSE(second.Held());
  EXPECT_TRUE(other.Acquire("Other_APP"));
  first.Release();
  EXPECT_TRUE(second.Acquire("Tavelo_APP"));
}

TEST(InstanceLock, BadNamesAreRefused) {
  platform::ScratchDir dir;
  ASSERT_TRUE(dir.Ready());
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Dir().c_str());
  platform::InstanceLock lock;
  for (const char* name : {"", ".", "..", "../escape", "a/b"}) EXPECT_FALSE(lock.Acquire(name)) << name;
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
  EXPECT_TRUE(a.Acquire("Tavelo_APP"));
  EXPECT_FALSE(b.Acquire("Tavelo_APP"));

  // A folder others can enter, or a link in its place, is not used.
  a.Release();
  ASSERT_EQ(::chmod(expected.c_str(), 0777), 0);
  EXPECT_EQ(platform::InstanceLock::LockFolder(), "");
  EXPECT_FALSE(a.Acquire("Tavelo_APP"));
  std::filesystem::remove_all(expected);
  std::filesystem::create_directory(tmp.Path("elsewhere"));
  std::filesystem::create_directory_symlink(tmp.Path("elsewhere"), expected);
  EXPECT_EQ(platform::InstanceLock::LockFolder(), "");
}

}  // namespace
