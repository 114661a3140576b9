// What SDL's x11 video driver does not tell, asked of its X connection through the libX11 the
// driver has already loaded (nothing more is loaded): the size a window really has, whether a
// window manager frames it, and the end of the connection. Under another video driver every
// question answers "unknown". Main thread only, but for the I/O error handler.
#pragma once

struct SDL_Window;

namespace platform::sdl::x11 {

// After SDL's video has opened: finds libX11 and puts its I/O error handler in place of SDL's,
// so that a broken connection ends the process through EndForLostDisplay (backend.h) instead
// of Xlib's exit, whose exit handlers would wait on the dead connection. False when the driver
// is not x11.
bool Attach();

// The client size of the window as the X server has it (in full screen SDL reports the size it
// asked for, which a desktop without a window manager never grants). False when unknown.
bool ClientSize(SDL_Window* window, int* width, int* height);

// Where the window lies on the screen when no window manager frames it and it is away from the
// screen's corner: the case in which SDL places a box given it as parent off the window, since
// it centres the box by the window's offset within its parent, then moves it by the window's
// place on the screen, counting the offset twice. False otherwise or when unknown.
bool UnframedAwayFromCorner(SDL_Window* window, int* x, int* y, int* width, int* height);

}  // namespace platform::sdl::x11
