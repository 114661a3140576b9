/*
 * Tests the text page staging: SplitPageFlag's field splitting, how the director turns a page flag
 * plus the skip and auto-play settings into a page advance, the auto wait it computes from text
 * and speed, and how PlayTextPage handles clicks, timed waits, skipping, quit requests and scene
 * fades. The TextPageTest fixture writes text and flag on the player's page node. Its TimeToEnd
 * runs one page in a scenario run scope and times when the window first shows that text. Each test
 * steers the page through the on_frame hook. The hook either presses kAdvance or sets the
 * director's end flag, which stops pages that would otherwise never end.
 */
#include "stage/text_page.h"

#include <gtest/gtest.h>

#include "core/input.h"
#include "test_support/page_stage_test_env.h"

namespace {

// The input the frame hooks hand to Press to end, or try to end, a page.
constexpr int kAdvance = 0x10000010;

TEST(PageFlagText, FieldsEndAtCommasAndTheEleventhAtABlank) {
  using V = std::vector<std::string>;
  // Each row pairs a flag text with its expected fields. In the eleven-field row the eleventh
  // field "  11 rest,12" loses its leading blanks and stops at the blank after "11", so "rest" and
  // "12" never appear. A trailing comma adds no empty field, as "w," and the ten-field row show.
  const struct {
    const char* text;
    V fields;
  } cases[] = {
      {"page", {"page"}},
      {"w,1500", {"w", "1500"}},
      {"p,false,auto", {"p", "false", "auto"}},
      {"a,,true", {"a"}},  // an empty field ends the list
      {",page", {}},
      {"", {}},
      {"w,", {"w"}},
      {" page ,x y", {" page ", "x y"}},
      {"1,2,3,4,5,6,7,8,9,10,  11 rest,12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
      {"1,2,3,4,5,6,7,8,9,10,", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitPageFlag(c.text), c.fields) << c.text;
  // A null text yields no fields, the same as the empty text.
  EXPECT_TRUE(SplitPageFlag(nullptr).empty());
}

class TextPageTest : public PageStageTest {
 protected:
  void SetUp() override {
    PageStageTest::SetUp();
    // The previous page shows what the new one shows: no scene change unless a test makes one.
    Page()->GetLong("plane/bg/no")->Set(0);
    Previous()->GetLong("plane/bg/no")->Set(0);
  }
  IGCDBNode* Page() { return player_->GetPageNode(); }
  IGCDBNode* Previous() { return player_->GetPrevPageNode(); }
  // The flag is written only when given, so a null flag leaves in place any flag that an earlier
  // call in the same test set on the page.
  void SetText(const char* text, const char* flag = nullptr) {
    Page()->GetString("text/text")->Set(text);
    Page()->GetString("text/name")->Set("aki");
    if (flag) Page()->GetString("page_setting/page_skip/pageflag")->Set(flag);
  }
  // Reads the advance from a fresh node rather than the fixture's page, so only the flag and the
  // global and system database settings at the time of the call shape the result. A null flag
  // leaves the node with no pageflag item and no readflag either.
  VeskScPageAdvance Advance(const char* flag) {
    ref_ptr<IGCDBNode> page(new VeskCDBNode());
    if (flag) page->GetString("page_setting/page_skip/pageflag")->Set(flag);
    director_->ReadPageAdvance(page.get());
    return director_->GetPageAdvance();
  }
  // Engine time from the text's start to the end of the wait; the page's result in *result.
  std::int32_t TimeToEnd(VESK_SC_SEQ_RESULT* result = nullptr) {
    // Stays -1 until the text shows, so a page whose text never shows yields -1.
    std::int32_t shown = -1;
    // The test's own hook is kept so it runs every frame inside the wrapper, and it is put back
    // afterwards.
    const auto hook = on_frame;
    on_frame = [&](std::int32_t frame) {
      // Requiring a non-empty window text keeps an empty page text from counting as shown.
      if (shown < 0 && window_->text == Page()->GetString("text/text")->Get() && !window_->text.empty()) shown = app_->now;
      if (hook) hook(frame);
    };
    // The run scope lasts for the whole page played below.
    VeskScenario::RunScope run(*player_.get());
    const VESK_SC_SEQ_RESULT r = director_->PlayTextPage();
    if (result) *result = r;
    // Restoring the hook keeps repeated calls from nesting wrappers, each of which captures this
    // call's locals by reference.
    on_frame = hook;
    return shown < 0 ? -1 : app_->now - shown;
  }
};

TEST_F(TextPageTest, PageFlagsDecideHowThePageAdvances) {
  // With "all" skipping, skippable pages keep level cap 6 whatever their read state; the
  // "readonly" part below shows the cap that this setting lifts.
  player_->GetGlobalDB()->GetString("config/avg/message_skip")->Set("all");
  struct Row {
    const char* flag;
    bool skippable;
    std::int32_t cap;
    bool autoAdvance;
    std::int32_t wait;
    bool pageBreak, inputWait;
  };
  // From the table: flag words match regardless of case ("PAGE", "Auto"), and "s" and "stop" cap
  // skipping at 1. "p" leaves the page unbroken, and a false second field on "p" makes it
  // unskippable. A bare "w" waits 700 ms while "w,soon" waits 0. "a" alone is unskippable but
  // "a,true" is skippable, and an unknown word such as "jump" acts like no flag.
  const Row cases[] = {
      {nullptr, true, 6, false, 0, true, true},
      {"page", true, 6, false, 0, true, true},
      {"PAGE,auto", true, 6, true, 0, true, true},
      {"page,900", true, 6, false, 900, true, true},
      {"s", true, 1, false, 0, true, true},
      {"stop,250", true, 1, false, 250, true, true},
      {"p", true, 6, false, 0, false, true},
      {"p,false", false, 1, false, 0, false, true},
      {"pause,true,auto", true, 6, true, 0, false, true},
      {"p,false,300", false, 1, false, 300, false, true},
      {"w", false, 0, false, 700, true, false},
      {"w,1500", false, 0, false, 1500, true, false},
      {"wait,auto", false, 0, true, 0, true, false},
      {"w,soon", false, 0, false, 0, true, false},
      {"a", false, 0, true, 0, true, false},
      {"a,true", true, 6, true, 0, true, false},
      {"Auto,false", false, 0, true, 0, true, false},
      {"jump", true, 6, false, 0, true, true},
  };
  for (const Row& c : cases) {
    const VeskScPageAdvance a = Advance(c.flag);
    // Packing the advance into a Row lets each field be checked on its own, every failure naming
    // the flag or "none".
    const Row got{c.flag, a.skippable, a.levelCap, a.autoAdvance, a.waitTime, a.pageBreak, a.inputWait};
    EXPECT_EQ(got.skippable, c.skippable) << (c.flag ? c.flag : "none");
    EXPECT_EQ(got.cap, c.cap) << (c.flag ? c.flag : "none");
    EXPECT_EQ(got.autoAdvance, c.autoAdvance) << (c.flag ? c.flag : "none");
    EXPECT_EQ(got.wait, c.wait) << (c.flag ? c.flag : "none");
    EXPECT_EQ(got.pageBreak, c.pageBreak) << (c.flag ? c.flag : "none");
    EXPECT_EQ(got.inputWait, c.inputWait) << (c.flag ? c.flag : "none");
  }

  // An unread page under "readonly" skipping is capped at 2; the flags cap further.
  player_->GetGlobalDB()->GetString("config/avg/message_skip")->Set("readonly");
  // The cap of 6 under "all" drops to 2 for this page, which has no readflag; "s" keeps its own
  // lower cap of 1.
  EXPECT_EQ(Advance("page").levelCap, 2);
  EXPECT_EQ(Advance("s").levelCap, 1);
  // Auto play makes every input-waiting page without a wait time advance by itself.
  player_->GetSystemDB()->GetLong("avg/auto_play/state")->Set(1);
  // With no flag the page waits for input and has no wait time, so auto play sets auto advance.
  // "page,400" has a wait time and "w,0" takes no input, so neither gets it.
  EXPECT_TRUE(Advance(nullptr).autoAdvance);
  EXPECT_FALSE(Advance("page,400").autoAdvance);
  EXPECT_FALSE(Advance("w,0").autoAdvance);
}

// The rows add 300 ms per speed step to the 1700 ms at speed 0. Speed 9 gives 3200 ms rather than
// 4400, so the speed is held at 5 on that side. "ab" adds 90 ms per character, and in the last row
// "a" counts 110 ms at speed 2, so the time per character grows with speed as well.
TEST_F(TextPageTest, AutoWaitGrowsWithTheTextAndTheSpeed) {
  const struct {
    const char* text;
    std::int32_t speed, ms;
  } cases[] = {
      {"", 0, 1700},
      {"", -5, 200},
      {"", 9, 3200},
      {"ab", 0, 1880},
      {"\x81\x40", 0, 1750},  // up to 0x824E
      {"\x82\x60", 0, 1740},  // up to 0x829D
      {"\x82\xA0", 0, 1770},  // up to 0x939D
      {"\x98\x9F", 0, 1840},
      {"a\x98\x9F", 2, 1700 + 600 + 110 + 160},
  };
  for (const auto& c : cases) {
    player_->GetGlobalDB()->GetLong("config/avg/autoplay_speed")->Set(c.speed);
    EXPECT_EQ(director_->ComputeAutoWait(c.text), c.ms) << c.text << " " << c.speed;
  }
}

TEST_F(TextPageTest, AClickEndsThePageOnceItsTextIsShown) {
  SetText("hello");
  on_frame = [&](std::int32_t) {
    // The press waits for the window's wait mark to read 1; the assertions below expect the mark
    // back at 0 once the page ends.
    if (window_->GetWaitMark() == 1) Press(kAdvance);
  };
  VESK_SC_SEQ_RESULT result{};
  const std::int32_t took = TimeToEnd(&result);
  EXPECT_EQ(result, SC_SEQ_CONTINUE);
  EXPECT_GE(took, 0);
  EXPECT_LT(took, 200);
  EXPECT_EQ(window_->text, "");  // the page break clears the window
  EXPECT_EQ(window_->GetWaitMark(), 0);
  // After the page the window is again a child of the director's root sprite with 100. The
  // scene-change test looks for it under root with 10001 while a fade runs.
  EXPECT_TRUE(IsChildOf(window_.get(), director_->GetRootSprite(), 100));
  EXPECT_TRUE(window_->IsVisible());
}

TEST_F(TextPageTest, AWaitPageIgnoresClicksAndEndsByTime) {
  const struct {
    const char* flag;
    std::int32_t atLeast, below;
  } cases[] = {{"w,1500", 1500, 1600}, {"w", 700, 800}, {"a,true", 1880, 1980}};
  for (const auto& c : cases) {
    SetText("ab", c.flag);
    on_frame = [&](std::int32_t) { Press(kAdvance); };
    const std::int32_t took = TimeToEnd();
    EXPECT_GT(took, c.atLeast) << c.flag;
    EXPECT_LT(took, c.below) << c.flag;
  }
  // Without a wait time, a flag that takes no input ends only by the end flag.
  SetText("ab", "w,0");
  const std::int32_t start = app_->frames;
  on_frame = [&](std::int32_t frame) {
    Press(kAdvance);
    // The end flag after 300 frames is the only way out; the assertion below checks that the
    // clicks before it did not end the page.
    if (frame - start > 300) director_->SetEndFlag();
  };
  TimeToEnd();
  EXPECT_GT(app_->frames - start, 300);
}

TEST_F(TextPageTest, AnAutoPageEndsByTimeWithoutATextWindow) {
  // With the director's text window removed, nothing shows the text for TimeToEnd to time, so the
  // page is played directly and timed from its start.
  director_->SetTextWindow(nullptr);
  SetText("ab", "a,true");
  const std::int32_t start = app_->now, startFrame = app_->frames;
  on_frame = [&](std::int32_t frame) {
    if (frame - startFrame > 600) director_->SetEndFlag();  // only a page that never ends by time
  };
  VeskScenario::RunScope run(*player_.get());
  director_->PlayTextPage();
  // The wait of "ab" (1880 ms) from the page's start, and the frames that stage and end it.
  EXPECT_GT(app_->now - start, 1880);
  EXPECT_LT(app_->now - start, 2100);
}

TEST_F(TextPageTest, PBreaksNoPageAndKeepsTheText) {
  // "p,false" neither breaks the page nor clears the window, and it leaves the director's advance
  // unskippable after the page.
  SetText("first", "p,false");
  on_frame = [&](std::int32_t) {
    if (window_->GetWaitMark() == 1) Press(kAdvance);
  };
  TimeToEnd();
  EXPECT_EQ(window_->text, "first");
  EXPECT_FALSE(director_->GetPageAdvance().skippable);
}

TEST_F(TextPageTest, SkippingEndsPagesThatAllowIt) {
  // Skip to menu is skip mode 5, read by the player's observer every frame.
  player_->GetSystemDB()->GetLong("avg/skip_to_menu/enable")->Set(1);
  player_->GetSystemDB()->GetLong("avg/skip_to_menu/state")->Set(1);
  // start is reset before each case and read by the hook, so the 200-frame end flag counts from
  // that case's own start.
  std::int32_t start = 0;
  on_frame = [&](std::int32_t frame) {
    player_->GetObserveJob()->Update();
    if (frame - start > 200) director_->SetEndFlag();  // a page that would never end otherwise
  };
  // Unread pages under "readonly" skipping are capped at level 2: enough only without a page
  // break.
  player_->GetGlobalDB()->GetString("config/avg/message_skip")->Set("readonly");
  const struct {
    const char* flag;
    std::int32_t read;
    bool skipped;
  } cases[] = {{"page", 1, true}, {"page", 0, false}, {"p", 0, true}, {"s", 1, false}, {"w,30000", 1, false}};
  for (const auto& c : cases) {
    SetText("ab", c.flag);
    Page()->GetLong("page_setting/page_skip/readflag")->Set(c.read);
    start = app_->frames;
    TimeToEnd();
    // Under 50 frames counts as skipped, well below the 200 frames after which the end flag stops
    // a page that was not skipped.
    EXPECT_EQ(app_->frames - start < 50, c.skipped) << c.flag << " read " << c.read;
  }
}

TEST_F(TextPageTest, ARequestThatLeavesEndsThePageWithTwo) {
  SetText("ab");
  on_frame = [&](std::int32_t) {
    // Posting "quit" while the page waits makes PlayTextPage return SC_SEQ_END instead of
    // SC_SEQ_CONTINUE.
    if (window_->GetWaitMark() == 1) player_->PostRequest("quit", nullptr);
  };
  VESK_SC_SEQ_RESULT result{};
  TimeToEnd(&result);
  EXPECT_EQ(result, SC_SEQ_END);
}

TEST_F(TextPageTest, APageWithoutTextEndsWhenNothingFades) {
  SetText("");
  // The window starts with earlier text, while the page has none of its own. TimeToEnd is not used
  // because an empty text never counts as shown, so the page is played directly and must end
  // within 20 frames.
  window_->text = "kept";
  const std::int32_t start = app_->frames;
  VeskScenario::RunScope run(*player_.get());
  EXPECT_EQ(director_->PlayTextPage(), SC_SEQ_CONTINUE);
  EXPECT_LT(app_->frames - start, 20);
}

TEST_F(TextPageTest, ASceneChangeFadesWithTheWindowAboveTheFade) {
  SetText("ab");
  // Page 2 against the 0 that both pages got in SetUp is a scene change, faded over 400 ms.
  Page()->GetLong("plane/bg/no")->Set(2);
  Page()->GetLong("page_setting/scene_fade/time")->Set(400);
  bool raised = false;
  on_frame = [&](std::int32_t) {
    // raised latches once the window is seen under root with 10001 on any frame of the fade.
    raised = raised || IsChildOf(window_.get(), root.get(), 10001);
    if (window_->GetWaitMark() == 1) Press(kAdvance);
  };
  TimeToEnd();
  ASSERT_EQ(Fader()->fades.size(), 1u);
  EXPECT_EQ(Fader()->fades[0].ms, 400u);
  EXPECT_TRUE(raised);  // "nonwait" is 1 unless the page says otherwise
  EXPECT_TRUE(IsChildOf(window_.get(), director_->GetRootSprite(), 100));

  // A waited change: the fade is over before the text shows.
  Previous()->GetLong("plane/bg/no")->Set(2);
  Page()->GetLong("plane/bg/no")->Set(3);
  // The previous page now shows 2 and this one 3, so the scene changes again. With nonwait 0 the
  // window is never raised, and the text must show at least 400 ms after start.
  Page()->GetLong("page_setting/scene_fade/nonwait")->Set(0);
  raised = false;
  const std::int32_t start = app_->now;
  std::int32_t shownAt = -1;
  // The wrapper keeps the earlier hook, so the presses and the raised check still run while
  // shownAt is recorded.
  const auto hook = on_frame;
  on_frame = [&](std::int32_t f) {
    if (shownAt < 0 && window_->text == "ab") shownAt = app_->now;
    hook(f);
  };
  TimeToEnd();
  // The fader's list grows across both pages, hence two fades.
  ASSERT_EQ(Fader()->fades.size(), 2u);
  EXPECT_FALSE(raised);
  EXPECT_GE(shownAt - start, 400);
}

}  // namespace
