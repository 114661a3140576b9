/*
 * Each test builds a backlog node with Backlog, opens the mode on it with Browse (which sets
 * job_), feeds an input script whose times count from the current frame, and runs frames of 10 ms.
 * It then checks the job's index and finished state and the local database items the control
 * window shares with it. The onFrame_ hook runs once per frame, and the tests use it to walk the
 * root's children and to read their orders. Between cases, job_->Detach() followed by a short Run
 * lets the mode leave the root before the next Browse.
 */
#include "adv/game/history_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "platform/sjis.h"
#include "storage/mem_stream.h"
#include "test_support/game_director_test_env.h"

namespace {

using GameBacklogTest = GameDirectorTestEnv;

// Next is never enabled on opening, because opening is always one step back from the newest entry.
// Prev is expected as 1 even with a single entry, where the mode opens on entry 0. The plain
// entries leave the voice item at 0.
TEST_F(GameBacklogTest, OpensOnTheEntryBeforeThePageOnScreen) {
  const struct {
    int count;
    std::int32_t index, prev;
  } cases[] = {{1, 0, 1}, {2, 1, 1}, {6, 1, 1}};
  for (const auto& c : cases) {
    // A fresh backlog per case, so no index or database item carries over from the case before.
    ref_ptr<IGCDBNode> node = Backlog(c.count, c.count, Plain(c.count));
    ref_ptr<HistoyScreenJob> job(new HistoyScreenJob(player_.get(), node.get(), Game()));
    EXPECT_EQ(job->GetIndex(), c.index) << c.count;
    // Compared by pointer, so GetEntryNode must hand back the very "history/<index>" node of the
    // backlog, not a copy.
    EXPECT_EQ(job->GetEntryNode(), node->FindNode(("history/" + std::to_string(c.index)).c_str())) << c.count;
    EXPECT_EQ(LocalLong("/system/history/enable/next"), 0) << c.count;
    EXPECT_EQ(LocalLong("/system/history/enable/prev"), c.prev) << c.count;
    EXPECT_EQ(LocalLong("/system/history/enable/voice"), 0) << c.count;
  }
}

// Keys, wheel and the control window's items step through six entries (opened on 1).
TEST_F(GameBacklogTest, KeysWheelAndWindowItemsStepThroughTheEntries) {
  // Up, Left, PageUp and wheel up all step one entry older (1 to 2). Down and Right step newer,
  // and the newest entry is 0. Wheel down at entry 1 leaves the mode instead of stepping to 0. Two
  // Right presses end on 0 without leaving. Holding Up for 1290 ms climbs from 1 and stops at 5,
  // the oldest of six.
  const struct {
    const char* what;
    const char* script;  // from the first browsing frame
    std::int32_t index;
    bool finished;
  } cases[] = {
      {"up", "10 key down Up\n20 key up Up\n", 2, false},
      {"left", "10 key down Left\n20 key up Left\n", 2, false},
      {"page up", "10 key down PageUp\n20 key up PageUp\n", 2, false},
      {"wheel up", "10 wheel 1\n", 2, false},
      {"down", "10 key down Down\n20 key up Down\n", 0, false},
      {"right twice", "10 key down Right\n20 key up Right\n30 key down Right\n40 key up Right\n", 0, false},
      {"wheel down at 1 leaves", "10 wheel -1\n", 1, true},
      {"escape leaves", "10 key down Escape\n20 key up Escape\n", 1, true},
      {"down stops at the newest", "10 key down Down\n20 key up Down\n30 key down Down\n40 key up Down\n", 0, false},
      {"up stops at the oldest", "10 key down Up\n1300 key up Up\n", 5, false},
  };
  for (const auto& c : cases) {
    ref_ptr<IGCDBNode> node = Backlog(6, 6, Plain(6));
    Browse(node.get());
    Feed(c.script);  // times from now
    // 1400 ms covers the longest script, whose last event is at 1300.
    Run(1400);
    EXPECT_EQ(job_->GetIndex(), c.index) << c.what;
    EXPECT_EQ(job_->IsFinished(), c.finished) << c.what;
    job_->Detach();
    // Gives the detached job a frame to leave the root before the next case opens a new one.
    Run(10);
  }
}

TEST_F(GameBacklogTest, HoldingUpStepsTwoEntriesARepeatAfterASecond) {
  // Forty entries, so a 1.5 s hold that starts at entry 1 never reaches the oldest and never stops
  // on it.
  ref_ptr<IGCDBNode> node = Backlog(40, 40, Plain(40));
  Browse(node.get());
  // Feed times count from now, so the key goes down at t_ + 10.
  const int pressed = t_ + 10;
  Feed("10 key down Up\n1510 key up Up\n");
  std::int32_t last = job_->GetIndex();
  bool sawDouble = false;
  // 160 frames of 10 ms span 1600 ms, past the key up at 1510.
  for (int i = 0; i < 160; ++i) {
    Run(10);
    const std::int32_t step = job_->GetIndex() - last;
    last = job_->GetIndex();
    if (step == 0) continue;
    // Within the first second of the hold each step moves one entry; after it, each step moves
    // two.
    EXPECT_EQ(step, t_ - pressed > 1000 ? 2 : 1) << t_ - pressed;
    sawDouble = sawDouble || step == 2;
  }
  // Guards against the hold ending before any repeat showed up, which would let the loop pass on
  // single steps alone.
  EXPECT_TRUE(sawDouble);
}

TEST_F(GameBacklogTest, WindowItemsAreActedOnAndCleared) {
  ref_ptr<IGCDBNode> node = Backlog(3, 3, Plain(3));
  Browse(node.get());
  const struct {
    const char* item;
    std::int32_t index, next, prev;
  } steps[] = {{"prev", 2, 1, 0}, {"prev", 2, 1, 0}, {"next", 1, 1, 1}, {"next", 0, 0, 1}, {"next", 0, 0, 1}};
  for (const auto& s : steps) {
    SetLocalLong((std::string("/system/history/input/") + s.item).c_str(), 1);
    Run(10);
    // Every item is read back as 0 after one frame, including the ones that could not move the
    // index.
    EXPECT_EQ(LocalLong((std::string("/system/history/input/") + s.item).c_str()), 0) << s.item;
    EXPECT_EQ(job_->GetIndex(), s.index) << s.item;
    EXPECT_EQ(LocalLong("/system/history/enable/next"), s.next) << s.index;
    EXPECT_EQ(LocalLong("/system/history/enable/prev"), s.prev) << s.index;
  }
  EXPECT_FALSE(job_->IsFinished());
  // Stop finishes the mode but does not detach it; the item is cleared all the same.
  SetLocalLong("/system/history/input/stop", 1);
  Run(10);
  EXPECT_TRUE(job_->IsFinished());
  EXPECT_EQ(LocalLong("/system/history/input/stop"), 0);
}

// Voice "a" sounds left only, "c" right only, one second each.
TEST_F(GameBacklogTest, VoicesPlayPieceAfterPieceAndReplayOnRequest) {
  SetGlobalString("config/history/voice_auto_replay", "enable");
  // The mode opens on entry 1, whose voice has two pieces: "a" then "c".
  ref_ptr<IGCDBNode> node = Backlog(2, 2, {{"N0", "T0", "c.wav", 0}, {"N1", "T1", "a.wav|c.wav", 0}});
  Listen();
  Browse(node.get());
  EXPECT_EQ(LocalLong("/system/history/enable/voice"), 1);
  // Half a second in, only the first piece ("a", left) is sounding.
  Run(500);
  EXPECT_GT(Heard().first, 1000);
  EXPECT_EQ(Heard().second, 0);
  // At 1200 ms the first one-second piece has ended, so after Listen resets what was heard, only
  // "c" (right) is heard.
  Run(700);
  Listen();
  Run(500);
  EXPECT_EQ(Heard().first, 0);
  EXPECT_GT(Heard().second, 1000);
  job_->Detach();
  // Lets the mode leave and the remaining voice run out before it opens again.
  Run(1200);

  // Without auto replay only the play item speaks.
  SetGlobalString("config/history/voice_auto_replay", "disable");
  Browse(node.get());
  Listen();
  Run(300);
  EXPECT_EQ(Heard(), std::make_pair(0, 0));
  SetLocalLong("/system/history/input/play", 1);
  // The play item replays the current entry from its first piece, so the left channel is heard.
  Run(300);
  EXPECT_EQ(LocalLong("/system/history/input/play"), 0);
  EXPECT_GT(Heard().first, 1000);
  // Leaving stops the voice at once.
  job_->Detach();
  // One frame after the detach is enough; from then on nothing is heard at all.
  Run(100);
  Listen();
  Run(200);
  EXPECT_EQ(Heard(), std::make_pair(0, 0));
}

// The mode veils the page, browses above everything, and on leaving rebuilds the page's plane
// and gives back the game's stands; the backlog flag covers exactly the mode.
TEST_F(GameBacklogTest, ModeCoversThePageAndRestoresIt) {
  // The veil picture is put in the cache so the mode finds it without disk access.
  images_->AddToCache("pic/parts/frame/his_gray.pgx", SpriteSceneTest::NewBg(800, 600).get(), 5);
  player_->GetGlobalDB()->GetString("config/history/screen_replay")->Set("disable");
  ref_ptr<IGCDBNode> node = Backlog(3, 3, Plain(3));
  VeskStandMng* stands = director_->GetStandMng();
  std::vector<std::pair<int, std::int32_t>> seen;  // (backlog job order, veil order) per frame
  std::vector<std::int32_t> active;
  onFrame_ = [&] {
    std::int32_t jobOrder = -1, veilOrder = -1;
    VeskJobEnum* e = root_->BeginChildren();
    while (VeskJob* child = root_->NextChild(e)) {
      if (dynamic_cast<HistoyScreenJob*>(child)) jobOrder = child->GetOrder();
      // 890 is the veil's order; any child with that order counts as the veil.
      if (child->GetOrder() == 890) veilOrder = 890;
    }
    root_->EndChildren(e);
    seen.emplace_back(jobOrder, veilOrder);
    active.push_back(LocalLong("/system/history/active"));
  };
  Run(100);
  const int start = t_;
  Feed("600 key down Escape\n610 key up Escape\n");
  // RunHistory only returns once the mode has ended, here through the Escape fed at 600 ms.
  EXPECT_EQ(director_->RunHistory(node.get(), 0), 0);
  onFrame_ = nullptr;
  EXPECT_EQ(LocalLong("/system/history/active"), 0);
  EXPECT_EQ(active.front(), 1);
  // The first capture falls on the first frame after the mode starts, 10 ms after start.
  EXPECT_EQ(fader_->log.front(), std::to_string(start + 10) + " capture");
  std::vector<std::string> kinds;
  for (const std::string& line : fader_->log) kinds.push_back(line.substr(line.find(' ') + 1));
  // One capture followed by a 300 ms fade on entering, and the same pair on leaving.
  EXPECT_EQ(kinds, (std::vector<std::string>{"capture", "fade 300", "capture", "fade 300"}));
  // Veiled at 900 during the fade in, above everything while browsing, gone at the end.
  EXPECT_EQ(seen.at(3), std::make_pair(900, 890));
  // Frame 40 is 400 ms in, past the 300 ms fade, so the job is on top at 10001 while the veil
  // stays.
  EXPECT_EQ(seen.at(40), std::make_pair(10001, 890));
  EXPECT_EQ(seen.back(), std::make_pair(-1, -1));
  // Exactly one rebuild, and only of the page's plane, because screen replay is off.
  EXPECT_EQ(Game()->rebuilt, std::vector<IGCDBNode*>{player_->GetPageNode()});
  EXPECT_EQ(director_->GetStandMng(), stands);
  EXPECT_TRUE(text_->IsVisible());
}

// A played story read back: the reader turns the wheel back on the second page, hears the
// voice of the first page again (left), steps down to the second (right), scrolls past the
// newest entry with the wheel and reads on through every game command to the white-out.
TEST_F(GameBacklogTest, ReaderPagesBackThroughAPlayedStoryAndHearsTheVoicesAgain) {
  std::string table =
      "%line%,%seq%,%voice%,%truename%,%name%,%text%,%comment%\n"
      "1,@tour,,,,,\n"
      "2,$set_title 幕間,,,,,\n"
      "3,,a.wav,,小夜,「一つ目」,\n"
      "4,$otherview_begin 3,,,,,\n"
      "5,,c.wav,,紬,「二つ目」,\n"
      "6,$otherview_end,,,,,\n"
      "7,$heroine_begin,,,,,\n"
      "8,,,,,三つ目,\n"
      "9,$heroine_end,,,,,\n"
      "10,$st_L_begin 300,,,,,\n"
      "11,,,,,四つ目,\n"
      "12,$st_L_end 300,,,,,\n"
      "13,$no_such_command,,,,,\n"
      "14,$staffroll 0,,,,,\n"
      "15,,,,,おしまい,\n";
  std::string bytes;
  // The player reads Shift JIS with CR LF line ends, so the UTF-8 table is converted and every
  // '\n' is given a '\r'.
  for (char c : platform::ToSjis(table)) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  ref_ptr<IGStream> stream(new VeskMemStream());
  stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  stream->Seek(0);
  ASSERT_EQ(player_->AppendFile(stream.get(), "tour"), S_OK);
  input_->AddKey(0x10000010, 13);  // the page-ending action on Return
  SetGlobalString("config/history/voice_auto_replay", "enable");
  SetGlobalString("config/history/screen_replay", "disable");

  struct Seen {
    std::string text;
    std::int32_t frametype, person, heroine;
  };
  std::vector<Seen> pages;  // each page as the reader ends it
  std::vector<std::int32_t> indexes;
  int opened = -1, lastPress = -1000;
  std::pair<int, int> firstVoice, secondVoice;
  bool browsedOnTop = false, veiled = false;
  onFrame_ = [&] {
    HistoyScreenJob* backlog = nullptr;
    VeskJobEnum* e = root_->BeginChildren();
    while (VeskJob* child = root_->NextChild(e)) {
      if (auto* job = dynamic_cast<HistoyScreenJob*>(child)) {
        backlog = job;
        browsedOnTop = browsedOnTop || child->GetOrder() == 10001;
      }
      veiled = veiled || child->GetOrder() == 890;
    }
    root_->EndChildren(e);
    if (backlog) {
      // Marks the first browsing frame and starts listening from it.
      if (opened < 0) opened = t_, Listen();
      if (indexes.empty() || indexes.back() != backlog->GetIndex()) indexes.push_back(backlog->GetIndex());
      // The first entry's voice has ended before the reader steps to the second.
      if (t_ == opened + 600) {
        firstVoice = Heard();
      } else if (t_ == opened + 1300) {
        Listen();
        // 1300 ms in, the first voice has ended; Down steps to entry 0, the second page with the
        // right-hand voice.
        Feed("0 key down Down\n10 key up Down\n");
      } else if (t_ == opened + 1800) {
        secondVoice = Heard();
        // At entry 0, wheel down leaves the mode.
        Feed("0 wheel -1\n");
      }
      // While the mode is up, no page keys are fed.
      return;
    }
    // Acts only on frames where the page waits for input (mark 1), and at most once per 200 ms, so
    // one press is not counted twice.
    if (text_->mark != 1 || t_ - lastPress < 200) return;
    const std::string text = platform::ToUtf8(text_->text);
    // Only before the backlog has opened. Afterwards the second page is recorded and read on like
    // any other.
    if (text.find("二つ目") != std::string::npos && opened < 0) {
      // Once the page's own voice has ended.
      if (t_ - lastPress > 1200) Feed("0 wheel 1\n"), lastPress = t_;
      return;
    }
    // Each page is recorded once, together with the viewpoint values in force when it is ended.
    if (pages.empty() || pages.back().text != text)
      pages.push_back({text, ReadDbLong(player_->GetSystemDB(), "avg/viewpoint/frametype"),
                       ReadDbLong(player_->GetSystemDB(), "avg/viewpoint/person"),
                       ReadDbLong(player_->GetLocalDB(), "/Ostera/HeroineView")});
    Feed("0 key down Return\n10 key up Return\n");
    lastPress = t_;
  };
  Run(100);
  ASSERT_EQ(player_->Restart(nullptr), S_OK);
  ASSERT_EQ(player_->Go("tour"), S_OK);
  ASSERT_EQ(player_->Run(director_.get()), S_OK);
  onFrame_ = nullptr;

  ASSERT_GE(opened, 0);
  // The mode browsed above everything and was veiled at least once, as in the mode test.
  EXPECT_TRUE(browsedOnTop);
  EXPECT_TRUE(veiled);
  // It opened on entry 1 (the first page) and stepped only to entry 0.
  EXPECT_EQ(indexes, (std::vector<std::int32_t>{1, 0}));
  EXPECT_GT(firstVoice.first, 1000);
  EXPECT_EQ(firstVoice.second, 0);
  EXPECT_EQ(secondVoice.first, 0);
  EXPECT_GT(secondVoice.second, 1000);
  EXPECT_EQ(LocalLong("/system/history/active"), 0);

  const std::vector<std::tuple<std::string, std::int32_t, std::int32_t, std::int32_t>> want = {
      {"「一つ目」", 0, 0, 0}, {"「二つ目」", 1, 3, 0}, {"三つ目", 0, 0, 1}, {"四つ目", 0, 0, 0}, {"おしまい", 0, 0, 0}};
  ASSERT_EQ(pages.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NE(pages[i].text.find(std::get<0>(want[i])), std::string::npos) << i;
    EXPECT_EQ(pages[i].frametype, std::get<1>(want[i])) << i;
    EXPECT_EQ(pages[i].person, std::get<2>(want[i])) << i;
    EXPECT_EQ(pages[i].heroine, std::get<3>(want[i])) << i;
  }
  EXPECT_EQ(platform::ToUtf8(ReadDbString(player_->GetLocalDB(), "/system/chaptor/title")), "幕間");
  const std::vector<std::string> fades = [&] {
    std::vector<std::string> kinds;
    for (const std::string& line : fader_->log) kinds.push_back(line.substr(line.find(' ') + 1));
    return kinds;
  }();
  // The letterbox pages fade in 300 ms; the white-out cuts at once.
  EXPECT_GE(std::count(fades.begin(), fades.end(), "fade 300"), 2);
  EXPECT_NE(std::find(fades.begin(), fades.end(), "fade 0"), fades.end());
  ASSERT_FALSE(Game()->rebuilt.empty());
}

}  // namespace
