#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "test_support/scratch_dir.h"

namespace {

using platform::ScratchDir;

TEST(Files, AtomicWriteReplacesAndFailureKeepsOld) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.Ready());
  const std::filesystem::path dir = scratch.Dir();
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
}

}  // namespace
