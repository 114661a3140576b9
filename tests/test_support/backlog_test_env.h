// For tests of the backlog: an 800 × 600 root job fed by the mouse and keyboard of a headless
// window (the player's action bindings of the backlog keys included), the box-glyph fonts of
// text_sprite_test_env.h, the backlog's pictures in the image cache, a capturing sound device,
// voices in a scratch folder and a scenario player. Frames run every 10 ms of engine time.
//
// Pictures: the base is 800 × 600 with the text area (100, 100, 600, 500), the buttons "%up"
// at (650, 100), "%down" at (650, 460), "%exit" at (700, 20), "%play" at (700, 540), each
// 40 × 40, and the slider track (660, 150, 680, 450) with a 20 × 20 thumb.
// Voices: "a.wav" sounds on the left channel only, "c.wav" on the right, one second each.
//
// BacklogDirectorTestEnv adds a started director bound to the player, with a plain text window
// on its root sprite and a stored menu window; each of its frame steps is one frame of the test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/core_classes.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/timer.h"
#include "presentation/image/bg_mng.h"
#include "presentation/sprite/sprite_classes.h"
#include "scenario/scenario.h"
#include "sound/pcm_device.h"
#include "stage/backlog_screen.h"
#include "stage/sc_director.h"
#include "storage/storage_classes.h"
#include "test_support/scratch_dir.h"
#include "test_support/sound_device_test_env.h"
#include "test_support/sprite_test_env.h"
#include "test_support/stage_test_env.h"
#include "test_support/text_sprite_test_env.h"
#include "test_support/widget_test_env.h"

class BacklogTestEnv : public WidgetSceneTest {
 protected:
  static constexpr BgRect kTextArea{100, 100, 600, 500};

  struct Entry {
    std::string name, text, voice;  // UTF-8
    std::int32_t volume = 0;
  };

  void SetUp() override {
    InstallCoreClasses();
    InstallStorageClasses();
    InstallSpriteClasses();
    InstallTextClasses();
    InstallImageClasses();
    InstallSoundClasses();
    previousAudio_ = platform::SetAudioOutputFactory(&sound_test::NewCapturingOutput);
    WidgetSceneTest::SetUp();
    ASSERT_TRUE(dir_.Ready());
    IGInterfaceMng* mng = GetInterfaceMng();
    mng->RegisterInstance(SID_Input, input_.get());
    const struct {
      int action;
      bool repeat;
      std::vector<int> keys;
    } bindings[] = {{0x10000015, true, {33, 136}}, {0x10000016, true, {34, 137}}, {0x10000020, false, {27, 2}}};
    for (const auto& b : bindings) {
      input_->SetRepeat(b.action, b.repeat);
      for (int k : b.keys) input_->AddKey(b.action, k);
    }

    ASSERT_EQ(CreateByClassId(CLSID_VeskFontMaker, maker_), S_OK);
    mng->RegisterInstance(SID_FontMaker2, maker_.get());
    mng->RegisterInstance(SID_FontMaker, maker_.get());
    const FontDecoration white = WhiteFace();
    maker_->RegisterFont(FONTID_System16, GridFont(20, 20, 16, 2).get(), &white);
    maker_->RegisterFont(FONTID_System10, GridFont(10, 10, 8, 1).get(), &white);

    images_ = ref_ptr<IGBgMng>(new VeskBgMng());
    mng->RegisterInstance(SID_BgMng, images_.get());
    AddPictures();

    ASSERT_EQ(CreateByClassId(CLSID_VeskPcmDevice, device_), S_OK);
    device_->Init(nullptr);
    VeskIfSingleton<IGPcmDevice>::Set(SID_PcmDevice, device_.get());
    std::filesystem::create_directory("voice");
    WriteVoice("voice/a.wav", 10000, 0);
    WriteVoice("voice/c.wav", 0, 10000);

    system_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
    player_ = ref_ptr<VeskScenario>(new VeskScenario());
    ASSERT_EQ(player_->Initialize(system_.get(), false), S_OK);
    SetGlobalLong("config/volume/voice", 0);
  }
  void TearDown() override {
    root_->FlushPass();
    player_.Reset();
    system_.Reset();
    device_.Reset();
    images_.Reset();
    maker_.Reset();
    WidgetSceneTest::TearDown();
    platform::SetAudioOutputFactory(previousAudio_);
    sound_test::CapturingOutput() = nullptr;
  }

  // Frames every 10 ms until ms have passed; the first one 10 ms after the last frame.
  void Run(int ms) {
    for (int end = t_ + ms; t_ < end;) Frame1(t_ + 10);
  }
  // One frame at engine time t: input, the sound timer, the frame pass.
  void Frame1(int t) {
    t_ = t;
    Frame(t);
    platform::Timers().Pump();
    root_->FramePass();
  }

  static ref_ptr<IGCDBNode> Backlog(std::int32_t max, std::int32_t num, const std::vector<Entry>& entries) {
    ref_ptr<IGCDBNode> node(new VeskCDBNode());
    node->GetLong("info/max")->Set(max);
    node->GetLong("info/num")->Set(num);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string page = "history/" + std::to_string(i);
      const Entry& e = entries[i];
      if (!e.name.empty()) node->GetString((page + "/text/name").c_str())->Set(platform::ToSjis(e.name).c_str());
      if (!e.text.empty()) node->GetString((page + "/text/text").c_str())->Set(platform::ToSjis(e.text).c_str());
      if (!e.voice.empty()) node->GetString((page + "/text/voice").c_str())->Set(platform::ToSjis(e.voice).c_str());
      if (e.volume) node->GetLong((page + "/page_setting/voice_setting/volume").c_str())->Set(e.volume);
    }
    return node;
  }
  // n entries "N<i>" / "T<i>" without voices.
  static std::vector<Entry> Plain(int n) {
    std::vector<Entry> e(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) e[static_cast<std::size_t>(i)] = Entry{"N" + std::to_string(i), "T" + std::to_string(i), "", 0};
    return e;
  }
  // The screen in the root job.
  ref_ptr<HisotryTextJob> Open(IGCDBNode* backlog) {
    ref_ptr<HisotryTextJob> job(new HisotryTextJob(player_.get(), backlog));
    root_->AddChild(job.get(), 900);
    return job;
  }

  void SetGlobalLong(const char* utf8_path, std::int32_t v) {
    player_->GetGlobalDB()->GetLong(platform::ToSjis(utf8_path).c_str())->Set(v);
  }
  void SetGlobalString(const char* path, const char* value) {
    player_->GetGlobalDB()->GetString(path)->Set(value);
  }

  // The captured output from now on.
  void Listen() {
    if (auto* out = sound_test::CapturingOutput()) {
      out->Sync();
      out->ClearCaptured();
    }
  }
  // The loudest left and right samples mixed since Listen.
  std::pair<int, int> Heard() {
    auto* out = sound_test::CapturingOutput();
    out->Sync();
    int left = 0, right = 0;
    const std::vector<std::int16_t>& s = out->Captured();
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
      left = std::max(left, std::abs(int{s[i]}));
      right = std::max(right, std::abs(int{s[i + 1]}));
    }
    return {left, right};
  }

  int t_ = 0;
  platform::ScratchDir dir_{true};
  ref_ptr<IGFontMaker> maker_;
  ref_ptr<IGBgMng> images_;
  ref_ptr<IGPcmDevice> device_;
  ref_ptr<IGCDBNode> system_;
  ref_ptr<VeskScenario> player_;
  platform::AudioOutputFactory previousAudio_ = nullptr;

 private:
  static void WriteVoice(const char* path, std::int16_t left, std::int16_t right) {
    std::vector<std::int16_t> s(2 * 44100);
    for (std::size_t i = 0; i < s.size(); i += 2) {
      s[i] = left;
      s[i + 1] = right;
    }
    const auto file = sound_test::PcmWav(s, 2, 44100);
    ASSERT_TRUE(platform::WriteFileAtomically(path, file.data(), file.size()));
  }
  void Cache(const char* name, IGBg* picture) {
    images_->AddToCache((std::string("pic/parts/history/") + name).c_str(), picture, 5);
  }
  void AddPictures() {
    ref_ptr<IGBg> base = SpriteSceneTest::NewBg(800, 600);
    base->Fill(0xFF101010, nullptr);
    base->SetChunk("info", nullptr);
    IGCDBNode* info = base->GetInfo();
    const struct {
      const char* layer;
      BgRect rect;
    } layers[] = {{"%text", kTextArea},          {"%up", {650, 100, 690, 140}},      {"%down", {650, 460, 690, 500}},
                  {"%exit", {700, 20, 740, 60}}, {"%play", {700, 540, 740, 580}},    {"%pick_up", {660, 150, 680, 170}},
                  {"%pick_down", {660, 430, 680, 450}}};
    for (const auto& l : layers) SetInfoRect(info, (std::string("LayerInfo/") + l.layer + "/0/rect").c_str(), l.rect);
    Cache("history_base.pgx", base.get());
    const auto grey = [](int i) { return 0xFF000000u | std::uint32_t(0x202020 * (i + 1)); };
    for (const char* b : {"history_btn_up.pgx", "history_btn_down.pgx", "history_btn_exit.pgx", "history_btn_play.pgx"})
      Cache(b, SolidCells(6, 40, 40, grey).get());
    Cache("history_slider_pick.pgx", SolidCells(4, 20, 20, grey).get());
    ref_ptr<IGBg> select = SpriteSceneTest::NewBg(30, 30);
    select->Fill(0x80FFFF00, nullptr);
    select->SetChunk("info", nullptr);
    SetInfoRect(select->GetInfo(), "LayerInfo/%zoom/0/rect", BgRect{10, 10, 20, 20});
    Cache("history_select.pgx", select.get());
  }
};

class BacklogDirectorTestEnv : public BacklogTestEnv {
 protected:
  class PlainDirector : public VeskScDirector {
   public:
    void SetupText() override {}
  };

  void SetUp() override {
    BacklogTestEnv::SetUp();
    GetInterfaceMng()->RegisterInstance(SID_RootJob, root_.get());
    app_ = ref_ptr<StepApp>(new StepApp(this));
    MakeCurrentApp(app_.get());
    director_ = MakeDirector();
    director_->Start();
    director_->Init(player_.get());
    text_ = ref_ptr<PlainTextWindow>(new PlainTextWindow());
    menu_ = ref_ptr<PlainMenuWindow>(new PlainMenuWindow());
    director_->SetTextWindow(text_.get());
    director_->SetMenuWindow(menu_.get());
  }
  void TearDown() override {
    onFrame_ = nullptr;
    director_->SetTextWindow(nullptr);
    director_->SetMenuWindow(nullptr);
    director_->Shutdown();
    director_->Stop();
    director_.Reset();
    MakeCurrentApp(nullptr);
    app_.Reset();
    BacklogTestEnv::TearDown();
  }
  virtual ref_ptr<VeskScDirector> MakeDirector() { return ref_ptr<VeskScDirector>(new PlainDirector()); }

  ref_ptr<VeskScDirector> director_;
  ref_ptr<PlainTextWindow> text_;
  ref_ptr<PlainMenuWindow> menu_;
  // Called after every frame step of the director.
  std::function<void()> onFrame_;

 private:
  class StepApp : public VeskAppBase {
   public:
    explicit StepApp(BacklogDirectorTestEnv* test) : test_(test) {}
    void Frame() override {
      CheckQuit();
      test_->Frame1(test_->t_ + 10);
      if (test_->onFrame_) test_->onFrame_();
    }

   private:
    BacklogDirectorTestEnv* test_;
  };
  ref_ptr<StepApp> app_;
};
