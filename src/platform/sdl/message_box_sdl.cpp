#include <SDL.h>

#include <cstdio>

#include "platform/message_box.h"
#include "platform/sjis.h"

namespace platform::sdl {

int ShowMessageBox(void* owner, const char* text, const char* caption, unsigned type) {
  std::string utf8_text = ToUtf8(text);
  std::string utf8_caption = ToUtf8(caption);
  SDL_MessageBoxButtonData buttons[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"},
  };
  if (type != MB_OKCANCEL) buttons[0].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  SDL_MessageBoxData box = {};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = static_cast<SDL_Window*>(owner);
  box.title = utf8_caption.c_str();
  box.message = utf8_text.c_str();
  box.numbuttons = type == MB_OKCANCEL ? 2 : 1;
  box.buttons = buttons;
  int chosen = 0;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) {
    // No display to show it on: the message must not be lost.
    std::fprintf(stderr, "[message box] %s: %s\n", utf8_caption.c_str(), utf8_text.c_str());
    return 0;
  }
  // Closing the box without a button counts as its escape button.
  if (chosen < 0) return type == MB_OKCANCEL ? IDCANCEL : IDOK;
  return chosen;
}

}  // namespace platform::sdl
