// The SDL2 backend: real windows, SDL's event queue translated into window messages, and SDL's
// message box. Linked only by programs that open windows; they pass OpenSdlBackend to
// ChooseBackend.
#pragma once
#include <memory>

#include "platform/backend.h"

namespace platform {

// Initialises SDL's video; null when no display can be opened.
std::unique_ptr<Backend> OpenSdlBackend();

// SDL's id of a window of this backend (0 for none), the windowID of its events.
unsigned SdlWindowId(HWND hwnd);

// The virtual key of an SDL scancode (an SDL_Scancode value), 0 for keys the engine does not know.
int VirtualKeyOfScancode(int scancode);

}  // namespace platform
