/*
 * Checks AvgDirector's command handling in the director test environment. Each test hands
 * ExecCommand a command row, then reads back what was written in the system, local and page
 * databases or in the fake fader's log. The state commands run as one table whose rows inherit the
 * state left by the rows before them. The chapter title is checked both from "$set_title" and from
 * the label lookup, and the letterbox and staff roll commands are checked for how they restage the
 * page and which fades they start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sjis.h"
#include "test_support/game_director_test_env.h"

namespace {

class DirectorCommandsTest : public GameDirectorTestEnv {
 protected:
  // A command row as the player hands it over.
  VESK_SC_SEQ_RESULT Exec(const char* command, const std::vector<std::string>& params = {}) {
    // A fresh node on each call, so no param of one command reaches the next.
    ref_ptr<IGCDBNode> page(new VeskCDBNode());
    page->GetString("sequence/command")->Set(command);
    for (std::size_t i = 0; i < params.size(); ++i)
      page->GetStringArray("sequence/param")->Set(params[i].c_str(), static_cast<std::int32_t>(i));
    return Game()->ExecCommand(page.get());
  }
  IGCDBNode* Local() { return player_->GetLocalDB(); }
  IGCDBNode* System() { return player_->GetSystemDB(); }
  IGCDBNode* Page() { return player_->GetPageNode(); }
  std::string Title() { return platform::ToUtf8(ReadDbString(Local(), "/system/chaptor/title")); }
  std::vector<std::string> FadeKinds() {
    std::vector<std::string> kinds;
    // Keeps the text after each line's first space; a line with no space stays whole, because npos
    // plus one wraps to 0.
    for (const std::string& line : fader_->log) kinds.push_back(line.substr(line.find(' ') + 1));
    return kinds;
  }
};

TEST_F(DirectorCommandsTest, StateCommandsWriteTheirItems) {
  const struct {
    const char* command;
    std::vector<std::string> params;
    std::int32_t frametype, person, heroine;
  } steps[] = {
      {"$otherview_begin", {"3"}, 1, 3, 0},      {"$otherview_end", {}, 0, 0, 0},
      {"$otherview_begin", {"-2x"}, 1, -2, 0},   {"$otherview_begin", {"abc"}, 1, 0, 0},
      {"$heroine_begin", {}, 1, 0, 1},           {"$heroine_end", {}, 1, 0, 0},
      {"$logic_main", {}, 1, 0, 0},              {"$no_such_command", {"1"}, 1, 0, 0},
      {"$OTHERVIEW_END", {}, 1, 0, 0},  // commands compare exactly
  };
  // State carries between rows: "$heroine_end" leaves frametype 1 from the "abc" row, and the
  // unknown and upper-case commands change nothing yet still return SC_SEQ_CONTINUE.
  for (const auto& s : steps) {
    EXPECT_EQ(Exec(s.command, s.params), SC_SEQ_CONTINUE) << s.command;
    EXPECT_EQ(ReadDbLong(System(), "avg/viewpoint/frametype"), s.frametype) << s.command;
    EXPECT_EQ(ReadDbLong(System(), "avg/viewpoint/person"), s.person) << s.command;
    EXPECT_EQ(ReadDbLong(Local(), "/Ostera/HeroineView"), s.heroine) << s.command;
  }
}

TEST_F(DirectorCommandsTest, ChapterTitleFromTheCommandAndFromLabels) {
  IGCDBNode* chapters = player_->GetTableDB()->GetNode("chapter");
  chapters->GetString("Ch_Dawn/title")->Set(platform::ToSjis("第一章 夜明け").c_str());
  chapters->GetString("ch_dusk/title")->Set(platform::ToSjis("第二章 黄昏").c_str());
  EXPECT_EQ(Exec("$set_title", {platform::ToSjis("序章")}), SC_SEQ_CONTINUE);
  EXPECT_EQ(Title(), "序章");
  const struct {
    const char* label;
    const char* title;
  } labels[] = {{"not_a_chapter", "序章"}, {"ch_dawn", "第一章 夜明け"}, {"CH_DUSK", "第二章 黄昏"},
                {"ch_dus", "第二章 黄昏"}, {"Ch_Dawn", "第一章 夜明け"}};
  // Matching is case-insensitive on whole names: "CH_DUSK" finds "ch_dusk", while "not_a_chapter"
  // and "ch_dus" leave the previous title in place.
  for (const auto& l : labels) {
    EXPECT_EQ(Game()->ShowChapterTitle(l.label), 0);
    EXPECT_EQ(Title(), l.title) << l.label;
  }
}

// The letterbox commands stage the row again as a page without text: a cross fade of the given
// time that does not wait, the zoom mode changed, the window's hide setting kept.
TEST_F(DirectorCommandsTest, LetterboxCommandsRestageThePageWithoutText) {
  const struct {
    const char* command;
    const char* ms;
    std::int32_t hide, mode;
  } cases[] = {{"$st_L_begin", "1800", 1, 10}, {"$st_L_end", "600", 0, 0}, {"$st_L_begin", "", 0, 10}};
  Game()->realPlanes = true;
  // The third case passes an empty time, which both atoi and the command read as 0.
  for (const auto& c : cases) {
    // Each case refills text, hide, cg and overlap, because the previous case removed or restaged
    // them.
    Page()->GetString("text/text")->Set("old text");
    Page()->GetLong("page_setting/window/hide")->Set(c.hide);
    Page()->GetLong("plane/cg/no")->Set(4);
    Page()->GetString("plane/overlap/name")->Set("bg/x.pgx");
    fader_->log.clear();
    EXPECT_EQ(Exec(c.command, {c.ms}), SC_SEQ_CONTINUE) << c.command;
    // The previous page keeps the text that the page had before the command.
    EXPECT_STREQ(ReadDbString(player_->GetPrevPageNode(), "text/text").c_str(), "old text");
    EXPECT_EQ(ReadDbString(Page(), "text/text"), "");
    EXPECT_EQ(Page()->FindNode("plane/cg"), nullptr);
    // The overlap is restaged from the current row, so the value set above does not survive.
    EXPECT_NE(ReadDbString(Page(), "plane/overlap/name"), "bg/x.pgx");
    EXPECT_EQ(ReadDbLong(Page(), "page_setting/window/hide"), c.hide) << c.command;
    EXPECT_EQ(ReadDbLong(Page(), "page_setting/scene_fade/nonwait"), 1);
    EXPECT_EQ(ReadDbString(Page(), "page_setting/scene_fade/type"), "cross");
    EXPECT_EQ(ReadDbLong(Page(), "page_setting/scene_fade/time"), std::atoi(c.ms));
    EXPECT_EQ(ReadDbLong(Page(), "plane/zoom/mode"), c.mode);
    EXPECT_EQ(ReadDbLong(Page(), "plane/zoom/time"), std::atoi(c.ms));
    const std::vector<std::string> kinds = FadeKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), std::string("fade ") + std::to_string(std::atoi(c.ms))), kinds.end())
        << c.command << " " << c.ms;
  }
}

TEST_F(DirectorCommandsTest, StaffRollTurnsTheScreenWhiteAtOnce) {
  Page()->GetString("plane/stand/0/name")->Set("mashiro");
  // The param is ignored by the staff roll.
  EXPECT_EQ(Exec("$staffroll", {"anything"}), SC_SEQ_CONTINUE);
  EXPECT_EQ(ReadDbString(Page(), "plane/overlap/name"), "bg/w.pgx");
  EXPECT_EQ(ReadDbString(Page(), "plane/stand/0/name"), "");
  EXPECT_EQ(Game()->rebuilt, std::vector<IGCDBNode*>{Page()});
  // The fader captures first and then fades with time 0; requests are enabled again by the time
  // the command returns.
  EXPECT_EQ(FadeKinds(), (std::vector<std::string>{"capture", "fade 0"}));
  EXPECT_TRUE(player_->AreRequestsEnabled());
}

}  // namespace
