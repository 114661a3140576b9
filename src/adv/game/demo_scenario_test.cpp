// The demo game's scenario (demo/scenario/demo.csv, UTF-8 as written) read by the player and
// run to its end: narration, speakers with and without a true name, ruby, a voice, and the
// three-way choice, each choice taken once (the first passes the bookmark's event and the library
// card); every ending goes on through the interlude (demo/scenario/backlog.csv) to the epilogue.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adv/game/config_page.h"
#include "scenario/db_read.h"
#include "test_support/recording_director.h"
#include "test_support/scenario_test_env.h"

namespace {

class DemoScenarioTest : public ScenarioPlayerTest {
 protected:
  void Load() {
    // The main road and the scenes it passes through: the bookmark's event, the library card and
    // the interlude.
    for (const char* name : {"demo", "backlog", "gallery", "names"}) {
      std::ifstream in(std::string(VESK_DEMO_SOURCE_DIR "/scenario/") + name + ".csv", std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      ASSERT_FALSE(text.str().empty()) << name;
      ASSERT_EQ(AddFile(name, text.str()), S_OK) << name;
    }
    // The demo's variables ("name,type,default" rows under a header).
    std::ifstream variables(VESK_DEMO_SOURCE_DIR "/scenario/_variable.csv");
    std::string row;
    std::getline(variables, row);
    while (std::getline(variables, row)) {
      std::stringstream cells(row);
      std::string name, type, value;
      std::getline(cells, name, ',');
      std::getline(cells, type, ',');
      std::getline(cells, value, ',');
      if (!name.empty()) player_->DefineFlag(name.c_str(), type != "global", std::stoi(value), true);
    }
  }
  static std::string Text(IGCDBNode* page, const char* path) { return platform::ToUtf8(ReadDbString(page, path)); }
};

TEST_F(DemoScenarioTest, PagesAndTheChoiceRunToTheEnd) {
  // The first branch passes the bookmark's event (two pages), the walk through the corridor, the
  // memory, the rooftop, the gate and the night picture (eleven pages) and the library card's
  // name entry and drum (four pages).
  const struct {
    int choice;
    const char* branch;  // the page text after the choice
    std::size_t pages;
  } table[] = {{1, "「もう少しだけ、ここで調べてみよう」", 30},
               {2, "「屋上なら、誰にも聞かれないね」", 13},
               {3, "その日は、栞を鞄にしまって帰ることにした。", 13}};
  Load();
  IGCDBNode* global = player_->GetGlobalDB();
  global->GetLong("exitcount")->Set(0);
  std::int32_t endings = 0;
  for (const auto& row : table) {
    ref_ptr<VeskRecordingDirector> director(new VeskRecordingDirector());
    director->menu_choice = row.choice;
    ASSERT_EQ(player_->Restart(nullptr), S_OK);
    ASSERT_EQ(player_->Go("demo_start"), S_OK);
    ASSERT_EQ(player_->Run(director.get()), S_OK);
    EXPECT_TRUE(TakeReports().empty());

    ASSERT_EQ(director->pages.size(), row.pages);
    IGCDBNode* narration = director->pages[0].get();
    EXPECT_EQ(Text(narration, "text/name"), "");
    IGCDBNode* ruby = director->pages[1].get();
    EXPECT_EQ(Text(ruby, "text/name"), "真白");
    EXPECT_NE(Text(ruby, "text/text").find("＜栞＝しおり＞"), std::string::npos);
    IGCDBNode* voiced = director->pages[2].get();
    EXPECT_EQ(Text(voiced, "text/name"), "小夜");
    EXPECT_EQ(Text(voiced, "text/voice"), "sayo_001.wav");
    IGCDBNode* hidden = director->pages[3].get();
    EXPECT_EQ(Text(hidden, "text/name"), "？？？");
    EXPECT_EQ(Text(hidden, "text/true_name"), "謎の声");

    ASSERT_EQ(director->menus.size(), 1u);
    IGCDBNode* menu = director->menus[0].get();
    IGCDBData* order = menu->FindData("menu_info/order");
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->GetType(), CDB_TYPE_LONG_ARRAY);
    EXPECT_EQ(static_cast<IGCDBDataLongArray*>(order)->GetCount(), 3);
    EXPECT_EQ(Text(menu, "menu_item/2/text"), "屋上へ行く");

    EXPECT_EQ(Text(director->pages[5].get(), "text/text"), row.branch) << row.choice;
    if (row.choice == 1) {
      // The bookmark's event with its picture, then the library card.
      IGCDBNode* event = director->pages[6].get();
      EXPECT_EQ(Text(event, "text/text"), "窓辺の光の中で、栞が静かに揺れていた。");
      EXPECT_EQ(ReadDbLong(event, "plane/cg/no"), 11);
      EXPECT_EQ(Text(director->pages[7].get(), "text/name"), "真白");
      EXPECT_EQ(Text(director->pages[8].get(), "text/text"), "夕焼けの廊下を、三人で歩いた。");
      EXPECT_EQ(Text(director->pages[19].get(), "text/text"), "貸出カードの名前の欄は、まだ空いていた。");
    }
    // Every voiced speaker has a volume slider of her own: the voice manager looks her volume up
    // by the page's true name.
    for (auto& page : director->pages) {
      if (ReadDbString(page.get(), "text/voice").empty()) continue;
      const std::string speaker = ReadDbString(page.get(), "text/true_name");
      bool featured = false;
      for (int i = 0; i < kFeaturedSpeakers; ++i) featured = featured || GetFeaturedSpeaker(i).name == speaker;
      EXPECT_TRUE(featured) << platform::ToUtf8(speaker);
    }
    // Every page stands on a background or an event picture.
    for (auto& page : director->pages)
      EXPECT_TRUE(ReadDbLong(page.get(), "plane/bg/no") != 0 || ReadDbLong(page.get(), "plane/cg/no") != 0)
          << Text(page.get(), "text/text");
    // The ending, then the interlude's six pages to the epilogue.
    const std::size_t ending = row.pages - 7;
    EXPECT_EQ(Text(director->pages[ending].get(), "text/text"), "――続く。");
    EXPECT_EQ(Text(director->pages[ending + 1].get(), "text/name"), "紬");
    EXPECT_EQ(Text(director->pages.back().get(), "text/text"), "おしまい。");
    // Each ending counts itself into the global "exitcount".
    EXPECT_EQ(global->GetLong("exitcount")->Get(), ++endings);
  }
}

}  // namespace
