/*
 * Tests listing plug-in files by pattern and reporting a failed load.
 */
#include "platform/module.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "test_support/scratch_dir.h"

namespace {

TEST(ModuleFiles, ListsRegularFilesSortedByByte) {
  platform::ScratchDir scratch;
  ASSERT_TRUE(scratch.Ready());
  const std::string& dir = scratch.Dir();
  // Byte order puts "B.so" before "a.so", since upper-case letters come first. Neither "c.txt" nor
  // the folder "d.so" may appear.
  for (const char* name : {"b.so", "B.so", "a.so", "c.txt"}) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ASSERT_EQ(mkdir((dir + "/d.so").c_str(), 0700), 0);
  EXPECT_EQ(platform::ListMatchingFiles(dir + "/*.so"),
            (std::vector<std::string>{dir + "/B.so", dir + "/a.so", dir + "/b.so"}));
  EXPECT_TRUE(platform::ListMatchingFiles(dir + "/*.dll").empty());
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(platform::ListMatchingFiles(dir + "/missing/*").empty());
}

TEST(ModuleFiles, LoadFailureIsReported) {
  // The path holds a '/', so it is used as given.
  EXPECT_EQ(platform::LoadModule("/nonexistent/none.so"), nullptr);
  EXPECT_FALSE(platform::LastModuleError().empty());
  EXPECT_EQ(platform::FindModuleSymbol(nullptr, "x"), nullptr);
  platform::FreeModule(nullptr);
}

}  // namespace
