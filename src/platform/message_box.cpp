/*
 * Hands each box to the current backend and keeps the button sets in display order. RunModalLoop
 * alternates between a wait for the answer and one pump of the timers that fell due. The headless
 * helpers reach whichever headless backend records the boxes.
 */
#include "platform/message_box.h"

#include "platform/headless/headless_backend.h"
#include "platform/time_source.h"

namespace platform {

std::vector<MessageBoxButton> MessageBoxButtons(unsigned type) {
  if (type == MB_OKCANCEL) return {{IDOK, "OK"}, {IDCANCEL, "キャンセル"}};
  return {{IDOK, "OK"}};
}

int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
  return GetBackend().ShowMessageBox(static_cast<HWND>(owner), text ? text : "", caption ? caption : "", type);
}

void RunModalLoop(TimerService& timers, const std::function<bool(std::uint32_t ms)>& wait) {
  for (;;) {
    // Again after every pump: a callback may have started or stopped a timer.
    std::uint32_t due = 0, ms = kWaitForAnswer;
    if (timers.NextDue(&due)) {
      // The unsigned difference is read as signed, so a due time already passed gives a zero wait:
      // due 1000 at now 1005 gives -5, hence 0.
      const auto left = static_cast<std::int32_t>(due - NowMs());
      ms = left > 0 ? static_cast<std::uint32_t>(left) : 0;
    }
    if (wait(ms)) return;
    timers.Pump();
  }
}

namespace headless {
namespace {
HeadlessBackend& Recorder() {
  // Not headless: the process's own headless backend is used, so tests can still read and queue.
  auto* current = dynamic_cast<HeadlessBackend*>(&GetBackend());
  return current ? *current : DefaultHeadless();
}
}  // namespace

const std::vector<MessageBoxRecord>& MessageBoxes() { return Recorder().MessageBoxes(); }
void ClearMessageBoxes() { Recorder().ClearMessageBoxes(); }
void QueueMessageBoxAnswer(int answer, std::uint32_t held_ms) { Recorder().QueueMessageBoxAnswer(answer, held_ms); }

}  // namespace headless
}  // namespace platform
