/*
 * Each test opens its own SDL backend, which must come up on the dummy video driver, and works
 * through the public backend interface. The first pushes made-up SDL events and checks which
 * window messages reach a recording hook and in what order. The second holds time on a virtual
 * clock so that a timer is due, then checks that WaitMessage returns at once instead of waiting
 * out its timeout. The others check that both display outputs accept frames and count the bytes
 * they upload, and that the virtual screen is the union of the display bounds.
 */
#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/window.h"
#include "platform/display_output.h"
#include "platform/time_source.h"
#include "platform/virtual_keys.h"

namespace {

// Records the messages that reach one window's hooks, leaving out cursor, paint, move, size and
// activate messages so that only what the pushed events produce is counted.
class Recorder {
 public:
  // Returning 0 handles nothing, so each message goes on to default processing; this is why the
  // close below goes on to destroy the window.
  long Hook(HWND, unsigned m, unsigned w, long l, VeskWindowCallbackInfo&) {
    if (m != WM_SETCURSOR && m != WM_PAINT && m != WM_MOVE && m != WM_SIZE && m != WM_ACTIVATE)
      seen.push_back({nullptr, m, w, l});
    return 0;
  }
  std::vector<platform::Msg> seen;
  ref_ptr<IGWindowHook> callback = MakeCallbackProc(&Recorder::Hook, this);
};

TEST(SdlBackend, EventsFromSdlsQueueReachTheHooksAsWindowMessages) {
  std::unique_ptr<platform::Backend> backend = platform::OpenSdlBackend();
  ASSERT_NE(backend, nullptr) << "SDL_VIDEODRIVER=dummy must open";
  platform::ScopedBackend scope(*backend);
  VeskWindow window;
  window.Create("sdl", WS_CAPTION | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr);
  ASSERT_NE(window.GetHandle(), nullptr);
  Recorder rec;
  window.AddHook(rec.callback.get());
  Uint32 id = platform::SdlWindowId(window.GetHandle());
  ASSERT_NE(id, 0u);

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_MINUS;
  SDL_PushEvent(&e);
  // Only the scancode changes: the window id and pressed state stay from the first key.
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_F10;
  SDL_PushEvent(&e);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.windowID = id;
  b.button.button = SDL_BUTTON_RIGHT;
  // An even click count chooses the double-click message, so the right button (index 1) gives
  // WM_RBUTTONDBLCLK.
  b.button.clicks = 2;
  b.button.x = 12;
  b.button.y = 34;
  SDL_PushEvent(&b);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.windowID = id;
  // The direction is left at zero, which is not flipped, so this is one notch: 1 × WHEEL_DELTA
  // puts 120 in the high word of wParam.
  w.wheel.y = 1;
  SDL_PushEvent(&w);
  SDL_Event c{};
  c.type = SDL_WINDOWEVENT;
  c.window.windowID = id;
  c.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&c);
  SDL_Event q{};
  q.type = SDL_QUIT;
  // SDL_QUIT becomes PostQuitMessage, so WM_QUIT arrives after the window's messages.
  SDL_PushEvent(&q);

  platform::Msg m;
  bool quit = false;
  // PeekMessage drains the queue, including the SDL events pushed above, and WM_QUIT is dispatched
  // like any other message.
  while (backend->PeekMessage(&m)) {
    if (m.message == WM_QUIT) quit = true;
    backend->DispatchMessage(m);
  }
  EXPECT_TRUE(quit);
  // Keydown, syskeydown, double-click, wheel, close and destroy.
  ASSERT_EQ(rec.seen.size(), 6u);
  EXPECT_EQ(rec.seen[0].message, WM_KEYDOWN);
  EXPECT_EQ(rec.seen[0].wParam, unsigned(platform::VkKeyScanA('-')));
  EXPECT_EQ(rec.seen[1].message, WM_SYSKEYDOWN);  // F10 is a system key
  EXPECT_EQ(rec.seen[1].wParam, unsigned(VK_F10));
  EXPECT_EQ(rec.seen[2].message, WM_RBUTTONDBLCLK);
  EXPECT_EQ(rec.seen[2].lParam, MakeLParam(12, 34));
  EXPECT_EQ(rec.seen[3].message, WM_MOUSEWHEEL);
  EXPECT_EQ(SignedHighWord(rec.seen[3].wParam), 120);
  EXPECT_EQ(rec.seen[4].message, WM_CLOSE);
  EXPECT_EQ(rec.seen[5].message, WM_DESTROY);  // no hook handled the close
  EXPECT_EQ(window.GetHandle(), nullptr);
  EXPECT_EQ(backend->GetAsyncKeyState(VK_OEM_MINUS), short(0x8001));
}

}  // namespace

namespace {

// SDL's dummy driver keeps the window surface in memory and offers the software renderer: both
// outputs take frames there.
TEST(SdlBackend, AWaitForMessagesEndsAtTheNextTimersExpiry) {
  std::unique_ptr<platform::Backend> backend = platform::OpenSdlBackend();
  ASSERT_NE(backend, nullptr);
  platform::ScopedBackend scope(*backend);
  // The clock starts at 1000 ms and moves only when the test advances it.
  platform::ScopedVirtualClock clock(1000);
  int fired = 0;
  const unsigned id = platform::Timers().Start(50, [&] { ++fired; });
  ASSERT_NE(id, 0u);
  // At 49 ms of the timer's 50 it is not yet due, so the pump fires nothing.
  clock.clock().Advance(49);
  platform::Timers().Pump();
  EXPECT_EQ(fired, 0);
  clock.clock().Advance(1);
  // Due now: the wait ends at once instead of lasting its timeout; the expiry is delivered by
  // the pump on this thread.
  const auto start = std::chrono::steady_clock::now();
  // NextDue reports a due time equal to now, so the difference is 0 and the timeout drops to 0.
  // The dummy driver does not wait on events, so the backend only sleeps SDL_Delay(0).
  backend->WaitMessage(10000);
  // A bound far below the 10 s timeout, which leaves room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  platform::Timers().Pump();
  EXPECT_EQ(fired, 1);
  platform::Timers().Stop(id);
}

TEST(SdlBackend, BothOutputsTakeFramesOnTheDummyDriver) {
  std::unique_ptr<platform::Backend> backend = platform::OpenSdlBackend();
  ASSERT_NE(backend, nullptr);
  platform::ScopedBackend scope(*backend);
  // A 64×48 frame of one colour with a row pitch of 256 bytes.
  std::vector<std::uint32_t> pixels(64 * 48, 0xFF204080u);
  const platform::FrameView frame{pixels.data(), 64, 48, 64 * 4};
  for (int kind : {platform::OUTPUT_WINDOW, platform::OUTPUT_ACCELERATED}) {
    VeskWindow window;
    window.Create("out", WS_CAPTION | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr);
    auto output = backend->OpenDisplayOutput(window.GetHandle(), kind, 64, 48);
    ASSERT_NE(output, nullptr) << kind;
    EXPECT_TRUE(output->IsUsable());
    output->Copy(frame, 0, 0, {0, 0, 64, 48});
    output->Fill({0, 0, 8, 8}, 0xFF000000u);
    output->Stretch(frame, {0, 0, 32, 24}, {0, 0, 64, 48});
    EXPECT_TRUE(output->Present({0, 0, 64, 48}));
    // At least 2 × 64 × 48 × 4 = 24576 bytes, the size of two whole frames.
    EXPECT_GE(output->UploadedBytes(), 2u * 64 * 48 * 4) << kind;
    // A still frame hands nothing over.
    const std::uint64_t bytes = output->UploadedBytes();
    EXPECT_TRUE(output->Present({0, 0, 64, 48}));
    EXPECT_EQ(output->UploadedBytes(), bytes);
  }
  EXPECT_FALSE(backend->ListDisplayModes().empty());
}

}  // namespace

namespace {

TEST(SdlBackend, TheVirtualScreenSpansEveryDisplay) {
  std::unique_ptr<platform::Backend> backend = platform::OpenSdlBackend();
  ASSERT_NE(backend, nullptr);
  const platform::Rect all = backend->GetVirtualScreen();
  ASSERT_GT(SDL_GetNumVideoDisplays(), 0);
  SDL_Rect span{};
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r;
    ASSERT_EQ(SDL_GetDisplayBounds(i, &r), 0);
    // SDL's own union is used as the reference to compare against.
    if (i == 0) span = r;
    else SDL_UnionRect(&span, &r, &span);
  }
  // Rect holds edges and SDL_Rect holds an origin and a size, so the right edge is x + w.
  EXPECT_EQ(all.left, span.x);
  EXPECT_EQ(all.top, span.y);
  EXPECT_EQ(all.right, span.x + span.w);
  EXPECT_EQ(all.bottom, span.y + span.h);
}

// Layouts one machine cannot show: screens left of and above the primary one, apart, alone away
// from the origin.
TEST(SdlBackend, TheSpanOfTheDisplaysIsTheirUnion) {
  using R = platform::Rect;
  // One display layout, the span expected for it, and a label that names a failing case.
  struct Case {
    const char* what;
    std::vector<R> displays;
    R span;
  } cases[] = {
      {"none", {}, {0, 0, 0, 0}},
      {"one at the origin", {{0, 0, 1280, 1024}}, {0, 0, 1280, 1024}},
      {"one away from the origin", {{1920, 200, 3200, 1224}}, {1920, 200, 3200, 1224}},
      {"a second left of and above the primary", {{0, 0, 1920, 1080}, {-1280, -300, 0, 724}},
       {-1280, -300, 1920, 1080}},
      {"three with a gap", {{0, 0, 800, 600}, {1000, 0, 1800, 600}, {0, 700, 800, 1300}}, {0, 0, 1800, 1300}},
      {"an empty one left out", {{100, 100, 900, 700}, {-500, -500, -500, -500}}, {100, 100, 900, 700}},
  };
  // The "none" case keeps the default all-zero Rect, and the "empty one" case has right equal to
  // left, so it is skipped.
  for (const Case& c : cases) {
    const R got = platform::sdl::SpanOfDisplays(c.displays);
    EXPECT_EQ(got.left, c.span.left) << c.what;
    EXPECT_EQ(got.top, c.span.top) << c.what;
    EXPECT_EQ(got.right, c.span.right) << c.what;
    EXPECT_EQ(got.bottom, c.span.bottom) << c.what;
  }
}

}  // namespace
