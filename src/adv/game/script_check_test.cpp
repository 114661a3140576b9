/*
 * Runs VeskScenario's script check through an AvgDirector on a two-file scenario and compares the
 * script-error section of debug.txt with the text expected for each planted fault. SetUp writes
 * the text-frame layout and the BG, CG, stand and project tables. Each test then writes its
 * scenario files, and LoadScenario reads them afterwards. The check_fileexist setting decides
 * whether missing voice files are reported.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adv/game/director.h"
#include "platform/sjis.h"
#include "test_support/avg_stage_test_env.h"

namespace {

// The game's director with its own text window (text 720 x 120, name 200 x 30, fonts of 24
// pixels) checking a small scenario of two files whose rows carry planted faults.
class ScriptCheckTest : public AvgStageTest {
 protected:
  void SetUp() override {
    AvgStageTest::SetUp();
    const auto grey = [](int) { return 0xFF404040u; };
    // The frame's layers give the 200 x 30 name box and the 720 x 120 text box that overflow is
    // measured against.
    ref_ptr<IGBg> layout = Picture("pic/parts/frame/textframe.pgx", 1, 8, 8, grey);
    Layer(layout.get(), "%name", 0, BgRect{40, 420, 240, 450});
    Layer(layout.get(), "%namewin_pos", 0, BgRect{30, 410, 250, 455});
    Layer(layout.get(), "%text", 0, BgRect{40, 460, 760, 580});
    Layer(layout.get(), "%textwin_pos", 0, BgRect{0, 440, 800, 600});

    // The project table lists the scenario files main and side, the two that LoadScenario expects
    // to find.
    Write("data/_project.csv", "%filename%\nmain\nside\n");
    Write("data/_bg.csv", "%no%,%filename%\n1,room\n");
    Write("data/_cg.csv", "%no%,%filename%,%thumbnail%\n1,ev01,ev01_t\n");
    // Stand table: hana has clothes uniform and casual. The '@' marks under the face columns give
    // uniform faces 1 and 2 and give casual only face 3, so row 10's casual face 1 is undefined.
    Write("data/_stand.csv",
          "%sys%,%char_id%,%stx%,%cloth_id%,%fb%,f2,%fe%\n"
          "%face_no%,,,,1,2,3\n"
          "%def_begin%,hana,hana.stx,uniform,@,@,\n"
          ",,,casual,,,@\n"
          "%def_end%,,,,,,\n");
    // Only v1.ogg exists, so v2.ogg and gone.ogg count as missing.
    Write("voice/v1.ogg", "x");
    director_ = ref_ptr<AvgDirector>(new AvgDirector(false));
    // Start must succeed before Init hands the director the test's player.
    ASSERT_EQ(director_->Start(), 0);
    director_->Init(player_.get());
  }
  // The player of the scenario in "data", as written by then.
  void LoadScenario() {
    // A fresh system node each time, with the scenario folder pointed at data; the check setting
    // is written into this node later.
    checked_system_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
    checked_system_->GetString("folder/scenario")->Set("data");
    checked_ = ref_ptr<VeskScenario>(new VeskScenario());
    ASSERT_EQ(checked_->Initialize(checked_system_.get(), true), S_OK);
    ASSERT_EQ(checked_->Files().size(), 2u);
  }
  void TearDown() override {
    // Shutdown comes before Stop, and the references are released before the base environment
    // tears down.
    director_->Shutdown();
    director_->Stop();
    director_.Reset();
    checked_.Reset();
    checked_system_.Reset();
    AvgStageTest::TearDown();
  }
  // A table written as the spreadsheet saves it: Shift-JIS, CR LF.
  static void Write(const std::string& path, const std::string& utf8) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string out;
    for (char c : platform::ToSjis(utf8)) {
      // A CR is inserted before each LF of the converted text, giving CR LF line ends.
      if (c == '\n') out += '\r';
      out += c;
    }
    std::ofstream(path, std::ios::binary) << out;
  }
  // The script-error section of "debug.txt", in UTF-8.
  static std::string ErrorSection() {
    std::ifstream in("debug.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = platform::ToUtf8(text.str());
    // Cuts at the blank line before the next "§" section; if there is none, the whole file is
    // returned.
    return all.substr(0, all.find("\r\n\r\n§"));
  }

  ref_ptr<IGCDBNode> checked_system_;
  ref_ptr<VeskScenario> checked_;
  ref_ptr<AvgDirector> director_;
};

// Each planted fault comes out under its own file and row; a voice is looked for only when the
// system asks for file checks.
TEST_F(ScriptCheckTest, EveryPlantedFaultUnderItsFileAndRow) {
  // 200 bytes overflow the 720-pixel text box, and the name overflows the 200-pixel name box.
  const std::string longText(200, 'x'), longName = "長い長い長い長い長い長い名前";
  Write("data/main.csv",
        "%line%,%seq%,%effect%,%voice%,%bg%,%cg%,%st0_name%,%st0_face%,%name%,%text%\n"
        "1,@start,,,,,,,,\n"
        "2,,,v1.ogg,1,1,\"hana,uniform\",2,灯,fine\n"  // nothing wrong
        "3,,,,,,,,," + longText + "\n"
        "4,,,,,,,,"  + longName + ",short\n"
        "5,,,v1.ogg＠v2.ogg,,,,,,voiced\n"
        "6,,,,7,,,,,no such background\n"
        "7,,,,,8,,,,no such picture\n"
        "8,,,,,,zzz,,,no such character\n"
        "9,,,,,,\"hana,swim\",1,,no such cloth\n"
        "10,,,,,,\"hana,casual\",1,,no such face for the cloth\n"
        "11,,,,,,n,,,the nobody stand\n"
        "12,,<stop>,,,,,,,effect without its id\n"
        "13,,<se file=a.wav vol=loud><shake edge=x>,,,,,,,effects with bad numbers\n"
        "14,,<se file=a.wav,,,,,,,an unclosed effect\n");
  Write("data/side.csv",
        "%line%,%seq%,%voice%,%text%\n"
        "1,@side,,\n"
        "2,,gone.ogg,voiced in the second file\n");
  LoadScenario();
  const struct Fault {
    const char* file;
    int row;
    const char* message;
    bool voice;  // reported only with the file check on
  } faults[] = {
      {"main", 3, nullptr, false},  // the text, below
      {"main", 4, "名前がはみ出している:長い長い長い長い長い長い名前", false},
      {"main", 5, "ボイスファイルが存在しない:v2.ogg", true},
      {"main", 6, "未定義のＢＧが使用されている:7", false},
      {"main", 7, "未定義のＣＧが使用されている:8", false},
      {"main", 8, "未定義のキャラＩＤが使用されている:zzz", false},
      {"main", 9, "未定義の服装ＩＤが使用されている:swim", false},
      {"main", 10, "未定義の表情番号が使用されている:1", false},
      {"main", 12, "パラメータidが指定されていません", false},
      {"main", 13, "パラメータは、数値である必要があります(se=loud)", false},
      {"main", 13, "パラメータは、数値である必要があります(shake=x)", false},  // in the written order
      {"main", 14, "コマンド書式エラー(10)", false},
      {"side", 2, "ボイスファイルが存在しない:gone.ogg", true},
  };
  // Value 1 reports missing voices, while 0 and 2 leave them out; every other fault is reported in
  // all three runs.
  for (const int fileCheck : {1, 0, 2}) {
    SCOPED_TRACE(fileCheck);
    checked_system_->GetLong("check_avg/behavior/check_fileexist")->Set(fileCheck);
    ASSERT_EQ(checked_->ScriptCheck(director_.get()), S_OK);
    std::string expected = "§スクリプトエラーチェック\r\n";
    const Fault* last = nullptr;
    for (const Fault& f : faults) {
      if (f.voice && fileCheck != 1) continue;
      // A null message means the text overflow of row 3, whose message carries all 200 bytes.
      const std::string message = f.message ? f.message : "テキストがはみ出している:" + longText;
      char head[16];
      // The row number is right-aligned in eight columns, e.g. row 3 gives "       3".
      std::snprintf(head, sizeof head, "%8d", f.row);
      // A header is written once per file and row, so row 13's two messages share one header.
      if (!last || last->file != f.file || last->row != f.row)
        expected += "■[エラー発生:" + std::string(head) + "行目(" + std::to_string(f.row) + ")]\r\n";
      last = &f;
      expected += "[" + std::string(f.file) + "(" + std::to_string(f.row) + "):" + std::to_string(f.row) + "] " +
                  message + "\r\n";
    }
    EXPECT_EQ(ErrorSection(), expected);
  }
  // After the check the director is still attached to the test's player.
  EXPECT_EQ(director_->GetPlayer(), player_.get());
}

}  // namespace
