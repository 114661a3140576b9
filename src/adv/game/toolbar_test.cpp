/*
 * Tests of the toolbar, run in a scene fixture. Each case builds a fresh AvgToolBar under the root
 * job, feeds it scripted pointer and key events, and steps frames on a clock t_ that only grows.
 * It then checks the bar's phase and positions, which buttons are enabled, the named requests
 * collected in the recorder's posted list, and the volume and pin settings in the global database.
 * Most cases are tables: each row sets the recorder's busy, takesRequests and skip fields and the
 * database values, steps, and compares.
 */
#include "adv/game/toolbar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <climits>
#include <cstdlib>

#include "adv/game/toolbar_tips.h"
#include "platform/files.h"
#include "test_support/toolbar_test_env.h"

namespace {

using Posts = std::vector<std::pair<std::string, std::string>>;

class ToolbarTest : public ToolbarSceneTest {
 protected:
  // The bar is detached before the reference is dropped, so the next case's root job starts
  // without it.
  void TearDown() override {
    if (bar_) bar_->Detach();
    bar_.Reset();
    ToolbarSceneTest::TearDown();
  }
  // A new bar under the root job, run for one frame with the pointer far from it.
  void MakeBar() {
    // Table-driven cases call MakeBar once per row, so the previous bar is detached first and only
    // one bar ever sits under the root.
    if (bar_) bar_->Detach();
    bar_ = ref_ptr<AvgToolBar>(new AvgToolBar());
    root_->AddChild(bar_.get(), 40000);
    // (400, 300) is well away from the bottom edge, so the bar is still hidden after this frame.
    MoveTo(400, 300);
    Step(t_ += 10);
  }
  // Each script line is a time offset in milliseconds followed by an event.
  void MoveTo(int x, int y) { Feed(("0 move " + std::to_string(x) + " " + std::to_string(y) + "\n").c_str()); }
  // Brings the bar out with the pointer on it and runs until it is shown.
  void ShowBar() {
    // y 570 lies on the shown bottom bar. The slide-in takes about 210 ms (see the slide test), so
    // 40 frames of 10 ms leave plenty of room.
    MoveTo(400, 570);
    for (int i = 0; i < 40 && bar_->GetPhase() != AvgToolBar::SHOWN; ++i) Step(t_ += 10);
    ASSERT_EQ(bar_->GetPhase(), AvgToolBar::SHOWN);
  }
  void Click(int x, int y) {
    // Press at 10 ms and release at 30 ms. The five frames after it let the release reach the
    // button and the button post its request.
    Feed(("0 move " + std::to_string(x) + " " + std::to_string(y) + "\n10 press left\n30 release left\n").c_str());
    for (int i = 0; i < 5; ++i) Step(t_ += 10);
  }
  void Key(int vk) {
    // Key up comes 20 ms after key down. Four frames let the bar see both edges.
    Feed(("0 key down vk" + std::to_string(vk) + "\n20 key up vk" + std::to_string(vk) + "\n").c_str());
    for (int i = 0; i < 4; ++i) Step(t_ += 10);
  }
  // One character per button in index order; for example "1111111010111" has everything enabled
  // except quick load (7) and stop (9).
  std::string Enabled() {
    std::string s;
    for (int i = 0; i < AvgToolBar::BUTTON_COUNT; ++i) s += bar_->GetButton(i)->IsEnabled() ? '1' : '0';
    return s;
  }

  ref_ptr<AvgToolBar> bar_;
  // Times handed to the bar are kStart plus t_, which is why the announced due times below add
  // kStart.
  int t_ = 100;
};

// Only the exact lowercase "up" or "top" moves the bar to the top, and only "fix" pins it. "UP",
// "Fix", "fixed" and missing keys fall back to bottom and free.
TEST_F(ToolbarTest, PositionAndPinWords) {
  const struct {
    const char* position;
    const char* fix;
    bool top, pinned;
  } table[] = {
      {"bottom", "fix", false, true}, {"up", "free", true, false}, {"top", "", true, false},
      {"UP", "Fix", false, false},    {"left", "fixed", false, false}, {nullptr, nullptr, false, false},
  };
  for (const auto& row : table) {
    // Both keys are removed first, so a row that leaves one unset (the nullptr row) does not
    // inherit the previous row's word.
    Global()->RemoveData("/config/screen/toolbar_position");
    Global()->RemoveData("/config/screen/toolbar_fix");
    if (row.position) SetGlobalString("/config/screen/toolbar_position", row.position);
    if (row.fix) SetGlobalString("/config/screen/toolbar_fix", row.fix);
    MakeBar();
    const char* what = row.position ? row.position : "(none)";
    EXPECT_EQ(bar_->IsAtTop(), row.top) << what;
    EXPECT_EQ(bar_->IsPinned(), row.pinned) << what;
    EXPECT_EQ(bar_->GetButton(AvgToolBar::BUTTON_PIN)->IsOn(), row.pinned) << what;
    // The bar is 60 px high on a 600 px screen: shown at 540 and hidden at 600 at the bottom,
    // shown at 0 and hidden at -60 at the top.
    EXPECT_EQ(bar_->GetShownPosition().y, row.top ? 0 : 540) << what;
    EXPECT_EQ(bar_->GetHiddenPosition().y, row.top ? -60 : 600) << what;
    BgRect cell{0, 0, 0, 0};
    bar_->GetBar()->GetSourceRect(&cell);
    // The top picture is the bar sheet's second cell, which starts at x 800 beside the bottom one.
    EXPECT_EQ(cell.left, row.top ? 800 : 0) << what;
    // Buttons zoom away from the screen edge.
    std::int32_t ox = 0, oy = 0;
    // Button 4 is 32 px square. Its origin is at the middle of the edge facing the screen edge,
    // (16, 32) at the bottom and (16, 0) at the top, so it grows away from that edge.
    bar_->GetButton(4)->GetOrigin2D(&ox, &oy);
    EXPECT_EQ(ox, 16);
    EXPECT_EQ(oy, row.top ? 0 : 32) << what;
    EXPECT_EQ(bar_->GetButton(4)->GetPosition()->x, 170);
    // The buttons and the slider keep their places on the bar, at the top as at the bottom.
    EXPECT_EQ(bar_->GetButton(4)->GetPosition()->y, 10) << what;
    EXPECT_EQ(bar_->GetSlider()->GetPosition()->x, 600) << what;
    EXPECT_EQ(bar_->GetSlider()->GetPosition()->y, 16) << what;
  }
}

// Pointer at y 529 leaves the hidden bar alone, while y 530 starts the slide-in. The slide takes
// 200 ms (dt 20 to 220) and is eased: at dt 120 the bar has covered 45 of its 60 px (600 to 555).
// Once shown, the bar counts y 520 as near but not 519. At dt 300 the pointer leaves, and the
// slide-out is announced for dt 801, i.e. 500 ms plus 1. Coming back at dt 700 cancels it, and
// leaving again at dt 710 announces dt 1211. The slide-out then runs 300 ms (540, 585, 600) and
// the phase becomes HIDDEN one millisecond later.
TEST_F(ToolbarTest, SlidesInNearTheEdgeAndOutHalfASecondAfterThePointerLeft) {
  MakeBar();
  EXPECT_TRUE(bar_->IsVisible());
  EXPECT_FALSE(bar_->GetButton(AvgToolBar::BUTTON_PIN)->IsVisible());
  const int start = t_;
  // Inside the bar grown by 10 pixels: y 530 is the edge.
  // While the pointer is away the bar announces the frame it starts to slide out in, which a
  // still screen would otherwise show up to a still wait late.
  const struct {
    int dt;
    int x, y;  // pointer; -1 keeps it
    int phase, barY;
    int slideOutDue;  // -1 none announced
  } table[] = {
      {10, 400, 529, 0, 600, -1},   {20, 400, 530, 1, 600, -1},    {120, -1, -1, 1, 555, -1},
      {220, -1, -1, 1, 540, -1},    {230, -1, -1, 2, 540, -1},     {240, 400, 520, 2, 540, -1},
      {300, 400, 519, 2, 540, 801}, {700, 400, 525, 2, 540, -1},   {710, 400, 100, 2, 540, 1211},
      {720, -1, -1, 2, 540, 1211},  {1210, -1, -1, 2, 540, 1211},  {1220, -1, -1, 3, 540, -1},
      {1370, -1, -1, 3, 585, -1},   {1520, -1, -1, 3, 600, -1},    {1521, -1, -1, 0, 600, -1},
  };
  for (const auto& row : table) {
    if (row.x >= 0) MoveTo(row.x, row.y);
    // Drops any change announced before this step, so the check after the step sees only this
    // frame's announcement.
    TakeNextChange(nullptr);
    Step(t_ = start + row.dt);
    EXPECT_EQ(bar_->GetPhase(), row.phase) << row.dt;
    EXPECT_EQ(bar_->GetPosition()->y, row.barY) << row.dt;
    std::uint32_t due = 0;
    if (row.slideOutDue < 0) {
      EXPECT_FALSE(TakeNextChange(&due)) << row.dt;
    } else {
      ASSERT_TRUE(TakeNextChange(&due)) << row.dt;
      EXPECT_EQ(due, kStart + static_cast<std::uint32_t>(start + row.slideOutDue)) << row.dt;
    }
  }
}

// A pinned bar comes out with the pointer far away. A running request hides it unless backlog mode
// is on, and so does a player that takes no requests, even when it is not busy.
TEST_F(ToolbarTest, PinnedBarComesOutAloneAndOnlyARunningRequestHidesIt) {
  SetGlobalString("/config/screen/toolbar_fix", "fix");
  MakeBar();
  for (int i = 0; i < 30; ++i) Step(t_ += 10);
  ASSERT_EQ(bar_->GetPhase(), AvgToolBar::SHOWN);
  const struct {
    bool busy, backlog, takesRequests;
    int phase;
  } table[] = {
      {false, false, true, AvgToolBar::SHOWN},
      {true, true, true, AvgToolBar::SHOWN},
      {true, false, true, AvgToolBar::SLIDING_OUT},
      {false, false, false, AvgToolBar::SLIDING_OUT},
  };
  for (const auto& row : table) {
    recorder_->busy = row.busy;
    recorder_->takesRequests = row.takesRequests;
    Local()->GetLong("/system/history/active")->Set(row.backlog ? 1 : 0);
    for (int i = 0; i < 3; ++i) Step(t_ += 10);
    EXPECT_EQ(bar_->GetPhase(), row.phase) << row.busy << row.backlog << row.takesRequests;
    // Back out again for the next row.
    recorder_->busy = false;
    recorder_->takesRequests = true;
    Local()->GetLong("/system/history/active")->Set(0);
    // Up to 80 frames, enough for a full slide out and back in, before the next row.
    for (int i = 0; i < 80 && bar_->GetPhase() != AvgToolBar::SHOWN; ++i) Step(t_ += 10);
  }
}

// Quick load (7) needs qsaved 1. Stop (9) needs auto-play on or a skip count. Backlog leaves only
// the sound, volume and pin buttons, plus stop while auto-play or skip runs. The "%memory%" flag
// turns off save, load and both quick buttons. Auto-play on turns off the auto button (10).
TEST_F(ToolbarTest, EnabledButtonsFollowTheModes) {
  MakeBar();
  const struct {
    bool backlog, memory, autoOn;
    int skip, quickSaved;
    const char* enabled;
  } table[] = {
      {false, false, false, 0, 0, "1111111010111"}, {false, false, false, 0, 1, "1111111110111"},
      {true, false, false, 0, 1, "0111000000001"},  {true, false, true, 5, 1, "0111000001001"},
      {false, true, false, 0, 1, "1111000010111"},  {false, false, true, 0, 0, "1111111011011"},
      {false, false, false, 5, 0, "1111111011111"},
  };
  for (const auto& row : table) {
    Local()->GetLong("/system/history/active")->Set(row.backlog);
    recorder_->DefineFlag("%memory%", false, row.memory, true);
    System()->GetLong("avg/auto_play/state")->Set(row.autoOn);
    recorder_->skip = row.skip;
    Global()->GetLong("/palvorine/system/qsaved")->Set(row.quickSaved);
    Step(t_ += 10);
    EXPECT_EQ(Enabled(), row.enabled) << row.backlog << row.memory << row.autoOn << row.skip << row.quickSaved;
  }
}

// SetOn(true) stands for a press. The button must be back off one frame later. Stop posts
// "autoplay_end" while auto-play runs and "skip_to_menu_end" while skip is nonzero, and posts
// both, in that order, when both apply.
TEST_F(ToolbarTest, PushButtonsPostTheirRequests) {
  MakeBar();
  const struct {
    int button;
    bool autoOn;
    int skip;
    Posts posts;
  } table[] = {
      {0, false, 0, {{"system", ""}}},          {4, false, 0, {{"save", ""}}},
      {5, false, 0, {{"load", ""}}},            {6, false, 0, {{"qsave", ""}}},
      {7, false, 0, {{"qload", ""}}},           {8, false, 0, {{"history", ""}}},
      {9, true, 5, {{"autoplay_end", ""}, {"skip_to_menu_end", ""}}},
      {9, false, 5, {{"skip_to_menu_end", ""}}}, {9, true, 0, {{"autoplay_end", ""}}},
      {10, false, 0, {{"autoplay", ""}}},       {11, false, 0, {{"skip_to_menu", ""}}},
  };
  for (const auto& row : table) {
    System()->GetLong("avg/auto_play/state")->Set(row.autoOn);
    recorder_->skip = row.skip;
    Step(t_ += 10);
    recorder_->posted.clear();
    bar_->GetButton(row.button)->SetOn(true);
    Step(t_ += 10);
    EXPECT_EQ(recorder_->posted, row.posts) << row.button;
    EXPECT_FALSE(bar_->GetButton(row.button)->IsOn()) << row.button;
    // Ends the request just posted before the next row presses.
    recorder_->CancelRequest();
  }
  // A real click on the shown bar: button 4 lies at (170, 550) .. (202, 582).
  ShowBar();
  recorder_->posted.clear();
  Click(186, 566);
  EXPECT_EQ(recorder_->posted, (Posts{{"save", ""}}));
}

// Volume buttons move master by 1 and clamp it to -10 .. 0. While muted, the slider reads -10, yet
// a press unmutes and steps from the stored master: -3 becomes -2 or -4, not -9.
TEST_F(ToolbarTest, VolumeButtonsStepTheMasterVolumeAndUnmute) {
  MakeBar();
  const struct {
    int mute, master, button;
    int slider;  // before the press
    int newMaster;
  } table[] = {
      {0, -3, 2, -3, -4}, {0, -10, 2, -10, -10}, {0, 0, 3, 0, 0},
      {1, -3, 3, -10, -2}, {1, -3, 2, -10, -4}, {1, -10, 2, -10, -10},
  };
  for (const auto& row : table) {
    Global()->GetLong("config/volume/mute")->Set(row.mute);
    Global()->GetLong("config/volume/master")->Set(row.master);
    Step(t_ += 10);
    EXPECT_EQ(bar_->GetSlider()->GetValueXRounded(), row.slider) << row.mute << row.master << row.button;
    bar_->GetButton(row.button)->SetOn(true);
    Step(t_ += 10);
    EXPECT_EQ(GlobalLong("config/volume/mute"), 0);
    EXPECT_EQ(GlobalLong("config/volume/master"), row.newMaster) << row.mute << row.master << row.button;
    EXPECT_EQ(bar_->GetSlider()->GetValueXRounded(), row.newMaster);
  }
}

// The sound button is on while sound is not muted. Muting drops the slider to -10, and unmuting
// turns the button back on.
TEST_F(ToolbarTest, SoundButtonPinButtonAndSliderByMouse) {
  Global()->GetLong("config/volume/master")->Set(-5);
  MakeBar();
  ShowBar();
  AvgToolBarButton* sound = bar_->GetButton(AvgToolBar::BUTTON_SOUND);
  EXPECT_TRUE(sound->IsOn());
  Click(66, 566);
  EXPECT_EQ(GlobalLong("config/volume/mute"), 1);
  EXPECT_FALSE(sound->IsOn());
  EXPECT_EQ(bar_->GetSlider()->GetValueXRounded(), -10);
  Click(66, 566);
  EXPECT_EQ(GlobalLong("config/volume/mute"), 0);
  EXPECT_TRUE(sound->IsOn());

  // The pin (x 490 .. 522) keeps the bar out with the pointer away.
  Click(506, 566);
  EXPECT_TRUE(bar_->IsPinned());
  EXPECT_STREQ(Global()->GetString("/config/screen/toolbar_fix")->Get(), "fix");
  MoveTo(400, 100);
  for (int i = 0; i < 100; ++i) Step(t_ += 10);
  EXPECT_EQ(bar_->GetPhase(), AvgToolBar::SHOWN);
  Click(506, 566);
  EXPECT_STREQ(Global()->GetString("/config/screen/toolbar_fix")->Get(), "free");

  // Dragging the slider (track x 600 .. 700, thumb at -5) to its left end unmutes and sets -10.
  Global()->GetLong("config/volume/mute")->Set(1);
  Step(t_ += 10);
  // Dragging left from the thumb while muted ends where the muted slider already shows -10, so
  // nothing changes and mute stays 1.
  Feed("0 move 600 566\n10 press left\n30 move 560 566\n50 move 540 566\n70 release left\n");
  for (int i = 0; i < 10; ++i) Step(t_ += 10);
  EXPECT_EQ(GlobalLong("config/volume/mute"), 1) << "dragged to where the muted slider already stood";
  // Dragging right changes the value: mute is cleared and master takes the slider's rounded value.
  Feed("0 move 600 566\n10 press left\n30 move 650 566\n50 move 652 566\n70 release left\n");
  for (int i = 0; i < 10; ++i) Step(t_ += 10);
  EXPECT_EQ(GlobalLong("config/volume/mute"), 0);
  EXPECT_EQ(GlobalLong("config/volume/master"), bar_->GetSlider()->GetValueXRounded());
  EXPECT_GT(GlobalLong("config/volume/master"), -10);
}

// Keys 112 .. 123 act as buttons 0 .. 11 in order. 113 toggles mute on and then off, and 114 and
// 115 step master down and back up. Key 118 posts "qsave" with "need_conf", unlike the button's
// empty parameter. Key 122 posts nothing while auto-play already runs, because the auto button is
// disabled then.
TEST_F(ToolbarTest, FunctionKeysActLikeTheirButtons) {
  Global()->GetLong("/palvorine/system/qsaved")->Set(1);
  Global()->GetLong("config/volume/master")->Set(-5);
  MakeBar();
  const struct {
    int key;
    bool autoOn;
    Posts posts;
    int master, mute;
  } table[] = {
      {112, false, {{"system", ""}}, -5, 0},   {113, false, {}, -5, 1},
      {113, false, {}, -5, 0},                 {114, false, {}, -6, 0},
      {115, false, {}, -5, 0},                 {116, false, {{"save", ""}}, -5, 0},
      {117, false, {{"load", ""}}, -5, 0},     {118, false, {{"qsave", "need_conf"}}, -5, 0},
      {119, false, {{"qload", ""}}, -5, 0},    {120, false, {{"history", ""}}, -5, 0},
      {121, true, {{"autoplay_end", ""}}, -5, 0}, {122, false, {{"autoplay", ""}}, -5, 0},
      {123, false, {{"skip_to_menu", ""}}, -5, 0}, {122, true, {}, -5, 0},
  };
  for (const auto& row : table) {
    System()->GetLong("avg/auto_play/state")->Set(row.autoOn);
    Step(t_ += 10);
    recorder_->posted.clear();
    Key(row.key);
    EXPECT_EQ(recorder_->posted, row.posts) << row.key;
    EXPECT_EQ(GlobalLong("config/volume/master"), row.master) << row.key;
    EXPECT_EQ(GlobalLong("config/volume/mute"), row.mute) << row.key;
    recorder_->CancelRequest();
  }
}

// Quick load is enabled only by a quick save that was really written.
TEST_F(ToolbarTest, QuickSavedOnlyAfterTheFileWasWritten) {
  // The case works in the scratch directory, so "save/quick.sav" there is the quick-save file the
  // bar watches.
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(scratch_.Dir().c_str()), 0);
  // Restores the working directory on every exit, including an ASSERT's early return. If that
  // fails it aborts, since every later test would otherwise run in the wrong place.
  struct Back {
    const char* dir;
    ~Back() {
      if (::chdir(dir) != 0) std::abort();
    }
  } back{cwd};
  ::mkdir("save", 0700);
  const struct {
    bool takesRequests, existed, written;
    int flag;
  } table[] = {
      {false, false, false, 0}, {true, false, false, 0}, {true, false, true, 1},
      {true, true, false, 0},   {true, true, true, 1},
  };
  // qsaved becomes 1 only when the request was taken and the file was written while it ran. An old
  // file that was left untouched, or a player that takes no requests, leaves it 0.
  for (const auto& row : table) {
    std::remove("save/quick.sav");
    if (row.existed) {
      ASSERT_TRUE(platform::WriteFileAtomically("save/quick.sav", "old", 3));
      // The old file is back-dated, so a rewrite during the request gets a clearly newer time.
      const utimbuf old{1000000, 1000000};
      ::utime("save/quick.sav", &old);
    }
    Global()->GetLong("/palvorine/system/qsaved")->Set(0);
    MakeBar();
    EXPECT_EQ(bar_->GetButton(AvgToolBar::BUTTON_QUICK_LOAD)->IsEnabled(), false);
    recorder_->takesRequests = row.takesRequests;
    bar_->GetButton(AvgToolBar::BUTTON_QUICK_SAVE)->SetOn(true);
    Step(t_ += 10);
    // The request's handler: asks, and saves or not.
    recorder_->busy = true;
    Step(t_ += 10);
    if (row.written) {
      ASSERT_TRUE(platform::WriteFileAtomically("save/quick.sav", "new", 3));
    }
    recorder_->busy = false;
    recorder_->CancelRequest();
    // The bar needs the frames after the request ends to compare the file's time and set the flag.
    Step(t_ += 10);
    Step(t_ += 10);
    EXPECT_EQ(GlobalLong("/palvorine/system/qsaved"), row.flag)
        << row.takesRequests << row.existed << row.written;
    EXPECT_EQ(bar_->GetButton(AvgToolBar::BUTTON_QUICK_LOAD)->IsEnabled(), row.flag == 1);
    recorder_->takesRequests = true;
  }
}

// With focus, the zoom starts on the next frame and the tip one frame later, placed at the
// pointer's x and 16 px above. Growing ends after 40 ms (checked at 41 ms, scale exactly 1.66),
// and shrinking returns to rest after 100 ms.
TEST_F(ToolbarTest, HoveredButtonZoomsAndShowsItsTip) {
  MakeBar();
  ShowBar();
  MoveTo(186, 566);
  Step(t_ += 10);
  AvgToolBarButton* save = bar_->GetButton(4);
  ASSERT_EQ(Focus(), save);
  // The widgets see the focus from the next frame on: the zoom starts, the tip waits a frame.
  ToolbarTips* tips = bar_->GetTips();
  Step(t_ += 10);
  EXPECT_EQ(save->GetZoomPhase(), 1);
  EXPECT_FALSE(tips->GetTipSprite()->IsVisible());
  Step(t_ += 20);
  EXPECT_GT(save->GetScale(), 1.0f);
  EXPECT_LT(save->GetScale(), 1.66f);
  EXPECT_TRUE(tips->GetTipSprite()->IsVisible());
  EXPECT_EQ(tips->GetEntry(), 4);
  EXPECT_EQ(tips->GetTipSprite()->GetPosition()->x, 186);
  EXPECT_EQ(tips->GetTipSprite()->GetPosition()->y, 566 - 16);
  Step(t_ += 21);
  EXPECT_EQ(save->GetZoomPhase(), 2);
  EXPECT_FLOAT_EQ(save->GetScale(), 1.66f);
  DumpScreen("toolbar_hover");
  // On to the next button: the tip swaps without a gap.
  MoveTo(226, 566);
  Step(t_ += 10);
  Step(t_ += 10);
  EXPECT_EQ(save->GetZoomPhase(), 3);
  EXPECT_EQ(tips->GetEntry(), 5);
  EXPECT_TRUE(tips->GetTipSprite()->IsVisible());
  Step(t_ += 101);
  EXPECT_EQ(save->GetZoomPhase(), 0);
  EXPECT_FLOAT_EQ(save->GetScale(), 1.0f);
  // On the bar but off every button, the tip hides and its entry returns to -1.
  MoveTo(400, 570);
  Step(t_ += 10);
  Step(t_ += 10);
  EXPECT_FALSE(tips->GetTipSprite()->IsVisible());
  EXPECT_EQ(tips->GetEntry(), -1);
}

// The auto-play window's base is (500, -60) on a bottom bar, and the backlog window's is (400,
// 480) on a top bar. With the bar at 540 and at 0, both give y 480 on screen. A window opens with
// no parent, is attached to the bar on the following frame, and is detached once its close effect
// ends.
TEST_F(ToolbarTest, ControlWindowsFollowTheirModes) {
  const struct {
    const char* position;
    bool autoplay;
    float baseX, baseY;
  } table[] = {{"bottom", true, 500, -60}, {"top", false, 400, 480}};
  for (const auto& row : table) {
    SetGlobalString("/config/screen/toolbar_position", row.position);
    MakeBar();
    auto window = [&] { return row.autoplay ? bar_->GetAutoplayWindow() : bar_->GetHistoryWindow(); };
    auto mode = [&](int on) {
      if (row.autoplay)
        System()->GetLong("avg/auto_play/state")->Set(on);
      else
        Local()->GetLong("/system/history/active")->Set(on);
    };
    mode(1);
    Step(t_ += 10);
    ASSERT_NE(window(), nullptr) << row.position;
    EXPECT_STREQ(window()->GetEffectName(), "open");
    EXPECT_FALSE(window()->HasParent());
    EXPECT_EQ(window()->GetBasePosition()[0], row.baseX);
    EXPECT_EQ(window()->GetBasePosition()[1], row.baseY);
    Step(t_ += 10);
    EXPECT_EQ(window()->GetParent(), bar_.get());
    for (int i = 0; i < 30; ++i) Step(t_ += 10);
    EXPECT_FALSE(window()->IsEffectRunning());
    EXPECT_EQ(window()->GetPosition()->x, row.baseX);
    mode(0);
    Step(t_ += 10);
    EXPECT_STREQ(window()->GetEffectName(), "close");
    for (int i = 0; i < 30; ++i) Step(t_ += 10);
    EXPECT_FALSE(window()->HasParent()) << row.position;
  }
}

// A control window rides on the bar, so the pointer on one keeps the shown bar out as the bar
// itself does; a window's place without the window, or just beside it, does not. The windows
// stand at x 500-700 (auto-play) and 400-700 (backlog), y 480-530; the pointer stays above y 520,
// where the shown bar (from y 540) grown by 20 px ends.
TEST_F(ToolbarTest, PointerOnAShownControlWindowKeepsTheBarOut) {
  // Window rectangles include the left and top edges and exclude the right edge: x 700 and y 479
  // count as away. x 420 is on the backlog window only. A window that slid out after its mode
  // ended no longer counts.
  enum Mode { NONE, AUTOPLAY, BACKLOG, AUTOPLAY_ENDED };
  const struct {
    Mode mode;
    int x, y;
    int phase;
  } table[] = {
      {AUTOPLAY, 600, 500, AvgToolBar::SHOWN},         {AUTOPLAY, 500, 480, AvgToolBar::SHOWN},
      {AUTOPLAY, 699, 519, AvgToolBar::SHOWN},         {AUTOPLAY, 700, 500, AvgToolBar::SLIDING_OUT},
      {AUTOPLAY, 600, 479, AvgToolBar::SLIDING_OUT},   {AUTOPLAY, 499, 500, AvgToolBar::SLIDING_OUT},
      {BACKLOG, 420, 500, AvgToolBar::SHOWN},          {AUTOPLAY, 420, 500, AvgToolBar::SLIDING_OUT},
      {AUTOPLAY_ENDED, 600, 500, AvgToolBar::SLIDING_OUT}, {NONE, 600, 500, AvgToolBar::SLIDING_OUT},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " at " << row.x << "," << row.y);
    System()->GetLong("avg/auto_play/state")->Set(row.mode == AUTOPLAY || row.mode == AUTOPLAY_ENDED ? 1 : 0);
    Local()->GetLong("/system/history/active")->Set(row.mode == BACKLOG ? 1 : 0);
    MakeBar();
    ASSERT_NO_FATAL_FAILURE(ShowBar());
    // The window slid in and idle; an ended mode's window slid out again.
    for (int i = 0; i < 30; ++i) Step(t_ += 10);
    if (row.mode == AUTOPLAY_ENDED) {
      System()->GetLong("avg/auto_play/state")->Set(0);
      for (int i = 0; i < 30; ++i) Step(t_ += 10);
      ASSERT_FALSE(bar_->GetAutoplayWindow()->HasParent());
    }
    ASSERT_EQ(bar_->GetPhase(), AvgToolBar::SHOWN);
    MoveTo(row.x, row.y);
    // 600 ms is past the 500 ms wait, so a bar that counts the pointer as away has begun sliding
    // out.
    for (int i = 0; i < 60; ++i) Step(t_ += 10);
    EXPECT_EQ(bar_->GetPhase(), row.phase);
  }
  // Clears both modes so later cases start with neither running.
  System()->GetLong("avg/auto_play/state")->Set(0);
  Local()->GetLong("/system/history/active")->Set(0);
}

// The prefix "toolbar:" is case sensitive. The number is read loosely: a leading space or plus
// sign and trailing junk are accepted, and an empty or non-numeric tail gives 0. Anything above
// 12, negative, overflowing or null gives -1.
TEST(ToolbarTipText, OnlyToolbarNumbersUpToTwelve) {
  const struct {
    const char* text;
    int entry;
  } table[] = {
      {"toolbar:0", 0},   {"toolbar:12", 12}, {"toolbar: 7", 7},  {"toolbar:+3x", 3},
      {"toolbar:", 0},    {"toolbar:abc", 0}, {"toolbar:13", -1}, {"toolbar:-1", -1},
      {"toolbar:99999999999999999999", -1},   {"Toolbar:1", -1},  {"tool:1", -1}, {nullptr, -1},
  };
  for (const auto& row : table) EXPECT_EQ(ParseToolbarTip(row.text), row.entry) << (row.text ? row.text : "null");
}

// Tips follow any focused widget with "toolbar:" tip text, not just the bar's own buttons. The tip
// is kept on screen: x 790 is clamped to 740 and y 5 - 16 to 0. A hidden tip is parked at (-100,
// -100).
TEST_F(ToolbarTest, TipStaysOnTheScreen) {
  MakeBar();
  // A full-screen button at order 1 takes the focus anywhere the bar is not.
  ref_ptr<VeskBasicButton> other(new VeskBasicButton(nullptr, VESK_BUTTON_PUSH, false));
  other->SetSize(800, 600);
  root_->AddChild(other.get(), 1);
  const struct {
    int x, y;
    const char* tip;
    bool visible;
    int tipX, tipY;
  } table[] = {
      {100, 300, "toolbar:2", true, 100, 284}, {790, 300, "toolbar:2", true, 740, 284},
      {100, 5, "toolbar:2", true, 100, 0},     {100, 300, "toolbar:13", false, -100, -100},
      {100, 300, "menu:2", false, -100, -100},
  };
  for (const auto& row : table) {
    other->SetTipText(row.tip);
    MoveTo(row.x, row.y);
    for (int i = 0; i < 3; ++i) Step(t_ += 10);
    ASSERT_EQ(Focus(), other.get());
    EXPECT_EQ(bar_->GetTips()->GetTipSprite()->IsVisible(), row.visible) << row.x << row.y << row.tip;
    EXPECT_EQ(bar_->GetTips()->GetTipSprite()->GetPosition()->x, row.tipX) << row.x << row.y << row.tip;
    EXPECT_EQ(bar_->GetTips()->GetTipSprite()->GetPosition()->y, row.tipY) << row.x << row.y << row.tip;
  }
  other->Detach();
}

}  // namespace
