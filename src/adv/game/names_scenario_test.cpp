// The demo's name-entry and drum scene (demo/scenario/names.csv, UTF-8 as written): the two
// commands reach the director in their places, the scene goes on to the ending and the interlude,
// and the page after the name entry shows the entered name through the name marker.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "scenario/scenario_markup.h"
#include "test_support/recording_director.h"
#include "test_support/scenario_test_env.h"

namespace {

class NamesScenarioTest : public ScenarioPlayerTest {};

struct Joined : IGScTextTarget {
  HRESULT AddText(const char* text, const char*, std::int32_t) override {
    all += text;
    return S_OK;
  }
  std::string all;
};

TEST_F(NamesScenarioTest, NameEntryThenTheDrumBetweenTheirPages) {
  // The scene goes on to the main road's ending.
  for (const char* name : {"names", "demo", "backlog"}) {
    std::ifstream in(std::string(VESK_DEMO_SOURCE_DIR "/scenario/") + name + ".csv", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(AddFile(name, text.str()), S_OK);
  }
  player_->DefineFlag("endings", true, 0, true);
  ref_ptr<VeskRecordingDirector> director(new VeskRecordingDirector());
  ASSERT_EQ(player_->Restart(nullptr), S_OK);
  ASSERT_EQ(player_->Go("names_start"), S_OK);
  ASSERT_EQ(player_->Run(director.get()), S_OK);
  EXPECT_TRUE(TakeReports().empty());

  std::vector<std::string> order;
  for (const std::string& call : director->calls)
    if (call.rfind("ExecCommand", 0) == 0)
      order.push_back(call);
    else if (call.rfind("PlayTextPage", 0) == 0)
      order.push_back("page");
  // The scene's own pages and commands, then the ending's page; the interlude follows.
  const std::vector<std::string> want = {"page", "ExecCommand $name_entry ", "page", "page", "ExecCommand $M_select ",
                                         "page", "page"};
  ASSERT_GE(order.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(want.size())), want);
  ASSERT_EQ(director->pages.size(), 11u);
  EXPECT_EQ(platform::ToUtf8(ReadDbString(director->pages[4].get(), "text/text")), "――続く。");
  EXPECT_EQ(platform::ToUtf8(ReadDbString(director->pages[10].get(), "text/text")), "おしまい。");

  // The name as the name entry leaves it.
  IGCDBNode* local = player_->GetLocalDB();
  local->GetLong("namemod/enable")->Set(1);
  local->GetString("namemod/current/last")->Set(platform::ToSjis("やまだ").c_str());
  local->GetString("namemod/current/first")->Set(platform::ToSjis("ひかり").c_str());
  Joined shown;
  ASSERT_EQ(AddScenarioText(&shown, ReadDbString(director->pages[1].get(), "text/text").c_str(), player_.get()), S_OK);
  EXPECT_EQ(platform::ToUtf8(shown.all), "「やまだひかり、ね。よろしく」");
}

}  // namespace
