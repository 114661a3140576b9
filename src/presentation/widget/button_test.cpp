// Buttons driven by input scripts through a root job on the headless backend.
#include "presentation/widget/button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/widget_test_env.h"

namespace {

// Logs its hooks: f focus, u unfocus, p press, r release, x cancelled release, c confirm.
class LoggingButton : public VeskBasicButton {
 public:
  LoggingButton(VeskSpriteParts* parts, std::int32_t type, bool clickOnRelease)
      : VeskBasicButton(parts, type, clickOnRelease) {}
  void OnFocus() override { log += 'f'; }
  void OnUnfocus() override { log += 'u'; }
  void OnPress() override { log += 'p'; }
  void OnRelease(bool cancelled) override { log += cancelled ? 'x' : 'r'; }
  void OnConfirm() override { log += 'c'; }
  // Gets one letter per hook call in call order, so one string comparison checks both which hooks
  // ran and their sequence.
  std::string log;
};

// Add places buttons under root_ and Run steps the scene, so each test is a script given to Feed
// plus the frames to step.
class ButtonTest : public WidgetSceneTest {
 protected:
  // A button over {100, 100, 200, 140}, navigable, with a parts look.
  ref_ptr<LoggingButton> Add(std::int32_t type, bool clickOnRelease) {
    ref_ptr<VeskSpriteParts> look(new VeskSpriteParts());
    look->SetSize(100, 40);
    ref_ptr<LoggingButton> b(new LoggingButton(look.get(), type, clickOnRelease));
    b->SetPosition(100, 100, 0);
    VeskKeyNavigation all{kNavSearch, kNavSearch, kNavSearch, kNavSearch, 0};
    b->SetKeyNavigation(&all);
    root_->AddChild(b.get(), 0);
    return b;
  }
  // Frames every 16 ms from 0 to last; the state word of each frame after the first.
  std::vector<std::uint32_t> Run(LoggingButton* b, int last) {
    std::vector<std::uint32_t> states;
    // With last 80 the loop steps 0, 16, 32, 48, 64 and 80; frame 0 is dropped, leaving five
    // states, one per script frame.
    for (int t = 0; t <= last; t += 16) {
      Step(t);
      if (t > 0) states.push_back(b->GetButtonState());
    }
    return states;
  }
};

using States = std::vector<std::uint32_t>;

struct PressCase {
  const char* name;
  std::int32_t type;
  bool clickOnRelease;
  // Each event shows in the first frame after its time: 10 in frame 16, 20 in 32, 40 in 48, 60 in
  // 64.
  const char* script;  // frames at 16, 32, 48, 64, 80
  // One word per frame: 0x4113, for example, is CHANGED, PRESS_BEGAN, FOCUSED, PRESSING and ON.
  States states;
  const char* log;
  bool on;
};

// The first case traced: the move at 10 gives FOCUS_IN and FOCUSED in frame 16 (0x1010); the press
// at 20 turns a click-on-press push on in frame 32 (0x4113); leaving at 40 keeps it pressing
// (0x13); the release outside at 60 ends the press as cancelled (0x611) yet leaves it on.
const PressCase kPressCases[] = {
    {"push, click on press, released outside: cancelled but on", 0, false,
     "10 move 150 120\n20 press left\n40 move 500 500\n60 release left\n",
     {0x1010, 0x4113, 0x13, 0x611, 0x11}, "fpcx", true},
    {"push, click on release, released outside: no click", 0, true,
     "10 move 150 120\n20 press left\n40 move 500 500\n60 release left\n",
     {0x1010, 0x112, 0x12, 0x610, 0x10}, "fpx", false},
    {"push, click on release, released inside", 0, true,
     "10 move 150 120\n20 press left\n40 release left\n",
     {0x1010, 0x112, 0x4211, 0x11, 0x11}, "fprc", true},
    {"pulse, click on release: on for one frame", 2, true,
     "10 move 150 120\n20 press left\n",
     {0x1010, 0x112, 0x4211, 0x10, 0x10}, "fprc", false},
    {"pulse, pressed then moved out: cancelled", 2, true,
     "10 move 150 120\n20 press left\n40 move 500 500\n",
     {0x1010, 0x112, 0x610, 0x10, 0x10}, "fpx", false},
    {"toggle, click on press: each click flips", 1, false,
     "10 move 150 120\n20 press left\n40 release left\n50 press left\n70 release left\n",
     {0x1010, 0x4113, 0x211, 0x4112, 0x210}, "fpcrpcr", false},
    {"confirm key: ends when the key is released", 0, true,
     "10 move 150 120\n20 key down Return\n50 key up Return\n",
     {0x1010, 0x112, 0x12, 0x4211, 0x11}, "fprc", true},
    {"cancel key during a key press", 0, true,
     "10 move 150 120\n20 key down Return\n40 key down Escape\n",
     {0x1010, 0x112, 0x610, 0x10, 0x10}, "fpx", false},
    {"push, click on release, pressed and released within one frame", 0, true,
     "10 move 150 120\n20 press left\n25 release left\n",
     {0x1010, 0x4311, 0x11, 0x11, 0x11}, "fprc", true},
    {"toggle, click on release: two clicks of one frame each flip it twice", 1, true,
     "10 move 150 120\n20 press left\n25 release left\n50 press left\n55 release left\n",
     {0x1010, 0x4311, 0x11, 0x4310, 0x10}, "fprcprc", false},
    {"a press whose release was lost is cancelled by the next press", 0, true,
     "10 move 150 120\n20 press left\n40 press left\n",
     {0x1010, 0x112, 0x610, 0x10, 0x10}, "fpx", false},
};

class ButtonPressTest : public ButtonTest, public testing::WithParamInterface<PressCase> {};

TEST_P(ButtonPressTest, PressAndRelease) {
  const PressCase& c = GetParam();
  ref_ptr<LoggingButton> b = Add(c.type, c.clickOnRelease);
  Feed(c.script);
  const States got = Run(b.get(), 80);
  ASSERT_EQ(got.size(), c.states.size());
  // Index i is the frame at (i + 1) * 16 ms, which the failure message names.
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], c.states[i]) << std::hex << "frame " << std::dec << (i + 1) * 16;
  EXPECT_EQ(b->log, c.log);
  EXPECT_EQ(b->IsOn(), c.on);
  // Every script ends with no press in progress, so no button may still hold the root's input
  // lock.
  EXPECT_EQ(root_->GetInputLock(), nullptr);
}

// One test per kPressCases entry, each run through PressAndRelease.
INSTANTIATE_TEST_SUITE_P(Scripts, ButtonPressTest, testing::ValuesIn(kPressCases));

// A screen that opens under a pointer at rest: the first click, even a quick one, reaches the
// button under it.
TEST_F(ButtonTest, AButtonThatOpensUnderAStillPointerTakesTheFirstClick) {
  // The move at 5 is handled in frame 16 before the button exists; the press and release at 40 and
  // 42 both fall in frame 48.
  Feed("5 move 150 120\n40 press left\n42 release left\n");
  Step(0);
  Step(16);
  ref_ptr<LoggingButton> b = Add(0, true);
  Step(32);
  EXPECT_EQ(b->log, "");
  Step(48);
  // The whole click runs in frame 48, and the focus hook comes after press, release and confirm.
  EXPECT_EQ(b->log, "prcf");
  EXPECT_TRUE(b->IsOn());
  EXPECT_EQ(root_->GetInputLock(), nullptr);
}

TEST_F(ButtonTest, APressedButtonHoldsTheFocus) {
  ref_ptr<LoggingButton> b = Add(0, true);
  ref_ptr<LoggingButton> other = Add(0, true);
  // other covers {300, 100, 400, 140}, so the move to 350 at 40 hovers it during b's press.
  other->SetPosition(300, 100, 0);
  Feed("10 move 150 120\n20 press left\n40 move 350 120\n60 release left\n70 move 351 121\n");
  Step(0);
  Step(16);
  Step(32);
  EXPECT_EQ(root_->GetInputLock(), b.get());
  Step(48);
  EXPECT_EQ(Focus(), b.get());  // hovering the other button does not move the focus
  Step(64);
  // The release at 60, outside b, still ends its press in frame 64 and frees the lock; the move at
  // 70 then lets the focus follow the pointer in frame 80.
  EXPECT_EQ(root_->GetInputLock(), nullptr);
  Step(80);
  EXPECT_EQ(Focus(), other.get());
}

TEST_F(ButtonTest, TheLookFollowsTheButton) {
  ref_ptr<LoggingButton> b = Add(0, true);
  ref_ptr<VeskSpriteParts> look(b->GetParts());
  auto states = [&] {
    std::string s;
    // Joins the look's states in order until GetState returns null, such as "focus|off".
    for (std::int32_t i = 0; const char* name = look->GetState(i); ++i) s += std::string(i ? "|" : "") + name;
    return s;
  };
  std::int32_t w = 0, h = 0;
  b->GetSize(&w, &h);
  // Packs both sides into one number: 100 by 40 gives 100040, the look's size taken by the button.
  EXPECT_EQ(w * 1000 + h, 100040);
  EXPECT_EQ(states(), "off");
  Feed("10 move 150 120\n20 press left\n60 release left\n");
  Step(0);
  Step(16);
  EXPECT_EQ(states(), "focus|off");
  Step(32);
  EXPECT_EQ(states(), "focus|on");  // pressed: "on" while the press lasts
  Step(64);
  EXPECT_EQ(states(), "focus|on");
  b->SetEnabled(false);
  Step(80);
  EXPECT_EQ(states(), "disable|on");
  // SetOn acts at once; the look shows it after the next Step.
  b->SetOn(false);
  Step(96);
  EXPECT_EQ(states(), "disable|off");
  // A new look replaces the old one as the button's child.
  ref_ptr<VeskSpriteParts> next(new VeskSpriteParts());
  next->SetSize(30, 20);
  b->SetParts(next.get());
  Step(112);
  EXPECT_FALSE(look->HasParent());
  b->GetSize(&w, &h);
  EXPECT_EQ(w * 1000 + h, 30020);
}

TEST_F(ButtonTest, SetOnConfirms) {
  struct Case {
    std::int32_t type;
    const char* log;
  } cases[] = {{0, "c"}, {1, "cc"}, {2, "c"}};
  for (const Case& c : cases) {
    ref_ptr<LoggingButton> b(new LoggingButton(nullptr, c.type, false));
    // Push and pulse confirm only the off-to-on change; a toggle confirms both the on and the off
    // change, and the repeated SetOn(true) is no change at all.
    b->SetOn(true);
    b->SetOn(true);
    b->SetOn(false);
    EXPECT_EQ(b->log, c.log) << c.type;
    EXPECT_TRUE(b->IsOff());
  }
}

TEST_F(ButtonTest, AnUnknownTypeWarnsAndGoesOn) {
  platform::headless::ClearMessageBoxes();
  // 7 is none of the three VESK_BUTTON_TYPE values.
  ref_ptr<LoggingButton> b = Add(7, false);
  Feed("10 move 150 120\n20 press left\n");
  Step(0);
  Step(16);
  Step(32);
  EXPECT_FALSE(b->IsOn());
  // The unknown type shows up as message boxes on the headless backend, cleared before and after
  // so other tests start with none.
  EXPECT_GE(platform::headless::MessageBoxes().size(), 2u);
  platform::headless::ClearMessageBoxes();
}

}  // namespace
