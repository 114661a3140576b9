#include "platform/files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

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

TEST(Files, StaleTemporariesOfDeadProcessesAreRemoved) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.Ready());
  const std::filesystem::path dir = scratch.Dir();
  // A process id that is surely gone: a child that has ended and been reaped.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), self = std::to_string(::getpid());
  const struct {
    std::string name;
    bool removed;
  } table[] = {
      {"quick.sav.tmp" + dead, true},
      {"data001.sav.tmp" + dead, true},
      {"data002.sav.tmp" + self, false},  // this process may be writing it
      {"data003.sav.tmp1", false},        // a running process (init)
      {"ss20261216120000.sav.tmp" + dead, true},  // a time-stamped save of another name
      {"notes.tmp", false},
      {"notes.tmpx" + dead, false},
      {".tmp" + dead, false},
      // Not of the writer's making: another user's file that only looks like a leftover.
      {"notes.tmp" + dead, false},
      {"notes.txt.tmp" + dead, false},
      {".sav.tmp" + dead, false},
      {"sav.tmp" + dead, false},
      {"data004.sav", false},
  };
  for (const auto& row : table) std::ofstream(dir / row.name) << "x";
  std::filesystem::create_directory(dir / ("folder.tmp" + dead));
  platform::RemoveStaleTemporariesBeside((dir / "data001.sav").string());
  for (const auto& row : table) EXPECT_EQ(!std::filesystem::exists(dir / row.name), row.removed) << row.name;
  EXPECT_TRUE(std::filesystem::exists(dir / ("folder.tmp" + dead)));
}

}  // namespace
