#include "app/app.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/core_classes.h"
#include "core/engine_classes.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/shortcuts.h"
#include "platform/headless/headless_backend.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/virtual_keys.h"
#include "platform/time_source.h"
#include "presentation/display/display.h"
#include "presentation/display/draw_target.h"
#include "presentation/fade/scene_fader.h"
#include "presentation/sprite/picture_builder.h"
#include "presentation/sprite/sprite_box.h"
#include "presentation/sprite/sprite_classes.h"
#include "presentation/sprite/sprite_effector.h"
#include "presentation/image/bg_mng.h"
#include "presentation/text/font_maker.h"
#include "raster/bg.h"
#include "scenario/save_file.h"
#include "scenario/scenario.h"
#include "sound/music_mng.h"
#include "sound/pcm_device.h"
#include "sound/se_mng.h"
#include "storage/mem_stream.h"
#include "storage/storage_classes.h"
#include "test_support/png_dump.h"
#include "test_support/scratch_dir.h"

namespace {

// An application whose main loop is the test's.
class TestApp : public VeskApp {
 public:
  std::function<void(TestApp&)> loop;
  void MainLoop() override {
    if (loop) loop(*this);
  }
};

class AppTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallEngineClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    const char* dir = std::getenv("VESK_MODULE_DIR");
    ASSERT_NE(dir, nullptr) << "VESK_MODULE_DIR names the folder holding the modules";
    descriptor_.module_folder = dir;  // the trailing '/' is added by Init
    app_ = ref_ptr<TestApp>(new TestApp);
    app_->SetDescriptor(&descriptor_, nullptr);
  }
  void TearDown() override {
    app_.Reset();
    ReleaseInterfaceMng();
  }
  bool Filed(const GUID& sid) {
    IUnknown* out = nullptr;
    if (FAILED(GetInterfaceMng()->GetInstance(sid, &out)) || !out) return false;
    out->Release();
    return true;
  }
  platform::HeadlessWindow* Native() { return static_cast<platform::HeadlessWindow*>(app_->GetWindow()->GetHandle()); }
  platform::HeadlessDisplayOutput* Output() { return backend_.LastDisplayOutput(); }

  platform::ScopedVirtualClock vc_{5000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
  AppDescriptor descriptor_;
  ref_ptr<TestApp> app_;
};

TEST_F(AppTest, InitFilesTheServicesAndTermRemovesThemButTheClock) {
  const GUID* services[] = {&SID_Counter, &SID_Window, &SID_BgMng, &SID_Display, &SID_RootJob,
                            &SID_Input,   &SID_Mouse,  &SID_PcmDevice, &SID_MusicMng, &SID_SeMng,
                            &SID_FontMaker, &SID_FontMaker2, &SID_ScPictureHost};
  bool seen = false;
  app_->loop = [&](TestApp& app) {
    seen = true;
    EXPECT_EQ(GetCurrentApp(), &app);
    for (const GUID* sid : services) EXPECT_TRUE(Filed(*sid)) << GuidHash(*sid);
    EXPECT_NE(GetMusicMng(), nullptr);
    EXPECT_NE(GetSeMng(), nullptr);
    IGDisplay* display = app.GetDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->GetRootJob(), app.GetRootJob());
    int w = 0, h = 0;
    display->GetScreenSize(&w, &h, nullptr);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    int cw = 0, ch = 0;
    app.GetWindow()->GetClientSize(&cw, &ch);
    EXPECT_EQ(cw, 800);
    EXPECT_EQ(ch, 600);
    EXPECT_EQ(platform::ToUtf8(Native()->Caption().c_str()), "VESK2 APP");
    // The registry now holds the picture loaders and the cipher of the modules.
    EXPECT_NE(GetInterfaceMng()->FindFactory(CLSID_VeskBg), nullptr);
    YieldFrame();
  };
  EXPECT_EQ(app_->Run(), S_OK);
  EXPECT_TRUE(seen);
  for (const GUID* sid : services)
    if (sid != &SID_Counter) EXPECT_FALSE(Filed(*sid)) << GuidHash(*sid);
  EXPECT_TRUE(Filed(SID_Counter));
  EXPECT_EQ(GetCurrentApp(), nullptr);
  EXPECT_FALSE(app_->IsRunning());
}

// Managers that count the frame steps that update them.
int g_musicUpdates = 0, g_seUpdates = 0;
struct CountingMusicMng : VeskMusicMng {
  HRESULT Update() override {
    ++g_musicUpdates;
    return VeskMusicMng::Update();
  }
};
struct CountingSeMng : VeskSeMng {
  HRESULT Update() override {
    ++g_seUpdates;
    return VeskSeMng::Update();
  }
};

TEST_F(AppTest, WithoutASoundDeviceTheManagersAreMadeAndUpdatedButNotFiled) {
  // A registry without the sound device's class.
  app_.Reset();
  ReleaseInterfaceMng();
  SetEngineFactoryMaker(CLSID_VeskPcmDevice, nullptr);
  SetEngineFactoryMaker(CLSID_VeskMusicMng, &MakeEngineFactory<CountingMusicMng>);
  SetEngineFactoryMaker(CLSID_VeskSeMng, &MakeEngineFactory<CountingSeMng>);
  ASSERT_EQ(CreateInterfaceMng(), S_OK);
  InstallEngineClasses();  // the next registry has them all again
  app_ = ref_ptr<TestApp>(new TestApp);
  app_->SetDescriptor(&descriptor_, nullptr);
  g_musicUpdates = g_seUpdates = 0;
  app_->loop = [&](TestApp&) {
    for (const GUID* sid : {&SID_PcmDevice, &SID_MusicMng, &SID_SeMng}) EXPECT_FALSE(Filed(*sid));
    for (int i = 0; i < 3; ++i) YieldFrame();
  };
  EXPECT_EQ(app_->Run(), S_OK);
  EXPECT_EQ(g_musicUpdates, 3);
  EXPECT_EQ(g_seUpdates, 3);
}

TEST_F(AppTest, AMissingRequiredModuleIsFatal) {
  platform::ScratchDir empty;
  descriptor_.module_folder = empty.Dir();
  app_->SetDescriptor(&descriptor_, nullptr);
  EXPECT_EXIT(app_->Run(), testing::ExitedWithCode(255), "必要モジュールの呼び出しに失敗しました\\(3\\)");
}

TEST_F(AppTest, FramesArePacedOnTheVirtualClock) {
  std::vector<std::uint32_t> times;
  ref_ptr<VeskSpriteBox> box(new VeskSpriteBox);
  box->SetSize(16, 16);
  int x = 0;
  // Frames that draw: the box moves in each.
  const auto frame = [&] {
    box->SetPosition(++x, 0, 0);
    YieldFrame();
  };
  app_->loop = [&](TestApp& app) {
    app.GetRootJob()->AddChild(box.get(), 0);
    for (int i = 0; i < 4; ++i) {
      times.push_back(platform::NowMs());
      frame();
    }
    // Alt held: inactive, a frame each 20 ms.
    backend_.Feed("0 key down alt\n");
    frame();
    frame();
    for (int i = 0; i < 3; ++i) {
      times.push_back(platform::NowMs());
      frame();
    }
  };
  app_->Run();
  ASSERT_EQ(times.size(), 7u);
  EXPECT_EQ(times[1] - times[0], 0u);  // the first step finds the event set
  EXPECT_EQ(times[2] - times[1], 5u);
  EXPECT_EQ(times[3] - times[2], 5u);
  EXPECT_EQ(times[5] - times[4], 20u);
  EXPECT_EQ(times[6] - times[5], 20u);
}

TEST_F(AppTest, StillFramesWaitLongerUntilInputComes) {
  std::vector<std::uint32_t> gaps;
  const auto timed = [&] {
    const std::uint32_t start = platform::NowMs();
    YieldFrame();
    gaps.push_back(platform::NowMs() - start);
  };
  app_->loop = [&](TestApp&) {
    GetPcmDeviceService()->Term();  // no sound device's timer to wake the loop
    YieldFrame();  // the first frame draws the whole screen
    for (int i = 0; i < 8; ++i) timed();
    // A pointer move 3 ms into a still frame's wait: the next frame comes when an ordinary
    // one would have.
    backend_.Feed("3 move 100 100\n");
    timed();
    timed();
  };
  app_->Run();
  // Each still frame in a row waits twice as long as the last, up to 100 ms.
  EXPECT_EQ(gaps, (std::vector<std::uint32_t>{5, 5, 10, 20, 40, 80, 100, 100, 5, 5}));
}

TEST_F(AppTest, StepsOfAStagingKeepTheirPaceOnAStillScreen) {
  std::vector<std::uint32_t> gaps;
  const auto timed = [&](void (*frame)()) {
    const std::uint32_t start = platform::NowMs();
    frame();
    gaps.push_back(platform::NowMs() - start);
  };
  app_->loop = [&](TestApp&) {
    GetPcmDeviceService()->Term();
    YieldFrame();
    for (int i = 0; i < 6; ++i) YieldFrame();  // still: the waits have grown
    // Frames after each of which the caller goes on with its next step: none draws, yet each
    // comes as an ordinary one. Then the screen is only still, and idles again.
    for (int i = 0; i < 4; ++i) timed(&StepFrame);
    for (int i = 0; i < 2; ++i) timed(&YieldFrame);
  };
  app_->Run();
  EXPECT_EQ(gaps, (std::vector<std::uint32_t>{5, 5, 5, 5, 5, 100}));
}

TEST_F(AppTest, FramesThatBuildASceneUnseenKeepTheirPace) {
  std::vector<std::uint32_t> gaps;
  std::vector<ref_ptr<VeskSpriteBox>> hidden;
  app_->loop = [&](TestApp& app) {
    GetPcmDeviceService()->Term();
    YieldFrame();
    for (int i = 0; i < 6; ++i) YieldFrame();  // still: the waits have grown
    // Each frame adds a sprite not shown yet (a page set up behind a black screen): nothing is
    // drawn, but each cuts the still wait short and the next comes as an ordinary one.
    for (int i = 0; i < 4; ++i) {
      hidden.emplace_back(new VeskSpriteBox);
      hidden.back()->SetSize(16, 16);
      hidden.back()->SetVisible(false);
      app.GetRootJob()->AddChild(hidden.back().get(), 0);
      const std::uint32_t start = platform::NowMs();
      YieldFrame();
      gaps.push_back(platform::NowMs() - start);
    }
  };
  app_->Run();
  EXPECT_EQ(gaps, (std::vector<std::uint32_t>{5, 5, 5, 5}));
}

// A layer over the screen that shows nothing new, live (an effect left open) or paused (a frozen
// screen, as the backlog keeps), lets the frames rest as a still screen does.
TEST_F(AppTest, AnOpenLayerThatShowsNothingNewRests) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "live");
    std::vector<std::uint32_t> gaps;
    app_ = ref_ptr<TestApp>(new TestApp);
    app_->SetDescriptor(&descriptor_, nullptr);
    app_->loop = [&](TestApp& app) {
      GetPcmDeviceService()->Term();
      ref_ptr<VeskSpriteEffector> layer;
      ASSERT_EQ(CreateByClassId(CLSID_VeskSpriteEffector, layer), S_OK);
      app.GetRootJob()->AddChild(layer.get(), 100);
      layer->SetEnabled(1);
      if (paused) layer->SetPaused(1);
      for (int i = 0; i < 4; ++i) YieldFrame();  // the layer opens and draws its first frames
      for (int i = 0; i < 6; ++i) {
        const std::uint32_t start = platform::NowMs();
        YieldFrame();
        gaps.push_back(platform::NowMs() - start);
      }
    };
    app_->Run();
    EXPECT_EQ(gaps, (std::vector<std::uint32_t>{20, 40, 80, 100, 100, 100}));
  }
}

TEST_F(AppTest, FramesThatChangeTheScreenButNoSpriteKeepTheirPace) {
  // A job that changes the screen in its update, as a shake of the whole screen does, with no
  // sprite redrawn.
  struct Changer : VeskJob {
    std::function<void(IGDisplay*, int)> change;
    IGDisplay* display = nullptr;
    int frame = 0;
    void Update() override { change(display, ++frame); }
  };
  const struct {
    const char* name;
    std::function<void(IGDisplay*, int)> change;
  } cases[] = {
      {"the view moves", [](IGDisplay* d, int i) {
         const BgRect view{i % 3, -(i % 2), 800 + i % 3, 600 - (i % 2)};
         d->SetViewRect(&view);
       }},
      {"a part of the screen is invalidated", [](IGDisplay* d, int i) {
         const BgRect part{i, 0, i + 16, 16};
         d->Invalidate(&part);
       }},
      {"the mode switches", [](IGDisplay* d, int i) { d->SetMode(i % 2 ? 640 : 800, i % 2 ? 480 : 600, 32, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> gaps;
    app_ = ref_ptr<TestApp>(new TestApp);
    app_->SetDescriptor(&descriptor_, nullptr);
    app_->loop = [&](TestApp& app) {
      GetPcmDeviceService()->Term();
      for (int i = 0; i < 8; ++i) YieldFrame();  // still: the waits have grown
      ref_ptr<Changer> changer(new Changer);
      changer->change = c.change;
      changer->display = app.GetDisplay();
      app.GetRootJob()->AddChild(changer.get(), 0);
      const auto timed = [&] {
        const std::uint32_t start = platform::NowMs();
        YieldFrame();
        gaps.push_back(platform::NowMs() - start);
      };
      for (int i = 0; i < 6; ++i) timed();
      changer->Detach();
      for (int i = 0; i < 8; ++i) timed();
    };
    app_->Run();
    // Every frame that changed the screen is an ordinary one; once nothing changes, the still
    // waits grow again.
    EXPECT_EQ(gaps, (std::vector<std::uint32_t>{5, 5, 5, 5, 5, 5, 5, 5, 10, 20, 40, 80, 100, 100}));
  }
}

TEST_F(AppTest, AStillFrameComesWithATimerThatExpiresDuringItsWait) {
  std::vector<std::uint32_t> frames, expiries;
  app_->loop = [&](TestApp&) {
    GetPcmDeviceService()->Term();
    const unsigned timer = platform::Timers().Start(30, [&] { expiries.push_back(platform::NowMs()); });
    for (int i = 0; i < 12; ++i) {
      YieldFrame();
      frames.push_back(platform::NowMs());
    }
    platform::Timers().Stop(timer);
  };
  app_->Run();
  // Once the still frames wait longer than the timer's period, each comes on one of its
  // expiries: the loop wakes once for both.
  ASSERT_GE(expiries.size(), 5u);
  for (std::size_t i = 5; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i] - frames[i - 1], 30u) << i;
    EXPECT_NE(std::find(expiries.begin(), expiries.end(), frames[i]), expiries.end()) << i;
  }
}

TEST_F(AppTest, AStillFrameComesWhenAJobSaidItsOutputChanges) {
  std::vector<std::uint32_t> frames;
  // A job whose picture changes at given times, as a blinking cursor does, and draws nothing
  // between them.
  struct Blinker : VeskJob {
    VeskTimeCounter clock;
    std::vector<int> at;
    void Update() override {
      const int t = clock.GetTime();
      for (int a : at)
        if (a > t) {
          clock.NoteChangeAt(a);
          break;
        }
    }
  };
  app_->loop = [&](TestApp& app) {
    GetPcmDeviceService()->Term();
    ref_ptr<Blinker> blinker(new Blinker);  // its clock follows the application's
    blinker->clock.Set(0, 0);
    // Changes while the still waits grow, and deep into a 100 ms one, each followed by one
    // sooner than an ordinary frame could come.
    blinker->at = {27, 28, 262, 263};
    app.GetRootJob()->AddChild(blinker.get(), 1);
    const std::uint32_t start = platform::NowMs();
    while (platform::NowMs() - start < 300) {
      YieldFrame();
      frames.push_back(platform::NowMs() - start);
    }
  };
  app_->Run();
  // The changes 1 ms after those come with the next ordinary frame, not sooner.
  for (std::uint32_t due : {27u, 32u, 262u, 267u})
    EXPECT_NE(std::find(frames.begin(), frames.end(), due), frames.end()) << due << " ms";
  for (std::uint32_t early : {28u, 263u}) EXPECT_EQ(std::find(frames.begin(), frames.end(), early), frames.end());
}

TEST_F(AppTest, AnAnnouncedChangeCostsTwoFramesAndAMoveItStartsKeepsItsPace) {
  std::vector<std::uint32_t> frames;
  ref_ptr<VeskSpriteBox> box(new VeskSpriteBox);
  box->SetSize(16, 16);
  box->SetKeepAlive();
  // Every 300 ms the box steps once (a blink), announced; from 1200 ms on it moves every frame.
  struct Stepper : VeskJob {
    VeskTimeCounter clock;
    VeskSprite* box = nullptr;
    void Update() override {
      const int t = clock.GetTime();
      box->SetPosition(t < 1200 ? t / 300 : t - 1100, 0, 0);
      if (t < 1200) clock.NoteChangeAt((t / 300 + 1) * 300);
    }
  };
  app_->loop = [&](TestApp& app) {
    GetPcmDeviceService()->Term();
    ref_ptr<Stepper> stepper(new Stepper);
    stepper->clock.Set(0, 0);
    stepper->box = box.get();
    app.GetRootJob()->AddChild(box.get(), 0);
    app.GetRootJob()->AddChild(stepper.get(), 1);
    const std::uint32_t start = platform::NowMs();
    while (platform::NowMs() - start < 1300) {
      YieldFrame();
      frames.push_back(platform::NowMs() - start);
    }
  };
  app_->Run();
  const auto between = [&](std::uint32_t from, std::uint32_t to) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t f : frames)
      if (f >= from && f < to) out.push_back(f);
    return out;
  };
  // The step's frame, one ordinary frame that finds nothing else moving, then the still waits
  // go on at 100 ms where they were.
  EXPECT_EQ(between(600, 900), (std::vector<std::uint32_t>{600, 605, 610, 710, 810}));
  // The move that begins at an announced time gets ordinary frames from its first.
  const std::vector<std::uint32_t> moving = between(1200, 1300);
  ASSERT_EQ(moving.front(), 1200u);
  for (std::size_t i = 1; i < moving.size(); ++i) EXPECT_EQ(moving[i] - moving[i - 1], 5u) << moving[i];
}

TEST_F(AppTest, WaitTimeRunsFramesForEngineTime) {
  int frames_before = 0;
  // A box that moves in every frame: the frames are ordinary ones.
  ref_ptr<VeskSpriteBox> box(new VeskSpriteBox);
  box->SetSize(16, 16);
  box->SetKeepAlive();
  struct Mover : VeskJob {
    VeskSprite* box = nullptr;
    int x = 0;
    void Update() override { box->SetPosition(++x, 0, 0); }
  };
  ref_ptr<Mover> mover(new Mover);
  mover->box = box.get();
  app_->loop = [&](TestApp& app) {
    app.GetRootJob()->AddChild(box.get(), 0);
    app.GetRootJob()->AddChild(mover.get(), 1);
    YieldFrame();
    std::uint32_t start = platform::NowMs();
    WaitTime(0);
    EXPECT_EQ(platform::NowMs(), start);
    frames_before = Output() ? Output()->Presents() : 0;
    WaitTime(100);
    EXPECT_GE(platform::NowMs() - start, 100u);
    EXPECT_LE(platform::NowMs() - start, 110u);
    // On a still screen the frames come further apart, but the wait's end is announced: the
    // frame that ends it comes on time.
    GetPcmDeviceService()->Term();
    mover->Detach();
    for (int i = 0; i < 10; ++i) YieldFrame();
    VeskTimeCounter waited;
    waited.Set(0, 0);
    WaitTime(130);
    EXPECT_GE(waited.GetTime(), 130);
    EXPECT_LE(waited.GetTime(), 135);
  };
  app_->Run();
  (void)frames_before;
}

TEST_F(AppTest, WaitTimeWithoutAnApplicationReturnsAtOnce) {
  ASSERT_EQ(GetCurrentApp(), nullptr);
  WaitTime(100);
}

TEST_F(AppTest, AltEnterTogglesFullScreen) {
  app_->loop = [&](TestApp& app) {
    YieldFrame();
    EXPECT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_NONE);
    backend_.Feed("0 key down alt\n0 key down return\n10 key up return\n10 key up alt\n");
    for (int i = 0; i < 6; ++i) YieldFrame();
    EXPECT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_MODE);
    bool full = false;
    app.GetDisplay()->GetMode(nullptr, nullptr, nullptr, &full);
    EXPECT_TRUE(full);
    backend_.Feed("0 key down alt\n0 key down return\n10 key up return\n10 key up alt\n");
    for (int i = 0; i < 6; ++i) YieldFrame();
    EXPECT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_NONE);
    // Enter alone is no command.
    backend_.Feed("0 key down return\n10 key up return\n");
    for (int i = 0; i < 6; ++i) YieldFrame();
    EXPECT_EQ(Native()->FullScreenKind(), platform::FULLSCREEN_NONE);
  };
  app_->Run();
  EXPECT_FALSE(app_->IsFullScreen());  // Term kept the mode in force for the settings
}

TEST_F(AppTest, ClosingAsksFirstAndQuittingUnwindsToRun) {
  descriptor_.confirm_close = true;
  descriptor_.title = SJ("テスト");
  app_->SetDescriptor(&descriptor_, nullptr);
  int frames_after_yes = 0;
  bool returned = false;
  app_->loop = [&](TestApp& app) {
    YieldFrame();
    HWND hwnd = app.GetWindow()->GetHandle();
    backend_.QueueMessageBoxAnswer(platform::IDCANCEL);
    backend_.PostMessage(hwnd, WM_CLOSE, 0, 0);
    for (int i = 0; i < 3; ++i) YieldFrame();
    ASSERT_EQ(backend_.MessageBoxes().size(), 1u);
    EXPECT_EQ(backend_.MessageBoxes()[0].caption, SJ("テスト"));
    EXPECT_EQ(backend_.MessageBoxes()[0].text, SJ("終了してもよろしいですか？"));
    EXPECT_FALSE(app.IsQuitRequested());
    backend_.PostMessage(hwnd, WM_CLOSE, 0, 0);
    for (;;) {
      YieldFrame();  // throws once quitting is requested
      ++frames_after_yes;
    }
    returned = true;
  };
  EXPECT_EQ(app_->Run(), S_OK);
  EXPECT_FALSE(returned);
  EXPECT_EQ(frames_after_yes, 0);  // the step that took the close threw at its end
  EXPECT_EQ(backend_.MessageBoxes().size(), 2u);
}

TEST_F(AppTest, AScriptedQuitEndsTheRun) {
  int frames = 0;
  std::uint32_t start = 0;
  app_->loop = [&](TestApp&) {
    start = platform::NowMs();
    backend_.Feed("50 quit\n");
    for (;;) {
      YieldFrame();
      ++frames;
    }
  };
  EXPECT_EQ(app_->Run(), S_OK);
  // A still screen's frames come further apart; the quit ends the wait it falls into.
  EXPECT_GE(frames, 4);
  EXPECT_GE(platform::NowMs() - start, 50u);
  EXPECT_LE(platform::NowMs() - start, 55u);
}

// A screen that moves in every frame, with no wait between frames or with frame work that
// outlasts the period: the window's messages are read in every frame all the same.
class AppInputPaceTest : public AppTest {
 protected:
  void ReadsInputWhileMoving(int period, std::uint32_t workMs) {
    // Moves the box each frame and works for a while doing so.
    struct Mover : VeskJob {
      VeskSpriteBox* box = nullptr;
      std::uint32_t workMs = 0;
      int x = 0;
      void Update() override {
        box->SetPosition(++x % 100, 0, 0);
        platform::SleepMs(workMs);
      }
    };
    std::uint32_t key = 0, click = 0;
    int framesAfterQuit = 0;
    app_->loop = [&](TestApp& app) {
      app.SetTimerPeriods(period, period);
      ref_ptr<VeskSpriteBox> box(new VeskSpriteBox);
      box->SetSize(16, 16);
      ref_ptr<Mover> mover(new Mover);
      mover->box = box.get();
      mover->workMs = workMs;
      app.GetRootJob()->AddChild(box.get(), 0);
      app.GetRootJob()->AddChild(mover.get(), 0);
      for (int i = 0; i < 3; ++i) YieldFrame();
      vc_.clock().Advance(200);  // past the guard against keys held as the window became active
      YieldFrame();
      // Arriving while a frame works: the next frame's input has them.
      backend_.Feed("0 key down return\n0 move 200 200\n0 press left\n");
      YieldFrame();
      YieldFrame();
      key = VeskIfSingleton<IGInput>::Get(SID_Input)->GetKeyState(VK_RETURN);
      click = VeskIfSingleton<IGMouse>::Get(SID_Mouse)->GetButton(0);
      backend_.Feed("0 quit\n");
      for (;;) {
        YieldFrame();
        if (++framesAfterQuit == 10) return;
      }
    };
    EXPECT_EQ(app_->Run(), S_OK);
    EXPECT_TRUE(key & kKeyDown) << key;
    EXPECT_TRUE(click & kMousePressed) << click;
    EXPECT_EQ(framesAfterQuit, 0) << "the quit must end the loop in the frame that read it";
  }
};

TEST_F(AppInputPaceTest, WithAPeriodOfZero) { ReadsInputWhileMoving(0, 0); }
TEST_F(AppInputPaceTest, WithWorkLongerThanThePeriod) { ReadsInputWhileMoving(5, 30); }

TEST_F(AppTest, AStillStageCopiesNothing) {
  app_->loop = [&](TestApp&) {
    for (int i = 0; i < 3; ++i) YieldFrame();
    ASSERT_NE(Output(), nullptr);
    const int presents = Output()->Presents();
    const std::uint64_t bytes = Output()->UploadedBytes();
    for (int i = 0; i < 50; ++i) YieldFrame();
    EXPECT_EQ(Output()->Presents(), presents);
    EXPECT_EQ(Output()->UploadedBytes(), bytes);
  };
  app_->Run();
}

// Counts its calls; draws nothing of its own.
class CountingFade final : public VeskUnknown<IGFaderPlugin> {
 public:
  std::uint32_t GetType() override { return FADER_TYPE_SHAPE; }
  void Start(std::uint32_t, IGBg* old_picture) override { started += old_picture != nullptr; }
  void Prepare(std::uint32_t, IGBg*, IGBg*) override { ++prepared; }
  void Update(std::uint32_t, std::uint32_t, IGBg*) override {}
  void End() override { ++ended; }
  void Draw(IGBg*, const BgRect*, IGBg*) override { ++drawn; }
  int started = 0, prepared = 0, drawn = 0, ended = 0;
};

TEST_F(AppTest, SceneFadeShortcutsRunAFadeToItsEnd) {
  ref_ptr<CountingFade> fade(new CountingFade);
  app_->loop = [&](TestApp& app) {
    YieldFrame();
    PrepareSceneFade();
    EXPECT_TRUE(app.GetDisplay()->GetSceneFader()->IsRunning());  // frozen
    const std::uint32_t start = platform::NowMs();
    RunSceneFade(fade.get(), 100);
    EXPECT_FALSE(app.GetDisplay()->GetSceneFader()->IsRunning());
    EXPECT_GE(platform::NowMs() - start, 100u);
    // A fade left to the caller's loop, ended early.
    PrepareSceneFade();
    StartSceneFade(fade.get(), 10000);
    FinishSceneFade();
    EXPECT_FALSE(app.GetDisplay()->GetSceneFader()->IsRunning());
  };
  app_->Run();
  EXPECT_EQ(fade->started, 2);
  EXPECT_GE(fade->prepared, 1);
  EXPECT_GT(fade->drawn, 0);
  EXPECT_EQ(fade->ended, 2);
}

TEST_F(AppTest, TheSavedPositionIsClampedToTheScreen) {
  const platform::Rect one{0, 0, 1024, 768};
  // A second 1280 x 1024 screen left of the primary one, its top 256 above the primary's.
  const platform::Rect two{-1280, -256, 1024, 768};
  const struct {
    platform::Rect screen;
    int x, y, want_x, want_y;
  } cases[] = {{one, -5000, -5000, 0, 0},        {one, 900, 700, 224, 168},
               {one, 10, 20, 10, 20},            {two, -1000, -200, -1000, -200},
               {two, -5000, -5000, -1280, -256}, {two, 900, 700, 224, 168}};
  for (const auto& c : cases) {
    backend_.SetScreenSize(1024, 768);
    backend_.SetVirtualScreen(c.screen);
    ref_ptr<TestApp> app(new TestApp);
    AppWindowRecord record;
    record.x = c.x;
    record.y = c.y;
    app->SetDescriptor(&descriptor_, &record);
    int x = -1, y = -1;
    app->loop = [&](TestApp& a) { a.GetWindow()->GetPosition(&x, &y); };
    app->Run();
    EXPECT_EQ(x, c.want_x) << c.x;
    EXPECT_EQ(y, c.want_y) << c.y;
    EXPECT_EQ(app->WindowSettings().window_x, c.want_x);
  }
}

TEST_F(AppTest, AnEmptyModuleFolderFindsTheModulesInTheCurrentFolder) {
  // What a settings file without "system/module" gives: bare names, beside the program or here.
  platform::ScratchDir here(true);
  const std::string dir = std::getenv("VESK_MODULE_DIR");
  for (const char* name : {"cipher.so", "picture.so"})
    ASSERT_EQ(::symlink((dir + "/" + name).c_str(), here.Path(name).c_str()), 0);
  descriptor_.module_folder = "";
  app_->SetDescriptor(&descriptor_, nullptr);
  bool ran = false;
  app_->loop = [&](TestApp&) { ran = true; };
  app_->Run();
  EXPECT_TRUE(ran);
}

// A player at a save point of a one-page scenario, its thumbnails configured by the arguments.
ref_ptr<VeskScenario> PlayerAtSavePoint(std::int32_t thumbnail, std::int32_t cx, std::int32_t cy) {
  ref_ptr<IGCDBNode> system(new VeskCDBNode());
  system->GetString("folder/scenario")->Set("no_such_folder");
  system->GetString("app/name")->Set("game");
  system->GetLong("savedata/thumbnail")->Set(thumbnail);
  system->GetLong("savedata/thumbnail_size_cx")->Set(cx);
  system->GetLong("savedata/thumbnail_size_cy")->Set(cy);
  ref_ptr<VeskScenario> player(new VeskScenario());
  EXPECT_EQ(player->Initialize(system.get(), false), S_OK);
  std::string table = "%line%,%seq%,%text%\r\n1,@A,\r\n2,,a\r\n";
  ref_ptr<IGStream> file(new VeskMemStream(table.data(), static_cast<std::uint32_t>(table.size())));
  EXPECT_EQ(player->AppendFile(file.get(), "main"), S_OK);
  EXPECT_EQ(player->Go("A"), S_OK);
  player->CurrentLevel()->row = 2;
  EXPECT_EQ(player->TakeSavePoint(), S_OK);
  return player;
}

// Paints the screen with detail in both directions: two gradients under a checkerboard.
void PaintScreen(IGBg* screen, std::uint32_t tint) {
  std::int32_t w = 0, h = 0;
  screen->GetSize(&w, &h);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      screen->GetRowTable()[y][x] = 0xFF000000u | static_cast<std::uint32_t>(x * 255 / w) << 16 |
                                    static_cast<std::uint32_t>(y * 255 / h) << 8 |
                                    ((x / 40 + y / 40) % 2 ? tint : 0x10u);
}

// The thumbnail a save holds, read back from its header; its size and thumbnail fields.
ref_ptr<IGBg> SavedThumbnail(VeskScenario* player, std::int32_t* cx, std::int32_t* cy) {
  ref_ptr<VeskMemStream> save(new VeskMemStream());
  EXPECT_EQ(player->Save(save.get(), nullptr), S_OK);
  save->Seek(0);
  std::uint8_t header[kSaveHeaderSize];
  ref_ptr<IGBg> picture;
  ref_ptr<IGCDBNode> info;
  EXPECT_EQ(player->ReadSaveHeader(save.get(), header, picture, info), S_OK);
  std::memcpy(cx, header + 612, 4);
  std::memcpy(cy, header + 616, 4);
  save->Seek(0);
  EXPECT_EQ(player->Load(save.get()), S_OK);  // the thumbnail is passed over on loading
  return picture;
}

TEST_F(AppTest, SavesHoldTheScreenReducedToTheThumbnailSize) {
  const struct {
    std::int32_t cx, cy;  // configured
    std::int32_t w, h;    // stored
  } cases[] = {{128, 96, 128, 96}, {0, 0, 800, 600}, {160, 0, 160, 120}};
  app_->loop = [&](TestApp& app) {
    YieldFrame();
    IGBg* screen = app.GetDisplay()->GetDrawTarget()->GetImage();
    ASSERT_NE(screen, nullptr);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.cx) + " x " + std::to_string(c.cy));
      ref_ptr<VeskScenario> player = PlayerAtSavePoint(1, c.cx, c.cy);
      PaintScreen(screen, 0xC0);
      ASSERT_EQ(player->CaptureThumbnail(), S_OK);
      // A later capture draws the screen of its time over the kept picture.
      PaintScreen(screen, 0x70);
      ASSERT_EQ(player->CaptureThumbnail(), S_OK);
      PaintScreen(screen, 0x00);  // after the capture: not in the save
      std::int32_t cx = 0, cy = 0;
      ref_ptr<IGBg> thumbnail = SavedThumbnail(player.get(), &cx, &cy);
      EXPECT_EQ(cx, c.w);
      EXPECT_EQ(cy, c.h);
      ASSERT_TRUE(thumbnail);
      std::int32_t w = 0, h = 0;
      thumbnail->GetSize(&w, &h);
      ASSERT_EQ(w, c.w);
      ASSERT_EQ(h, c.h);
      DumpPngIfAsked(thumbnail.get(), "save_thumbnail_" + std::to_string(w) + "x" + std::to_string(h));
      // Pixel for pixel the area average of the captured screen.
      PaintScreen(screen, 0x70);
      ref_ptr<IGBg> want(screen);
      const BgSize size{c.w, c.h};
      if (c.w != 800) CreateReducedImage(screen, &size, want);
      ASSERT_TRUE(want);
      std::int32_t differ = 0;
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) differ += thumbnail->GetRowTable()[y][x] != want->GetRowTable()[y][x];
      EXPECT_EQ(differ, 0);
    }

    // With thumbnails turned off nothing is captured: the save holds none, read back as a
    // picture without pixels.
    ref_ptr<VeskScenario> player = PlayerAtSavePoint(0, 128, 96);
    ASSERT_EQ(player->CaptureThumbnail(), S_OK);
    std::int32_t cx = -1, cy = -1;
    ref_ptr<IGBg> thumbnail = SavedThumbnail(player.get(), &cx, &cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    ASSERT_TRUE(thumbnail);
    std::int32_t w = -1, h = -1;
    thumbnail->GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
  };
  EXPECT_EQ(app_->Run(), S_OK);
}

}  // namespace
