// The running game's request callbacks on a bare player: what each asks and tells, what it
// writes, whether it leaves the run and whether a request posted meanwhile survives.
#include "adv/game/system_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "core/interface_mng.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "scenario/scenario.h"
#include "storage/cdb_node.h"
#include "test_support/scenario_test_env.h"
#include "test_support/scratch_dir.h"

namespace {

// What the boxes saw; the next answer to a question.
std::vector<std::string> g_asked;
// Each notice is kept as its text, a space and its display time, so one string checks both.
std::vector<std::string> g_told;
bool g_answer = false;

// Replaces the Yes/No box. It checks that each question carries the fixed arguments of Ask,
// records the text in UTF-8 and answers with g_answer.
bool RecordAsk(const char* text, int defaultButton, int order, const BgPoint* position) {
  EXPECT_EQ(defaultButton, 0);
  EXPECT_EQ(order, 100000);
  EXPECT_EQ(position, nullptr);
  g_asked.push_back(platform::ToUtf8(text));
  return g_answer;
}

// Checks kind 0 and the default order 300 that ShowGameNotice passes.
void RecordNotice(const char* text, int kind, int displayMs, int order) {
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(order, 300);
  g_told.push_back(platform::ToUtf8(text) + " " + std::to_string(displayMs));
}

class SystemCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Ready());
    ::setenv("XDG_RUNTIME_DIR", dir_.Dir().c_str(), 1);
    InstallEngineClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    // Saves are enciphered by the cipher module.
    const char* modules = std::getenv("VESK_MODULE_DIR");
    // The test cannot run unless VESK_MODULE_DIR names the folder that holds cipher.so.
    ASSERT_NE(modules, nullptr);
    ASSERT_EQ(GetInterfaceMng()->LoadModule((std::string(modules) + "/cipher.so").c_str()), S_OK);
    app_ = ref_ptr<AppClass>(new AppClass);
    system_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
    ref_ptr<VeskScenario> player(new VeskScenario());
    ASSERT_EQ(player->Initialize(system_.get(), false), S_OK);
    app_->Player() = ref_ptr<IGScPlayer>(player.get());
    // Something to quick-save: a page of a scenario.
    ASSERT_EQ(player->AppendFile(StreamOf(CsvText("%line%,%seq%,%text%\n1,@A,\n2,,a\n")).get(), "main"), S_OK);
    // Going to label A and taking a save point gives SaveToFile a state to write.
    ASSERT_EQ(player->Go("A"), S_OK);
    ASSERT_EQ(player->TakeSavePoint(), S_OK);
    // From here on, every question and notice from the callbacks goes to the recorders above.
    static const SystemCommandBoxes boxes{&RecordAsk, &RecordNotice};
    SetSystemCommandBoxes(&boxes);
  }
  void TearDown() override {
    // Null restores the game's own boxes, so later tests see the real ones.
    SetSystemCommandBoxes(nullptr);
    // The player is released before the app and the system node it was initialised with are reset.
    if (app_) app_->ReleasePlayer();
    app_.Reset();
    system_.Reset();
    ReleaseInterfaceMng();
  }
  IGScPlayer* Player() { return app_->Player().get(); }

  // Declared first, so the scratch directory is built before the other members and destroyed after
  // them.
  platform::ScratchDir dir_{true};
  platform::ScopedVirtualClock vc_{5000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
  ref_ptr<AppClass> app_;
  ref_ptr<IGCDBNode> system_;
};

using Callback = VESK_SC_SEQ_RESULT (*)(const char*, const char*, IGScPlayer*);

TEST_F(SystemCommandsTest, QuestionsNoticesAndTheirEffects) {
  enum Save { NO_FOLDER, FOLDER, OLD_FILE };
  const std::string asked_save = "クイックセーブします。よろしいですか？";
  const std::string asked_load = "クイックロードします。よろしいですか？";
  const std::string asked_title = "タイトルに戻ります。よろしいですか？";
  const std::string asked_replay = "回想をを終了します。よろしいですか？";
  const std::string saved = "クイックセーブしました 4000";
  const std::string failed = "クイックセーブに失敗しました 4000";
  // Each row goes through the one sequence below. For example, "qload, Yes" expects the load
  // question, no notice, the old file left as it was, a pending load, and the posted request
  // dropped.
  const struct {
    const char* what;
    Callback callback;
    const char* parameter;
    Save save;
    std::int32_t memory;  // "%memory%": a gallery replay runs
    bool answer;
    VESK_SC_SEQ_RESULT result;
    std::string asked;  // empty: nothing asked
    std::string told;   // empty: nothing shown
    bool written;       // "save/quick.sav" is a fresh save afterwards
    bool pendingLoad;
    bool requestKept;   // a request posted before the call is still waiting after it
  } table[] = {
      {"qsave asks, No", &SysCmdQuickSave, "need_conf", FOLDER, 0, false, SC_SEQ_CONTINUE, asked_save, "", false, false, true},
      {"qsave asks, Yes", &SysCmdQuickSave, "need_conf", FOLDER, 0, true, SC_SEQ_CONTINUE, asked_save, saved, true, false, false},
      {"qsave at once", &SysCmdQuickSave, "", FOLDER, 0, false, SC_SEQ_CONTINUE, "", saved, true, false, false},
      {"qsave other parameter", &SysCmdQuickSave, "now", OLD_FILE, 0, false, SC_SEQ_CONTINUE, "", saved, true, false, false},
      {"qsave cannot write", &SysCmdQuickSave, "", NO_FOLDER, 0, false, SC_SEQ_CONTINUE, "", failed, false, false, false},
      {"qload without a file", &SysCmdQuickLoad, "", FOLDER, 0, true, SC_SEQ_CONTINUE, "", "", false, false, false},
      {"qload, No", &SysCmdQuickLoad, "", OLD_FILE, 0, false, SC_SEQ_CONTINUE, asked_load, "", false, false, false},
      {"qload, Yes", &SysCmdQuickLoad, "", OLD_FILE, 0, true, SC_SEQ_END, asked_load, "", false, true, false},
      {"return, No", &SysCmdReturn, "", FOLDER, 0, false, SC_SEQ_CONTINUE, asked_title, "", false, false, true},
      {"return, Yes", &SysCmdReturn, "", FOLDER, 0, true, SC_SEQ_END, asked_title, "", false, false, true},
      {"return in a replay", &SysCmdReturn, "", FOLDER, 1, true, SC_SEQ_END, asked_replay, "", false, false, true},
  };
  const std::string old = "old quick save";
  for (const auto& row : table) {
    // Each row sets up its own save folder. NO_FOLDER leaves no "save" folder, so the write fails;
    // OLD_FILE plants a known text so a fresh save can be told from an untouched file.
    std::filesystem::remove_all("save");
    if (row.save != NO_FOLDER) std::filesystem::create_directory("save");
    if (row.save == OLD_FILE) std::ofstream("save/quick.sav", std::ios::binary) << old;
    // The pending load and the memory flag are reset so that one row's outcome cannot carry into
    // the next.
    Player()->ClearPendingLoad();
    Player()->SetFlag("%memory%", row.memory);
    Player()->EnableRequests(true);
    // A "config" request is posted before each call; requestKept then tells whether the callback
    // dropped it.
    Player()->PostRequest("config", nullptr);
    g_asked.clear();
    g_told.clear();
    g_answer = row.answer;

    EXPECT_EQ(row.callback("", row.parameter, Player()), row.result)
        << row.what;
    EXPECT_EQ(g_asked, row.asked.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.asked}) << row.what;
    EXPECT_EQ(g_told, row.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.told}) << row.what;
    const std::string file = platform::FileText("save/quick.sav");
    // A fresh save is only checked to differ from the planted text and to be non-empty; its
    // enciphered bytes are not compared.
    if (row.written) {
      EXPECT_NE(file, old) << row.what;
      EXPECT_FALSE(file.empty()) << row.what;
    } else {
      // Where no old file was planted and nothing was written, the expected text is empty.
      EXPECT_EQ(file, row.save == OLD_FILE ? old : "") << row.what;
    }
    EXPECT_EQ(Player()->HasPendingLoad(), row.pendingLoad) << row.what;
    const char* request = Player()->GetPendingRequest();
    EXPECT_EQ(request != nullptr, row.requestKept) << row.what;
  }
}

}  // namespace
