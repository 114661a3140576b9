// What the real-window test needs of the X server beyond xdotool: the window manager's close
// request (xdotool can only destroy a window, which skips the program's close confirmation),
// pictures of a window, a loose comparison of two pictures, a watch for windows a command
// creates, and a rough ear for the sound the program played.
//
//   window_probe list                    prints the viewable top-level windows, one id a line
//   window_probe close <window>          sends WM_DELETE_WINDOW, as a window manager's close does
//   window_probe shot <window> <png>     writes the window's pixels; prints its count of colours
//   window_probe changed <a.png> <b.png> <x> <y> <w> <h>
//                                        prints how many pixels of the box differ
//   window_probe bright <png> <x> <y> <w> <h>
//                                        prints how many pixels of the box are bright in every
//                                        channel (above 0xB0): text, on the game's dark windows
//   window_probe fitted <small.png> <big.png> <x> <y> <w> <h>
//                                        prints how many pixels of the box in big differ clearly
//                                        from small scaled into the box, then how many pixels
//                                        outside the box are not black: a picture shown fitted
//                                        into a larger screen with black bars
//   window_probe near <png> <rrggbb> <tolerance> <x> <y> <w> <h>
//                                        prints how many pixels of the box are within the
//                                        tolerance of the colour in every channel
//   window_probe keymap <text>           maps each character of the UTF-8 text to a key code that
//                                        had none, so that xdotool's key U<hex> types it without
//                                        remapping a key while the program reads it
//   window_probe nowindow <command...>   runs the command; its exit status, or 1 when it created
//                                        a top-level window meanwhile
//   window_probe rough <raw> <from ms> <to ms> <level>
//                                        prints how many 10 ms spans between the two times have
//                                        a second difference above the level, in the raw 16-bit
//                                        stereo 44.1 kHz samples of SDL's disk audio: none in
//                                        silence or the demo's music (low pure tones), most of a
//                                        voice
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "presentation/image/picture_packer.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "window_probe: %s\n", message.c_str());
  return 2;
}

// X errors (a window gone meanwhile) become a failed command, not an abort of the process.
bool g_xError = false;
int OnXError(Display*, XErrorEvent*) {
  g_xError = true;
  return 0;
}

Display* OpenDisplay() {
  Display* display = XOpenDisplay(nullptr);
  if (display) XSetErrorHandler(&OnXError);
  return display;
}

bool ParseWindow(const char* text, Window* out) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (!*text || *end || value == 0) return false;
  *out = static_cast<Window>(value);
  return true;
}

int List() {
  Display* display = OpenDisplay();
  if (!display) return Fail("cannot open the display");
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
        std::printf("%lu\n", children[i]);
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return 0;
}

int Close(const char* id) {
  Window window = 0;
  if (!ParseWindow(id, &window)) return Fail(std::string("not a window id: ") + id);
  Display* display = OpenDisplay();
  if (!display) return Fail("cannot open the display");
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return g_xError ? Fail("the window is gone") : 0;
}

// Each colour channel from its mask, scaled to 8 bits.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / max);
}

int Shot(const char* id, const char* path) {
  Window window = 0;
  if (!ParseWindow(id, &window)) return Fail(std::string("not a window id: ") + id);
  Display* display = OpenDisplay();
  if (!display) return Fail("cannot open the display");
  XWindowAttributes attributes{};
  XImage* image = nullptr;
  if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
    image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  XSync(display, False);
  if (!image || g_xError) {
    XCloseDisplay(display);
    return Fail(std::string("no picture of window ") + id);
  }
  PgxPicture picture;
  picture.width = static_cast<std::uint32_t>(image->width);
  picture.height = static_cast<std::uint32_t>(image->height);
  std::unordered_set<std::uint32_t> colours;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const std::uint32_t argb = 0xFF000000u | Channel(p, image->red_mask) << 16 |
                                 Channel(p, image->green_mask) << 8 | Channel(p, image->blue_mask);
      picture.pixels.push_back(argb);
      colours.insert(argb);
    }
  XDestroyImage(image);
  XCloseDisplay(display);
  const std::vector<std::uint8_t> png = EncodePng(picture);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (!out) return Fail(std::string("cannot write ") + path);
  std::printf("%zu\n", colours.size());
  return 0;
}

bool ReadPng(const char* path, PgxPicture* picture) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string error;
  if (!DecodePng(bytes, *picture, error)) {
    std::fprintf(stderr, "window_probe: %s: %s\n", path, error.c_str());
    return false;
  }
  return true;
}

// Counts the pixels of the box (x y w h in text) for which the test holds; 2 on bad arguments.
template <class Test>
int CountInBox(const PgxPicture& picture, char** box, Test test) {
  const long x0 = std::atol(box[0]), y0 = std::atol(box[1]), w = std::atol(box[2]), h = std::atol(box[3]);
  if (x0 < 0 || y0 < 0 || w < 0 || h < 0 || x0 + w > static_cast<long>(picture.width) ||
      y0 + h > static_cast<long>(picture.height))
    return Fail("the box is not inside the picture");
  long count = 0;
  for (long y = y0; y < y0 + h; ++y)
    for (long x = x0; x < x0 + w; ++x) count += test(static_cast<std::size_t>(y) * picture.width + static_cast<std::size_t>(x));
  std::printf("%ld\n", count);
  return 0;
}

int Changed(char** argv) {
  PgxPicture a, b;
  if (!ReadPng(argv[0], &a) || !ReadPng(argv[1], &b)) return 2;
  if (a.width != b.width || a.height != b.height) return Fail("the pictures differ in size");
  return CountInBox(a, argv + 2, [&](std::size_t i) { return (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF); });
}

int Bright(char** argv) {
  PgxPicture a;
  if (!ReadPng(argv[0], &a)) return 2;
  return CountInBox(a, argv + 1, [&](std::size_t i) {
    const std::uint32_t p = a.pixels[i];
    return (p & 0xFF) > 0xB0 && (p >> 8 & 0xFF) > 0xB0 && (p >> 16 & 0xFF) > 0xB0;
  });
}

int Fitted(char** argv) {
  PgxPicture small, big;
  if (!ReadPng(argv[0], &small) || !ReadPng(argv[1], &big)) return 2;
  const long x0 = std::atol(argv[2]), y0 = std::atol(argv[3]), w = std::atol(argv[4]), h = std::atol(argv[5]);
  if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > static_cast<long>(big.width) ||
      y0 + h > static_cast<long>(big.height) || small.width == 0 || small.height == 0)
    return Fail("the box is not inside the picture");
  // A scaled picture may be filtered: a channel off by more than a quarter counts as different.
  const auto differ = [](std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
      if (d > 64 || d < -64) return true;
    }
    return false;
  };
  long inside = 0, outside = 0;
  for (long y = 0; y < static_cast<long>(big.height); ++y)
    for (long x = 0; x < static_cast<long>(big.width); ++x) {
      const std::uint32_t p = big.pixels[static_cast<std::size_t>(y) * big.width + static_cast<std::size_t>(x)];
      if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h) {
        const long sx = (x - x0) * static_cast<long>(small.width) / w, sy = (y - y0) * static_cast<long>(small.height) / h;
        inside += differ(p, small.pixels[static_cast<std::size_t>(sy) * small.width + static_cast<std::size_t>(sx)]);
      } else {
        outside += (p & 0xFFFFFF) != 0;
      }
    }
  std::printf("%ld %ld\n", inside, outside);
  return 0;
}

int Near(char** argv) {
  PgxPicture a;
  if (!ReadPng(argv[0], &a)) return 2;
  const long colour = std::strtol(argv[1], nullptr, 16), tolerance = std::atol(argv[2]);
  return CountInBox(a, argv + 3, [&](std::size_t i) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::labs(static_cast<long>(a.pixels[i] >> shift & 0xFF) - (colour >> shift & 0xFF)) > tolerance) return false;
    return true;
  });
}

int Keymap(const char* utf8) {
  Display* display = OpenDisplay();
  if (!display) return Fail("cannot open the display");
  int low = 0, high = 0, per = 0;
  XDisplayKeycodes(display, &low, &high);
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &per);
  const std::string text = utf8;
  int code = high;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    unsigned cp = extra ? b & (0x3F >> extra) : b;
    for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = cp << 6 | (text[i + k] & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    // The next key code from the top whose keys are all empty.
    for (; code >= low; --code) {
      bool empty = true;
      for (int j = 0; j < per; ++j) empty &= map[(code - low) * per + j] == NoSymbol;
      if (empty) break;
    }
    if (code < low) {
      XFree(map);
      XCloseDisplay(display);
      return Fail("no free key code");
    }
    KeySym sym = 0x1000000 + cp;
    XChangeKeyboardMapping(display, code, 1, &sym, 1);
    --code;
  }
  XSync(display, False);
  XFree(map);
  XCloseDisplay(display);
  return 0;
}

int NoWindow(char** command) {
  Display* display = OpenDisplay();
  if (!display) return Fail("cannot open the display");
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  const pid_t child = fork();
  if (child < 0) return Fail("cannot start the command");
  if (child == 0) {
    execvp(command[0], command);
    std::perror(command[0]);
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return Fail("lost the command");
  // A round trip delivers every event the server sent before it.
  XSync(display, False);
  int created = 0;
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == CreateNotify) ++created;
  }
  XCloseDisplay(display);
  if (created) {
    std::fprintf(stderr, "window_probe: %s created %d window(s)\n", command[0], created);
    return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Rough(char** argv) {
  constexpr long kFrameBytes = 4, kRate = 44100, kSpan = kRate / 100;
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) return Fail(std::string("cannot read ") + argv[0]);
  const long from = std::atol(argv[1]) * kRate / 1000, to = std::atol(argv[2]) * kRate / 1000, level = std::atol(argv[3]);
  if (from < 0 || to < from) return Fail("the times are not a span");
  in.seekg(from * kFrameBytes);
  std::vector<char> bytes(static_cast<std::size_t>((to - from) * kFrameBytes));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const std::size_t frames = static_cast<std::size_t>(in.gcount()) / kFrameBytes;
  const auto sample = [&](std::size_t i, int channel) {
    const std::size_t at = i * kFrameBytes + static_cast<std::size_t>(channel) * 2;
    return static_cast<long>(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                                       static_cast<std::uint8_t>(bytes[at + 1]) << 8));
  };
  long spans = 0;
  for (std::size_t start = 0; start + 2 < frames; start += kSpan) {
    bool rough = false;
    for (std::size_t i = start + 2; i < std::min(frames, start + kSpan) && !rough; ++i)
      for (int channel = 0; channel < 2; ++channel)
        rough |= std::labs(sample(i, channel) - 2 * sample(i - 1, channel) + sample(i - 2, channel)) > level;
    spans += rough;
  }
  std::printf("%ld\n", spans);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "list" && argc == 2) return List();
  if (command == "close" && argc == 3) return Close(argv[2]);
  if (command == "shot" && argc == 4) return Shot(argv[2], argv[3]);
  if (command == "changed" && argc == 8) return Changed(argv + 2);
  if (command == "bright" && argc == 7) return Bright(argv + 2);
  if (command == "fitted" && argc == 8) return Fitted(argv + 2);
  if (command == "near" && argc == 9) return Near(argv + 2);
  if (command == "keymap" && argc == 3) return Keymap(argv[2]);
  if (command == "nowindow" && argc > 2) return NoWindow(argv + 2);
  if (command == "rough" && argc == 6) return Rough(argv + 2);
  return Fail("usage: list | close <window> | shot <window> <png> | changed <a.png> <b.png> <x> <y> <w> <h> | "
              "bright <png> <x> <y> <w> <h> | fitted <small.png> <big.png> <x> <y> <w> <h> | "
              "near <png> <rrggbb> <tolerance> <x> <y> <w> <h> | keymap <text> | nowindow <command...> | "
              "rough <raw> <from ms> <to ms> <level>");
}
