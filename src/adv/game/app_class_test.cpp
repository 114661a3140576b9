/*
 * Tests the game's application object and its entry point under the headless backend and a virtual
 * clock, each test in its own scratch folder, with XDG_RUNTIME_DIR pointed at that folder. The
 * lock test expects the lock file to be there. The entry-point tests cover a second instance, a
 * full run that writes the start-up settings and gives up its lock, and a lock that cannot be
 * taken. The player tests set up an interface manager, an application and a scenario player on a
 * fresh system database. They then check the global accessors, the exit count and new-game reset,
 * the routing of messages to the dialog check, and the system sounds.
 */
#include "adv/game/app_class.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "adv/widgets/scenario_player.h"
#include "core/interface_mng.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "scenario/scenario.h"
#include "sound/se_mng.h"
#include "test_support/minimal_scenario.h"
#include "test_support/scratch_dir.h"

namespace {

class AppClassTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ready());
    // Keeps any earlier XDG_RUNTIME_DIR so that TearDown can put it back; an empty earlier value
    // is treated as absent and unset.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir_.Dir().c_str(), 1);
  }
  void TearDown() override {
    // Drops the message boxes the headless backend recorded, so the next test starts with none.
    platform::headless::ClearMessageBoxes();
    if (oldRuntime_.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
  }

  std::string oldRuntime_;

  platform::ScratchDir dir_{true};
  // Declared before the backend and its scope, so the backend is installed last and removed first,
  // while the clock outlives both.
  platform::ScopedVirtualClock vc_{5000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
};

// With the lock already held under the application's name, RunGame must return 0 and do nothing
// else: no display output, no interface manager, no config.cfg.
TEST_F(AppClassTest, SecondInstanceEndsAtOnceWithoutAWindow) {
  platform::InstanceLock running;
  ASSERT_EQ(running.Acquire("Tavelo_APP"), platform::InstanceLock::ACQUIRED);
  EXPECT_EQ(RunGame(""), 0);
  EXPECT_EQ(backend_.LastDisplayOutput(), nullptr);
  EXPECT_EQ(GetInterfaceMng(), nullptr);
  EXPECT_FALSE(platform::IsRegularFile("config.cfg"));
}

// A config.cfg naming only the module folder, a minimal scenario and a scripted quit. The run must
// write the settings back with the screen mode added, end with no interface manager, and release
// the lock.
TEST_F(AppClassTest, RunReadsAndWritesTheStartUpSettings) {
  const char* modules = std::getenv("VESK_MODULE_DIR");
  ASSERT_NE(modules, nullptr);
  const std::string config = std::string("[system]\r\nmodule=") + modules + "/\r\n";
  ASSERT_TRUE(platform::WriteFileAtomically("config.cfg", config.data(), config.size()));
  WriteMinimalScenario();
  backend_.Feed("200 quit\n");
  EXPECT_EQ(RunGame(""), 0);
  const std::string written = platform::FileText("config.cfg");
  EXPECT_NE(written.find("screen=window"), std::string::npos) << written;
  EXPECT_NE(written.find("module="), std::string::npos);
  EXPECT_EQ(GetInterfaceMng(), nullptr);
  // The lock went with the run.
  platform::InstanceLock next;
  EXPECT_EQ(next.Acquire("Tavelo_APP"), platform::InstanceLock::ACQUIRED);
}

// A lock that cannot be taken is no second instance: the run says why and fails.
TEST_F(AppClassTest, ALockThatCannotBeTakenIsReportedAndFails) {
  // A folder in the lock file's place cannot be opened as one, whoever runs the test.
  ASSERT_TRUE(std::filesystem::create_directory(dir_.Path("Tavelo_APP.lock")));
  // A folder in the lock file's place makes the lock fail with no other holder. The process must
  // exit with code 255 after a message naming the lock file, before any config.cfg is written.
  EXPECT_EXIT(RunGame(""), testing::ExitedWithCode(255),
              "ロックを取れません.*Tavelo_APP.lock.*システムを終了します");
  EXPECT_FALSE(platform::IsRegularFile("config.cfg"));
}

class AppClassPlayerTest : public AppClassTest {
 protected:
  void SetUp() override {
    AppClassTest::SetUp();
    // The engine classes and the interface manager come first; the AppClass constructor records
    // the object as current, and the player, initialised on its own system database, is handed
    // over afterwards.
    InstallEngineClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    app_ = ref_ptr<AppClass>(new AppClass);
    system_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
    ref_ptr<VeskScenario> player(new VeskScenario());
    ASSERT_EQ(player->Initialize(system_.get(), false), S_OK);
    app_->Player() = ref_ptr<IGScPlayer>(player.get());
  }
  void TearDown() override {
    // Torn down in reverse: the application and database go before the interface manager, then the
    // base restores the environment.
    app_.Reset();
    system_.Reset();
    ReleaseInterfaceMng();
    AppClassTest::TearDown();
  }
  ref_ptr<AppClass> app_;
  ref_ptr<IGCDBNode> system_;
};

// Releasing the player clears the global player accessor while the application stays current;
// dropping the last reference clears both.
TEST_F(AppClassPlayerTest, GlobalAccessorFollowsTheApplicationAndItsPlayer) {
  EXPECT_EQ(AppClass::Current(), app_.get());
  EXPECT_EQ(GetScenarioPlayer(), app_->Player().get());
  EXPECT_EQ(app_->ReleasePlayer(), 0);
  EXPECT_EQ(GetScenarioPlayer(), nullptr);
  app_.Reset();
  EXPECT_EQ(AppClass::Current(), nullptr);
  EXPECT_EQ(GetScenarioPlayer(), nullptr);
}

// GetExitCount creates the key as 0 on its first read and then returns what was stored.
// ResetNewGameState clears the three local-database values a new game must not inherit.
TEST_F(AppClassPlayerTest, ExitCountAndNewGameState) {
  IGCDBNode* global = app_->Player()->GetGlobalDB();
  EXPECT_EQ(global->FindData("exitcount"), nullptr);
  EXPECT_EQ(app_->GetExitCount(), 0);
  EXPECT_NE(global->FindData("exitcount"), nullptr);
  global->GetLong("exitcount")->Set(3);
  EXPECT_EQ(app_->GetExitCount(), 3);

  IGCDBNode* local = app_->Player()->GetLocalDB();
  local->GetString("/system/chaptor/title")->Set("x");
  local->GetLong("/autosave/lastload_lineno")->Set(42);
  local->GetLong("namemod/enable")->Set(1);
  app_->ResetNewGameState();
  EXPECT_STREQ(local->GetString("/system/chaptor/title")->Get(), "");
  EXPECT_EQ(local->GetLong("/autosave/lastload_lineno")->Get(), 0);
  EXPECT_EQ(local->GetLong("namemod/enable")->Get(), 0);
}

TEST_F(AppClassPlayerTest, MessagesReachTheOpenDialogFirst) {
  // Static, so the capture-free lambda can convert to the plain function pointer and still count
  // calls.
  static int seen = 0;
  AppClass::SetDialogMessageProc([](std::intptr_t dialog, const platform::Msg&) {
    ++seen;
    return dialog == 7;
  });
  IGCDBNode* system = app_->Player()->GetSystemDB();
  platform::Msg quit{};
  quit.message = WM_QUIT;
  const struct {
    int active, hwnd;
    int seen;
    bool quits;  // the engine's translation saw the message
  } table[] = {{0, 0, 0, true}, {1, 0, 0, true}, {0, 7, 0, true}, {1, 7, 1, false}, {1, 9, 1, true}};
  for (const auto& row : table) {
    // A fresh application per row, so the quit request checked belongs to this row's message
    // alone.
    ref_ptr<AppClass> app(new AppClass);
    app->Player() = app_->Player();
    system->GetLong("win_dialog/active")->Set(row.active);
    system->GetLong("win_dialog/hwnd")->Set(row.hwnd);
    seen = 0;
    app->PreTranslateMessage(quit);
    EXPECT_EQ(seen, row.seen) << row.active << " " << row.hwnd;
    EXPECT_EQ(app->IsQuitRequested(), row.quits) << row.active << " " << row.hwnd;
  }
  // The check is a process-wide static, so it is removed before later tests route messages.
  AppClass::SetDialogMessageProc(nullptr);
}

// Voice 0 fails before registration. Afterwards voices 0 and 1 play and 2 still fails, since only
// two are registered.
TEST_F(AppClassPlayerTest, SystemSoundsAreLoadedUnderTheirNumbers) {
  ref_ptr<IGSeMng> se(new VeskSeMng);
  GetInterfaceMng()->RegisterInstance(SID_SeMng, se.get());
  EXPECT_EQ(se->Play(0, 0, nullptr), E_FAIL);
  EXPECT_EQ(app_->RegisterSystemSounds(), 0);
  EXPECT_NE(se->Play(0, 0, nullptr), E_FAIL);
  EXPECT_NE(se->Play(1, 0, nullptr), E_FAIL);
  EXPECT_EQ(se->Play(2, 0, nullptr), E_FAIL);
}

}  // namespace
