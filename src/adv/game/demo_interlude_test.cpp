// The demo's interlude (demo/scenario/backlog.csv) read by the player and run to its end: every
// game command reaches the director with its parameters, the voiced pages carry their voices and
// each label entered is offered to the director as a chapter.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scenario/db_read.h"
#include "test_support/recording_director.h"
#include "test_support/scenario_test_env.h"

namespace {

std::string Source(const char* name) {
  std::ifstream in(std::string(VESK_DEMO_SOURCE_DIR "/scenario/") + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DemoInterludeTest : public ScenarioPlayerTest {};

TEST_F(DemoInterludeTest, EveryGameCommandReachesTheDirector) {
  ASSERT_EQ(AddFile("backlog", Source("backlog.csv")), S_OK);
  ref_ptr<VeskRecordingDirector> director(new VeskRecordingDirector());
  ASSERT_EQ(player_->Restart(nullptr), S_OK);
  ASSERT_EQ(player_->Go("demo_interlude"), S_OK);
  ASSERT_EQ(player_->Run(director.get()), S_OK);
  EXPECT_TRUE(TakeReports().empty());

  std::vector<std::string> commands;
  for (const std::string& call : director->calls)
    if (call.rfind("ExecCommand ", 0) == 0 || call.rfind("ShowChapterTitle ", 0) == 0)
      commands.push_back(platform::ToUtf8(call));
  const std::vector<std::string> expected = {
      "ShowChapterTitle demo_interlude",     "ExecCommand $set_title 幕間　灯の下で", "ExecCommand $otherview_begin 3", "ExecCommand $otherview_end ",
      "ExecCommand $heroine_begin ",        "ExecCommand $heroine_end ",     "ExecCommand $st_L_begin 1800",
      "ExecCommand $st_L_end 600",          "ExecCommand $logic_main ",      "ShowChapterTitle demo_epilogue",
      "ExecCommand $staffroll 0"};
  EXPECT_EQ(commands, expected);

  std::vector<std::string> voices;
  for (auto& page : director->pages)
    if (std::string v = ReadDbString(page.get(), "text/voice"); !v.empty()) voices.push_back(v);
  EXPECT_EQ(voices, (std::vector<std::string>{"tsumugi_001.wav", "shiori_001.wav"}));
}

}  // namespace
