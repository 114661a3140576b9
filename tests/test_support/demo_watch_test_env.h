// The program's game on a copy of the demo data (built by the demo_data step into
// $VESK_DEMO_DIR), started as RunGame starts it but on an application that calls the test back
// after every frame, so that a run driven by an input script can be watched while it plays: the
// screen, the state databases, the managers, and every sample mixed (the virtual output captures
// them). Skipped when the variable is not set.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "core/engine_classes.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/audio_output.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/ini.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "presentation/display/draw_target.h"
#include "scenario/scenario.h"
#include "test_support/png_dump.h"
#include "test_support/demo_folder.h"
#include "test_support/pattern_font.h"
#include "test_support/scratch_dir.h"
#include "test_support/sound_device_test_env.h"

class WatchedGameApp : public AppClass {
 public:
  void Frame() override {
    AppClass::Frame();
    if (onFrame) onFrame();
  }
  std::function<void()> onFrame;
};

class DemoWatchTest : public testing::Test {
 protected:
  void SetUp() override {
    // The run writes saves and settings: it works on a copy, so that no run sees another's.
    ASSERT_NO_FATAL_FAILURE(folder_.Enter(scratch_, true));
    if (IsSkipped()) return;
    previousAudio_ = platform::SetAudioOutputFactory(&sound_test::NewCapturingOutput);
  }
  void TearDown() override {
    platform::SetAudioOutputFactory(previousAudio_);
    sound_test::CapturingOutput() = nullptr;
    platform::headless::ClearMessageBoxes();
    folder_.Leave();
    // The next program's start-up installs the real font class again; this keeps tests that
    // create a registry of their own from drawing with the patterns.
    if (patternFonts_) SetEngineFactoryMaker(CLSID_VeskFont, &MakeEngineFactory<VeskFont>);
  }

  // RunGame's start-up around the watched application; onFrame_ is called after every frame.
  void Play(const std::string& script) {
    ASSERT_TRUE(backend_.Feed(script));
    InstallEngineClasses();
    if (patternFonts_) SetEngineFactoryMaker(CLSID_VeskFont, &MakeEngineFactory<PatternFont>);
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    {
      AppDescriptor descriptor;
      descriptor.window_class = "Tavelo_APP_CLASS";
      descriptor.title = "demo";
      descriptor.confirm_close = true;
      ref_ptr<WatchedGameApp> app(new WatchedGameApp);
      app->onFrame = [this] { Watch(); };
      app->SetDescriptor(&descriptor, nullptr);
      app->LoadConfig("config.cfg");
      RegisterScenarioFactory(GetInterfaceMng());
      start_ = platform::NowMs();
      app->Run();
      app->SaveConfig("config.cfg");
      app->onFrame = nullptr;
    }
    ReleaseInterfaceMng();
  }

  // Ms of the clock since Play began.
  std::uint32_t Elapsed() const { return platform::NowMs() - start_; }

  // The frame as drawn (0xAARRGGBB), and kept as PNG under VESK_TEST_PNG_DIR when that is set.
  std::vector<std::uint32_t> Screen(const std::string& name = {}) {
    std::vector<std::uint32_t> pixels;
    VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
    IGBg* screen = root && root->GetDrawTarget() ? root->GetDrawTarget()->GetImage() : nullptr;
    if (!screen) return pixels;
    std::int32_t w = 0, h = 0;
    screen->GetSize(&w, &h);
    for (std::int32_t y = 0; y < h; ++y) pixels.insert(pixels.end(), screen->GetRowTable()[y], screen->GetRowTable()[y] + w);
    if (!name.empty()) DumpPngIfAsked(screen, name);
    return pixels;
  }
  static std::uint32_t At(const std::vector<std::uint32_t>& screen, int x, int y) {
    return screen.at(static_cast<std::size_t>(y) * 800 + x) & 0xFFFFFF;
  }

  // Samples mixed so far (interleaved stereo, 16-bit), kept by the test: the output goes with
  // the application.
  std::size_t Mixed() {
    if (auto* out = sound_test::CapturingOutput()) {
      out->Sync();
      const std::vector<std::int16_t>& captured = out->Captured();
      if (captured.size() < taken_) taken_ = 0;
      sound_.insert(sound_.end(), captured.begin() + static_cast<std::ptrdiff_t>(taken_), captured.end());
      taken_ = captured.size();
    }
    return sound_.size();
  }
  // Root mean square of the samples mixed in [from, to).
  double Loudness(std::size_t from, std::size_t to) const {
    to = std::min(to, sound_.size());
    if (to <= from) return 0;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(sound_[i]) * sound_[i];
    return std::sqrt(sum / double(to - from));
  }

  // Called after every frame of Play.
  virtual void Watch() {}

  // Every font a generated pattern font, so that frames do not depend on the installed fonts.
  bool patternFonts_ = false;
  platform::ScratchDir scratch_;
  DemoFolder folder_;
  std::uint32_t start_ = 0;
  platform::ScopedVirtualClock vc_{5000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
  platform::AudioOutputFactory previousAudio_ = nullptr;
  std::vector<std::int16_t> sound_;
  std::size_t taken_ = 0;
};

// Both kinds of demo run start on the title's New game, once its buttons have settled.
inline constexpr const char* kNewGameFromTitle = "0 wait AvgTitleButton#5\n1500 click AvgTitleButton#0\n";
