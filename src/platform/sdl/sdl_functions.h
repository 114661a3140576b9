// The SDL functions the window backend calls, through a table filled when the backend opens
// (see sdl_library.h): including this after <SDL.h> turns every call below into a call through
// the table, so no object of the backend refers to the library itself.
#pragma once
#include <SDL.h>

#include "platform/sdl/sdl_library.h"

// Each entry is used twice: as the name of a table field and, stringized, as the symbol Load asks
// dlsym for, so it must be spelled exactly as SDL2 exports it. A name listed here but given no
// #define below is still loaded, yet calls to it bind to SDL directly. A #define with no entry
// here names a field that does not exist and fails to compile. If the loaded SDL2 lacks any entry,
// Load returns false, naming that function.
#define VESK_BACKEND_SDL_FUNCTIONS(X) \
  X(SDL_CaptureMouse) \
  X(SDL_CloseAudioDevice) \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_CreateRenderer) \
  X(SDL_CreateTexture) \
  X(SDL_CreateWindow) \
  X(SDL_Delay) \
  X(SDL_DestroyRenderer) \
  X(SDL_DestroyTexture) \
  X(SDL_DestroyWindow) \
  X(SDL_FillRect) \
  X(SDL_FreeSurface) \
  X(SDL_GetClosestDisplayMode) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetDisplayBounds) \
  X(SDL_GetDisplayMode) \
  X(SDL_GetError) \
  X(SDL_GetNumDisplayModes) \
  X(SDL_GetNumVideoDisplays) \
  X(SDL_GetRendererInfo) \
  X(SDL_GetRendererOutputSize) \
  X(SDL_GetWindowBordersSize) \
  X(SDL_GetWindowDisplayIndex) \
  X(SDL_GetWindowFlags) \
  X(SDL_GetWindowID) \
  X(SDL_GetWindowPosition) \
  X(SDL_GetWindowSize) \
  X(SDL_GetWindowSurface) \
  X(SDL_HideWindow) \
  X(SDL_InitSubSystem) \
  X(SDL_MapRGB) \
  X(SDL_MaximizeWindow) \
  X(SDL_OpenAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_PeepEvents) \
  X(SDL_PumpEvents) \
  X(SDL_QuitSubSystem) \
  X(SDL_RaiseWindow) \
  X(SDL_RenderClear) \
  X(SDL_RenderCopy) \
  X(SDL_RenderPresent) \
  X(SDL_RestoreWindow) \
  X(SDL_SetHint) \
  X(SDL_SetHintWithPriority) \
  X(SDL_SetRenderDrawColor) \
  X(SDL_SetSurfaceBlendMode) \
  X(SDL_SetTextInputRect) \
  X(SDL_SetTextureBlendMode) \
  X(SDL_SetTextureScaleMode) \
  X(SDL_SetWindowAlwaysOnTop) \
  X(SDL_SetWindowBordered) \
  X(SDL_SetWindowDisplayMode) \
  X(SDL_SetWindowFullscreen) \
  X(SDL_SetWindowIcon) \
  X(SDL_SetWindowPosition) \
  X(SDL_SetWindowResizable) \
  X(SDL_SetWindowSize) \
  X(SDL_SetWindowTitle) \
  X(SDL_ShowCursor) \
  X(SDL_ShowMessageBox) \
  X(SDL_ShowWindow) \
  X(SDL_StartTextInput) \
  X(SDL_StopTextInput) \
  X(SDL_UpdateTexture) \
  X(SDL_UpdateWindowSurfaceRects) \
  X(SDL_UpperBlit) \
  X(SDL_UpperBlitScaled) \
  X(SDL_WaitEventTimeout) \
  X(SDL_WarpMouseGlobal) \
  X(SDL_WarpMouseInWindow)

namespace platform::sdl {
// Expands to struct BackendFunctions, with one pointer typed as decltype(&::SDL_X) per entry, plus
// Load. It has to expand before the #defines below; after them, both &::SDL_X and the field names
// would themselves be rewritten into Functions() reads.
VESK_SDL_TABLE(BackendFunctions, VESK_BACKEND_SDL_FUNCTIONS)
// The table; its pointers are null until LoadBackendFunctions succeeds.
const BackendFunctions& Functions();
// Opens SDL2 and finds every function the backend calls; false with the reason in *error.
bool LoadBackendFunctions(std::string* error);
}  // namespace platform::sdl

// clang-format off
#define SDL_CaptureMouse (::platform::sdl::Functions().SDL_CaptureMouse)
// Each name becomes a parenthesised read of the table, so SDL_X(args) compiles as
// (Functions().SDL_X)(args), with one Functions() call per use. The field stays null until
// LoadBackendFunctions has returned true, so no call may come before that.
#define SDL_CloseAudioDevice (::platform::sdl::Functions().SDL_CloseAudioDevice)
#define SDL_CreateRGBSurfaceWithFormatFrom (::platform::sdl::Functions().SDL_CreateRGBSurfaceWithFormatFrom)
#define SDL_CreateRenderer (::platform::sdl::Functions().SDL_CreateRenderer)
#define SDL_CreateTexture (::platform::sdl::Functions().SDL_CreateTexture)
#define SDL_CreateWindow (::platform::sdl::Functions().SDL_CreateWindow)
#define SDL_Delay (::platform::sdl::Functions().SDL_Delay)
#define SDL_DestroyRenderer (::platform::sdl::Functions().SDL_DestroyRenderer)
#define SDL_DestroyTexture (::platform::sdl::Functions().SDL_DestroyTexture)
#define SDL_DestroyWindow (::platform::sdl::Functions().SDL_DestroyWindow)
#define SDL_FillRect (::platform::sdl::Functions().SDL_FillRect)
#define SDL_FreeSurface (::platform::sdl::Functions().SDL_FreeSurface)
#define SDL_GetClosestDisplayMode (::platform::sdl::Functions().SDL_GetClosestDisplayMode)
// x11_link.cpp also calls this function, but loads it into its own SdlWmFunctions table rather
// than through this header.
#define SDL_GetCurrentVideoDriver (::platform::sdl::Functions().SDL_GetCurrentVideoDriver)
#define SDL_GetDisplayBounds (::platform::sdl::Functions().SDL_GetDisplayBounds)
#define SDL_GetDisplayMode (::platform::sdl::Functions().SDL_GetDisplayMode)
// The error text also comes through the table. A failure of LoadBackendFunctions itself can
// therefore only be learnt from its *error (dlerror's text, or "no" plus the missing name), never
// from SDL_GetError.
#define SDL_GetError (::platform::sdl::Functions().SDL_GetError)
#define SDL_GetNumDisplayModes (::platform::sdl::Functions().SDL_GetNumDisplayModes)
#define SDL_GetNumVideoDisplays (::platform::sdl::Functions().SDL_GetNumVideoDisplays)
#define SDL_GetRendererInfo (::platform::sdl::Functions().SDL_GetRendererInfo)
#define SDL_GetRendererOutputSize (::platform::sdl::Functions().SDL_GetRendererOutputSize)
#define SDL_GetWindowBordersSize (::platform::sdl::Functions().SDL_GetWindowBordersSize)
#define SDL_GetWindowDisplayIndex (::platform::sdl::Functions().SDL_GetWindowDisplayIndex)
#define SDL_GetWindowFlags (::platform::sdl::Functions().SDL_GetWindowFlags)
#define SDL_GetWindowID (::platform::sdl::Functions().SDL_GetWindowID)
#define SDL_GetWindowPosition (::platform::sdl::Functions().SDL_GetWindowPosition)
#define SDL_GetWindowSize (::platform::sdl::Functions().SDL_GetWindowSize)
#define SDL_GetWindowSurface (::platform::sdl::Functions().SDL_GetWindowSurface)
#define SDL_HideWindow (::platform::sdl::Functions().SDL_HideWindow)
#define SDL_InitSubSystem (::platform::sdl::Functions().SDL_InitSubSystem)
#define SDL_MapRGB (::platform::sdl::Functions().SDL_MapRGB)
#define SDL_MaximizeWindow (::platform::sdl::Functions().SDL_MaximizeWindow)
#define SDL_OpenAudioDevice (::platform::sdl::Functions().SDL_OpenAudioDevice)
#define SDL_PauseAudioDevice (::platform::sdl::Functions().SDL_PauseAudioDevice)
#define SDL_PeepEvents (::platform::sdl::Functions().SDL_PeepEvents)
#define SDL_PumpEvents (::platform::sdl::Functions().SDL_PumpEvents)
#define SDL_QuitSubSystem (::platform::sdl::Functions().SDL_QuitSubSystem)
#define SDL_RaiseWindow (::platform::sdl::Functions().SDL_RaiseWindow)
#define SDL_RenderClear (::platform::sdl::Functions().SDL_RenderClear)
#define SDL_RenderCopy (::platform::sdl::Functions().SDL_RenderCopy)
#define SDL_RenderPresent (::platform::sdl::Functions().SDL_RenderPresent)
#define SDL_RestoreWindow (::platform::sdl::Functions().SDL_RestoreWindow)
#define SDL_SetHint (::platform::sdl::Functions().SDL_SetHint)
#define SDL_SetHintWithPriority (::platform::sdl::Functions().SDL_SetHintWithPriority)
#define SDL_SetRenderDrawColor (::platform::sdl::Functions().SDL_SetRenderDrawColor)
#define SDL_SetSurfaceBlendMode (::platform::sdl::Functions().SDL_SetSurfaceBlendMode)
#define SDL_SetTextInputRect (::platform::sdl::Functions().SDL_SetTextInputRect)
#define SDL_SetTextureBlendMode (::platform::sdl::Functions().SDL_SetTextureBlendMode)
#define SDL_SetTextureScaleMode (::platform::sdl::Functions().SDL_SetTextureScaleMode)
#define SDL_SetWindowAlwaysOnTop (::platform::sdl::Functions().SDL_SetWindowAlwaysOnTop)
#define SDL_SetWindowBordered (::platform::sdl::Functions().SDL_SetWindowBordered)
#define SDL_SetWindowDisplayMode (::platform::sdl::Functions().SDL_SetWindowDisplayMode)
#define SDL_SetWindowFullscreen (::platform::sdl::Functions().SDL_SetWindowFullscreen)
#define SDL_SetWindowIcon (::platform::sdl::Functions().SDL_SetWindowIcon)
#define SDL_SetWindowPosition (::platform::sdl::Functions().SDL_SetWindowPosition)
#define SDL_SetWindowResizable (::platform::sdl::Functions().SDL_SetWindowResizable)
#define SDL_SetWindowSize (::platform::sdl::Functions().SDL_SetWindowSize)
#define SDL_SetWindowTitle (::platform::sdl::Functions().SDL_SetWindowTitle)
#define SDL_ShowCursor (::platform::sdl::Functions().SDL_ShowCursor)
#define SDL_ShowMessageBox (::platform::sdl::Functions().SDL_ShowMessageBox)
#define SDL_ShowWindow (::platform::sdl::Functions().SDL_ShowWindow)
#define SDL_StartTextInput (::platform::sdl::Functions().SDL_StartTextInput)
#define SDL_StopTextInput (::platform::sdl::Functions().SDL_StopTextInput)
#define SDL_UpdateTexture (::platform::sdl::Functions().SDL_UpdateTexture)
#define SDL_UpdateWindowSurfaceRects (::platform::sdl::Functions().SDL_UpdateWindowSurfaceRects)
// SDL2's SDL_BlitSurface and SDL_BlitScaled are macros naming SDL_UpperBlit and
// SDL_UpperBlitScaled. Since these #defines follow <SDL.h>, the rescan of such a call lands here,
// and it too goes through the table.
#define SDL_UpperBlit (::platform::sdl::Functions().SDL_UpperBlit)
#define SDL_UpperBlitScaled (::platform::sdl::Functions().SDL_UpperBlitScaled)
#define SDL_WaitEventTimeout (::platform::sdl::Functions().SDL_WaitEventTimeout)
#define SDL_WarpMouseGlobal (::platform::sdl::Functions().SDL_WarpMouseGlobal)
#define SDL_WarpMouseInWindow (::platform::sdl::Functions().SDL_WarpMouseInWindow)
// clang-format on
