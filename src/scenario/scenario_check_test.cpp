/*
 * Runs the player's script check over a small project with planted faults, then compares the
 * debug.txt report and the panel text it produces. The fixture writes the data CSVs and the
 * picture and sound folders, registers a CheckHost as the frame host, and builds an initialized
 * player. Each test calls ScriptCheck with a CheckingDirector, whose page check adds an error for
 * any text holding "BAD". CheckHost records frame steps, waits and panel text and plays key states
 * frame by frame, so the tests can observe how the check ends and how it retries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "test_support/recording_director.h"
#include "test_support/scenario_test_env.h"
#include "test_support/stub_frame_host.h"

namespace {

// A frame host that counts frame steps, keeps the panel's text and plays a key script: the
// keys held and pressed at each frame step from the first one after the check has ended.
class CheckHost : public StubFrameHost {
 public:
  // Each frame step advances the count that Key uses to index the script.
  void StepFrame() override { ++frames; }
  HRESULT CreateTextPanel(std::int32_t order, std::int32_t width, std::int32_t height,
                          ref_ptr<IGScTextPanel>& out) override {
    panel_order = order;
    panel_size = {width, height};
    out = ref_ptr<IGScTextPanel>(new TextPanelStub(&panel_text));
    return S_OK;
  }
  void WaitTime(std::int32_t ms) override {
    waits.push_back(ms);
    if (on_wait) on_wait();
  }
  // Frames after the "終了" line: each key query reads the entry of the current frame.
  bool IsAnyKeyDown() override { return Key().first; }
  bool IsAnyKeyPressed() override { return Key().second; }
  // The index is frames minus keys_from. While frames is below keys_from, the cast wraps to a huge
  // value, so a query both before the script and after its last entry sees "not held, pressed".
  // With an empty script, the first key query therefore ends the wait at once.
  std::pair<bool, bool> Key() {
    const std::size_t i = static_cast<std::size_t>(frames - keys_from);
    return i < keys.size() ? keys[i] : std::pair<bool, bool>{false, true};
  }

  int frames = 0;
  int keys_from = 0;
  std::vector<std::pair<bool, bool>> keys;  // {held, pressed} per frame
  std::int32_t panel_order = 0;
  std::pair<std::int32_t, std::int32_t> panel_size;
  std::string panel_text;
  std::vector<std::int32_t> waits;
  std::function<void()> on_wait;
};

// A director whose page check reports, through the player, a page whose text holds "BAD".
class CheckingDirector : public VeskRecordingDirector {
 public:
  HRESULT CheckPage(IGScPlayer* p, IGCDBNode* page, IGStream*) override {
    const std::string text = ReadDbString(page, "text/text");
    // Reporting through the player puts the error in the report with the page's file and row, as
    // in "[main(5):5] page check: BAD one".
    if (text.find("BAD") != std::string::npos) p->ReportError(("page check: " + text).c_str());
    return VeskRecordingDirector::CheckPage(p, page, nullptr);
  }
};

class ScriptCheckTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    host_ = ref_ptr<CheckHost>(new CheckHost());
    GetInterfaceMng()->RegisterInstance(SID_ScFrameHost, host_.get());
    Files files;
    // Three scenario files: header_only has no data rows but still counts, as the size check after
    // Initialize shows.
    files["_project.csv"] = CsvText("%filename%\nmain\nheader_only\nlate\n");
    // Files are written below only for room, ev05, ev05_t, ev06 and bgm02, so sea, gone, nothumb,
    // hana.stx and bgm03 are the ones the existence check lists.
    files["_bg.csv"] = CsvText("%no%,%filename%,%info%\n10,room,部屋\n11,sea,\n12,gone,消えた\n");
    files["_cg.csv"] = CsvText("%no%,%filename%,%thumbnail%,%info%\n5,ev05,ev05_t,\n6,ev06,nothumb,六\n");
    files["_music.csv"] = CsvText("%no%,%filename%\n2,bgm02\n3,bgm03\n");
    files["_stand.csv"] =
        CsvText("%sys%,%char_id%,%stx%,%cloth_id%,%fb%,%fe%\n%face_no%,,,,1,\n%def_begin%,hana,hana.stx,a,1,\n"
                "%def_end%,,,,,\n");
    // Rows 6 and 7 sit between "#macro_begin " (the trailing space still opens it) and
    // "#macro_end", so neither their BAD texts nor $inside is reported. "#macro_beginning" opens
    // nothing, so rows 8 and 9 are checked.
    files["main.csv"] = CsvText(
        "%line%,%seq%,%cg%,%bg%,%music%,%text%\n"
        "1,@start,,,,\n"
        "2,$go nowhere,,,,\n"
        "3,,5,10,\"2,-3\",hello\n"
        "4,$nonsense,,,,\n"
        "5,,,,,BAD one\n"
        ",#macro_begin ,,,,\n"
        "6,$inside,,,,BAD hidden\n"
        "7,,,,,BAD hidden too\n"
        ",#macro_end,,,,\n"
        ",#macro_beginning,,,,\n"
        "8,*sub,,,,\n"
        "9,,05,11,,BAD two\n"
        ",#macro_begin,,,,\n");  // left open: the next file is checked all the same
    files["header_only.csv"] = CsvText("%line%,%seq%\n");
    files["late.csv"] = CsvText("%line%,%seq%,%text%\n1,@late,\n2,$return x,\n");
    WriteFiles("data", files);
    WriteFiles("pics", {{"room", "x"}, {"ev05", "x"}, {"ev05_t", "x"}, {"ev06", "x"}});
    WriteFiles("sound", {{"bgm02", "x"}});
    system_ = SystemDb("data");
    system_->GetString("folder/pic")->Set("pics");
    system_->GetString("folder/music")->Set("sound");
    player_ = NewPlayer();
    ASSERT_EQ(player_->Initialize(system_.get(), true), S_OK);
    ASSERT_EQ(player_->Files().size(), 3u);
  }
  void TearDown() override {
    player_.Reset();
    ScenarioTest::TearDown();
  }
  // Reads the bytes as written and converts them with platform::ToUtf8 so they compare with the
  // literals. Headers end in \r\n and file entries in \n.
  static std::string Report() {
    std::ifstream in("debug.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return platform::ToUtf8(text.str());
  }

  ref_ptr<CheckHost> host_;
  ref_ptr<IGCDBNode> system_;
  ref_ptr<VeskScenario> player_;
  CheckingDirector director_;
};

TEST_F(ScriptCheckTest, EveryPlantedFaultWithItsFileAndRowThenMissingAndUnusedFiles) {
  // Turns on the existence section; without it, only the error and unused sections are written, as
  // the next test shows.
  system_->GetLong("check_avg/behavior/check_fileexist")->Set(1);
  ASSERT_EQ(player_->ScriptCheck(&director_), S_OK);
  // For "BAD two" the report gives both its row in main, 12, and its line value, 9. Music "2,-3"
  // leaves bgm 3 unused.
  EXPECT_EQ(Report(),
            "§スクリプトエラーチェック\r\n"
            "■[エラー発生:       2行目(2)]\r\n"
            "[main(2):2] go:指定ラベルが見つからない:(nowhere);\r\n"
            "■[エラー発生:       4行目(4)]\r\n"
            "[main(4):4] 未定義のシーケンスコマンドかも知れません:$nonsense\r\n"
            "■[エラー発生:       5行目(5)]\r\n"
            "[main(5):5] page check: BAD one\r\n"
            "■[エラー発生:      12行目(9)]\r\n"
            "[main(12):9] page check: BAD two\r\n"
            "■[エラー発生:       2行目(2)]\r\n"
            "[late(2):2] $return:パラメータの数が多すぎます(1/0)\r\n"
            "\r\n\r\n§ファイル存在チェック\r\n"
            "[ファイルが存在しない]:BG 12:gone:消えた\n"  // in the database's node order
            "[ファイルが存在しない]:BG 11:sea:\n"
            "[ファイルが存在しない]:Thumbnail 6:nothumb:六\n"
            "[ファイルが存在しない]:STAND hana:hana.stx:\n"
            "[ファイルが存在しない]:MUSIC 3:bgm03:\n"
            "\r\n\r\n§ファイル未使用チェック\r\n"
            "[ファイル未使用]:CG 6\n"  // "05" is not cg 5's name
            "\n"
            "[ファイル未使用]:BG 12\n"
            "\n"
            "[ファイル未使用]:BGM 3\n"
            "\n");
  EXPECT_EQ(host_->panel_order, 100000);
  EXPECT_EQ(host_->panel_size, (std::pair<std::int32_t, std::int32_t>{640, 480}));
  EXPECT_EQ(host_->panel_text,
            // 15 rows and the empty last row of each of the three files' text.
            "スクリプトエラーチェック・・・・エラー件数 5/18\n"
            "ファイル存在チェック\n"
            "　　ＢＧ・・・・エラー件数 2/3\n"
            "　　ＣＧ・・・・エラー件数 1/2\n"
            "　　ＳＴ・・・・エラー件数 1/1\n"
            "　　音楽・・・・エラー件数 1/2\n"
            "ファイル未使用チェック\n"
            "　　ＣＧ・・・・エラー件数 1/2\n"
            "　　ＢＧ・・・・エラー件数 1/3\n"
            "　　ＢＧＭ・・・・エラー件数 1/2\n"
            "終了\n");
}

TEST_F(ScriptCheckTest, WithoutTheExistenceCheckAndWithThePlayerPutBack) {
  // Places the player mid-scenario, so the test can show that ScriptCheck puts level, row and page
  // nodes back.
  ASSERT_EQ(player_->Go("start"), S_OK);
  player_->CurrentLevel()->row = 3;
  IGCDBNode* page = player_->GetPageNode();
  IGCDBNode* prev = player_->GetPrevPageNode();
  ASSERT_EQ(player_->ScriptCheck(&director_), S_OK);
  const std::string report = Report();
  EXPECT_EQ(report.find("ファイル存在チェック"), std::string::npos);
  EXPECT_NE(report.find("§ファイル未使用チェック"), std::string::npos);
  ASSERT_EQ(player_->CallDepth(), 1);
  EXPECT_EQ(player_->CurrentLevel()->label.full, "start");
  EXPECT_EQ(player_->CurrentLevel()->row, 3);
  EXPECT_EQ(player_->GetPageNode(), page);
  EXPECT_EQ(player_->GetPrevPageNode(), prev);
  // Reports open their boxes again and go to no stream.
  player_->ReportError("after");
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"[main(3):1] after"});
}

TEST_F(ScriptCheckTest, TheFinalWaitIgnoresAKeyHeldFromBefore) {
  // A first check, with no key, counts the frame steps of the check itself.
  ASSERT_EQ(player_->ScriptCheck(&director_), S_OK);
  // With no script every key query answers "pressed", so this count marks the frame at which the
  // second run's script starts.
  const int check_frames = host_->frames;
  // From the frame after "終了": held (and pressed before), held, released, nothing, pressed.
  host_->keys = {{true, true}, {true, false}, {false, false}, {false, false}, {false, true}};
  host_->keys_from = check_frames;
  host_->frames = 0;
  ASSERT_EQ(player_->ScriptCheck(&director_), S_OK);
  // Entry 0 is a press of a key already held, so it is ignored; the wait ends on entry 4, the
  // first press after a release, four frame steps later than the first run.
  EXPECT_EQ(host_->frames, check_frames + 4);
}

TEST_F(ScriptCheckTest, AReportFileHeldOpenIsRetriedEverySecondWithOneMessage) {
  std::filesystem::create_directory("debug.txt");  // cannot be opened for writing
  int tries = 0;
  // Each failed open is followed by a wait; the third wait removes the directory, so the fourth
  // open succeeds.
  host_->on_wait = [&] {
    if (++tries == 3) std::filesystem::remove("debug.txt");
  };
  ASSERT_EQ(player_->ScriptCheck(&director_), S_OK);
  EXPECT_EQ(host_->waits, (std::vector<std::int32_t>{1000, 1000, 1000}));
  // Only one box appears, though the open failed three times.
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"debug.txtがオープンできません。開いている場合は閉じてください。\n"});
  EXPECT_NE(Report().find("§スクリプトエラーチェック"), std::string::npos);
}

}  // namespace
