/*
 * Checks the configuration cycle against a fake frame host: defaults on a first start, a saved
 * global file taking precedence, and snapshot, apply, revert and restore. ConfigHost records each
 * display switch, timer period, cursor delay and key binding the player sends, and reports a
 * display that it can change. Each Start builds a new player from the same system database, so the
 * global file that one player saves is the one the next player loads.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "scenario/db_read.h"
#include "test_support/recording_director.h"
#include "test_support/scenario_test_env.h"
#include "test_support/stub_frame_host.h"

namespace {

// A frame host with a display, an input service and timer periods the test looks at.
class ConfigHost : public StubFrameHost {
 public:
  // This records the last delay. The field starts at -1 so that an untouched delay can be told
  // apart.
  void SetCursorHideDelay(std::int32_t ms) override { hide_delay = ms; }
  // This always succeeds with an 800x600 display at the fields' depth and mode, so ApplyConfig's
  // display branch always runs.
  bool GetDisplayMode(std::int32_t& w, std::int32_t& h, std::int32_t& d, bool& f) override {
    w = 800;
    h = 600;
    d = depth;
    f = full;
    return true;
  }
  // Each switch is logged as "<depth> full" or "<depth> window" and then adopted, so the next
  // GetDisplayMode reports the new mode.
  void SetDisplayMode(std::int32_t, std::int32_t, std::int32_t d, bool f) override {
    modes.push_back(std::to_string(d) + (f ? " full" : " window"));
    depth = d;
    full = f;
  }
  void SetTimerPeriods(std::int32_t active, std::int32_t inactive) override { periods = {active, inactive}; }
  void RemoveBinding(std::uint32_t action) override { keys.erase(action); }
  void SetRepeat(std::uint32_t action, bool on) override { repeat[action] = on; }
  // Keys are kept in a set per action, so a key added twice is kept once, and RemoveBinding clears
  // the whole set.
  void AddKey(std::uint32_t action, std::int32_t key) override { keys[action].insert(key); }

  std::int32_t hide_delay = -1;
  std::int32_t depth = 32;
  bool full = false;
  std::vector<std::string> modes;
  std::pair<std::int32_t, std::int32_t> periods = {-1, -1};
  std::map<std::uint32_t, std::set<std::int32_t>> keys;
  std::map<std::uint32_t, bool> repeat;
};

class ConfigTest : public ScenarioTest {
 protected:
  // The host is registered before any Start; the first test finds key bindings in place right
  // after Start.
  void SetUp() override {
    ScenarioTest::SetUp();
    host_ = ref_ptr<ConfigHost>(new ConfigHost());
    GetInterfaceMng()->RegisterInstance(SID_ScFrameHost, host_.get());
    system_ = SystemDb("no_such_folder");
    system_->GetString("app/name")->Set("game");
    system_->GetString("global_savedata/filename")->Set("global.sav");
  }
  void TearDown() override {
    player_.Reset();
    ScenarioTest::TearDown();
  }
  // Called again in the same test, this builds a fresh player that reads the global file the last
  // player saved.
  void Start() {
    player_ = NewPlayer();
    ASSERT_EQ(player_->Initialize(system_.get(), false), S_OK);
  }
  std::string Config(const char* path) {
    return ReadDbString(player_->GetGlobalDB(), (std::string("config/") + path).c_str());
  }

  ref_ptr<ConfigHost> host_;
  ref_ptr<IGCDBNode> system_;
  ref_ptr<VeskScenario> player_;
};

TEST_F(ConfigTest, AFirstStartHasTheDefaults) {
  Start();
  IGCDBNode* global = player_->GetGlobalDB();
  EXPECT_EQ(Config("screen/mouse_hide"), "5sec");
  EXPECT_EQ(Config("screen/textfont"), Sj("ＭＳ ゴシック"));
  EXPECT_EQ(Config("system/max_save/autosave"), "20");
  EXPECT_EQ(ReadDbLong(global, "config/volume/bgm"), -4);
  EXPECT_EQ(ReadDbLong(global, "config/volume/voice"), -2);
  EXPECT_EQ(ReadDbString(global, "app/name"), "game");
  EXPECT_EQ(ReadDbLong(global, "flags/%memory%"), 0);
  EXPECT_EQ(global->FindData("config/screen/screen"), nullptr);
  // The key bindings are in place.
  EXPECT_EQ(host_->keys[0x10000010], (std::set<std::int32_t>{13, 1}));
  // The table gives 32 and 107; 2 comes from the default right button, "window_hide".
  EXPECT_EQ(host_->keys[0x10000017], (std::set<std::int32_t>{32, 107, 2}));  // the right button
  EXPECT_EQ(host_->keys[0x10000019], (std::set<std::int32_t>{80, 4}));       // the middle button
  EXPECT_TRUE(host_->repeat[0x10000015]);
  EXPECT_FALSE(host_->repeat[0x10000011]);
}

TEST_F(ConfigTest, ASavedConfigurationWins) {
  Start();
  player_->GetGlobalDB()->GetString("config/screen/text_speed")->Set("fast");
  player_->GetGlobalDB()->GetLong("flags/clear")->Set(1);
  ASSERT_EQ(player_->SaveGlobal(), S_OK);
  Start();
  EXPECT_EQ(Config("screen/text_speed"), "fast");
  EXPECT_EQ(ReadDbLong(player_->GetGlobalDB(), "flags/clear"), 1);
  // Unless the game asks for a fresh one.
  system_->GetLong("global_savedata/init")->Set(1);
  Start();
  EXPECT_EQ(Config("screen/text_speed"), "normal");
}

TEST_F(ConfigTest, SnapshotApplyAndRevert) {
  Start();
  ref_ptr<VeskRecordingDirector> director(new VeskRecordingDirector());
  host_->full = true;
  host_->depth = 24;
  ASSERT_EQ(player_->SnapshotConfig(), S_OK);
  EXPECT_EQ(Config("screen/screen"), "full32");
  IGCDBNode* global = player_->GetGlobalDB();
  global->GetString("config/screen/mouse_hide")->Set("10sec");
  global->GetString("config/system/cpu_share")->Set("max");
  global->GetString("config/key_config/right_button")->Set("message_skip");
  ASSERT_EQ(player_->ApplyConfig(false), S_OK);
  EXPECT_EQ(host_->hide_delay, 10000);
  EXPECT_EQ(host_->periods, (std::pair<std::int32_t, std::int32_t>{0, 0}));
  EXPECT_TRUE(host_->modes.empty());  // full screen at depth 24 counts as "full32"
  // "message_skip" now takes the right button, so 2 joins 17 and 96 and leaves 0x10000017.
  EXPECT_EQ(host_->keys[0x10000012], (std::set<std::int32_t>{17, 96, 2}));
  // Code 2 is also in the table for 0x10000020, so it stays there whatever the right button is
  // given.
  EXPECT_EQ(host_->keys[0x10000020], (std::set<std::int32_t>{27, 2}));
  EXPECT_EQ(host_->keys[0x10000017], (std::set<std::int32_t>{32, 107}));
  EXPECT_TRUE(std::filesystem::exists("global.sav"));  // applied settings are saved

  // A settings page that is left with cancel puts the snapshot back.
  ASSERT_EQ(player_->SnapshotConfig(), S_OK);
  global->GetString("config/screen/screen")->Set("window");
  global->GetString("config/system/cpu_share")->Set("-2");
  // The snapshot taken just before holds "max" and "full32", so reverting undoes both edits and
  // needs no mode switch.
  ASSERT_EQ(player_->ApplyConfig(true), S_OK);
  EXPECT_EQ(Config("system/cpu_share"), "max");
  EXPECT_TRUE(host_->modes.empty());

  // With no new snapshot, this applies the edits as they stand. The host is at full screen, so
  // "window" asks for one switch.
  global->GetString("config/screen/screen")->Set("window");
  global->GetString("config/system/cpu_share")->Set("-1");
  global->GetString("config/screen/mouse_hide")->Set("");
  ASSERT_EQ(player_->ApplyConfig(false), S_OK);
  EXPECT_EQ(host_->modes, std::vector<std::string>{"0 window"});
  EXPECT_EQ(host_->periods, (std::pair<std::int32_t, std::int32_t>{15, 50}));
  EXPECT_EQ(host_->hide_delay, 10000);  // an unknown value leaves the delay

  // Restoring the defaults removes "screen/screen" again, because no default sets it.
  ASSERT_EQ(player_->RestoreConfigDefaults(), S_OK);
  EXPECT_EQ(Config("system/cpu_share"), "0");
  EXPECT_EQ(player_->GetGlobalDB()->FindData("config/screen/screen"), nullptr);
}

}  // namespace
