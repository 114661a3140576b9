/*
 * Tests throwing files away under both backends, with XDG_DATA_HOME pointed into a scratch
 * directory so that the trash these tests use lies inside it. The fixture saves and restores that
 * variable and makes small files whose content is their own name. One test checks that the
 * headless backend deletes files while a stub desktop backend moves them into the trash. The other
 * checks the trash layout, name collisions and the escaped path.
 */
#include "platform/trash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/display_output.h"
#include "platform/audio_output.h"
#include "platform/headless/headless_backend.h"
#include "test_support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A desktop backend as far as throwing files away goes; nothing else of it is used.
class DesktopBackend final : public platform::Backend {
 public:
  // Every member returns an empty or zero value; only the backend's trash behaviour matters to
  // these tests.
  std::unique_ptr<platform::NativeWindow> CreateNativeWindow(const char*, int, int, int, int) override { return {}; }
  int ShowMessageBox(HWND, const char*, const char*, unsigned) override { return 0; }
  platform::Point GetCursorPos() override { return {}; }
  void SetCursorPos(platform::Point) override {}
  void GetScreenSize(int* width, int* height) override { *width = *height = 0; }
  void WaitMessage(std::uint32_t) override {}
  // Timers come from the default headless backend, since the stub has none of its own.
  platform::TimerService& Timers() override { return platform::DefaultHeadless().Timers(); }
  std::unique_ptr<platform::AudioOutput> OpenAudioOutput() override { return {}; }
  std::vector<platform::DisplayModeInfo> ListDisplayModes() override { return {}; }
  std::unique_ptr<platform::DisplayOutput> OpenDisplayOutput(platform::NativeWindow*, int, int, int) override {
    return {};
  }

 protected:
  void PollEvents() override {}
  HWND ScriptKeyWindow() override { return nullptr; }
  HWND ScriptPointerWindow() override { return nullptr; }
  void SetScriptCursor(platform::Point) override {}
};

class TrashTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion in SetUp keeps the test body from running when the scratch directory could
    // not be made.
    ASSERT_TRUE(scratch_.Ready());
    dir_ = scratch_.Dir();
    const char* old = std::getenv("XDG_DATA_HOME");
    // Whether the variable existed is kept apart from its value, so TearDown can unset it rather
    // than set it to an empty string.
    had_data_home_ = old != nullptr;
    if (old) old_data_home_ = old;
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
  }
  void TearDown() override {
    if (had_data_home_) {
      setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  fs::path Make(const std::string& name) {
    fs::create_directories(dir_ / "saves");
    const fs::path path = dir_ / "saves" / name;
    // The content is the name, so Read can later show which file landed under which trash entry.
    std::ofstream(path) << name;
    return path;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  platform::ScratchDir scratch_;
  fs::path dir_;
  bool had_data_home_ = false;
  std::string old_data_home_;
};

TEST_F(TrashTest, HeadlessDeletesAndDesktopMovesToTheTrash) {
  const fs::path trash = dir_ / "data" / "Trash";
  {
    platform::ScopedBackend headless(platform::DefaultHeadless());
    const fs::path file = Make("a.sav");
    EXPECT_TRUE(platform::MoveToTrash(file.string()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(trash));  // nothing reaches the user's trash
    // The file is gone already, so the unlink fails and false comes back.
    EXPECT_FALSE(platform::MoveToTrash(file.string()));  // gone already
    fs::create_directories(dir_ / "folder");
    // A directory cannot be unlinked, so the headless backend refuses it and leaves it in place.
    EXPECT_FALSE(platform::MoveToTrash((dir_ / "folder").string()));
    EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  }
  DesktopBackend desktop;
  // From here until the test ends, the stub is the current backend, so MoveToTrash takes the
  // desktop trash route.
  platform::ScopedBackend scoped(desktop);
  const fs::path file = Make("a.sav");
  EXPECT_TRUE(platform::MoveToTrash(file.string()));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Read(trash / "files" / "a.sav"), "a.sav");
  EXPECT_TRUE(fs::exists(trash / "info" / "a.sav.trashinfo"));
}

TEST_F(TrashTest, DesktopTrashLayout) {
  const fs::path trash = dir_ / "data" / "Trash";
  // The second file of one name takes the next free name; the path is stored escaped.
  const fs::path first = Make("ss 1.sav");
  ASSERT_TRUE(platform::MoveToDesktopTrash(first.string()));
  const fs::path second = Make("ss 1.sav");
  // The second file's content is overwritten so that the two trash entries can be told apart.
  std::ofstream(second) << "second";
  ASSERT_TRUE(platform::MoveToDesktopTrash(second.string()));
  EXPECT_EQ(Read(trash / "files" / "ss 1.sav"), "ss 1.sav");
  // The first entry already holds the bare name, so the second exclusive create meets EEXIST and
  // takes the suffix .1.
  EXPECT_EQ(Read(trash / "files" / "ss 1.sav.1"), "second");
  std::ifstream info(trash / "info" / "ss 1.sav.1.trashinfo");
  std::string header, path, date;
  std::getline(info, header);
  std::getline(info, path);
  std::getline(info, date);
  EXPECT_EQ(header, "[Trash Info]");
  // The absolute path is recorded, and the space in the file name is stored as %20.
  EXPECT_EQ(path, "Path=" + (dir_ / "saves").string() + "/ss%201.sav");
  EXPECT_EQ(date.rfind("DeletionDate=", 0), 0u);
  // first was moved already; it no longer exists, so the call fails before it touches the trash.
  EXPECT_FALSE(platform::MoveToDesktopTrash(first.string()));  // nothing left to move
}

}  // namespace
