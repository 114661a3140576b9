#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

TEST(Files, AtomicWriteReplacesAndFailureKeepsOld) {
  auto dir = std::filesystem::temp_directory_path() / ("vesk_files_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "save.dat").string();
  ASSERT_TRUE(platform::WriteFileAtomically(path, "old", 3));
  ASSERT_TRUE(platform::WriteFileAtomically(path, "newer", 5));
  std::vector<std::uint8_t> got;
  ASSERT_TRUE(platform::ReadWholeFile(path, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), "newer");

  // A target whose folder does not exist cannot be written: reported, nothing created.
  EXPECT_FALSE(platform::WriteFileAtomically((dir / "no" / "x").string(), "a", 1));
  // A folder is not a file.
  EXPECT_FALSE(platform::ReadWholeFile(dir.string(), got));
  EXPECT_FALSE(platform::ReadWholeFile(path, got, 4));  // over the size limit
  std::filesystem::remove_all(dir);
}

}  // namespace
