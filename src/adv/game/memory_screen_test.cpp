#include "adv/game/memory_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/widgets/system_fonts.h"
#include "core/instance_mng.h"
#include "platform/sjis.h"
#include "test_support/avg_widget_test_env.h"
#include "test_support/page_stage_test_env.h"

namespace {

// One table row: the picture numbers given, those whose "/cg/N" mark is set to 1 beforehand, the
// groups expected back, and the total count of seen pictures.
struct GroupCase {
  const char* what;
  std::vector<std::int32_t> numbers;
  std::vector<std::int32_t> seen;
  struct Group {
    std::vector<std::int32_t> numbers;
    // Bit i stands for the i-th number of the group; for {11, 12, 13} with only 12 seen the mask
    // is 0b010.
    std::uint32_t seen;
    bool complete;
  };
  std::vector<Group> groups;
  std::uint32_t seenCount;
};

// Numbers share a group when they share a tens value: 11, 12 and 13 go together, 21 stands alone
// and 105 forms its own group. A group is complete only when every one of its numbers is seen.
// With 15 unseen in 10..19 the mask is 0x3FF with bit 5 cleared and the count is 9. 0 groups with
// 3.
TEST(CgGroupsTest, TensGroupsWithTheirSeenMarks) {
  const GroupCase cases[] = {
      {"three tens", {11, 12, 13, 21, 105}, {12, 21}, {{{11, 12, 13}, 0b010, false}, {{21}, 0b1, true}, {{105}, 0, false}}, 2},
      {"a full tens group", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {10, 11, 12, 13, 14, 16, 17, 18, 19},
       {{{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 0x3FF & ~(1u << 5), false}}, 9},
      {"all ten seen", {30, 31, 32, 33, 34, 35, 36, 37, 38, 39}, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39},
       {{{30, 31, 32, 33, 34, 35, 36, 37, 38, 39}, 0x3FF, true}}, 10},
      {"picture 0 is a place", {0, 3}, {0, 3}, {{{0, 3}, 0b11, true}}, 2},
      {"only picture 0", {0}, {}, {{{0}, 0, false}}, 0},
      {"empty table", {}, {}, {}, 0},
  };
  for (const GroupCase& c : cases) {
    ref_ptr<IGCDBNode> global(new VeskCDBNode());
    for (std::int32_t n : c.seen) global->GetLong(("/cg/" + std::to_string(n)).c_str())->Set(1);
    // Started at 99 so the test shows the count is always written, as 0 for an empty table.
    std::uint32_t seen = 99;
    const std::vector<CgGroupEntry> groups = BuildCgGroups(c.numbers, global.get(), &seen);
    EXPECT_EQ(seen, c.seenCount) << c.what;
    ASSERT_EQ(groups.size(), c.groups.size()) << c.what;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      // A group holds a pointer and a count rather than a vector, so the expected list is compared
      // against the rebuilt range.
      EXPECT_EQ(std::vector<std::int32_t>(groups[g].numbers, groups[g].numbers + groups[g].count), c.groups[g].numbers)
          << c.what << " group " << g;
      EXPECT_EQ(groups[g].seen, c.groups[g].seen) << c.what << " group " << g;
      EXPECT_EQ(groups[g].Complete(), c.groups[g].complete) << c.what << " group " << g;
      // IsZeroWord must agree with a zero seen mask in every group.
      EXPECT_EQ(IsZeroWord(&groups[g].seen), c.groups[g].seen == 0);
    }
    // Reading a mark plants it as 0, as play would find it.
    for (std::int32_t n : c.numbers) EXPECT_NE(global->FindData(("/cg/" + std::to_string(n)).c_str()), nullptr);
  }
}

// A name counts as its leading digits, so "12abc" reads 12 and "x" reads 0, and the numbers come
// back ascending. A null table gives an empty list.
TEST(CgGroupsTest, ChildNamesReadAsLeadingDigitsInOrder) {
  ref_ptr<IGCDBNode> table(new VeskCDBNode());
  for (const char* name : {"21", "3", "105", "12abc", "x"}) table->GetNode(name)->GetString("filename")->Set("f");
  EXPECT_EQ(SortedChildNumbers(table.get()), (std::vector<std::int32_t>{0, 3, 12, 21, 105}));
  EXPECT_TRUE(SortedChildNumbers(nullptr).empty());
}

// The percentage truncates: 3/7 is 42.86 and gives 42, 2/3 gives 66, and a whole of 0 gives 0. The
// tween over 300 is three-quarters done at 150 (0 to 100 gives 75, -400 to -480 gives -460). It
// holds at the target from 300 on and at the start before 0.
TEST(GalleryMathTest, PercentageAndPanTween) {
  const struct {
    std::uint32_t part, whole;
    std::int32_t percent;
  } shares[] = {{3, 7, 42}, {199, 200, 99}, {200, 200, 100}, {0, 0, 0}, {2, 3, 66}, {0, 5, 0}};
  for (const auto& s : shares) EXPECT_EQ(GalleryPercentage(s.part, s.whole), s.percent) << s.part << "/" << s.whole;
  const struct {
    std::int32_t t, from, to, value;
  } tweens[] = {{150, 0, 100, 75}, {300, 0, 100, 100}, {450, 0, 100, 100}, {-1, 0, 100, 0},
                {0, -400, -480, -400}, {150, -400, -480, -460}, {150, 7, 7, 7}};
  for (const auto& w : tweens) EXPECT_EQ(TweenValue(300, w.t, w.from, w.to), w.value) << w.t << " " << w.from;
}

// The music room over small stand-in pictures: "%bgm" from (100, 50) to (300, 450), plates of
// 200 x 20 whose caption area is 180 wide, the captions in boxes of 16 x 20 per character.
class MusicRoomTest : public AvgWidgetTest {
 protected:
  // The "%bgm" area spans y 50..450 for the buttons. The six "%parts" plates are stacked 20 rows
  // apart, and "%text" is the caption area, 180 wide from x 10 to 190. Both fonts are grid fonts.
  // The recorder is set as the music singleton so every play call lands in music_.
  void SetUp() override {
    AvgWidgetTest::SetUp();
    ref_ptr<IGBg> layout = Picture("pic/parts/memory/memory.pgx", 1, 800, 600, [](int) { return 0xFF000000u; });
    Layer(layout.get(), "%bgm", 0, BgRect{100, 50, 300, 450});
    ref_ptr<IGBg> plates = Picture("pic/parts/memory/thumb_bgm.pgx", 4, 200, 120,
                                   [](int i) { return 0xFF000000u | std::uint32_t(0x30 + 0x30 * i) * 0x010101u; });
    for (int i = 0; i < 6; ++i) Layer(plates.get(), "%parts", i, BgRect{0, 20 * i, 200, 20 * i + 20});
    Layer(plates.get(), "%text", 0, BgRect{10, 2, 190, 18});
    Picture("pic/parts/memory/thumb_bgm2.pgx", 1, 200, 20, [](int) { return 0xFFFFFFFFu; });
    const FontDecoration white = WhiteFace();
    maker_->RegisterFont(SysFont16, GridFont(16, 20, 16, 2).get(), &white);
    maker_->RegisterFont(SysFont10, GridFont(10, 10, 8, 1).get(), &white);
    VeskIfSingleton<IGMusicMng>::Set(SID_MusicMng, music_.get());
  }
  // The singleton is cleared before the base teardown so nothing later reaches this fixture's
  // recorder.
  void TearDown() override {
    VeskIfSingleton<IGMusicMng>::Set(SID_MusicMng, nullptr);
    AvgWidgetTest::TearDown();
  }
  // Writes one row under "music/N/" with an empty info and volume 0; only file, title, loop and
  // start vary between tests.
  void Row(int n, const char* file, const char* title, int loop, int start) {
    IGCDBNode* row = player_->GetTableDB()->GetNode(("music/" + std::to_string(n) + "/").c_str());
    row->GetString("filename")->Set(file);
    row->GetString("title")->Set(title);
    row->GetString("info")->Set("");
    row->GetLong("loop")->Set(loop);
    row->GetLong("volume")->Set(0);
    row->GetLong("start_pos")->Set(start);
  }
  // The button's top edge, truncated to whole pixels.
  std::int32_t Top(MemoryBgmButton* b) { return static_cast<std::int32_t>(b->GetPosition()->y); }

  ref_ptr<RecordingMusic> music_{new RecordingMusic()};
};

// Tracks follow the row numbers, skipping gaps. current is the button index of the row whose file
// is exactly "BGM10.wav", and it is the only button on. The lower-case "bgm10.wav" does not count,
// so that case has no current button (-1).
TEST_F(MusicRoomTest, TracksLaidOutAndMarked) {
  const struct {
    const char* what;
    std::vector<std::pair<int, const char*>> rows;  // number, file
    std::vector<std::int32_t> numbers;
    std::int32_t current;
  } cases[] = {
      {"rows with a gap", {{1, "BGM01.wav"}, {2, "BGM10.wav"}, {5, "BGM05.wav"}}, {1, 2, 5}, 1},
      {"one track", {{3, "BGM10.wav"}}, {3}, 0},
      {"no gallery track", {{1, "BGM01.wav"}, {2, "bgm10.wav"}}, {1, 2}, -1},
      {"no track", {}, {}, -1},
  };
  for (const auto& c : cases) {
    // Drops the previous case's rows so each window sees only its own table.
    player_->GetTableDB()->RemoveNode("music");
    for (const auto& [n, file] : c.rows) Row(n, file, SJ("曲名"), 1, 0);
    ref_ptr<SornMemoryBgmWin> window(new SornMemoryBgmWin());
    BuildBgmWindow(window.get(), 0);
    ASSERT_EQ(window->Tracks().size(), c.numbers.size()) << c.what;
    ASSERT_EQ(window->Buttons().size(), c.numbers.size()) << c.what;
    EXPECT_EQ(window->Current(), c.current) << c.what;
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      MemoryBgmButton* b = window->Buttons()[i].get();
      EXPECT_EQ(window->Tracks()[i].number, c.numbers[i]) << c.what;
      EXPECT_EQ(b->IsOn(), static_cast<std::int32_t>(i) == c.current) << c.what << " " << i;
      EXPECT_EQ(b->GetPosition()->x, 100) << c.what;
      // The caption drawn in the system font: two characters of the fixed pitch and the margins.
      IGBg* caption = nullptr;
      ASSERT_EQ(b->Caption()->GetImage(&caption, nullptr), S_OK) << c.what;
      ASSERT_NE(caption, nullptr) << c.what;
      std::int32_t w = 0, h = 0;
      caption->GetSize(&w, &h);
      int ink = 0;
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) ink += (caption->GetRowTable()[y][x] >> 24) != 0;
      caption->Release();
      // Two characters at a pitch of 16 make 32, and the margins bring it to 42.
      EXPECT_EQ(w, 42) << c.what;
      // More than 40 opaque pixels shows the glyphs were drawn and the caption is not blank.
      EXPECT_GT(ink, 40) << c.what;
      EXPECT_EQ(b->GetSizePtr()->height, h) << c.what;
      // The button is as wide as the caption area (190 - 10) and as tall as the caption picture.
      EXPECT_EQ(b->GetSizePtr()->width, 180) << c.what;
    }
    if (!c.numbers.empty()) {
      // The first button starts at the area's top (50). With more than one button, the last one's
      // bottom lands within 2 pixels of the area's bottom (450).
      EXPECT_EQ(Top(window->Buttons().front().get()), 50) << c.what;
      MemoryBgmButton* last = window->Buttons().back().get();
      if (c.numbers.size() > 1) EXPECT_NEAR(Top(last) + last->GetSizePtr()->height, 450, 2) << c.what;
    }
  }
}

// Building the window and the first frame play nothing, even though button 1 (BGM10.wav) starts
// on. In each expected call the first number is the row's loop and the last its start_pos.
TEST_F(MusicRoomTest, PickingATrackPlaysItOnce) {
  Row(1, "BGM01.wav", "ab", 1, 0);
  Row(2, "BGM10.wav", "cd", 1, 0);
  Row(3, "BGM03.wav", "ef", 0, 1500);
  ref_ptr<SornMemoryBgmWin> window(new SornMemoryBgmWin());
  BuildBgmWindow(window.get(), 0);
  root_->AddChild(window.get(), 100);
  Step(0);
  EXPECT_TRUE(music_->calls.empty());

  auto& buttons = window->Buttons();
  const struct {
    // Turning the current button off leaves it on again with no call. Pressing the already current
    // button plays nothing. Only a change of button plays its track, once.
    int press;  // button turned on (-1: the current one turned off, as a toggle click does)
    std::vector<std::string> calls;
    std::int32_t current;
  } steps[] = {
      {-1, {}, 1},
      {2, {"play music/BGM03.wav 0 0 0 1500"}, 2},
      {2, {}, 2},
      {0, {"play music/BGM01.wav 1 0 0 0"}, 0},
  };
  // Each step advances the clock by 16 so every Step is a new frame.
  int t = 16;
  for (const auto& s : steps) {
    music_->calls.clear();
    if (s.press < 0)
      buttons[static_cast<std::size_t>(window->Current())]->SetOn(false);
    else
      buttons[static_cast<std::size_t>(s.press)]->SetOn(true);
    Step(t += 16);
    EXPECT_EQ(music_->calls, s.calls) << s.press;
    EXPECT_EQ(window->Current(), s.current);
    for (std::size_t i = 0; i < buttons.size(); ++i) EXPECT_EQ(buttons[i]->IsOn(), static_cast<std::int32_t>(i) == s.current);
  }
  // The window leaves the root, with one frame after it, before the fixture tears down.
  window->Detach();
  Step(t + 16);
}

}  // namespace
