#include "platform/module.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(ModuleFiles, ListsRegularFilesSortedByByte) {
  char tmpl[] = "/tmp/vesk_module_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  for (const char* name : {"b.so", "B.so", "a.so", "c.txt"}) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ASSERT_EQ(mkdir((dir + "/d.so").c_str(), 0700), 0);
  EXPECT_EQ(platform::ListMatchingFiles(dir + "/*.so"),
            (std::vector<std::string>{dir + "/B.so", dir + "/a.so", dir + "/b.so"}));
  EXPECT_TRUE(platform::ListMatchingFiles(dir + "/*.dll").empty());
  EXPECT_TRUE(platform::ListMatchingFiles(dir + "/missing/*").empty());
  for (const char* name : {"b.so", "B.so", "a.so", "c.txt"}) unlink((dir + "/" + name).c_str());
  rmdir((dir + "/d.so").c_str());
  rmdir(dir.c_str());
}

TEST(ModuleFiles, LoadFailureIsReported) {
  EXPECT_EQ(platform::LoadModule("/nonexistent/none.so"), nullptr);
  EXPECT_FALSE(platform::LastModuleError().empty());
  EXPECT_EQ(platform::FindModuleSymbol(nullptr, "x"), nullptr);
  platform::FreeModule(nullptr);
}

}  // namespace
