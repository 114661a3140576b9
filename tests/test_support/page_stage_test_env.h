// For tests of page staging: the stage test scene with a running engine director, plain text
// and menu windows, a display whose scene fader records each fade and runs it for its duration
// on the engine clock, a music manager that records its calls, and the input service with the
// page-ending actions bound, whose action states a test sets for single frames.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "sound/music_mng.h"
#include "stage/sc_director.h"
#include "test_support/stage_test_env.h"
#include "test_support/stand_test_env.h"

// A scene fader that keeps every fade it is given and runs it for its time from the hand-over.
class RecordingFader final : public VeskUnknown<IGSceneFader> {
 public:
  struct Fade {
    ref_ptr<IGFaderPlugin> plugin;
    std::uint32_t ms;
  };
  void Start() override {
    if (!running_) frozen = true, ++freezes;
  }
  void SetPlugin(IGFaderPlugin* plugin, std::uint32_t ms) override {
    if (!frozen) return;
    fades.push_back({ref_ptr<IGFaderPlugin>(plugin), ms});
    frozen = false;
    running_ = true;
    clock_.Set(0, 0);
    ms_ = static_cast<std::int32_t>(ms);
  }
  HRESULT Cancel() override {
    frozen = running_ = false;
    return S_OK;
  }
  bool IsStarted() override { return frozen || IsRunning(); }
  bool IsRunning() override {
    if (running_ && clock_.GetTime() >= ms_) running_ = false;
    return frozen || running_;
  }
  std::vector<Fade> fades;
  bool frozen = false;
  int freezes = 0;

 private:
  bool running_ = false;
  VeskTimeCounter clock_;
  std::int32_t ms_ = 0;
};

// A music manager that lists its calls ("play <file> <loop> <in> <out> <start>", "stop <out>")
// and keeps the scene volume.
class RecordingMusic final : public VeskUnknown<IGMusicMng> {
 public:
  HRESULT Init(IGPcmDevice*) override { return S_OK; }
  HRESULT Term() override { return S_OK; }
  HRESULT GetPcmDevice(IGPcmDevice**) override { return E_FAIL; }
  HRESULT SetAlias(const char*, const char*) override { return S_OK; }
  HRESULT PlayAlias(const char*, std::uint8_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return S_OK; }
  HRESULT PlayStream(IGStream*, std::uint8_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return S_OK; }
  HRESULT PlayFile(const char* file, std::uint8_t loop, std::uint32_t in, std::uint32_t out, std::uint32_t start) override {
    calls.push_back("play " + std::string(file) + " " + std::to_string(loop) + " " + std::to_string(in) + " " +
                    std::to_string(out) + " " + std::to_string(start));
    return S_OK;
  }
  HRESULT Stop(std::uint32_t out) override {
    calls.push_back("stop " + std::to_string(out));
    return S_OK;
  }
  std::int32_t IsPlaying() override { return 0; }
  HRESULT SetEnable(std::uint8_t) override { return S_OK; }
  HRESULT SetVolume(std::int32_t) override { return S_OK; }
  HRESULT SetSceneVolume(std::int32_t v) override {
    sceneVolume = v;
    return S_OK;
  }
  std::uint8_t IsEnabled() override { return 1; }
  std::int32_t GetVolume() override { return 0; }
  std::int32_t GetSceneVolume() override { return sceneVolume; }
  HRESULT Update() override { return S_OK; }
  std::uint32_t GetPositionMs() override { return 0; }
  HRESULT GetPlayInfo(PcmPlayInfo*) override { return 1; }
  std::uint32_t GetLengthMs() override { return 0; }
  std::vector<std::string> calls;
  std::int32_t sceneVolume = 0;
};

// The scenario player with its stream saves listed by kind instead of written.
class SaveListingPlayer : public VeskScenario {
 public:
  HRESULT SaveStream(const char* kind) override {
    saves.emplace_back(kind ? kind : "");
    return S_OK;
  }
  std::vector<std::string> saves;
};

class PageStageTest : public StageSceneTest {
 protected:
  class EngineDirector : public VeskScDirector {
   public:
    void SetupText() override {}
  };

  void SetUp() override {
    StageSceneTest::SetUp();
    player_ = ref_ptr<VeskScenario>(saving_ = new SaveListingPlayer());
    ASSERT_EQ(player_->Initialize(system_.get(), false), S_OK);
    player_->SetReportTarget(reports_.get(), false);
    // Made here: their clocks look for the engine clock, which the scene installs.
    display_ = ref_ptr<FaderDisplay<RecordingFader>>(new FaderDisplay<RecordingFader>());
    window_ = ref_ptr<PlainTextWindow>(new PlainTextWindow());
    menu_ = ref_ptr<PlainMenuWindow>(new PlainMenuWindow());
    VeskIfSingleton<IGDisplay>::Set(SID_Display, display_.get());
    VeskIfSingleton<IGMusicMng>::Set(SID_MusicMng, music_.get());
    // The page-ending actions, bound as the scenario player binds them.
    for (const auto& [action, vk] : {std::pair{0x10000010, 13}, {0x10000016, 34}, {0x10000012, 17}, {0x10000018, 9}})
      input_->AddKey(action, vk);
    VeskIfSingleton<IGInput>::Set(SID_Input, input_.get());
    director_ = ref_ptr<EngineDirector>(new EngineDirector());
    director_->Start();
    director_->Init(player_.get());
    director_->SetTextWindow(window_.get());
    director_->SetMenuWindow(menu_.get());
    app_->on_frame = [this](std::int32_t frame) {
      // Action states last one frame, as the input service's own update would clear them.
      for (const auto& [code, state] : held_) input_->SetKeyState(code, 0);
      held_.clear();
      if (auto it = script_.find(frame); it != script_.end()) {
        for (const auto& [code, state] : it->second) input_->SetKeyState(code, state);
        held_ = it->second;
      }
      if (on_frame) on_frame(frame);
    };
    Step();
  }
  void TearDown() override {
    app_->on_frame = nullptr;
    director_->Shutdown();
    director_->Stop();
    Step();
    director_.Reset();
    VeskIfSingleton<IGInput>::Set(SID_Input, nullptr);
    VeskIfSingleton<IGMusicMng>::Set(SID_MusicMng, nullptr);
    VeskIfSingleton<IGDisplay>::Set(SID_Display, nullptr);
    StageSceneTest::TearDown();
  }
  // The action goes down in the given frame (counted as app_->frames counts).
  void PressAt(std::int32_t frame, int action) { script_[frame][action] = kKeyPressed | kKeyDown; }
  // The action goes down in this frame (from a frame hook).
  void Press(int action) {
    input_->SetKeyState(action, kKeyPressed | kKeyDown);
    held_[action] = kKeyPressed | kKeyDown;
  }
  RecordingFader* Fader() { return display_->fader.get(); }

  ref_ptr<FaderDisplay<RecordingFader>> display_;
  ref_ptr<RecordingMusic> music_{new RecordingMusic()};
  ref_ptr<VeskInput> input_{new VeskInput()};
  ref_ptr<PlainTextWindow> window_;
  ref_ptr<PlainMenuWindow> menu_;
  ref_ptr<EngineDirector> director_;
  SaveListingPlayer* saving_ = nullptr;  // player_
  std::map<std::int32_t, std::map<int, std::uint32_t>> script_;
  std::map<int, std::uint32_t> held_;
  std::function<void(std::int32_t frame)> on_frame;
};
