// The SDL2 backend: real windows, SDL's event queue translated into window messages, and SDL's
// message box. Linked only by programs that open windows; they pass OpenSdlBackend to
// ChooseBackend.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_output.h"
#include "platform/backend.h"
#include "platform/display_output.h"
#include "platform/timer.h"

struct SDL_Window;

namespace platform {

// Initialises SDL's video; null when no display can be opened, with SDL's reason in *reason.
std::unique_ptr<Backend> OpenSdlBackend(std::string* reason = nullptr);

// The SDL window of a window of this backend, null for another.
SDL_Window* SdlRawWindow(HWND hwnd);

// SDL's id of a window of this backend (0 for none), the windowID of its events.
unsigned SdlWindowId(HWND hwnd);

namespace sdl {
// An SDL2 audio device; Start fails when none opens.
std::unique_ptr<AudioOutput> OpenAudioOutput();
// The accelerated output: an SDL renderer with one streaming ARGB8888 texture; null when no
// renderer opens.
std::unique_ptr<DisplayOutput> OpenRendererOutput(SDL_Window* window, int width, int height);
// The window output: the window's own surface.
std::unique_ptr<DisplayOutput> OpenSurfaceOutput(SDL_Window* window);
// The smallest rectangle holding every display's bounds (screen coordinates, so a display left of
// or above the primary one gives negative edges); empty displays are left out; all zero for none.
Rect SpanOfDisplays(const std::vector<Rect>& displays);
// The backend notes a reset of render targets or of the device; renderer outputs redraw.
void NoteRenderReset();
}  // namespace sdl

// The virtual key of an SDL scancode (an SDL_Scancode value), 0 for keys the engine does not know.
int VirtualKeyOfScancode(int scancode);

}  // namespace platform
