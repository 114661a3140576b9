// SDL2 opened when it is first needed (a real window, a BMP picture) rather than linked: a
// headless run, every test and tool among them, then never loads it, nor the forty libraries it
// brings along (sound servers, X11, Wayland, D-Bus), whose loading cost a headless start-up more
// than drawing its first frames.
//
// Header only, so that a plug-in module, which links no engine library, can use it too.
#pragma once
#include <dlfcn.h>

#include <string>

namespace platform::sdl_library {

inline constexpr const char* kName = "libSDL2-2.0.so.0";

// The library, opened once per module; null when it cannot be, with the reason in *error.
inline void* Open(std::string* error) {
  static void* const handle = ::dlopen(kName, RTLD_NOW | RTLD_LOCAL);
  static const std::string reason = handle ? std::string() : std::string(::dlerror());
  if (!handle && error) *error = reason;
  return handle;
}

}  // namespace platform::sdl_library

// A struct Name with a pointer for every function in LIST (an X-macro list of SDL function
// names) and Load(error), which fills them all: false, with the reason, when the library or one
// of its functions cannot be found.
#define VESK_SDL_FIELD(f) decltype(&::f) f = nullptr;
#define VESK_SDL_FIND(f)                                                     \
  if (!(f = reinterpret_cast<decltype(&::f)>(::dlsym(library, #f)))) {       \
    if (error) *error = std::string(::platform::sdl_library::kName) + ": no " #f; \
    return false;                                                            \
  }
#define VESK_SDL_TABLE(Name, LIST)                                       \
  struct Name {                                                          \
    LIST(VESK_SDL_FIELD)                                                 \
    bool Load(std::string* error) {                                      \
      void* library = ::platform::sdl_library::Open(error);              \
      if (!library) return false;                                        \
      LIST(VESK_SDL_FIND)                                                \
      return true;                                                       \
    }                                                                    \
  };
