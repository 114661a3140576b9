// The name dialog's keys and clicks in the program's game on the demo data, run headless by an
// input script over a story of the test's own: a page, the name entry, pages after it. While the
// dialog is up the player presses what the game binds to its own requests (Escape the system
// menu, P auto-play, Space and the right button hiding the windows, the wheel backlog mode, the
// middle button auto-play), then leaves it; the page after the entry must be the plain page.
// Checked on a job-tree dump of that page.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "adv/game/app_class.h"
#include "adv/game/name_dialog.h"
#include "test_support/demo_run_test_env.h"
#include "test_support/job_tree_boxes.h"
#include "test_support/running_script.h"

namespace {

using DemoNameDialogTest = DemoRunTest;

// The centre of an item of the dialog, which stands centred on the 800 x 600 screen.
BgPoint Centre(AvgNameDialog::Item item) {
  const BgRect r = AvgNameDialog::ItemRect(item);
  return {400 - AvgNameDialog::kWidth / 2 + (r.left + r.right) / 2, 300 - AvgNameDialog::kHeight / 2 + (r.top + r.bottom) / 2};
}

std::string MoveOnto(AvgNameDialog::Item item) {
  const BgPoint p = Centre(item);
  return "move " + std::to_string(p.x) + " " + std::to_string(p.y);
}

TEST_F(DemoNameDialogTest, WhatTheDialogTookNeverReachesTheGame) {
  UseStory("name_dialog_test",
           "%line%,%seq%,%voice%,%truename%,%name%,%text%,%comment%\r\n"
           "1,@demo_start,,,,,\r\n2,,,,,一枚目。,\r\n3,$name_entry,,,,,\r\n4,,,,,二枚目。,\r\n5,,,,,三枚目。,\r\n"
           "6,,,,,四枚目。,\r\n");
  // What the player does once the dialog has shown (ms after the line before, and the line),
  // then Cancel clicked unless the dialog is gone.
  const struct {
    const char* what;
    std::vector<std::pair<int, std::string>> lines;
    bool cancel;
  } cases[] = {
      {"Escape, which cancels", {{0, "key down Escape"}, {40, "key up Escape"}}, false},
      {"P typed", {{0, "key down P"}, {40, "key up P"}}, true},
      {"Space typed", {{0, "key down Space"}, {40, "key up Space"}}, true},
      {"a right click", {{0, MoveOnto(AvgNameDialog::GIVEN)}, {100, "press right"}, {40, "release right"}}, true},
      {"the wheel turned up", {{0, MoveOnto(AvgNameDialog::GIVEN)}, {100, "wheel 1"}}, true},
      {"a middle click", {{0, MoveOnto(AvgNameDialog::GIVEN)}, {100, "press middle"}, {40, "release middle"}}, true},
  };
  const std::string trees = scratch_.Dir() + "/trees";
  ::setenv("VESK_TREE_DUMP", trees.c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each run from a fresh save folder (nothing read, no name entered) with dumps of its own.
    for (const std::string& folder : {std::string("save"), trees}) {
      std::filesystem::remove_all(folder);
      std::filesystem::create_directory(folder);
    }
    RunningScript run{kDemoNewGame, 1600, 700, 540};
    run.Page("一枚目");
    // The prompt's change button opens the dialog; after it, the prompt again, accepted.
    run.At(0, "wait NameEnteryQueryWindow");
    run.At(900, "click VeskBasicButton#1");
    run.At(0, "wait AvgNameDialog");
    run.At(900, "dump dialog");
    for (const auto& [dt, line] : c.lines) run.At(dt, line);
    if (c.cancel) run.ClickAt(300, Centre(AvgNameDialog::CANCEL).x, Centre(AvgNameDialog::CANCEL).y, 100);
    run.At(0, "wait NameEnteryQueryWindow");
    run.At(900, "click VeskBasicButton#0");
    // The page after, once a request it ran would have opened its screen.
    run.At(0, "wait text:二枚目");
    run.At(2500, "dump page");
    run.At(1000, "quit");
    backend_.Feed(run.text);
    EXPECT_EQ(RunGame(""), 0);
    EXPECT_TRUE(platform::headless::MessageBoxes().empty());
    EXPECT_NE(platform::FileText(trees + "/dialog.txt").find("AvgNameDialog "), std::string::npos);
    const std::string page = platform::FileText(trees + "/page.txt");
    // Still the page after the entry (auto-play would have turned it), with no system menu, no
    // auto-play or backlog panel, the text window shown.
    EXPECT_NE(page.find("text=\"二枚目。\""), std::string::npos) << "the page turned";
    for (const char* leaked : {"AvgCommonMenu", "AvgAutoplayWin", "AvgHistoryWin"})
      EXPECT_EQ(JobLine(page, leaked), "");
    EXPECT_NE(JobLine(page, "AVG_TextWindow").find("visible=1"), std::string::npos) << JobLine(page, "AVG_TextWindow");
  }
}

}  // namespace
