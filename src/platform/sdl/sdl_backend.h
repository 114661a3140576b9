// The SDL2 backend: real windows, SDL's event queue translated into window messages, and SDL's
// message box. Linked only by programs that open windows; they pass OpenSdlBackend to
// ChooseBackend.
#pragma once
#include <memory>

#include "platform/audio_output.h"
#include "platform/backend.h"
#include "platform/timer.h"

namespace platform {

// Initialises SDL's video; null when no display can be opened.
std::unique_ptr<Backend> OpenSdlBackend();

// SDL's id of a window of this backend (0 for none), the windowID of its events.
unsigned SdlWindowId(HWND hwnd);

namespace sdl {
// Timers on SDL's timer thread, delivered through SDL's queue as events of their own type.
TimerService& Timers();
// An SDL2 audio device; Start fails when none opens.
std::unique_ptr<AudioOutput> OpenAudioOutput();
}  // namespace sdl

// The virtual key of an SDL scancode (an SDL_Scancode value), 0 for keys the engine does not know.
int VirtualKeyOfScancode(int scancode);

}  // namespace platform
