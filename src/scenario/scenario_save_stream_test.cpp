#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scenario/db_read.h"
#include "scenario/save_file.h"
#include "test_support/bytes_read.h"
#include "test_support/disk_full_test_env.h"
#include "test_support/scenario_test_env.h"

namespace {

class SaveStreamTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    std::filesystem::create_directories("ss");
    folder_ = std::filesystem::absolute("ss").string();  // an absolute folder, as a game may give
    trash_ = std::filesystem::absolute("data").string();
    old_data_home_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", trash_.c_str(), 1);
    system_ = SystemDb("no_such_folder");
    system_->GetString("app/name")->Set("game");
    system_->GetString("savestream/path")->Set(folder_.c_str());
    player_ = NewPlayer();
    ASSERT_EQ(player_->Initialize(system_.get(), false), S_OK);
    ref_ptr<IGStream> file = StreamOf(CsvText("%line%,%seq%,%text%\n1,@A,\n2,,a\n"));
    ASSERT_EQ(player_->AppendFile(file.get(), "main"), S_OK);
    ASSERT_EQ(player_->Go("A"), S_OK);
    player_->CurrentLevel()->row = 2;
    ASSERT_EQ(player_->TakeSavePoint(), S_OK);
    player_->SetSaveStreamClock([this] { return now_; });
    now_.tm_year = 2007 - 1900;
    now_.tm_mon = 4;
    now_.tm_mday = 12;
    now_.tm_hour = 18;
    now_.tm_min = 30;
    now_.tm_sec = 45;
  }
  void TearDown() override {
    player_.Reset();
    if (old_data_home_.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
    }
    ScenarioTest::TearDown();
  }
  std::vector<std::string> Files(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void Limit(const char* kind, const char* value) {
    player_->GetGlobalDB()->GetString((std::string("config/system/max_save/") + kind).c_str())->Set(value);
  }

  std::string folder_, trash_, old_data_home_;
  std::tm now_{};
  ref_ptr<IGCDBNode> system_;
  ref_ptr<VeskScenario> player_;
};

TEST_F(SaveStreamTest, NamesWithinOneSecond) {
  for (int i = 0; i < 11; ++i) EXPECT_EQ(player_->SaveStream("autosave"), S_OK);
  std::vector<std::string> want;
  for (int i = 0; i < 10; ++i) want.push_back("ss20070512183045" + std::to_string(i) + ".sav");
  EXPECT_EQ(Files("ss"), want);  // the eleventh within the second is not written
}

TEST_F(SaveStreamTest, KindsRotateWithinTheirLimits) {
  Limit("autosave", "3");
  for (int second = 0; second < 4; ++second) {
    now_.tm_sec = second;
    ASSERT_EQ(player_->SaveStream("autosave"), S_OK);
  }
  now_.tm_sec = 10;
  ASSERT_EQ(player_->SaveStream("history"), S_OK);
  std::ofstream("ss/ss200705121830000.sav.broken") << "x";
  std::ofstream("ss/broken.sav") << "not a save";
  EXPECT_EQ(Files("ss"), (std::vector<std::string>{"broken.sav", "ss200705121830000.sav.broken", "ss200705121830010.sav",
                                                   "ss200705121830020.sav", "ss200705121830030.sav",
                                                   "ss200705121830100.sav"}));
  // The oldest autosave is gone; a headless run deletes rather than filling the user's trash.
  EXPECT_FALSE(std::filesystem::exists(trash_ + "/Trash"));

  // The enumeration lists the valid files of a title, oldest first.
  ASSERT_EQ(player_->SetSaveStreamFilter("autosave"), S_OK);
  SaveStreamFileInfo file;
  std::vector<std::string> listed;
  while (player_->NextSaveStreamFile(&file)) listed.push_back(std::filesystem::path(file.path).filename().string());
  player_->EndSaveStreamEnum();
  EXPECT_EQ(listed, (std::vector<std::string>{"ss200705121830010.sav", "ss200705121830020.sav", "ss200705121830030.sav"}));
  EXPECT_NE(file.write_time_high, 0u);
}

// Listing reads each file's header, whatever follows it: files of many MiB named as saves, with
// or without a save at their start, cost the listing a few KiB.
TEST_F(SaveStreamTest, ListingReadsOnlyHeaders) {
  ASSERT_EQ(player_->SaveStream("autosave"), S_OK);
  const std::string save = Files("ss").front();
  std::filesystem::copy_file("ss/" + save, "ss/tail.sav");
  std::ofstream("ss/zeros.sav").close();
  for (const char* name : {"ss/tail.sav", "ss/zeros.sav"}) std::filesystem::resize_file(name, 64 << 20);
  ASSERT_EQ(player_->SetSaveStreamFilter("autosave"), S_OK);
  SaveStreamFileInfo file;
  std::vector<std::string> listed;
  ASSERT_NE(BytesReadSoFar(), 0u);
  const std::uint64_t before = BytesReadSoFar();
  while (player_->NextSaveStreamFile(&file)) listed.push_back(std::filesystem::path(file.path).filename().string());
  player_->EndSaveStreamEnum();
  EXPECT_LT(BytesReadSoFar() - before, 64u << 10);
  EXPECT_EQ(listed.front(), save);
}

TEST_F(SaveStreamTest, LimitTexts) {
  const struct {
    const char* limit;
    std::size_t files_after;  // of 3 present, after one more save
  } cases[] = {
      {"infinite", 4}, {"2", 2}, {"Infinite", 4},  // not a number: the default of 20
      {"", 4}, {"0", 0},                            // an explicit 0 writes nothing and keeps nothing
      {"-1", 3},                                    // writes nothing and removes nothing
      {"2x", 2}, {" +1", 1}, {"+", 4},              // a leading number is the limit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    std::filesystem::remove_all("ss");
    std::filesystem::create_directories("ss");
    Limit("autosave", "infinite");
    for (int second = 0; second < 3; ++second) {
      now_.tm_sec = second;
      ASSERT_EQ(player_->SaveStream("autosave"), S_OK);
    }
    Limit("autosave", c.limit);
    now_.tm_sec = 30;
    player_->SaveStream("autosave");
    EXPECT_EQ(Files("ss").size(), c.files_after);
  }
}

TEST_F(SaveStreamTest, AnEmptyKindPrunesNothing) {
  ASSERT_EQ(player_->SaveStream("history"), S_OK);
  EXPECT_EQ(player_->SaveStream(""), E_FAIL);
  EXPECT_EQ(Files("ss").size(), 1u);
}

// No folder asked for turns the streams off without a word; a folder asked for that is none, or a
// save that cannot be written, loses the save: each time, its kind is handed to the save-failed
// proc, which the game tells the player through.
TEST_F(SaveStreamTest, ALostSaveIsTold) {
  for (const char* path : {"", "absent"}) {
    SCOPED_TRACE(path);
    ref_ptr<IGCDBNode> system = SystemDb("no_such_folder");
    system->GetString("savestream/path")->Set(path);
    ref_ptr<VeskScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(system.get(), false), S_OK);
    SaveFailureRecorder failures(player.get());
    EXPECT_EQ(player->SaveStream("autosave"), *path ? E_FAIL : S_OK);
    EXPECT_EQ(player->SaveStream("history"), *path ? E_FAIL : S_OK);
    const std::vector<std::string> lost = *path ? std::vector<std::string>{"autosave", "history"} : std::vector<std::string>{};
    EXPECT_EQ(failures.told, lost);
    EXPECT_TRUE(Files("ss").empty());
  }
  SaveFailureRecorder failures(player_.get());
  {
    ScopedFileSizeLimit full(8);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(player_->SaveStream("autosave"), E_FAIL);
  }
  EXPECT_EQ(failures.told, std::vector<std::string>{"autosave"});
  EXPECT_TRUE(Files("ss").empty());
  // Ten saves of one second are all a second holds: the eleventh is no failure.
  for (int i = 0; i < 11; ++i) player_->SaveStream("history");
  EXPECT_EQ(Files("ss").size(), 10u);
  EXPECT_EQ(failures.told, std::vector<std::string>{"autosave"});
}

}  // namespace
