#include "platform/message_box.h"

#include "platform/headless/headless_backend.h"

namespace platform {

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
void QueueMessageBoxAnswer(int answer) { Recorder().QueueMessageBoxAnswer(answer); }

}  // namespace headless
}  // namespace platform
