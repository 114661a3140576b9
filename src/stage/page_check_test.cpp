/*
 * Runs CheckPage on one page built to hold a known set of faults and compares the reports in the
 * order they are made. The effect line comes first, then the cg, then each stand slot in turn. A
 * second run on the same page, marked as a command page, must report nothing. The director is
 * started and stopped around both runs.
 */
#include <gtest/gtest.h>

#include "scenario/db_read.h"
#include "stage/sc_director.h"
#include "test_support/stage_test_env.h"

namespace {

class PlainDirector final : public VeskScDirector {
 public:
  void SetupText() override {}
};

class PageCheckTest : public StageSceneTest {};

// Each planted fault is reported once; stands named "n" pass; a command page is not checked;
// the director's player comes back after the check.
TEST_F(PageCheckTest, ReportsPlantedFaults) {
  ref_ptr<PlainDirector> director(new PlainDirector());
  director->Start();
  IGCDBNode* table = player_->GetTableDB();
  ASSERT_NE(table, nullptr);
  // bg 1 is defined and cg 4 is not, so only the CG is reported.
  table->GetString("bg/1/filename")->Set("bg01");
  table->GetString("stand/a/stx")->Set("a.stx");
  table->GetString("stand/a/default_cloth")->Set("uni");
  table->GetLong("stand/a/face_map/uni/1")->Set(0);
  table->GetLong("stand/a/face_map/gym/2")->Set(0);
  table->GetString("stand/b/stx")->Set("b.stx");
  const struct {
    const char* name;
    const char* cloth;
    std::int32_t face;
  } stands[] = {{"a", "default", 1}, {"a", "", 2}, {"n", "", 0}, {"z", "", 0}, {"a", "swim", 1}, {"a", "gym", 1}, {"a", "", 7}, {"b", "", 1}};
  ref_ptr<IGCDBNode> page(new VeskCDBNode());
  page->GetLong("plane/bg/no")->Set(1);
  page->GetLong("plane/cg/no")->Set(4);
  int slot = 0;
  for (const auto& s : stands) {
    const std::string key = "plane/stand/" + std::to_string(slot++) + "/";
    page->GetString((key + "name").c_str())->Set(s.name);
    page->GetString((key + "cloth").c_str())->Set(s.cloth);
    page->GetLong((key + "face").c_str())->Set(s.face);
  }
  // A stop without an id lacks its required parameter. Effect lines are checked first, so this
  // report leads the list.
  page->GetString("effect/line/0/command")->Set("stop");
  EXPECT_EQ(director->CheckPage(player_.get(), page.get(), nullptr), S_OK);
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{
                               "パラメータidが指定されていません",
                               "未定義のＣＧが使用されている:4",
                               "未定義のキャラＩＤが使用されている:z",
                               "未定義の服装ＩＤが使用されている:swim",
                               "未定義の表情番号が使用されている:1",
                               "未定義の表情番号が使用されている:7",
                               "テーブルデータが異常:b",
                           }));
  // The director started with no player, so the borrowed one is given back as null.
  EXPECT_EQ(director->GetPlayer(), nullptr);
  // Any sequence command makes CheckPage skip the page, so the same faults give no reports.
  page->GetString("sequence/command")->Set("jump");
  EXPECT_EQ(director->CheckPage(player_.get(), page.get(), nullptr), S_OK);
  EXPECT_TRUE(TakeReports().empty());
  director->Stop();
}

}  // namespace
