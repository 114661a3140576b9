/*
 * Tests the lifecycle of VeskScenario and what its observe job does on each Update, against
 * FakeHost, a frame host registered in the interface manager. Each test sets the host's answers
 * (keys, focus, fade, activity, focus geometry), runs Update, then checks the player's state or
 * the calls the host recorded. PlayerTest registers the host before initialising a player on the
 * system database, so the player attaches its observe job to that host. Other tests make their own
 * player on a plain database to check folder redirects, save folders and the factory.
 */
#include "scenario/scenario.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/callback.h"
#include "scenario/observe_job.h"
#include "test_support/scenario_test_env.h"
#include "storage/stream_mng.h"

namespace {

// A frame host whose answers the test sets and whose drives it records.
class FakeHost : public VeskUnknown<IGScFrameHost> {
 public:
  // Records the attached job. Detach clears it only for the same job, so detaching some other job
  // leaves the current one in place.
  HRESULT AttachObserver(VeskScObserveJob* job) override {
    attached = job;
    return S_OK;
  }
  HRESULT DetachObserver(VeskScObserveJob* job) override {
    if (attached == job) attached = nullptr;
    return S_OK;
  }
  const void* GetFocusJob() override { return focus; }
  bool HasInput() override { return has_input; }
  // Actions that were never set answer 0, meaning no press. Checking count first keeps operator[]
  // from adding entries to the map.
  std::uint32_t GetKeyState(std::uint32_t action) override { return keys.count(action) ? keys[action] : 0; }
  void SetMasterVolume(std::int32_t v) override { master = v; }
  void SetMusicVolume(std::int32_t v) override { music = v; }
  void SetSeVolume(std::int32_t v) override { se = v; }
  bool IsFadeRunning() override { return fading; }
  bool IsAppActive() override { return active; }
  // Answers false for a focus without recorded geometry, as c does in the pointer test.
  bool GetPointerFollow(const void* f, ScFocusGeometry* out) override {
    auto it = geometry.find(f);
    if (it == geometry.end()) return false;
    *out = it->second;
    return true;
  }
  void MovePointer(std::int32_t x, std::int32_t y) override { moves.push_back({x, y}); }
  void SetCursorHideDelay(std::int32_t ms) override { hide_delays.push_back(ms); }

  VeskScObserveJob* attached = nullptr;
  const void* focus = nullptr;
  bool has_input = true;
  std::map<std::uint32_t, std::uint32_t> keys;
  std::int32_t master = 1, music = 1, se = 1;
  bool fading = false;
  bool active = true;
  std::map<const void*, ScFocusGeometry> geometry;
  std::vector<std::pair<std::int32_t, std::int32_t>> moves;
  std::vector<std::int32_t> hide_delays;
};

class PlayerTest : public ScenarioTest {
 protected:
  // The host must be registered before Initialize, because the player attaches its observe job
  // during that call.
  void SetUp() override {
    ScenarioTest::SetUp();
    host_ = ref_ptr<FakeHost>(new FakeHost());
    GetInterfaceMng()->RegisterInstance(SID_ScFrameHost, host_.get());
    system_ = SystemDb("data");
    player_ = NewPlayer();
    ASSERT_EQ(player_->Initialize(system_.get(), false), S_OK);
  }
  void TearDown() override {
    // The player is released first, while the test environment it uses still exists.
    player_.Reset();
    ScenarioTest::TearDown();
  }
  // The observe job reads and writes its avg/ state items in this system database.
  std::int32_t System(const char* path) { return system_->GetLong(path)->Get(); }
  void SetSystem(const char* path, std::int32_t v) { system_->GetLong(path)->Set(v); }

  ref_ptr<FakeHost> host_;
  ref_ptr<IGCDBNode> system_;
  ref_ptr<VeskScenario> player_;
};

// A player made by the factory but not initialised has no table database and no director, accepts
// requests, and can still be terminated.
TEST_F(ScenarioTest, TheFactoryMakesThePlayer) {
  ASSERT_EQ(RegisterScenarioFactory(GetInterfaceMng()), S_OK);
  ref_ptr<IGScPlayer> player;
  ASSERT_EQ(CreateByClassId(CLSID_VeskScenario, player), S_OK);
  ASSERT_TRUE(player);
  EXPECT_EQ(player->GetTableDB(), nullptr);
  EXPECT_EQ(player->GetDirector(), nullptr);
  EXPECT_TRUE(player->AreRequestsEnabled());
  EXPECT_EQ(player->Terminate(), S_OK);  // not initialised: nothing to do
  EXPECT_EQ(player->NoOperation(), S_OK);
}

TEST_F(ScenarioTest, FolderEntriesRedirectPrefixes) {
  // Each folder holds an x.txt file, so opening "<prefix>/x.txt" shows whether the prefix
  // resolved.
  for (const char* dir : {"one", "two", "three", "blank", "number"}) {
    std::filesystem::create_directories(dir);
    std::ofstream(std::string(dir) + "/x.txt") << dir;
  }
  ref_ptr<IGCDBNode> system(new VeskCDBNode());
  // The redirect works whether the value ends in "/", ends in "\\", or has no separator. An empty
  // value and an integer item leave the prefix to resolve as a folder of its own name.
  system->GetString("folder/a")->Set("one/");
  system->GetString("folder/b")->Set("two\\");
  system->GetString("folder/c")->Set("three");
  system->GetString("folder/blank")->Set("");
  system->GetLong("folder/number")->Set(5);
  ref_ptr<VeskScenario> player = NewPlayer();
  ASSERT_EQ(player->Initialize(system.get(), false), S_OK);
  const struct {
    const char* path;
    bool found;
  } cases[] = {{"a/x.txt", true},     {"b/x.txt", true}, {"c/x.txt", true},
               {"blank/x.txt", true},   // an empty value leaves no alternative: its own folder
               {"number/x.txt", true}};  // an integer item redirects nothing
  for (const auto& c : cases) {
    IGStream* raw = nullptr;
    EXPECT_EQ(SUCCEEDED(GetStreamMng()->Open(c.path, &raw)), c.found) << c.path;
    if (raw) raw->Release();
  }
  // Initialize sets both enable flags to 1 when the system database lacks them.
  EXPECT_EQ(system->GetLong("avg/skip_to_menu/enable")->Get(), 1);
  EXPECT_EQ(system->GetLong("avg/auto_play/enable")->Get(), 1);
}

TEST_F(ScenarioTest, SaveStreamFolder) {
  std::filesystem::create_directories("saves");
  std::ofstream("plain") << "x";
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {{"saves", "saves/"}, {"saves/", "saves/"}, {"plain", ""}, {"absent", ""}, {"", ""}};
  for (const auto& c : cases) {
    ref_ptr<IGCDBNode> system(new VeskCDBNode());
    system->GetString("savestream/path")->Set(c.path);
    ref_ptr<VeskScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(system.get(), false), S_OK);
    EXPECT_EQ(player->SaveStreamFolder(), c.folder) << c.path;
  }
}

TEST_F(PlayerTest, InitializeAndTerminate) {
  EXPECT_TRUE(player_->IsInitialized());
  EXPECT_EQ(player_->GetSystemDB(), system_.get());
  ASSERT_NE(player_->GetPageNode(), nullptr);
  EXPECT_EQ(player_->GetPageNode()->GetLongArray("plane/bg/plane_info/zoom")->Get(1), 4096);
  EXPECT_EQ(player_->GetPageSettingDefaults()->GetLong("music_fade/fadeout_time")->Get(), 700);
  ASSERT_NE(player_->GetPrevPageNode(), nullptr);
  EXPECT_NE(player_->GetLocalDB(), nullptr);
  EXPECT_NE(player_->GetGlobalDB(), nullptr);
  EXPECT_EQ(host_->attached, player_->GetObserveJob());

  // Terminate detaches the job and drops every database. A second call also returns S_OK.
  EXPECT_EQ(player_->Terminate(), S_OK);
  EXPECT_FALSE(player_->IsInitialized());
  EXPECT_EQ(host_->attached, nullptr);
  EXPECT_EQ(player_->GetSystemDB(), nullptr);
  EXPECT_EQ(player_->GetTableDB(), nullptr);
  EXPECT_EQ(player_->GetGlobalDB(), nullptr);
  EXPECT_EQ(player_->GetLocalDB(), nullptr);
  EXPECT_EQ(player_->GetLocalDefaultsDB(), nullptr);
  EXPECT_TRUE(player_->Labels().empty());
  EXPECT_EQ(player_->Terminate(), S_OK);
}

TEST_F(PlayerTest, AFailedStartLeavesTheJobAttachedUntilThePlayerGoes) {
  // The cg table has only %no%, so the missing %filename% makes this second player's start fail.
  WriteFiles("data", {{"_cg.csv", CsvText("%no%\n")}});
  ref_ptr<VeskScenario> player = NewPlayer();
  EXPECT_EQ(player->Initialize(system_.get(), false), E_FAIL);
  TakeBoxes();
  // The job stays attached after the failed start and is detached only when the player is
  // destroyed.
  EXPECT_EQ(host_->attached, player->GetObserveJob());
  player.Reset();
  EXPECT_EQ(host_->attached, nullptr);
}

TEST_F(PlayerTest, RestartResetsThePlay) {
  player_->GetLocalDB()->GetString("define/arg1")->Set("x");
  player_->GetGlobalDB()->GetLong("flags/%memory%")->Set(1);
  player_->SetFlag("%jump%", 4);
  player_->PushLevel(CallStackLevel());
  IGCDBNode* old_page = player_->GetPageNode();
  old_page->GetString("text/text")->Set("old");

  // Restart clears the call stack, flags, local defines, page contents and history, and sets the
  // history limit to 10.
  EXPECT_EQ(player_->Restart(nullptr), S_OK);
  EXPECT_TRUE(player_->IsCallStackEmpty());
  EXPECT_EQ(player_->CurrentLevel(), nullptr);
  EXPECT_EQ(player_->GetFlag("%memory%"), 0);
  EXPECT_EQ(player_->GetFlag("%jump%"), 0);
  EXPECT_EQ(player_->GetLocalDB()->FindData("define/arg1"), nullptr);
  EXPECT_EQ(player_->GetPageNode()->FindData("text/text"), nullptr);
  EXPECT_EQ(player_->GetHistoryCount(), 0);
  EXPECT_EQ(player_->SavePoint().history_limit, 10);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
}

TEST_F(PlayerTest, PendingLoad) {
  ref_ptr<IGStream> out;
  EXPECT_FALSE(player_->HasPendingLoad());
  EXPECT_EQ(player_->GetPendingLoad(out), E_FAIL);
  ref_ptr<IGStream> save = StreamOf("save");
  EXPECT_EQ(player_->SetPendingLoad(save.get()), S_OK);
  EXPECT_TRUE(player_->HasPendingLoad());
  ASSERT_EQ(player_->GetPendingLoad(out), S_OK);
  EXPECT_EQ(out.get(), save.get());
  // Setting nullptr clears the pending load, just as ClearPendingLoad does.
  EXPECT_EQ(player_->SetPendingLoad(nullptr), S_OK);
  EXPECT_FALSE(player_->HasPendingLoad());
  player_->SetPendingLoad(save.get());
  EXPECT_EQ(player_->ClearPendingLoad(), S_OK);
  EXPECT_FALSE(player_->HasPendingLoad());
}

TEST_F(PlayerTest, SkipMode) {
  // Any non-null pointer will do as a focused widget.
  const void* widget = &host_;
  struct Case {
    const char* what;
    std::map<std::uint32_t, std::uint32_t> keys;
    const void* focus;
    bool has_input;
    bool pending;
    std::int32_t menu_enable, menu_state, auto_enable, auto_state;
    std::int32_t mode, menu_state_after, auto_state_after;
  } cases[] = {
      {"nothing", {}, nullptr, true, false, 1, 0, 1, 1, 0, 0, 1},
      {"advance pressed", {{kActionAdvance, 0x1}}, nullptr, true, false, 1, 0, 1, 1, 1, 0, 1},
      {"the other advance", {{kActionAdvanceAlt, 0x1}}, nullptr, true, false, 1, 0, 1, 1, 1, 0, 1},
      {"advance held is no press", {{kActionAdvance, 0x100}}, nullptr, true, false, 1, 0, 1, 1, 0, 0, 1},
      {"fast skip over advance", {{kActionAdvance, 0x1}, {kActionFastSkip, 0x100}}, nullptr, true, false, 1, 0, 1, 1, 2, 0, 1},
      {"skip over fast skip", {{kActionFastSkip, 0x100}, {kActionSkip, 0x101}}, nullptr, true, false, 1, 0, 1, 1, 3, 0, 1},
      {"a widget has the focus", {{kActionSkip, 0x100}}, widget, true, false, 1, 0, 1, 1, 0, 0, 1},
      {"no keyboard", {{kActionSkip, 0x100}}, nullptr, false, false, 1, 0, 1, 1, 0, 0, 1},
      {"a request waits", {}, nullptr, true, true, 1, 1, 1, 1, 3, 0, 1},
      {"skip to menu", {}, nullptr, true, false, 1, 1, 1, 1, 5, 1, 0},
      {"skip to menu ended by a key", {{kActionAdvance, 0x1}}, nullptr, true, false, 1, 1, 1, 1, 1, 0, 1},
      {"skip to menu off", {}, nullptr, true, false, 0, 1, 1, 1, 0, 0, 1},
      {"auto-play off", {}, nullptr, true, false, 1, 0, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_->keys = c.keys;
    host_->focus = c.focus;
    host_->has_input = c.has_input;
    // Drops any request left by the previous case before this case's state is set.
    player_->CancelRequest();
    if (c.pending) player_->PostRequest("history", nullptr);
    SetSystem("avg/skip_to_menu/enable", c.menu_enable);
    SetSystem("avg/skip_to_menu/state", c.menu_state);
    SetSystem("avg/auto_play/enable", c.auto_enable);
    SetSystem("avg/auto_play/state", c.auto_state);
    player_->GetObserveJob()->Update();
    EXPECT_EQ(player_->GetSkipMode(), c.mode);
    EXPECT_EQ(System("avg/skip_to_menu/state"), c.menu_state_after);
    EXPECT_EQ(System("avg/auto_play/state"), c.auto_state_after);
  }
}

// Inside a running request, held skip still gives mode 0, and both states are cleared.
TEST_F(PlayerTest, NoSkipWhileARequestRuns) {
  host_->keys = {{kActionSkip, 0x100}};
  SetSystem("avg/skip_to_menu/state", 1);
  SetSystem("avg/auto_play/state", 1);
  std::int32_t mode_inside = -1;
  struct Probe {
    VESK_SC_SEQ_RESULT On(const char*, const char*, IGScPlayer*) {
      player->GetObserveJob()->Update();
      *mode = player->GetSkipMode();
      return SC_SEQ_CONTINUE;
    }
    VeskScenario* player;
    std::int32_t* mode;
  } probe{player_.get(), &mode_inside};
  player_->RegisterRequest("system", MakeCallbackProc(&Probe::On, &probe).get());
  player_->PostRequest("system", nullptr);
  VeskScenario::RunScope run(*player_.get());
  player_->ProcessRequest();
  EXPECT_EQ(mode_inside, 0);
  EXPECT_EQ(System("avg/skip_to_menu/state"), 0);
  EXPECT_EQ(System("avg/auto_play/state"), 0);
}

TEST_F(PlayerTest, Volumes) {
  const struct {
    std::int32_t mute, master, bgm, se;
    std::int32_t master_volume, music_volume, se_volume;
  } cases[] = {
      {0, -3, 0, -10, -450, 0, -5000},
      {0, -12, 5, -1, -5000, 0, -50},
      {1, -3, -4, 0, -10000, -800, 0},
  };
  IGCDBNode* global = player_->GetGlobalDB();
  for (const auto& c : cases) {
    global->GetLong("/config/volume/mute")->Set(c.mute);
    global->GetLong("/config/volume/master")->Set(c.master);
    global->GetLong("/config/volume/bgm")->Set(c.bgm);
    global->GetLong("/config/volume/se")->Set(c.se);
    player_->GetObserveJob()->Update();
    EXPECT_EQ(host_->master, c.master_volume);
    EXPECT_EQ(host_->music, c.music_volume);
    EXPECT_EQ(host_->se, c.se_volume);
  }
}

TEST_F(PlayerTest, PointerFollowsANewFocus) {
  int a = 0, b = 0, c = 0;
  // The move expected for a, (60, 45), equals 10 + 101/2 and 20 + 51/2 with the halves truncated.
  host_->geometry[&a] = ScFocusGeometry{false, {}, 10, 20, 101, 51};
  ScFocusGeometry quad;
  quad.transformed = true;
  const float corners[4][2] = {{0, 0}, {10.5f, 1}, {0, 9}, {11, 10.5f}};
  // The move expected for b, (5, 5), is the mean of its four corners, (5.375, 5.125), truncated.
  std::copy(&corners[0][0], &corners[0][0] + 8, &quad.corners[0][0]);
  host_->geometry[&b] = quad;
  // c answers 0 from its pointer-follow hook: no geometry.
  IGCDBNode* global = player_->GetGlobalDB();
  global->GetString("/config/screen/mouse_move")->Set("enable");

  auto frame = [&](const void* focus) {
    host_->focus = focus;
    player_->GetObserveJob()->Update();
  };
  // Only a change of focus to a focus with geometry moves the pointer: a, then b, then a again
  // after c and null, which move nothing.
  frame(&a);
  frame(&a);  // the same focus: no second move
  frame(&b);
  frame(&c);
  frame(nullptr);
  frame(&a);
  EXPECT_EQ(host_->moves, (std::vector<std::pair<std::int32_t, std::int32_t>>{{60, 45}, {5, 5}, {60, 45}}));

  host_->moves.clear();
  host_->fading = true;
  // Setting focus during a fade records it without moving the pointer, so the next frame on b sees
  // no change and does not move either. An inactive app and mouse_move "disable" also move
  // nothing.
  frame(&b);  // remembered although not followed during a fade
  host_->fading = false;
  frame(&b);
  host_->active = false;
  frame(&a);
  host_->active = true;
  global->GetString("/config/screen/mouse_move")->Set("disable");
  frame(&b);
  EXPECT_TRUE(host_->moves.empty());
}

TEST_F(PlayerTest, PointerHideDelay) {
  IGCDBNode* global = player_->GetGlobalDB();
  for (const char* value : {"2sec", "5sec", "", "10sec", "disable", "3sec"}) {
    global->GetString("/config/screen/mouse_hide")->Set(value);
    player_->GetObserveJob()->Update();
  }
  // "2sec", "5sec", "10sec" and "disable" give 2000, 5000, 10000 and 0; "" and "3sec" record no
  // call.
  EXPECT_EQ(host_->hide_delays, (std::vector<std::int32_t>{2000, 5000, 10000, 0}));
}

}  // namespace
