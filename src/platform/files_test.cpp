#include "platform/files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "test_support/file_modes.h"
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

// What a player's file may be: not there (nothing, a folder, a path through a plain file) is told
// from there but unreadable (no permission, too large).
TEST(Files, AFileNotThereIsToldFromOneThatCannotBeRead) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.Ready());
  ASSERT_TRUE(platform::WriteFileAtomically(scratch.Path("plain"), "abc", 3));
  ASSERT_TRUE(platform::WriteFileAtomically(scratch.Path("locked"), "abc", 3));
  ASSERT_EQ(::chmod(scratch.Path("locked").c_str(), 0), 0);
  platform::ScopedFileModes modes;
  ASSERT_TRUE(modes.Binding());
  const struct {
    const char* name;
    std::size_t max;
    platform::FileRead read;
  } cases[] = {
      {"plain", 16, platform::FileRead::READ},        {"missing", 16, platform::FileRead::ABSENT},
      {"plain/below", 16, platform::FileRead::ABSENT}, {"locked", 16, platform::FileRead::UNREADABLE},
      {"", 16, platform::FileRead::ABSENT},           {"plain", 2, platform::FileRead::UNREADABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> got{1};
    const std::string path = *c.name ? scratch.Path(c.name) : scratch.Dir();
    EXPECT_EQ(platform::ReadFileIfPresent(path, got, c.max), c.read);
    EXPECT_EQ(got.size(), c.read == platform::FileRead::READ ? 3u : 0u);
  }
}

TEST(Files, ARenameNeverReplaces) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.Ready());
  ASSERT_TRUE(platform::WriteFileAtomically(scratch.Path("a"), "a", 1));
  ASSERT_TRUE(platform::WriteFileAtomically(scratch.Path("b"), "b", 1));
  EXPECT_FALSE(platform::RenameWithoutReplacing(scratch.Path("a"), scratch.Path("b")));
  EXPECT_EQ(platform::FileText(scratch.Path("a")), "a");
  EXPECT_EQ(platform::FileText(scratch.Path("b")), "b");
  EXPECT_TRUE(platform::RenameWithoutReplacing(scratch.Path("a"), scratch.Path("c")));
  EXPECT_FALSE(std::filesystem::exists(scratch.Path("a")));
  EXPECT_EQ(platform::FileText(scratch.Path("c")), "a");
  EXPECT_FALSE(platform::RenameWithoutReplacing(scratch.Path("a"), scratch.Path("d")));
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
