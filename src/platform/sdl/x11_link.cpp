/*
 * Answers the X11 questions by reaching SDL_GetWindowWMInfo through a private SDL table and Xlib
 * through the libX11 already in the process. Attach has to succeed first: it loads both tables,
 * checks that the driver is x11, records the process id and installs OnIoError. Until then
 * g_attached stays false, so Find, and with it ClientSize and UnframedAwayFromCorner, answers
 * false. Find turns an SDL window into the Display and X window every query works on.
 */
#include "platform/sdl/x11_link.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/sdl/sdl_library.h"

namespace platform::sdl::x11 {
namespace {

#define VESK_X11_SDL_FUNCTIONS(X) \
  X(SDL_GetCurrentVideoDriver)    \
  X(SDL_GetWindowWMInfo)
VESK_SDL_TABLE(SdlWmFunctions, VESK_X11_SDL_FUNCTIONS)

struct Xlib {
  decltype(&::XGetWindowAttributes) GetWindowAttributes = nullptr;
  decltype(&::XQueryTree) QueryTree = nullptr;
  decltype(&::XFree) Free = nullptr;
  decltype(&::XSetIOErrorHandler) SetIOErrorHandler = nullptr;

  bool Load() {
    // Already loaded with SDL's driver; never loaded here.
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return false;
    GetWindowAttributes = reinterpret_cast<decltype(GetWindowAttributes)>(::dlsym(library, "XGetWindowAttributes"));
    QueryTree = reinterpret_cast<decltype(QueryTree)>(::dlsym(library, "XQueryTree"));
    Free = reinterpret_cast<decltype(Free)>(::dlsym(library, "XFree"));
    SetIOErrorHandler = reinterpret_cast<decltype(SetIOErrorHandler)>(::dlsym(library, "XSetIOErrorHandler"));
    return GetWindowAttributes && QueryTree && Free && SetIOErrorHandler;
  }
};

SdlWmFunctions g_sdl;
Xlib g_x;
bool g_attached = false;
// Id of the process that ran Attach, which lets OnIoError tell SDL's child process apart from it.
pid_t g_process = 0;

// Xlib ends the process when this returns, so it never does.
int OnIoError(Display*) {
  // SDL shows its boxes from a child process of its own: the child only goes.
  if (::getpid() != g_process) ::_exit(1);
  EndForLostDisplay();
}

bool Find(SDL_Window* window, Display** display, Window* xwindow) {
  if (!g_attached || !window) return false;
  SDL_SysWMinfo info;
  std::memset(&info, 0, sizeof info);
  // SDL_GetWindowWMInfo fails unless info.version first holds the SDL version compiled against,
  // which SDL_VERSION writes.
  SDL_VERSION(&info.version);
  if (!g_sdl.SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  // A null display or a zero window counts as unknown.
  return *display && *xwindow;
}

}  // namespace

bool Attach() {
  if (g_attached) return true;
  std::string error;
  // The reason is dropped: a false Attach only means the X11 answers stay unknown.
  if (!g_sdl.Load(&error)) return false;
  const char* driver = g_sdl.SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0 || !g_x.Load()) return false;
  g_process = ::getpid();
  // SDL's own handler would set the desktop's modes back over the dead connection first.
  g_x.SetIOErrorHandler(&OnIoError);
  g_attached = true;
  return true;
}

bool ClientSize(SDL_Window* window, int* width, int* height) {
  Display* display = nullptr;
  Window xwindow = 0;
  XWindowAttributes a;
  if (!Find(window, &display, &xwindow) || !g_x.GetWindowAttributes(display, xwindow, &a)) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

bool UnframedAwayFromCorner(SDL_Window* window, int* x, int* y, int* width, int* height) {
  Display* display = nullptr;
  Window xwindow = 0, root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XWindowAttributes a;
  if (!Find(window, &display, &xwindow) || !g_x.GetWindowAttributes(display, xwindow, &a)) return false;
  if (!g_x.QueryTree(display, xwindow, &root, &parent, &children, &count)) return false;
  if (children) g_x.Free(children);
  // A window whose parent is the root has not been reparented into a frame. Only then are a.x and
  // a.y, which are relative to the parent, screen coordinates. A window at 0,0 is left to SDL.
  if (parent != root || (a.x == 0 && a.y == 0)) return false;
  *x = a.x;
  *y = a.y;
  *width = a.width;
  *height = a.height;
  return true;
}

}  // namespace platform::sdl::x11
