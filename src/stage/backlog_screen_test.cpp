#include "stage/backlog_screen.h"

#include <gtest/gtest.h>

#include "test_support/backlog_test_env.h"

namespace {

// With the box-glyph fonts a row is the name line and up to five lines of 24 characters,
// 30 pixels apart, 20 high, plus the margins: 4 × 30 ... 5 × 30 + 20 + 10 + 5.
constexpr std::int32_t kRow = 185;
// The text area's middle.
constexpr std::int32_t kMiddle = 300;

class BacklogScreenTest : public BacklogTestEnv {};

TEST_F(BacklogScreenTest, LoadsTwelveRowsThenThreePerFrameIntoTheSlotsOnly) {
  // A node that claims more entries than it has slots fills the slots and no more.
  std::vector<Entry> entries = Plain(40);
  entries[3] = Entry{};  // an entry without items reads as empty
  ref_ptr<IGCDBNode> node = Backlog(20, 40, entries);
  ref_ptr<HisotryTextJob> job = Open(node.get());
  EXPECT_EQ(job->GetRowHeight(), kRow);
  for (std::int32_t loaded : {12, 15, 18, 20, 20}) {
    Run(10);
    EXPECT_EQ(job->GetLoadedCount(), loaded);
  }
  ASSERT_EQ(job->Rows().size(), 20u);
  for (std::int32_t i = 0; i < 20; ++i) {
    const HistoryRow& row = job->Rows()[static_cast<std::size_t>(i)];
    EXPECT_TRUE(row.loaded);
    EXPECT_EQ(row.index, i);
    EXPECT_EQ(row.height, kRow);
    EXPECT_EQ(row.top, -(i + 1) * kRow) << i;
    EXPECT_EQ(row.text, i == 3 ? "" : "T" + std::to_string(i));
    EXPECT_EQ(row.name, i == 3 ? "" : "N" + std::to_string(i));
  }
  // The slider runs from the oldest row at the top to the newest at the bottom.
  Feed("0 move 670 300\n10 press left\n20 move 670 100\n");
  Run(60);
  EXPECT_EQ(job->GetSelected(), 19);
}

TEST_F(BacklogScreenTest, SmallAndEmptyBacklogsStayOnTheirOnlyRow) {
  const struct {
    std::int32_t max, num, loaded;
  } cases[] = {{0, 0, 0}, {0, 5, 0}, {1, 1, 1}, {4, -2, 0}, {4, 1, 1}};
  for (const auto& c : cases) {
    ref_ptr<IGCDBNode> node = Backlog(c.max, c.num, Plain(5));
    ref_ptr<HisotryTextJob> job = Open(node.get());
    Feed("0 key down Up\n10 key up Up\n20 key down Down\n30 key up Down\n40 wheel 1\n60 wheel -1\n");
    for (int i = 0; i < 10; ++i) {
      Run(10);
      EXPECT_EQ(job->GetSelected(), 0);
    }
    EXPECT_EQ(job->GetLoadedCount(), c.loaded) << c.max << " " << c.num;
    EXPECT_FALSE(job->IsClosed());
    EXPECT_EQ(job->SelectButton()->IsVisible(), c.loaded > 0);
    job->Detach();
    Run(10);
  }
}

// The selected row's centre comes to the text area's middle in a quadratic ease-out over
// 400 ms; a jump longer than five rows starts 30 pixels short of its target.
TEST_F(BacklogScreenTest, ScrollsEachSelectionIntoTheMiddle) {
  ref_ptr<IGCDBNode> node = Backlog(21, 21, Plain(21));
  ref_ptr<HisotryTextJob> job = Open(node.get());
  const std::int32_t first = -kRow / 2 - 1;  // row 0's centre: -185 + 92
  const struct {
    int t;
    std::int32_t position;
  } start[] = {{10, 0}, {210, first * 3 / 4}, {400, -92}, {410, first}, {500, first}};
  for (const auto& s : start) {
    Run(s.t - t_);
    EXPECT_EQ(job->GetScrollPosition(), s.position) << s.t;
  }
  // Drag the thumb from the bottom to the top: the slider moves in the input pass of the frame
  // at 20, the next frame selects row 20 and the one after starts the scroll.
  Feed("0 move 670 440\n10 press left\n20 move 670 155\n60 release left\n");
  Run(30);
  EXPECT_EQ(job->GetSelected(), 20);
  Run(10);
  const std::int32_t target = -21 * kRow + kRow / 2;  // -3793
  const int changed = t_;
  // 0.25 · (target + 30) + 0.75 · target, truncated, halfway through.
  for (const auto& s : {std::pair{0, target + 30}, std::pair{200, -3785}, std::pair{390, -3792}, std::pair{400, target}}) {
    Run(changed + s.first - t_);
    EXPECT_EQ(job->GetScrollPosition(), s.second) << s.first;
  }
  EXPECT_EQ(job->GetSettleTime(), 0);
  Run(100);
  EXPECT_EQ(job->GetSettleTime(), 100);

  // Only the rows within half a text area of the scroll range have text sprites, placed about
  // the middle.
  for (const HistoryRow& row : job->Rows()) {
    const bool near = row.index >= 19;
    EXPECT_EQ(row.textSprite.GetRaw() != nullptr, near) << row.index;
    if (!near) continue;
    std::int32_t w = 0, h = 0;
    VeskTextSprite* t = row.textSprite.GetRaw();
    t->GetSize(&w, &h);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(t->GetPosition()->x, 100);
    EXPECT_EQ(t->GetPosition()->y, kMiddle + kRow / 2 + row.top - h / 2 - target);
  }
  // The selection bar covers the selected row.
  EXPECT_EQ(job->SelectButton()->GetPosition()->y, kMiddle + (-21 * kRow) - target);
  std::int32_t w = 0, h = 0;
  job->SelectBar()->GetSize(&w, &h);
  EXPECT_EQ(std::pair(w, h), std::pair(500, kRow));
  IGBg* shown = nullptr;
  ASSERT_EQ(job->SelectBar()->Picture()->GetImage(&shown, nullptr), S_OK);
  shown->GetSize(&w, &h);
  shown->Release();
  EXPECT_EQ(std::pair(w, h), std::pair(500, kRow));
}

// Keys step one entry per trigger; after a second held, two.
TEST_F(BacklogScreenTest, HeldKeysSpeedUpAfterASecond) {
  ref_ptr<IGCDBNode> node = Backlog(30, 30, Plain(30));
  ref_ptr<HisotryTextJob> job = Open(node.get());
  Run(100);
  Feed("0 key down Up\n1250 key up Up\n");
  // Triggers at the press, after 400 ms, then every 150 ms (on the first frame past each).
  const struct {
    int t;
    std::int32_t selected;
  } table[] = {{0, 1}, {400, 1}, {410, 2}, {560, 3}, {710, 4}, {860, 5}, {1000, 5}, {1010, 7}, {1160, 9}, {1400, 9}};
  const int pressed = t_ + 10;  // the event is due now and seen at the next frame
  for (const auto& row : table) {
    Run(pressed + row.t - t_);
    EXPECT_EQ(job->GetSelected(), row.selected) << row.t;
  }
  // Down and the wheel toward the user move to newer entries, the wheel away to older ones.
  const struct {
    const char* script;
    std::int32_t selected;
  } moves[] = {{"0 key down Down\n10 key up Down\n", 8},
               {"0 wheel -1\n", 7},
               {"0 wheel 2\n", 8},
               {"0 key down PageDown\n10 key up PageDown\n", 7},
               {"0 key down PageUp\n10 key up PageUp\n", 8},
               // The up and down buttons.
               {"0 move 660 110\n10 press left\n20 release left\n", 9},
               {"0 move 660 470\n10 press left\n20 release left\n", 8}};
  for (const auto& m : moves) {
    Feed(m.script);
    Run(100);
    EXPECT_EQ(job->GetSelected(), m.selected) << m.script;
  }
}

TEST_F(BacklogScreenTest, AClickSelectsTheRowUnderIt) {
  ref_ptr<IGCDBNode> node = Backlog(3, 3, Plain(3));
  ref_ptr<HisotryTextJob> job = Open(node.get());
  Run(500);
  // Row 0 is centred; row 1 shows from the top of the text area down to y = 148; row 1's text is
  // 65 high, so between 148 and the selected row there is nothing.
  const struct {
    const char* script;
    std::int32_t selected;
  } clicks[] = {{"0 move 300 200\n10 press left\n20 release left\n", 0},
                {"0 move 50 120\n10 press left\n20 release left\n", 0},
                {"0 move 300 120\n10 press left\n20 release left\n", 1},
                // Row 0 now lies below the selected row 1, cut at the text area's bottom.
                {"0 move 300 470\n10 press left\n20 release left\n", 0}};
  for (const auto& c : clicks) {
    Feed(c.script);
    Run(500);
    EXPECT_EQ(job->GetSelected(), c.selected) << c.script;
  }
}

TEST_F(BacklogScreenTest, CancelArrowsAndTheExitButtonClose) {
  const char* scripts[] = {
      "0 key down Escape\n10 key up Escape\n", "0 press right\n10 release right\n", "0 key down Left\n10 key up Left\n",
      "0 key down Right\n10 key up Right\n", "0 move 710 30\n10 press left\n20 release left\n"};
  for (const char* script : scripts) {
    ref_ptr<IGCDBNode> node = Backlog(2, 2, Plain(2));
    ref_ptr<HisotryTextJob> job = Open(node.get());
    Run(100);
    EXPECT_FALSE(job->IsClosed());
    Feed(script);
    Run(50);
    EXPECT_TRUE(job->IsClosed()) << script;
    job->Detach();
    Run(10);
  }
}

// The selected entry's voice plays by itself only once the scroll has settled, and by the
// play button; an entry without a voice disables the button; the voice ends with the screen.
TEST_F(BacklogScreenTest, ReplaysTheSelectedVoice) {
  std::vector<Entry> entries = {{"A", "a", "a.wav", 0}, {"B", "b", "", 0}, {"C", "c", "c.wav", 0}};
  ref_ptr<IGCDBNode> node = Backlog(3, 3, entries);
  SetGlobalString("config/history/voice_auto_replay", "enable");
  ref_ptr<HisotryTextJob> job = Open(node.get());
  Listen();
  Run(390);
  EXPECT_EQ(Heard(), std::pair(0, 0));
  Run(20);
  Run(50);
  EXPECT_EQ(Heard().first, 10000);
  EXPECT_TRUE(job->PlayButton()->IsEnabled());

  Feed("0 key down Up\n10 key up Up\n");
  Run(500);
  EXPECT_EQ(job->GetSelected(), 1);
  EXPECT_FALSE(job->PlayButton()->IsEnabled());

  // Without the automatic replay only the button plays it.
  SetGlobalString("config/history/voice_auto_replay", "disable");
  Feed("0 key down Up\n10 key up Up\n");
  Run(500);
  EXPECT_EQ(job->GetSelected(), 2);
  EXPECT_TRUE(job->PlayButton()->IsEnabled());
  Run(1000);  // the first voice has ended
  Listen();
  Run(100);
  EXPECT_EQ(Heard(), std::pair(0, 0));
  Feed("0 move 710 550\n10 press left\n20 release left\n");
  Run(100);
  EXPECT_EQ(Heard(), std::pair(0, 10000));

  job->Detach();
  Run(100);
  Listen();
  Run(100);
  EXPECT_EQ(Heard(), std::pair(0, 0));
}

}  // namespace
