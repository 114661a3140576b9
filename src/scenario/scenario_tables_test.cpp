/*
 * Tests that run Initialize on a prepared data folder and read the table database back. Item turns
 * any database item into text, so each expectation is a simple string comparison. One test checks
 * every table of a full project, one checks that each table's missing columns stop the load at
 * that table, and one checks headers beyond the search limit, compiled tables and absent tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "test_support/scenario_test_env.h"

namespace {

using TablesTest = ScenarioTest;

// An item of the table database: integer items as "%d", strings as UTF-8, absent as "<none>".
std::string Item(IGCDBNode* db, const char* path_utf8) {
  // Paths in this file are UTF-8, so they are converted with Sj before the lookup.
  IGCDBData* item = db->FindData(Sj(path_utf8).c_str());
  if (!item) return "<none>";
  // Integers come out as decimal text, so "1.500000" in the expectations is a string item, not a
  // number.
  if (item->GetType() == CDB_TYPE_LONG) return std::to_string(static_cast<IGCDBDataLong*>(item)->Get());
  if (item->GetType() == CDB_TYPE_STRING) return platform::ToUtf8(static_cast<IGCDBDataString*>(item)->Get());
  // A string array is joined with "|" in index order, and an empty array gives "".
  if (item->GetType() == CDB_TYPE_STRING_ARRAY) {
    auto* a = static_cast<IGCDBDataStringArray*>(item);
    std::string all;
    for (int i = 0; i < a->GetCount(); ++i) all += (i ? "|" : "") + std::string(a->Get(i));
    return all;
  }
  // "<other>" keeps an item of another type apart from an absent one.
  return "<other>";
}

TEST_F(TablesTest, TheProjectsTablesInTheDatabase) {
  WriteFiles("data", ProjectFiles({"_music"}));  // one table compiled
  ref_ptr<VeskScenario> player = NewPlayer();
  ref_ptr<IGCDBNode> system = SystemDb("data");
  ASSERT_EQ(player->Initialize(system.get(), false), S_OK);
  // TakeBoxes returns the reported messages; an empty list means nothing was reported.
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
  IGCDBNode* db = player->GetTableDB();
  const struct {
    const char* path;
    const char* value;
  } want[] = {
      {"cg/1/filename", "ev01a"},
      {"cg/1/thumbnail", "ev01a_t"},
      {"cg/1/info", "海辺"},
      {"cg/1/defzoom", "1.500000"},
      {"cg/1/type", "normal"},
      {"cg/2/defzoom", "0.000000"},  // the column exists; its empty cell reads as 0
      {"cg/2/info", ""},
      {"cg/0/filename", "<none>"},   // text and empty numbers are skipped
      {"bg/10/filename", "bg_room"},  // headers found in any case
      {"bg/10/info", "部屋"},
      {"bg/10/defzoom", "1.0"},
      {"bg/10/thumbnail", "<none>"},
      {"bg/11/info", ""},
      {"stand/hana/stx", "hana.stx"},
      {"stand/hana/default_cloth", "uniform"},
      {"stand/hana/face_map/uniform/1", "10"},
      {"stand/hana/face_map/uniform/2", "2"},  // "@" stands for the face number
      {"stand/hana/face_map/uniform/3", "12"},
      {"stand/hana/face_map/casual/1", "20"},
      {"stand/hana/face_map/casual/2", "21"},
      {"stand/hana/face_map/casual/3", "<none>"},
      {"stand/ken/default_cloth", "suit"},
      {"stand/ken/face_map/suit/1", "30"},
      {"stand/ken/face_map/suit/3", "3"},
      {"stand/nobody/stx", "<none>"},  // after the definition block
      {"music/1/filename", "bgm01"},
      {"music/1/volume", "-3"},
      {"music/1/loop", "1"},
      {"music/1/title", "朝"},
      {"music/1/info", "<none>"},
      {"music/2/loop", "0"},
      {"music/2/start_pos", "1200"},
      {"music/3/loop", "1"},
      {"music/3/volume", "0"},
      {"event/1/label", "ev_sea"},
      {"event/1/cg", "1"},
      {"event/1/tn", "ev01a_t"},
      {"event/1/comment", "<none>"},
      {"event/0/label", "ev_text"},  // a text number reads as 0
      {"/variable/local/好感度", "5"},
      {"/variable/local/misc", "7"},
      {"/variable/global/clear", "1"},
      {"/variable/global/$seen", "0"},
      {"/variable/local/bad", "<none>"},
      {"/variable/global/bad", "<none>"},
      {"define/主人公", "太郎"},
      {"define/face/smile", "笑顔"},
      {"project/files", "prologue|chapter1|macro|missing"},
      {"project/macrofiles", "macro"},
      {"chapter/prologue/title", "序章"},
      {"chapter/prologue/info", "始まり"},
      {"chapter/chapter1.start/title", "第一章"},
  };
  // Streaming the path names the failing item when several expectations fail.
  for (const auto& w : want) EXPECT_EQ(Item(db, w.path), w.value) << w.path;

  // The table's flags are defined: local ones in the local databases, global ones globally.
  EXPECT_EQ(player->GetFlag(SJ("好感度")), 5);
  EXPECT_EQ(Item(player->GetLocalDefaultsDB(), "flags/misc"), "7");
  EXPECT_EQ(Item(player->GetGlobalDB(), "flags/clear"), "1");
  EXPECT_EQ(Item(player->GetGlobalDB(), "flags/%memory%"), "0");
  EXPECT_EQ(Item(player->GetLocalDB(), "flags/%cmp_flag%"), "0");
}

// A table whose required columns are missing stops the load after its message; the tables
// before it stay, the ones after it are absent.
TEST_F(TablesTest, MissingColumnsStopTheLoad) {
  const struct {
    const char* table;
    const char* header;
    const char* message;
  } cases[] = {
      {"_cg", "%no%,%filename%", "列定義が異常です（cg table)"},
      {"_bg", "%no%,%info%", "列定義が異常です（bg table)"},
      {"_music", "%filename%", "列定義が異常です（mu table)"},
      {"_event", "%no%", "列定義が異常です（event table)"},
      {"_variable", "%name%,%default%", "列定義が異常です（va table)"},
      {"_define", "%replace%", "列定義が異常です（def table)"},
      {"_project", "%macro%", "列定義が異常です（pj table)"},
      {"_chapter", "%title%", "列定義が異常です (cp table)"},
      {"_stand", "%sys%,%char_id%,%stx%\n%def_begin%,a,a.stx\n,b,\n%def_end%,,",
       "stx:キャラクター定義にファイル名がありません(b)"},
  };
  // Matches the load order in LoadDataTables; probe[i] is an item that table i writes in a full
  // project.
  const char* order[] = {"_cg", "_bg", "_stand", "_music", "_event", "_variable", "_define", "_project", "_chapter"};
  const char* probe[] = {"cg/1/filename", "bg/10/filename", "stand/hana/stx", "music/1/filename",
                         "event/1/label", "/variable/global/clear", "define/主人公", "project/files",
                         "chapter/prologue/title"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    Files files = ProjectFiles();
    // Replaces one table with a header that lacks a required column. For _stand, the header is
    // followed by a definition block whose character b has no stx.
    files[std::string(c.table) + ".csv"] = CsvText(std::string(c.header) + "\n");
    // Clears the previous case's files before writing this case's files.
    std::filesystem::remove_all("data");
    WriteFiles("data", files);
    ref_ptr<VeskScenario> player = NewPlayer();
    ref_ptr<IGCDBNode> system = SystemDb("data");
    EXPECT_EQ(player->Initialize(system.get(), true), E_FAIL);
    EXPECT_FALSE(player->IsInitialized());
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{c.message});
    // Tables before the failed one must have written their probe, and the failed table and every
    // table after it must not. For _stand, hana is missing because stand items are written only
    // after the whole block has been read.
    bool before = true;
    for (std::size_t i = 0; i < std::size(order); ++i) {
      if (std::string(order[i]) == c.table) {
        before = false;
        EXPECT_EQ(Item(player->GetTableDB(), probe[i]), "<none>") << "the failed table";
        continue;
      }
      EXPECT_EQ(Item(player->GetTableDB(), probe[i]) != "<none>", before) << probe[i];
    }
    // A failed start leaves the player with no files.
    EXPECT_TRUE(player->Files().empty());
  }
}

TEST_F(TablesTest, MissingTablesAndFarColumns) {
  Files files;
  // Column 100 is beyond the search: %thumbnail% is not found there.
  std::string header = "%no%,%filename%";
  // The two named headers take columns 0 and 1, and 98 "x" headers take columns 2 to 99, so
  // %thumbnail% lands on column 100, one past the 100 columns searched.
  for (int i = 2; i < 100; ++i) header += ",x";
  files["_cg.csv"] = CsvText(header + ",%thumbnail%\n");
  // bg exists only in compiled form.
  files["_bg.bcs"] = CompileCsv(CsvText("%no%,%filename%\n3,b3\n"));  // .bcs when there is no .csv
  WriteFiles("data", files);
  ref_ptr<VeskScenario> player = NewPlayer();
  ref_ptr<IGCDBNode> system = SystemDb("data");
  EXPECT_EQ(player->Initialize(system.get(), false), E_FAIL);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"列定義が異常です（cg table)"});

  // Upper- and mixed-case headers match, and the same player can initialise again after a failure.
  files["_cg.csv"] = CsvText("%NO%,%FILENAME%,%Thumbnail%\n");
  WriteFiles("data", files);
  EXPECT_EQ(player->Initialize(system.get(), true), S_OK);  // every other table is missing
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
  EXPECT_EQ(Item(player->GetTableDB(), "bg/3/filename"), "b3");
  EXPECT_EQ(Item(player->GetTableDB(), "project/files"), "");
  EXPECT_TRUE(player->Files().empty());
}

}  // namespace
