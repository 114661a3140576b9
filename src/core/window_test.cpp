/*
 * Tests VeskWindow on the headless backend together with the application's window hook, which
 * reports to FakeHost and reads AppWindowSettings. The fixture creates a visible 800x600 window
 * under a virtual clock at 0x1234. It adds the application hook after creation, so that hook runs
 * before the window's cursor handler. Messages reach the chain either directly through WindowProc
 * or posted to the backend and delivered by Pump. TraceHook records in a shared string which hooks
 * ran and in what order.
 */
#include "core/window.h"

#include <gtest/gtest.h>

#include "core/app_window_hook.h"
#include "platform/headless/headless_backend.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "platform/virtual_keys.h"

namespace {

// Records what the hook asked of the application.
class FakeHost : public IGAppWindowHost {
 public:
  // Counts quit requests; the close and destroy tests read it.
  void RequestQuit() override { ++quits; }
  bool IsFullScreen() override { return full_screen; }
  // Records each requested mode and takes its full-screen flag, so the hook's next decision sees
  // the new mode, as the maximise test relies on.
  void SetDisplayMode(int w, int h, int bpp, bool full) override {
    modes.push_back({w, h, bpp, full});
    full_screen = full;
  }
  // Counted once per window command.
  void SuppressInput() override { ++suppressed; }
  struct Mode {
    int w, h, bpp;
    bool full;
    bool operator==(const Mode&) const = default;
  };
  int quits = 0;
  int suppressed = 0;
  bool full_screen = false;
  std::vector<Mode> modes;
};

class WindowTest : public testing::Test {
 protected:
  // Members are built before this body runs, so the backend scope is active and the clock reads
  // 0x1234 when the class name is generated.
  WindowTest() : scope_(backend_) {
    window_ = ref_ptr<VeskWindow>(new VeskWindow);
    settings_.title = "Title";
    window_->Create("caption", WS_CAPTION | WS_VISIBLE, 10, 20, 800, 600, nullptr, nullptr);
    // Added after Create, the application hook sits ahead of the cursor handler.
    window_->AddHook(app_hook_.get());
  }
  // Delivers every posted message through the backend to the window's procedure and so to the hook
  // chain.
  void Pump() {
    platform::Msg m;
    while (backend_.PeekMessage(&m)) backend_.DispatchMessage(m);
  }
  platform::HeadlessWindow* Native() { return static_cast<platform::HeadlessWindow*>(window_->GetHandle()); }

  platform::ScopedVirtualClock clock_{0x1234};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_;
  FakeHost host_;
  AppWindowSettings settings_;
  VeskAppWindowHook hook_{host_, settings_};
  ref_ptr<IGWindowHook> app_hook_ = hook_.MakeHook();
  // Declared last, so it is released before the hook, host and backend it uses.
  ref_ptr<VeskWindow> window_;
};

// A hook that logs its calls into a shared trace and handles one message.
class TraceHook {
 public:
  TraceHook(std::string* trace, char name, unsigned handles) : trace_(trace), name_(name), handles_(handles) {}
  // Always answers 7, and marks handled only the message it was built for.
  long Hook(HWND, unsigned m, unsigned, long, VeskWindowCallbackInfo& info) {
    *trace_ += name_;
    if (m == handles_) info.handled = true;
    return 7;
  }
  ref_ptr<IGWindowHook> callback = MakeCallbackProc(&TraceHook::Hook, this);

 private:
  std::string* trace_;
  char name_;
  unsigned handles_;
};

TEST_F(WindowTest, CreatedAtTheGivenSizeWithAGeneratedClassName) {
  ASSERT_NE(window_->GetHandle(), nullptr);
  // Two letters and two groups of 8 digits; the part from index 10 on is the clock, 0x1234.
  EXPECT_EQ(window_->ClassName().size(), 18u);
  EXPECT_EQ(window_->ClassName().substr(0, 2), "GW");
  EXPECT_EQ(window_->ClassName().substr(10), "00001234");
  int w = 0, h = 0, x = 0, y = 0;
  window_->GetClientSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  window_->GetPosition(&x, &y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_TRUE(window_->IsVisible());
  EXPECT_TRUE(Native()->IsBordered());
  EXPECT_TRUE(window_->Show(false));  // answers the visibility before
  EXPECT_FALSE(window_->Show(false));

  VeskWindow named;
  // A given class name is kept as is.
  named.Create("x", 0, 0, 0, 10, 10, nullptr, "Tavelo_APP_CLASS");
  EXPECT_EQ(named.ClassName(), "Tavelo_APP_CLASS");
}

TEST_F(WindowTest, TheCaptionReadsBackAsLastSet) {
  EXPECT_STREQ(window_->GetCaption(), "caption");
  window_->SetCaption("other");
  EXPECT_STREQ(window_->GetCaption(), "other");
  EXPECT_EQ(Native()->Caption(), "other");
}

TEST_F(WindowTest, TheIconShowsItsNearestSizeInTheTaskBarAndTheTitleBar) {
  auto image = [](int size) {
    // The low byte of each pixel holds the image's size, so picking the wrong image also shows in
    // the pixels.
    return platform::WindowIcon::Image{size, size, std::vector<std::uint32_t>(size * size, 0xFF000000u | size)};
  };
  const struct {
    std::vector<int> sizes;
    int big, small;  // the widths shown; 0 for none
  } cases[] = {{{16, 32}, 32, 16}, {{48}, 48, 48}, {{24, 64, 12}, 24, 12}, {{}, 0, 0}};
  for (const auto& c : cases) {
    // Encodes both expected widths, such as 3216 for the first case.
    SCOPED_TRACE(c.big * 100 + c.small);
    platform::WindowIcon icon;
    for (int size : c.sizes) icon.images.push_back(image(size));
    EXPECT_EQ(window_->SetIcon(&icon), S_OK);
    EXPECT_EQ(Native()->GetIcon(platform::ICON_BIG).width, c.big);
    EXPECT_EQ(Native()->GetIcon(platform::ICON_SMALL).width, c.small);
    if (c.big) EXPECT_EQ(Native()->GetIcon(platform::ICON_BIG).pixels, image(c.big).pixels);
  }
  platform::WindowIcon icon;
  icon.images.push_back(image(32));
  window_->SetIcon(&icon);
  // A null icon clears an icon set before.
  window_->SetIcon(nullptr);
  EXPECT_EQ(Native()->GetIcon(platform::ICON_BIG).width, 0);
}

TEST_F(WindowTest, HooksRunLatestFirstAndTheFirstThatHandlesEndsTheChain) {
  std::string trace;
  TraceHook a(&trace, 'a', WM_PAINT), b(&trace, 'b', WM_TIMER);
  window_->AddHook(a.callback.get());
  window_->AddHook(b.callback.get());
  // b was added last and handles WM_TIMER, so a never runs.
  EXPECT_EQ(window_->WindowProc(WM_TIMER, 0, 0), 7);
  EXPECT_EQ(trace, "b");
  trace.clear();
  // b passes WM_PAINT on and a handles it: both run, b first.
  EXPECT_EQ(window_->WindowProc(WM_PAINT, 0, 0), 7);
  EXPECT_EQ(trace, "ba");
  // Added again: called once, from its new place at the front.
  window_->AddHook(a.callback.get());
  trace.clear();
  // Nobody handles WM_NULL, so the rest of the chain and the default processing run, which answers
  // 0.
  EXPECT_EQ(window_->WindowProc(WM_NULL, 0, 0), 0);
  EXPECT_EQ(trace, "ab");
  window_->RemoveHook(a.callback.get());
  trace.clear();
  window_->WindowProc(WM_NULL, 0, 0);
  EXPECT_EQ(trace, "b");
}

TEST_F(WindowTest, CursorHandlerShowsTheCursorOrNoneUnlessAHookBeforeItHandles) {
  // The low word is the hit code the cursor handler looks for.
  long client = MakeLParam(HTCLIENT, WM_MOUSEMOVE);
  window_->SetCursorVisible(false);
  // The cursor handler takes it and answers 1; hidden means cursor 0.
  EXPECT_EQ(window_->WindowProc(WM_SETCURSOR, 0, client), 1);
  EXPECT_EQ(Native()->ClientCursor(), 0);
  window_->SetCursorVisible(true);
  std::string trace;
  TraceHook first(&trace, 'f', WM_SETCURSOR);
  // Added last, it runs ahead of the cursor handler.
  window_->AddHook(first.callback.get());
  window_->WindowProc(WM_SETCURSOR, 0, client);
  EXPECT_EQ(Native()->ClientCursor(), 0);  // the cursor handler was not called
  window_->RemoveHook(first.callback.get());
  window_->WindowProc(WM_SETCURSOR, 0, client);
  // IDC_ARROW is the window's default cursor.
  EXPECT_EQ(Native()->ClientCursor(), IDC_ARROW);
}

TEST_F(WindowTest, WindowCommandsSwitchTheScreenMode) {
  using M = FakeHost::Mode;
  // Posted and pumped, the command reaches the hook through the backend's procedure.
  backend_.PostMessage(window_->GetHandle(), WM_COMMAND, kCommandToggle, 0);
  Pump();
  // From windowed, toggle asks for full screen at 800x600 and 32 bits.
  EXPECT_EQ(host_.modes.back(), (M{800, 600, 32, true}));
  backend_.PostMessage(window_->GetHandle(), WM_COMMAND, kCommandToggle, 0);
  Pump();
  EXPECT_EQ(host_.modes.back(), (M{800, 600, 32, false}));
  window_->WindowProc(WM_COMMAND, kCommandFull16, 0);
  EXPECT_EQ(host_.modes.back(), (M{800, 600, 16, true}));
  window_->WindowProc(WM_COMMAND, kCommandWindow, 0);
  EXPECT_EQ(host_.modes.back(), (M{800, 600, 32, false}));
  // Asks for no mode, yet still suppresses the keys.
  window_->WindowProc(WM_COMMAND, kCommandNone, 0);
  EXPECT_EQ(host_.modes.size(), 4u);
  EXPECT_EQ(host_.suppressed, 5);  // every command suppresses the keys
}

TEST_F(WindowTest, MaximisingAsksForFullScreenAndTheWindowIsNeverMaximised) {
  // The maximise box.
  backend_.PostMessage(window_->GetHandle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  // The hook takes the command: the host is asked for full screen at 32 bits and the native window
  // stays unmaximised.
  Pump();
  EXPECT_FALSE(Native()->IsMaximized());
  // Exactly one request, which also turned FakeHost's full_screen on for the next step.
  ASSERT_EQ(host_.modes.size(), 1u);
  EXPECT_EQ(host_.modes[0].bpp, 32);
  EXPECT_TRUE(host_.modes[0].full);
  // In full screen the command passes to the default processing.
  backend_.PostMessage(window_->GetHandle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  Pump();
  EXPECT_TRUE(Native()->IsMaximized());
  EXPECT_EQ(host_.modes.size(), 1u);
}

TEST_F(WindowTest, SavedPositionAndSizeFollowOnlyANormalWindow) {
  window_->Move(30, 40);
  // The settings keep the client size, 640x480, not the outer size SetClientSize passes to Resize.
  window_->SetClientSize(640, 480);
  EXPECT_EQ(settings_.window_x, 30);
  EXPECT_EQ(settings_.window_y, 40);
  EXPECT_EQ(settings_.client_width, 640);
  EXPECT_EQ(settings_.client_height, 480);
  // A minimised window does not update the saved position.
  Native()->SetMinimized(true);
  window_->Move(1, 2);
  EXPECT_EQ(settings_.window_x, 30);
  Native()->SetMinimized(false);
  // In full screen neither moves nor resizes are saved.
  host_.full_screen = true;
  window_->Move(3, 4);
  window_->Resize(100, 100);
  EXPECT_EQ(settings_.window_x, 30);
  EXPECT_EQ(settings_.client_width, 640);
}

TEST_F(WindowTest, F10IsSwallowedOtherKeysPass) {
  std::string trace;
  TraceHook last(&trace, 'k', 0);
  // Reordered so the application hook runs before the trace hook and can end the chain first.
  window_->RemoveHook(app_hook_.get());
  window_->AddHook(last.callback.get());
  window_->AddHook(app_hook_.get());
  // The system key-down and the key-up of F10 are both handled before the trace hook.
  window_->WindowProc(WM_SYSKEYDOWN, VK_F10, 0);
  window_->WindowProc(WM_KEYUP, VK_F10, 0);
  EXPECT_EQ(trace, "");
  // Another key goes unhandled and reaches the trace hook.
  window_->WindowProc(WM_KEYDOWN, VK_F1 + 8, 0);
  EXPECT_EQ(trace, "k");
}

TEST_F(WindowTest, CloseAsksWhenToldAndCancelKeepsRunning) {
  settings_.confirm_close = true;
  // The first message box is answered Cancel.
  backend_.QueueMessageBoxAnswer(platform::IDCANCEL);
  backend_.PostMessage(window_->GetHandle(), WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(host_.quits, 0);
  EXPECT_NE(window_->GetHandle(), nullptr);  // closing never destroys the window
  ASSERT_EQ(backend_.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend_.MessageBoxes()[0].text, SJ("終了してもよろしいですか？"));
  // The box's caption is settings_.title.
  EXPECT_EQ(backend_.MessageBoxes()[0].caption, "Title");
  EXPECT_EQ(backend_.MessageBoxes()[0].type, platform::MB_OKCANCEL);

  backend_.PostMessage(window_->GetHandle(), WM_CLOSE, 0, 0);  // answered OK
  Pump();
  EXPECT_EQ(host_.quits, 1);
  settings_.confirm_close = false;
  // Without confirmation the quit is requested at once and no further box is shown.
  window_->WindowProc(WM_CLOSE, 0, 0);
  EXPECT_EQ(host_.quits, 2);
  EXPECT_EQ(backend_.MessageBoxes().size(), 2u);
}

TEST_F(WindowTest, DestroyRemovesTheHooksFirst) {
  // The hooks are removed before the native window closes.
  window_->Destroy();
  EXPECT_EQ(window_->GetHandle(), nullptr);
  EXPECT_EQ(host_.quits, 0);  // no hook saw WM_DESTROY
  // Without a handle Move answers 0.
  EXPECT_EQ(window_->Move(1, 1), 0);
}

TEST_F(WindowTest, DestroyedFromOutsideTheHandleIsCleared) {
  window_->GetHandle()->Destroy();  // as the default processing of WM_CLOSE does
  // The procedure cleared the handle after the hooks had seen WM_DESTROY, and the application hook
  // asked to quit.
  EXPECT_EQ(window_->GetHandle(), nullptr);
  EXPECT_EQ(host_.quits, 1);
}

}  // namespace
