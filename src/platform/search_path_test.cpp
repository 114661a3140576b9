/*
 * Checks the search order by placing the same file first in a scratch folder, then in the
 * executable's folder.
 */
#include "platform/search_path.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "test_support/scratch_dir.h"

namespace {

void Touch(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // An ASSERT in a helper returns only from Touch; the test itself goes on.
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST(SearchPath, ExecutableFolderFirstThenCurrentFolder) {
  std::string exe = platform::ExecutableFolder();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.back(), '/');

  platform::ScratchDir scratch(true);
  ASSERT_TRUE(scratch.Ready());
  const std::string& dir = scratch.Dir();

  const std::string name = "vesk_search_probe.cfg";
  EXPECT_EQ(platform::SearchPath(name), "");
  Touch(dir + "/" + name);
  // This expects the current folder to be dir, since SearchPath builds the path from getcwd.
  EXPECT_EQ(platform::SearchPath(name), dir + "/" + name);
  Touch(exe + name);
  EXPECT_EQ(platform::SearchPath(name), exe + name);
  EXPECT_EQ(platform::SearchPath(dir + "/" + name), dir + "/" + name);  // absolute: only checked
  EXPECT_EQ(platform::SearchPath(dir + "/nothing"), "");

  std::remove((exe + name).c_str());
}

}  // namespace
