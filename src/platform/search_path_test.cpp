#include "platform/search_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void Touch(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST(SearchPath, ExecutableFolderFirstThenCurrentFolder) {
  std::string exe = platform::ExecutableFolder();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.back(), '/');

  char tmpl[] = "/tmp/vesk_sp_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  char old_cwd[4096];
  ASSERT_NE(::getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);

  const std::string name = "vesk_search_probe.cfg";
  EXPECT_EQ(platform::SearchPath(name), "");
  Touch(dir + "/" + name);
  EXPECT_EQ(platform::SearchPath(name), dir + "/" + name);
  Touch(exe + name);
  EXPECT_EQ(platform::SearchPath(name), exe + name);
  EXPECT_EQ(platform::SearchPath(dir + "/" + name), dir + "/" + name);  // absolute: only checked
  EXPECT_EQ(platform::SearchPath(dir + "/nothing"), "");

  std::remove((exe + name).c_str());
  ASSERT_EQ(::chdir(old_cwd), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
