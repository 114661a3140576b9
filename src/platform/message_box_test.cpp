/*
 * Tests the headless backend's record of each box (caption, text, type, labels) and its answers as
 * queued. Also checks that, under a virtual clock, an open box's modal loop pumps timers only when
 * one falls due.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "platform/backend.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "platform/timer.h"

namespace {

TEST(MessageBox, HeadlessRecordsAndAnswersAsQueued) {
  platform::UseHeadless();
  platform::headless::ClearMessageBoxes();
  // One queued answer serves only the first box; the two after it get IDOK.
  platform::headless::QueueMessageBoxAnswer(platform::IDCANCEL);
  EXPECT_EQ(platform::ShowMessageBox(nullptr, SJ("終了してもよろしいですか？"), "Title", platform::MB_OKCANCEL),
            platform::IDCANCEL);
  EXPECT_EQ(platform::ShowMessageBox(nullptr, "second", SJ("エラー"), platform::MB_OK), platform::IDOK);
  // Null text and caption go through as empty strings.
  EXPECT_EQ(platform::ShowMessageBox(nullptr, nullptr, nullptr, platform::MB_OK), platform::IDOK);

  const auto& boxes = platform::headless::MessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Title");
  EXPECT_EQ(boxes[0].text, SJ("終了してもよろしいですか？"));  // Shift-JIS, as given
  EXPECT_EQ(boxes[0].type, platform::MB_OKCANCEL);
  // Labelled in the game's language, whatever the desktop's.
  EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{"OK", "キャンセル"}));
  EXPECT_EQ(boxes[1].caption, SJ("エラー"));
  EXPECT_EQ(boxes[1].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(boxes[2].text, "");
  platform::headless::ClearMessageBoxes();
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
}

// Counts the modal loop's wakes: each pump is one.
class CountingTimers final : public platform::TimerService {
 public:
  unsigned Start(std::uint32_t period_ms, std::function<void()> on_timer) override {
    return timers_.Start(period_ms, std::move(on_timer));
  }
  void Stop(unsigned id) override { timers_.Stop(id); }
  // Counted before delegating, so a pump with nothing due would still show up in the count.
  void Pump() override {
    ++pumps;
    timers_.Pump();
  }
  bool NextDue(std::uint32_t* due) override { return timers_.NextDue(due); }
  int pumps = 0;

 private:
  platform::ClockTimers timers_;
};

TEST(MessageBox, AnOpenBoxWakesOnlyForItsTimers) {
  const struct {
    const char* what;
    std::function<void(platform::TimerService&, int& calls)> start;
    std::uint32_t held;
    int pumps, calls;
  } cases[] = {
      {"no timer", [](platform::TimerService&, int&) {}, 5000, 0, 0},
      {"a steady 500 ms one (the sound device's while streams loop)",
       [](platform::TimerService& t, int& calls) { t.Start(500, [&calls] { ++calls; }); }, 2200, 4, 4},
      // 300, 600 and 900, and from 370 on every 70 ms up to 930.
      {"one started by another's first call",
       [](platform::TimerService& t, int& calls) {
         // Its first call starts a 70 ms timer: 3 calls of this one and 9 of the other (370 to
         // 930) make the 12 expected.
         t.Start(300, [&t, &calls] {
           if (++calls == 1) t.Start(70, [&calls] { ++calls; });
         });
       },
       990, 12, 12},
  };
  platform::UseHeadless();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts at 1000. The steady 500 ms timer held for 2200 then fires at 1500, 2000,
    // 2500 and 3000, which is four pumps.
    platform::ScopedVirtualClock time(1000);
    CountingTimers timers;
    // The previous service is restored before the checks, so later code never reaches this local
    // one.
    platform::TimerService* previous = platform::SetTimerService(&timers);
    int calls = 0;
    c.start(timers, calls);
    platform::headless::ClearMessageBoxes();
    platform::headless::QueueMessageBoxAnswer(platform::IDCANCEL, c.held);
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "quit?", "game", platform::MB_OKCANCEL), platform::IDCANCEL);
    platform::SetTimerService(previous);
    platform::headless::ClearMessageBoxes();
    // The virtual clock moves only by the time the box stays open.
    EXPECT_EQ(platform::NowMs(), 1000 + c.held);
    EXPECT_EQ(timers.pumps, c.pumps);
    EXPECT_EQ(calls, c.calls);
  }
}

}  // namespace
