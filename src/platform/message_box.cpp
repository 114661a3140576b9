#include "platform/message_box.h"

#include "platform/backend.h"

namespace platform {

int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
  if (!text) text = "";
  if (!caption) caption = "";
  return IsHeadless() ? headless::ShowMessageBox(owner, text, caption, type)
                      : sdl::ShowMessageBox(owner, text, caption, type);
}

}  // namespace platform
