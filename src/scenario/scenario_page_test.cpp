/*
 * Tests the two cell splits against tables of cases, then uses a player fixture to check define
 * replacement and how each row of a small page table is built into the page node. Inputs go
 * through Sj and outputs come back through platform::ToUtf8, so every expectation is a UTF-8
 * literal. The BuildPage cases restart the player, seed the local database and sometimes the page,
 * seek to one row and compare one subtree of the built page as a compact dump.
 */
#include "scenario/scenario_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scenario/db_read.h"
#include "test_support/scenario_test_env.h"

namespace {

// The cases show that empty text still yields one empty field, a lone comma yields two, and spaces
// around a field are kept.
TEST(CellSplits, CommaList) {
  const struct {
    const char* text;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {""}}, {"a", {"a"}}, {",", {"", ""}}, {"a,,b", {"a", "", "b"}}, {" a , b ", {" a ", " b "}},
      {"表,ソ", {"表", "ソ"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> fields;
    // Each field is converted back before comparing, so a multi-byte field stays one field only if
    // no byte inside it is taken for a comma.
    for (const std::string& f : SplitCommaList(Sj(c.text))) fields.push_back(platform::ToUtf8(f));
    EXPECT_EQ(fields, c.fields) << c.text;
  }
}

// The cases show the stop at the first empty field: "100,,50" leaves the third part empty although
// "50" follows, and ",制服" leaves both parts empty; blanks and tabs after a comma are skipped and
// only the first word is taken.
TEST(CellSplits, StandSplit) {
  const struct {
    const char* text;
    int parts;
    std::vector<std::string> out;
  } cases[] = {
      {"花子,制服", 2, {"花子", "制服"}},
      {"花子, \t制服 上着", 2, {"花子", "制服"}},
      {"花子,   ", 2, {"花子", ""}},
      {",制服", 2, {"", ""}},
      {"", 2, {"", ""}},
      {"100,20,128", 3, {"100", "20", "128"}},
      {"100,,50", 3, {"100", "", ""}},
      {",5,6", 3, {"", "", ""}},
      {"1,2", 3, {"1", "2", ""}},
      {"1,2, 3 4", 3, {"1", "2", "3"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out;
    for (const std::string& f : SplitStandCell(Sj(c.text), c.parts)) out.push_back(platform::ToUtf8(f));
    EXPECT_EQ(out, c.out) << c.text;
  }
  // The first field of 300 bytes is cut to 127; the second is 126 bytes plus one double-byte
  // character, 128 in all, and cutting at 127 would split that character, so it is dropped whole
  // and 126 remain.
  const std::vector<std::string> cut = SplitStandCell(std::string(300, 'x') + "," + std::string(126, 'y') + Sj("あ"), 2);
  EXPECT_EQ(cut[0].size(), kStandFieldMax);
  EXPECT_EQ(cut[1].size(), kStandFieldMax - 1);  // the double-byte character stays whole
}

using PageTest = ScenarioPlayerTest;

// The cases show surrounding whitespace trimmed, spaces inside the marker ignored, a define stored
// as a long skipped in favour of the table database's string, no second pass over a replaced
// value, an unknown name giving the error text, and an unclosed marker still replaced.
TEST_F(PageTest, ReplaceDefines) {
  player_->GetLocalDB()->GetString(Sj("define/主").c_str())->Set(Sj("太郎").c_str());
  player_->GetLocalDB()->GetLong(Sj("define/数").c_str())->Set(3);  // not a string: no define
  player_->GetTableDB()->GetString(Sj("define/数").c_str())->Set("three");
  player_->GetTableDB()->GetString("define/x")->Set(Sj("<!主>").c_str());
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  a <! 主 >b\t", "a 太郎b"}, {"<!数>", "three"}, {"<!x>", "<!主>"}, {"<!無>", "[置き換えエラー]"},
      {"<!主", "太郎"},  {"<", "<"}, {"表<!主>", "表太郎"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ToUtf8(player_->ReplaceDefines(Sj(c.in))), c.out) << c.in;
}

// Every row's %line% cell equals the line number its case seeks; quoted cells carry commas inside
// one column.
const char* const kPageFile =
    "%line%,%seq%,%bg%,%cg%,%ov%,%effect%,%music%,%voice%,%name%,%truename%,%text%,%comment%,%pageflag%,"
    "%st0_name%,%st0_face%,%st0_pos%,%st1_name%\n"
    "1,,\",100,200\",,,,,,,,,,,,,,\n"
    "2,,\"3,,,1.5\",,,,,,,,,,,,,,\n"
    "3,,,,,,,,,,,,,,,,\n"
    "4,,\"$prior,5\",\"$next\",,,,,,,,,,,,,\n"
    "5,,,,,,,,,,,,,\"$prior,x\",,,\n"
    "6,,,,,,,,,,,,,\"花子,制服\",\"2,3\",\"100,,50\",\n"
    "7,,,,,,,,,,,,,花子,↓,\"10,20,128\",\n"
    "8,,,,,,,,,,,,,太郎,↓,\"10,20,128\",\n"
    "9,,,,$prior,,,,,,,,,,,,$next\n"
    "10,,,,,<shake time=5 loop><fade>,,,,,,,,,,,\n"
    "11,,,,,,5,,,,,,,,,,\n"
    "12,,,,,,\",-500\",,,,,,,,,,\n"
    "13,,,,,,,\"v001,-300\",<!無い>,真名,  <!主人公>です  ,メモ,skip,,,,\n"
    "14,,,,,<bad,,,,,,,,,,,\n";

TEST_F(PageTest, BuildPage) {
  ASSERT_EQ(AddFile("page", kPageFile), S_OK);
  // Row 7 names the same stand as this seed with an arrow as its face, so face 7 and manpu 1 carry
  // over; row 8 names another stand and gets neither.
  auto kept_face = [](IGCDBNode* page) {
    page->GetString("plane/last_stand/0/name")->Set(Sj("花子").c_str());
    page->GetLong("plane/last_stand/0/face")->Set(7);
    page->GetLong("plane/last_stand/0/manpu")->Set(1);
  };
  // Row 12's empty music number keeps the seeded 9 while its volume becomes -500; row 10's two
  // effects take uids 4 and 5 and leave uid_count at 6.
  auto old_music = [](IGCDBNode* page) {
    page->GetLong("music/no")->Set(9);
    page->GetLong("music/volume")->Set(3);
    page->GetLong("effect/setting/uid_count")->Set(4);
  };
  // Worked numbers from the rows: row 2's "3,,,1.5" gives bg 3 with zoom 1.5 × 4096 = 6144, while
  // row 1 keeps the default 4096; row 3's empty bg has alpha 0; row 4's $prior and $next read the
  // macro_ref values 42 and 7; row 14's unclosed effect yields no effect node and one positioned
  // report.
  const struct Case {
    std::int32_t line;
    std::function<void(IGCDBNode* page)> setup;
    const char* path;  // of the part of the page compared
    const char* dump;
    std::vector<std::string> reports;
  } cases[] = {
      {1, nullptr, "plane/bg", "+/bg|- no=0|+/plane_info|- alpha=255|- pos=100,200|- zoom=4096,4096", {}},
      {2, nullptr, "plane/bg", "+/bg|- no=3|+/plane_info|- alpha=255|- pos=0,0|- zoom=6144,6144", {}},
      {3, nullptr, "plane",
       "+/plane|+/bg|- no=0|+/plane_info|- alpha=0|- pos=0,0|- zoom=4096,4096|+/cg|+/plane_info|- alpha=255|"
       "+/stand|+/0|+/1", {}},
      {4, nullptr, "plane", "+/plane|+/bg|- no=\"42\"|+/cg|- no=\"7\"|+/stand|+/0|+/1", {}},
      {5, nullptr, "plane/stand/0", "+/0|- cloth=\"x\"|- name=\"$prior\"|+/plane_info|- alpha=255|- pos=0,0", {}},
      {6, nullptr, "plane/stand/0",
       "+/0|- cloth=\"制服\"|- face=2|- manpu=3|- name=\"花子\"|+/plane_info|- alpha=255|- pos=100,0", {}},
      {7, kept_face, "plane/stand/0",
       "+/0|- cloth=\"default\"|- face=7|- manpu=1|- name=\"花子\"|+/plane_info|- alpha=128|- pos=10,20", {}},
      {8, kept_face, "plane/stand/0", "+/0|- cloth=\"default\"|- name=\"\"|+/plane_info|- alpha=255|- pos=0,0", {}},
      {9, nullptr, "plane",
       "+/plane|+/bg|- no=0|+/plane_info|- alpha=0|- pos=0,0|- zoom=4096,4096|+/cg|+/plane_info|- alpha=255|"
       "+/overlap|- name=\"fog\"|+/stand|+/0|+/1|- name=\"next1\"", {}},
      {10, old_music, "effect",
       "+/effect|+/line|+/0|- command=\"shake\"|- uid=4|+/param|- loop=\"true\"|- time=\"5\"|"
       "+/sys|- exec_count=0|- label=\"__label_0__\"|- lifetime=0|- stack_level=1|"
       "+/1|- command=\"fade\"|- uid=5|+/param|+/sys|- exec_count=0|- label=\"__label_0__\"|- lifetime=0|- stack_level=1|"
       "+/setting|- uid_count=6", {}},
      {11, nullptr, "music", "+/music|- from=0|- no=5|- volume=0", {}},
      {12, old_music, "music", "+/music|- from=0|- no=9|- volume=-500", {}},
      {13, nullptr, "text", "+/text|- comment=\"メモ\"|- name=\"[置き換えエラー]\"|- text=\"太郎です\"|- true_name=\"真名\"|- voice=\"v001\"", {}},
      {13, nullptr, "page_setting", "+/page_setting|+/page_skip|- pageflag=\"skip\"|+/voice_setting|- volume=-300", {}},
      {14, nullptr, "effect", "", {"[page(14):14] コマンド書式エラー(2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Restarting first keeps page state from leaking between cases, so the defines and macro
    // references are set again after it.
    player_->Restart(nullptr);
    IGCDBNode* local = player_->GetLocalDB();
    local->GetString(Sj("define/主人公").c_str())->Set(Sj("太郎").c_str());
    local->GetString("macro_ref/page/prior/plane/bg/no")->Set("42");
    local->GetString("macro_ref/page/next/plane/cg/no")->Set("7");
    local->GetString("macro_ref/page/prior/plane/stand/0/name")->Set("prior0");
    local->GetString("macro_ref/page/next/plane/stand/1/name")->Set("next1");
    local->GetString("macro_ref/page/prior/plane/overlap/name")->Set("fog");
    ASSERT_EQ(player_->SeekLabelLine("__label_0__", c.line), S_OK);
    IGCDBNode* page = player_->GetPageNode();
    if (c.setup) c.setup(page);
    // Reports raised during setup are taken and dropped, so only those of BuildPage are compared.
    TakeReports();
    EXPECT_EQ(player_->BuildPage(page, page), S_OK);
    EXPECT_EQ(CompactDump(DumpUtf8(page->FindNode(c.path))), c.dump);
    EXPECT_EQ(TakeReports(), c.reports);
    EXPECT_EQ(ReadDbString(page, "exec_ptr/label"), "__label_0__");
    EXPECT_EQ(ReadDbLong(page, "exec_ptr/lineno"), c.line);
  }
}

}  // namespace
