#include "platform/backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/time_source.h"
#include "platform/virtual_keys.h"
#include "test_support/scratch_dir.h"

namespace {

using platform::HeadlessBackend;
using platform::Msg;

// A headless backend with one shown window at (100, 50), 800 x 600, whose messages are logged.
class HeadlessTest : public testing::Test {
 protected:
  HeadlessTest() : scope_(backend_) {
    window_ = backend_.CreateNativeWindow("w", 100, 50, 800, 600);
    window_->SetProc([this](HWND h, unsigned m, unsigned w, long l) {
      if (m != WM_SETCURSOR && m != WM_ACTIVATE) log_.push_back({h, m, w, l});
      return platform::DefWindowProc(h, m, w, l);
    });
    window_->Show(true);
  }
  // Delivers every waiting message.
  void Pump() {
    Msg m;
    while (backend_.PeekMessage(&m)) {
      if (m.message == WM_QUIT) quit_ = true;
      backend_.DispatchMessage(m);
    }
  }
  platform::ScopedVirtualClock clock_{1000};
  HeadlessBackend backend_;
  platform::ScopedBackend scope_;
  std::unique_ptr<platform::NativeWindow> window_;
  std::vector<Msg> log_;
  bool quit_ = false;
};

TEST_F(HeadlessTest, ScriptedEventsArriveAtTheirTimeAsMessages) {
  ASSERT_TRUE(backend_.Feed("0 key down Return\n"
                            "10 move 400 300\n"
                            "10 press left\n"
                            "20 release left\n"
                            "20 wheel -2\n"
                            "30 key down Alt\n"
                            "30 key down A\n"
                            "40 quit\n"));
  Pump();
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].message, WM_KEYDOWN);
  EXPECT_EQ(log_[0].wParam, unsigned(VK_RETURN));
  EXPECT_EQ(backend_.GetAsyncKeyState(VK_RETURN), short(0x8001));
  EXPECT_EQ(backend_.GetAsyncKeyState(VK_RETURN), short(0x8000));  // the press bit is read once

  clock_.clock().Advance(10);
  Pump();
  ASSERT_EQ(log_.size(), 3u);
  EXPECT_EQ(log_[1].message, WM_MOUSEMOVE);
  EXPECT_EQ(log_[1].lParam, MakeLParam(400, 300));
  EXPECT_EQ(backend_.GetCursorPos(), (platform::Point{500, 350}));  // screen coordinates
  EXPECT_EQ(log_[2].message, WM_LBUTTONDOWN);

  clock_.clock().Advance(10);
  Pump();
  ASSERT_EQ(log_.size(), 5u);
  EXPECT_EQ(log_[3].message, WM_LBUTTONUP);
  EXPECT_EQ(log_[4].message, WM_MOUSEWHEEL);
  EXPECT_EQ(SignedHighWord(log_[4].wParam), -240);

  clock_.clock().Advance(10);
  Pump();
  ASSERT_EQ(log_.size(), 7u);
  EXPECT_EQ(log_[5].message, WM_SYSKEYDOWN);
  EXPECT_EQ(log_[5].wParam, unsigned(VK_MENU));
  EXPECT_EQ(log_[6].message, WM_SYSKEYDOWN);  // with Alt held
  EXPECT_NE(log_[6].lParam & (1l << 29), 0);
  EXPECT_FALSE(quit_);
  EXPECT_FALSE(backend_.ScriptDone());

  // Waiting for a message advances the virtual clock to the next event, not past it.
  backend_.WaitMessage(1000);
  EXPECT_EQ(platform::NowMs(), 1040u);
  Pump();
  EXPECT_TRUE(quit_);
  EXPECT_TRUE(backend_.ScriptDone());
}

// A probe that shows "OK button" centred at (40, 30) from a given time on, and logs dumps.
class TimedProbe : public platform::ScriptProbe {
 public:
  explicit TimedProbe(std::uint32_t from) : from_(from) { platform::SetScriptProbe(this); }
  ~TimedProbe() override { platform::SetScriptProbe(nullptr); }
  bool Find(const std::string& what, int* x, int* y) override {
    if (what != "OK button" || platform::NowMs() < from_) return false;
    *x = 40;
    *y = 30;
    return true;
  }
  void Dump(const std::string& label) override { dumps.push_back({label, platform::NowMs()}); }
  std::vector<std::pair<std::string, std::uint32_t>> dumps;

 private:
  std::uint32_t from_;
};

// A wait holds the script until the probe sees its target and moves the later lines on by the
// time it held; a click then moves, presses, and releases 50 ms later; a dump asks the probe.
TEST_F(HeadlessTest, WaitsAndClicksFollowTheProbe) {
  TimedProbe probe(1237);  // shows 237 ms after the script starts
  ASSERT_TRUE(backend_.Feed("0 dump start\n"
                            "10 click OK   button\n"
                            "20 key down Return\n"
                            "20 wait OK button\n"
                            "25 dump after\n"));
  std::vector<std::uint32_t> when;
  for (int i = 0; i < 40 && !backend_.ScriptDone(); ++i) {
    backend_.WaitMessage(1000);
    const std::size_t before = log_.size();
    Pump();
    for (std::size_t k = before; k < log_.size(); ++k) when.push_back(platform::NowMs());
  }
  ASSERT_TRUE(backend_.ScriptDone());
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_EQ(log_[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(log_[0].lParam, MakeLParam(40, 30));
  EXPECT_EQ(log_[1].message, WM_LBUTTONDOWN);
  EXPECT_EQ(log_[2].message, WM_LBUTTONUP);
  EXPECT_EQ(log_[3].message, WM_KEYDOWN);
  // The click waited from 1010 until the probe's first look at or after 1237 (every 20 ms).
  const std::uint32_t seen = when[0];
  EXPECT_GE(seen, 1237u);
  EXPECT_LT(seen, 1237u + 20);
  EXPECT_EQ(when[2], seen + 50);
  EXPECT_EQ(when[3], seen + 50 + 10);  // "20 key down" was 10 ms after the click's line
  ASSERT_EQ(probe.dumps.size(), 2u);
  EXPECT_EQ(probe.dumps[0], (std::pair<std::string, std::uint32_t>{"start", 1000}));
  EXPECT_EQ(probe.dumps[1].first, "after");
  EXPECT_EQ(probe.dumps[1].second, seen + 50 + 15);  // the second wait was seen at once
}

TEST_F(HeadlessTest, ScriptedTextArrivesAsOneCharacterMessageEach) {
  ASSERT_TRUE(backend_.Feed("0 text 山田 a\n"));
  Pump();
  std::u32string typed;
  for (const Msg& m : log_) {
    EXPECT_EQ(m.message, WM_CHAR);
    EXPECT_EQ(m.hwnd, window_.get());
    typed.push_back(static_cast<char32_t>(m.wParam));
  }
  EXPECT_EQ(typed, U"山田 a");
}

TEST_F(HeadlessTest, TextInputIsOffUntilStartedAndForgetsItsComposition) {
  EXPECT_FALSE(backend_.IsTextInputOn());
  backend_.StartTextInput({10, 20, 11, 40});
  EXPECT_TRUE(backend_.IsTextInputOn());
  EXPECT_EQ(backend_.TextInputRect().bottom, 40);
  backend_.StopTextInput();
  EXPECT_FALSE(backend_.IsTextInputOn());
  EXPECT_EQ(backend_.GetComposition(), "");
}

TEST_F(HeadlessTest, SidedModifiersDriveTheGenericKey) {
  ASSERT_TRUE(backend_.Feed("0 key down LeftShift\n0 key down RightShift\n0 key up LeftShift\n"));
  Pump();
  EXPECT_EQ(backend_.GetAsyncKeyState(VK_SHIFT) & 0x8000, 0x8000);
  ASSERT_TRUE(backend_.Feed("0 key up RightShift\n"));
  Pump();
  EXPECT_EQ(backend_.GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_EQ(log_[0].wParam, unsigned(VK_SHIFT));  // messages name the generic key
  EXPECT_EQ(log_[1].lParam & (1l << 30), 0);      // the other side was not down before
}

TEST_F(HeadlessTest, CaptureChangesAreSentToTheLoser) {
  auto other = backend_.CreateNativeWindow("o", 0, 0, 10, 10);
  std::vector<long> lost;
  window_->SetProc([&](HWND, unsigned m, unsigned, long l) {
    if (m == WM_CAPTURECHANGED) lost.push_back(l);
    return 0l;
  });
  EXPECT_EQ(backend_.SetCapture(window_.get()), nullptr);
  EXPECT_EQ(backend_.SetCapture(window_.get()), window_.get());
  EXPECT_TRUE(lost.empty());  // taking it again loses nothing
  backend_.SetCapture(other.get());
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0], static_cast<long>(reinterpret_cast<std::intptr_t>(other.get())));
  backend_.SetCapture(window_.get());
  backend_.ReleaseCapture();
  EXPECT_EQ(lost.size(), 2u);
  EXPECT_EQ(backend_.GetCapture(), nullptr);

  // Losing the focus loses the capture.
  backend_.SetCapture(window_.get());
  backend_.SetFocus(other.get());
  EXPECT_EQ(lost.size(), 3u);
  EXPECT_FALSE(window_->HasInputFocus());
}

TEST_F(HeadlessTest, MouseMessagesFollowTheCapture) {
  auto other = backend_.CreateNativeWindow("o", 0, 0, 10, 10);
  std::vector<Msg> to_other;
  other->SetProc([&](HWND h, unsigned m, unsigned w, long l) {
    to_other.push_back({h, m, w, l});
    return 0l;
  });
  backend_.SetCapture(other.get());
  ASSERT_TRUE(backend_.Feed("0 move 5 6\n0 press right\n"));
  Pump();
  ASSERT_EQ(to_other.size(), 3u);  // set-cursor, move, button, all to the capture
  EXPECT_EQ(to_other[1].lParam, MakeLParam(105, 56));  // in its own client coordinates
  EXPECT_EQ(to_other[2].message, WM_RBUTTONDOWN);
  EXPECT_TRUE(log_.empty());
}

TEST_F(HeadlessTest, TimersFireFromAnEmptyQueue) {
  window_->SetTimer(7, 50);
  Pump();
  EXPECT_TRUE(log_.empty());
  backend_.WaitMessage(20000);  // sleeps only until the timer is due
  EXPECT_EQ(platform::NowMs(), 1050u);
  backend_.PostMessage(window_.get(), WM_PAINT, 0, 0);
  Pump();
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[0].message, WM_PAINT);  // posted messages first
  EXPECT_EQ(log_[1].message, WM_TIMER);
  EXPECT_EQ(log_[1].wParam, 7u);
  clock_.clock().Advance(49);
  Pump();
  EXPECT_EQ(log_.size(), 2u);
  window_->KillTimer(7);
  clock_.clock().Advance(100);
  Pump();
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(HeadlessTest, CloseDestroysByDefaultAndNothingArrivesAfterwards) {
  backend_.PostMessage(window_.get(), WM_CLOSE, 0, 0);
  backend_.PostMessage(window_.get(), WM_PAINT, 0, 0);
  Msg m;
  ASSERT_TRUE(backend_.PeekMessage(&m));
  backend_.DispatchMessage(m);
  EXPECT_TRUE(window_->IsDestroyed());
  ASSERT_EQ(log_.size(), 2u);
  EXPECT_EQ(log_[1].message, WM_DESTROY);
  EXPECT_FALSE(backend_.PeekMessage(&m));  // the paint went with the window
}

TEST_F(HeadlessTest, CursorCounterShowsFromZero) {
  EXPECT_TRUE(backend_.IsCursorShown());
  EXPECT_EQ(backend_.ShowCursor(false), -1);
  EXPECT_FALSE(backend_.IsCursorShown());
  EXPECT_EQ(backend_.ShowCursor(false), -2);
  EXPECT_EQ(backend_.ShowCursor(true), -1);
  EXPECT_FALSE(backend_.IsCursorShown());
  EXPECT_EQ(backend_.ShowCursor(true), 0);
  EXPECT_TRUE(backend_.IsCursorShown());
}

// A frame copied at an offset, partly off both the frame and the output: exactly the pixels
// whose source and target both exist change.
TEST_F(HeadlessTest, FrameCopiesClipToTheFrameAndTheOutput) {
  auto output = backend_.OpenDisplayOutput(window_.get(), platform::OUTPUT_ACCELERATED, 16, 8);
  ASSERT_NE(output, nullptr);
  std::vector<std::uint32_t> pixels(10 * 6);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
  // Rows of 12 pixels: the pitch is wider than the frame.
  std::vector<std::uint32_t> padded(12 * 6, 0xDEADBEEF);
  for (int y = 0; y < 6; ++y) std::copy_n(&pixels[y * 10], 10, &padded[y * 12]);
  const platform::FrameView frame{padded.data(), 10, 6, 12 * 4};
  struct Case {
    int sx, sy;
    platform::Rect dst;
  };
  for (const Case& c : {Case{0, 0, {0, 0, 16, 8}}, Case{-3, 2, {2, -1, 18, 9}}, Case{4, -2, {-5, 3, 9, 20}},
                        Case{12, 0, {0, 0, 16, 8}}}) {
    output->Fill({0, 0, 16, 8}, 7);
    output->Copy(frame, c.sx, c.sy, c.dst);
    auto* headless = static_cast<platform::HeadlessDisplayOutput*>(output.get());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const int fx = c.sx + x - c.dst.left, fy = c.sy + y - c.dst.top;
        const bool inside = x >= c.dst.left && x < c.dst.right && y >= c.dst.top && y < c.dst.bottom && fx >= 0 &&
                            fx < 10 && fy >= 0 && fy < 6;
        EXPECT_EQ(headless->Pixel(x, y), inside ? pixels[fy * 10 + fx] : 7u) << c.sx << "," << c.sy << " at " << x << "," << y;
      }
  }
}

// A dump folder that does not exist is made; one that cannot be made is said once, not a line
// a frame.
TEST_F(HeadlessTest, FrameDumpsMakeTheirFolderOrSayOnceThatTheyCannot) {
  platform::ScratchDir scratch;
  ASSERT_TRUE(scratch.Ready());
  std::fclose(std::fopen((scratch.Dir() + "/file").c_str(), "w"));
  const struct {
    std::string folder;
    int written;
    int lines;
  } table[] = {{scratch.Dir() + "/new/frames", 3, 0}, {scratch.Dir() + "/file/frames", 0, 1}};
  for (const auto& row : table) {
    ::setenv("VESK_FRAME_DUMP", row.folder.c_str(), 1);
    auto output = backend_.OpenDisplayOutput(window_.get(), platform::OUTPUT_ACCELERATED, 4, 4);
    ASSERT_NE(output, nullptr);
    testing::internal::CaptureStderr();
    for (int n = 0; n < 3; ++n) {
      output->Fill({0, 0, 4, 4}, 0xFF00FF00u * n);
      output->Present({0, 0, 4, 4});
    }
    const std::string said = testing::internal::GetCapturedStderr();
    ::unsetenv("VESK_FRAME_DUMP");
    int written = 0;
    for (const char* name : {"/frame_000001.png", "/frame_000002.png", "/frame_000003.png"})
      written += platform::IsRegularFile(row.folder + name);
    EXPECT_EQ(written, row.written) << row.folder;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), row.lines) << said;
  }
}

TEST(Backend, ProgramsThatChooseNothingGetTheHeadlessBackend) {
  platform::HeadlessBackend mine;
  EXPECT_EQ(&platform::GetBackend(), &platform::DefaultHeadless());
  {
    platform::ScopedBackend scope(mine);
    EXPECT_EQ(&platform::GetBackend(), &mine);
  }
  EXPECT_EQ(&platform::GetBackend(), &platform::DefaultHeadless());
}

}  // namespace

namespace {

// Chosen once per process: the test runs the choice in a child process of its own.
void ChooseHeadlessWithScript(const std::string& script) {
  platform::ScratchDir dir;
  std::string path = dir.Path("input.txt");
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  setenv("VESK_HEADLESS", "1", 1);
  setenv("VESK_INPUT_SCRIPT", path.c_str(), 1);
  platform::Backend& b = platform::ChooseBackend(nullptr);
  if (&b != &platform::DefaultHeadless()) std::exit(1);
  auto window = b.CreateNativeWindow("run", 0, 0, 800, 600);
  window->Show(true);
  platform::Msg m;
  int keys = 0;
  while (!platform::DefaultHeadless().ScriptDone()) {
    b.WaitMessage(20000);
    while (b.PeekMessage(&m)) keys += m.message == WM_KEYDOWN;
  }
  // The run's own virtual clock went exactly to the last event.
  std::exit(keys == 2 && platform::NowMs() == 90000 ? 42 : 1);
}

TEST(ChooseBackendDeathTest, AHeadlessRunPlaysItsInputScriptOnItsOwnClock) {
  EXPECT_EXIT(ChooseHeadlessWithScript("10 key down A\n90000 key down B\n"), testing::ExitedWithCode(42), "");
}

TEST(ChooseBackendDeathTest, AWaitForWhatNeverShowsEndsTheRun) {
  platform::ScopedVirtualClock clock{0};
  HeadlessBackend backend;
  platform::ScopedBackend scope(backend);
  ASSERT_TRUE(backend.Feed("0 wait the title\n"));
  EXPECT_EXIT(
      {
        Msg m;
        for (;;) {
          backend.WaitMessage(1000);
          while (backend.PeekMessage(&m)) {
          }
        }
      },
      testing::ExitedWithCode(3), "'the title' did not show within 60000 ms");
}

// Without a display the run ends at once, saying why, unless it asked to run without one.
TEST(ChooseBackendDeathTest, ADisplayThatCannotBeOpenedEndsTheRunSayingWhy) {
  EXPECT_EXIT(
      {
        unsetenv("VESK_HEADLESS");
        platform::ChooseBackend([](std::string* reason) -> std::unique_ptr<platform::Backend> {
          *reason = "DISPLAY is not set";
          return nullptr;
        });
        std::exit(0);
      },
      testing::ExitedWithCode(255), "^No display could be opened: DISPLAY is not set\\. VESK_HEADLESS=1 runs without one\\.\n$");
}

TEST(ChooseBackendDeathTest, ABadScriptEndsTheRun) {
  EXPECT_EXIT(ChooseHeadlessWithScript("10 key down A\n5 jump\n"), testing::ExitedWithCode(255),
              "VESK_INPUT_SCRIPT: .*input.txt: line 2: unknown event 'jump'");
}

// A lost display: the handler saves, nothing else runs (no exit handler, which could wait on the
// dead connection), and the status says the run did not end by the user's choice.
TEST(DisplayLostDeathTest, TheHandlerSavesAndTheProcessEndsWithoutItsExitHandlers) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        std::atexit([] { std::fputs("exit handler\n", stderr); });
        platform::SetDisplayLostHandler([] { std::fputs("saved\n", stderr); });
        platform::EndForLostDisplay();
      },
      testing::ExitedWithCode(platform::kDisplayLostExitStatus), "The display was lost: the program ends.\nsaved\n$");
  EXPECT_EXIT(platform::EndForLostDisplay(), testing::ExitedWithCode(255), "The display was lost");
}

}  // namespace
