#include "platform/message_box.h"

#include "platform/headless/headless_backend.h"

namespace platform {

std::vector<MessageBoxButton> MessageBoxButtons(unsigned type) {
  if (type == MB_OKCANCEL) return {{IDOK, "OK"}, {IDCANCEL, "キャンセル"}};
  return {{IDOK, "OK"}};
}

int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
  return GetBackend().ShowMessageBox(static_cast<HWND>(owner), text ? text : "", caption ? caption : "", type);
}

namespace headless {
namespace {
HeadlessBackend& Recorder() {
  auto* current = dynamic_cast<HeadlessBackend*>(&GetBackend());
  return current ? *current : DefaultHeadless();
}
}  // namespace

const std::vector<MessageBoxRecord>& MessageBoxes() { return Recorder().MessageBoxes(); }
void ClearMessageBoxes() { Recorder().ClearMessageBoxes(); }
void QueueMessageBoxAnswer(int answer, std::uint32_t held_ms) { Recorder().QueueMessageBoxAnswer(answer, held_ms); }

}  // namespace headless
}  // namespace platform
