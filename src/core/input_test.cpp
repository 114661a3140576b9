/*
 * Drives VeskInput through InputTestEnv. Feed queues a timed script of key, button, wheel and move
 * events, and Frame(t) steps the input to t ms after the start; each test then checks the state
 * words the public queries return. The cases cover the 400/150 ms repeat schedule and the wake
 * times it announces, the 200 ms guard after coming back, buttons and wheel as pseudo keys,
 * suppression, bindings, presses a window takes through TakeKey, and the mouse point.
 */
#include "core/input.h"

#include "test_support/input_test_env.h"
#include "platform/virtual_keys.h"

namespace {

using InputTest = InputTestEnv;

// A frame time in ms from the start, and the state word expected after that frame.
struct Expect {
  int t;
  std::uint32_t state;
};

TEST_F(InputTest, HeldKeyRepeatsAfter400ThenEvery150) {
  Feed("0 key down Return\n1000 key up Return\n");
  // Pressed at 0, 0x111 is down, repeat and pressed together. The first repeat comes in the first
  // frame past 400 ms of hold, so at 416 and not at 400. After that the repeats follow a fixed 150
  // ms schedule: due at 551 it fires at 566, 701 at 716, and 851 only at 990. The release frame
  // shows 0x002 alone, and the next frame shows 0.
  const Expect frames[] = {{0, 0x111},   {16, 0x100},  {400, 0x100}, {416, 0x110}, {432, 0x100},
                           {550, 0x100}, {566, 0x110}, {700, 0x100}, {716, 0x110}, {990, 0x110},
                           {1000, 0x002}, {1016, 0}};
  for (const Expect& e : frames) {
    Frame(e.t);
    EXPECT_EQ(input_->GetKeyState(kInputConfirm), e.state) << "t=" << e.t;
    EXPECT_EQ(input_->GetKeyState(VK_RETURN), e.state) << "t=" << e.t;
    EXPECT_EQ(input_->IsRepeat(kInputConfirm), (e.state & 0x10) != 0);
  }
}

TEST_F(InputTest, AHeldKeyAnnouncesItsNextRepeat) {
  // A still screen's frame loop wakes for the repeat rather than after it; -1: nothing announced.
  Feed("0 key down Return\n1000 key up Return\n");
  // Each pair is a frame and the next repeat it announces from the start, 401 + 150k; after the
  // release nothing is announced.
  const int frames[][2] = {{0, 401},   {16, 401},  {400, 401},  {416, 551},  {550, 551},
                           {566, 701}, {990, 1001}, {1000, -1}, {1016, -1}};
  // Drops any announcement made before the first frame.
  TakeNextChange(nullptr);
  for (const auto& [t, due] : frames) {
    Frame(t);
    std::uint32_t at = 0;
    const bool noted = TakeNextChange(&at);
    EXPECT_EQ(noted ? static_cast<int>(at - kStart) : -1, due) << "t=" << t;
  }
}

TEST_F(InputTest, ALateFrameFiresOneRepeatAndKeepsTheSchedule) {
  Feed("0 key down A\n");
  // Repeats due at 401, 551 and onward up to 1001 have all passed by the frame at 1000, yet it
  // fires once. The schedule is kept, so 1150 does not fire and 1151 does.
  const Expect frames[] = {{0, 0x111}, {1000, 0x110}, {1016, 0x100}, {1150, 0x100}, {1151, 0x110}};
  for (const Expect& e : frames) {
    Frame(e.t);
    EXPECT_EQ(input_->GetKeyState('A'), e.state) << "t=" << e.t;
  }
  EXPECT_EQ(input_->GetHoldTime('A'), 1151);
}

TEST_F(InputTest, KeysReadUpFor200MsAfterComingBack) {
  // Pressed and let go while switching back: never seen. Held through: pressed after the guard.
  Feed("0 key down Space\n50 key up Space\n60 key down Left\n");
  // This frame runs with the application in the background.
  Frame(0, false);
  for (int t : {16, 100, 199}) {
    Frame(t);
    EXPECT_EQ(input_->GetKeyState(VK_SPACE), 0u) << t;
    EXPECT_EQ(input_->GetKeyState(kInputLeft), 0u) << t;
  }
  Frame(200);
  EXPECT_EQ(input_->GetKeyState(VK_SPACE), 0u);
  EXPECT_EQ(input_->GetKeyState(kInputLeft), 0x111u);
  EXPECT_TRUE(input_->IsAnyPressed());
}

TEST_F(InputTest, MouseButtonsAndWheelArePseudoKeys) {
  Feed("0 move 10 10\n0 press left\n100 release left\n"
       "200 press right\n205 release right\n"
       "300 wheel 1\n400 wheel -1\n");
  // The left button still reads down in its release frame and reads released one frame later. The
  // right button's press and release between two frames show as a press, then a release. Each
  // wheel notch is a press in one frame and a release in the next.
  const struct {
    int t;
    std::uint32_t left, right, up, down;
  } frames[] = {
      {0, 0x111, 0, 0, 0},     {16, 0x100, 0, 0, 0}, {100, 0x100, 0, 0, 0},  // the release frame
      {116, 0x002, 0, 0, 0},   {216, 0, 0x111, 0, 0}, {232, 0, 0x002, 0, 0},  // a click in one frame
      {300, 0, 0, 0x111, 0},   {316, 0, 0, 0x002, 0}, {400, 0, 0, 0, 0x111}, {416, 0, 0, 0, 0x002},
  };
  for (const auto& f : frames) {
    Frame(f.t);
    EXPECT_EQ(input_->GetKeyState(VK_LBUTTON), f.left) << f.t;
    EXPECT_EQ(input_->GetKeyState(VK_RBUTTON), f.right) << f.t;
    EXPECT_EQ(input_->GetKeyState(VK_WHEEL_UP), f.up) << f.t;
    EXPECT_EQ(input_->GetKeyState(VK_WHEEL_DOWN), f.down) << f.t;
  }
}

TEST_F(InputTest, SuppressAnswersNothingForTheRestOfTheFrame) {
  Feed("0 key down Escape\n");
  Frame(0);
  input_->Suppress();
  EXPECT_EQ(input_->GetKeyState(kInputCancel), 0u);
  EXPECT_FALSE(input_->IsAnyPressed());
  EXPECT_FALSE(input_->IsAnyDown());
  EXPECT_EQ(input_->GetHoldTime(kInputCancel), 0);
  Frame(16);
  EXPECT_FALSE(input_->IsSuppressed());
  EXPECT_EQ(input_->GetKeyState(kInputCancel), 0x100u);  // the state went on meanwhile
}

TEST_F(InputTest, UnwatchedAndUnboundKeysAreNeverDown) {
  Feed("0 key down vk5\n0 key down vk255\n");
  Frame(0);
  EXPECT_EQ(input_->GetKeyState(5), 0u);
  EXPECT_EQ(input_->GetKeyState(255), 0u);
  // 4100 sits among the logical codes but has no binding.
  EXPECT_EQ(input_->GetKeyState(4100), 0u);
  EXPECT_FALSE(input_->IsAnyDown());
}

TEST_F(InputTest, BindingsAndTiming) {
  input_->ClearBindings();
  input_->AddKey(0x10000010, 'Z');
  input_->AddKey(0x10000010, 'X');
  input_->AddKey(0x10000010, 300);  // out of range: ignored
  input_->SetRepeatTiming(100, 0);  // an interval of 0 counts as 1 ms
  Feed("0 key down X\n0 key down Z\n20 key up X\n");
  Frame(0);
  EXPECT_EQ(input_->GetKeyState(0x10000010), 0x111u);
  Frame(20);
  EXPECT_EQ(input_->GetKeyState(0x10000010), 0x100u);  // Z still down; no repeat: not enabled
  EXPECT_EQ(input_->GetKeyState('X'), 0u);             // cleared
  input_->SetRepeat(0x10000010, true);
  Frame(101);
  // With the delay set to 100, the frame at 101 is the first past it.
  EXPECT_EQ(input_->GetKeyState(0x10000010), 0x110u);
  Frame(102);
  EXPECT_EQ(input_->GetKeyState(0x10000010), 0x100u);
  input_->SetKeyState(0x10000010, 0);
  EXPECT_EQ(input_->GetKeyState(0x10000010), 0u);
  input_->RemoveBinding(0x10000010);
  Frame(103);
  EXPECT_EQ(input_->GetKeyState(0x10000010), 0u);
}

TEST_F(InputTest, APressAWindowTookReadsUpUntilTheKeyIsSeenUp) {
  // The window takes the first press of the key as its message is pumped, the frame before the
  // input polls it; a later press is the game's. Each case runs a second after the one before,
  // on an input of its own.
  const struct Case {
    // In the wheel case the second notch, 16 ms after the first, also reads nothing. In the last
    // case the other key bound to kInputUp reads as a fresh press at 50 while the taken key is
    // still held.
    const char* what;
    const char* script;
    unsigned message;  // the press the window takes
    int vk;            // what it takes
    int code;          // what the game reads
    Expect frames[6];
  } cases[] = {
      {"a key", "0 key down Escape\n40 key up Escape\n100 key down Escape\n140 key up Escape\n", WM_KEYDOWN,
       VK_ESCAPE, kInputCancel, {{0, 0}, {16, 0}, {40, 0}, {56, 0}, {100, 0x111}, {140, 0x002}}},
      {"a key pressed and let go between two frames", "5 key down Space\n10 key up Space\n100 key down Space\n200 key up Space\n",
       WM_KEYDOWN, VK_SPACE, VK_SPACE, {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {100, 0x111}, {116, 0x100}}},
      {"a button, which counts as down in the frame it is let go",
       "0 press right\n40 release right\n100 press right\n200 release right\n", WM_RBUTTONDOWN, VK_RBUTTON, VK_RBUTTON,
       {{0, 0}, {16, 0}, {40, 0}, {56, 0}, {100, 0x111}, {116, 0x100}}},
      {"the wheel turned over two frames", "0 wheel 1\n16 wheel 1\n100 wheel 1\n", WM_MOUSEWHEEL, VK_WHEEL_UP,
       VK_WHEEL_UP, {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {100, 0x111}, {116, 0x002}}},
      {"one key of a binding, the other not", "0 key down Up\n50 key down vk104\n200 key up Up\n200 key up vk104\n",
       WM_KEYDOWN, VK_UP, kInputUp, {{0, 0}, {16, 0}, {50, 0x111}, {66, 0x100}, {82, 0x100}, {98, 0x100}}},
  };
  // Each case starts 1000 ms after the previous one, on a fresh input and a reset clock; the frame
  // at +500 lets the rest of the script play out first.
  int base = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base += 1000;
    vc_.clock().Set(kStart + static_cast<std::uint32_t>(base));
    input_ = ref_ptr<VeskInput>(new VeskInput);
    bool taken = false;
    // Only the first matching message is taken, as a window would take one press.
    onMessage_ = [&](const platform::Msg& m) {
      if (m.message != c.message || taken) return;
      taken = true;
      input_->TakeKey(c.vk);
    };
    Feed(c.script);
    for (const Expect& e : c.frames) {
      Frame(base + e.t);
      EXPECT_EQ(input_->GetKeyState(c.code), e.state) << "t=" << e.t;
      // A taken press does not count for IsAnyPressed either.
      if (e.state == 0) EXPECT_FALSE(input_->IsAnyPressed()) << "t=" << e.t;
    }
    EXPECT_TRUE(taken);
    Frame(base + 500);
  }
}

TEST_F(InputTest, MousePointFollowsTheMouse) {
  Feed("0 move 5 6\n20 move 7 8\n");
  Frame(0);
  EXPECT_EQ(*input_->GetMousePoint(), (platform::Point{5, 6}));
  EXPECT_TRUE(input_->HasMouseMoved());
  // Nothing moved since frame 0; the move at 20 shows at 32.
  Frame(16);
  EXPECT_FALSE(input_->HasMouseMoved());
  Frame(32);
  EXPECT_EQ(*input_->GetMousePoint(), (platform::Point{7, 8}));
}

}  // namespace
