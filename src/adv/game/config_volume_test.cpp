// The volume page's test buttons on a capturing sound device: each plays its sample at the
// volumes the sliders hold at that moment.
#include <gtest/gtest.h>

#include <filesystem>

#include "adv/game/config_page.h"
#include "adv/widgets/scenario_player.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "presentation/sprite/sprite_classes.h"
#include "presentation/text/font_maker.h"
#include "raster/bg.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "scenario/scenario.h"
#include "storage/cdb_node.h"
#include "test_support/recording_se_mng.h"
#include "test_support/scratch_dir.h"
#include "test_support/sound_device_test_env.h"

namespace {

using namespace sound_test;
using Samples = std::vector<std::int16_t>;

class ConfigVolumeTest : public SoundDeviceTest {
 protected:
  void SetUp() override {
    InstallRasterClasses();
    InstallTextClasses();
    InstallSpriteClasses();
    SoundDeviceTest::SetUp();
    ASSERT_TRUE(dir_.Ready());
    std::filesystem::create_directory("voice");
    // The first speaker's sample sounds on the left, the second's on the right, the third's on
    // both.
    Write(("voice/" + GetFeaturedSpeaker(0).voice).c_str(), 10000, 0);
    Write(("voice/" + GetFeaturedSpeaker(1).voice).c_str(), 0, 10000);
    Write(("voice/" + GetFeaturedSpeaker(2).voice).c_str(), 10000, 10000);
    VeskIfSingleton<IGPcmDevice>::Set(SID_PcmDevice, device_.get());
    // The captions need the engine's clock and a font maker, whatever they render.
    clock_ = new VeskCounter;
    clock_->Init(100000);
    VeskIfSingleton<IGCounter>::Set(SID_Counter, clock_);
    ASSERT_EQ(CreateByClassId(CLSID_VeskFontMaker, maker_), S_OK);
    GetInterfaceMng()->RegisterInstance(SID_FontMaker2, maker_.get());
    GetInterfaceMng()->RegisterInstance(SID_FontMaker, maker_.get());
    se_ = ref_ptr<RecordingSeMng>(new RecordingSeMng());
    GetInterfaceMng()->RegisterInstance(SID_SeMng, se_.get());
    system_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
    player_ = ref_ptr<VeskScenario>(new VeskScenario());
    ASSERT_EQ(player_->Initialize(system_.get(), false), S_OK);
    current_ = player_.get();
    SetScenarioPlayerSource([]() -> IGScPlayer* { return current_; });
    page_ = BuildConfigPage("volume", nullptr);
    ASSERT_TRUE(page_);
    Global()->GetLong("/config/volume/voice")->Set(0);
  }
  void TearDown() override {
    page_.Reset();
    SetScenarioPlayerSource(nullptr);
    current_ = nullptr;
    player_.Reset();
    system_.Reset();
    se_.Reset();
    maker_.Reset();
    SoundDeviceTest::TearDown();
  }
  static void Write(const char* path, std::int16_t left, std::int16_t right) {
    const auto file = LevelWav(left, right);
    ASSERT_TRUE(platform::WriteFileAtomically(path, file.data(), file.size()));
  }
  IGCDBNode* Global() { return player_->GetGlobalDB(); }
  // Clicks the test button of the row's slider and applies the page; the left and right levels
  // once the sample plays alone.
  std::pair<std::int16_t, std::int16_t> Test(int row) {
    AvgCfgSlider2* slider = nullptr;
    int rows = 0;
    for (auto& entry : page_->Items())
      if (auto* s = dynamic_cast<AvgCfgSlider*>(entry.item.get()); s && rows++ == row)
        slider = dynamic_cast<AvgCfgSlider2*>(s);
    EXPECT_NE(slider, nullptr);
    if (!slider) return {0, 0};
    slider->TestButton()->SetOn(true);
    page_->Apply(nullptr);
    slider->TestButton()->SetOn(false);
    // The voice stopped by the new one goes at the device's next timer pass.
    Run(150);
    Capture();
    time_.clock().Advance(2);
    const Samples& out = Captured();
    return out.empty() ? std::make_pair(std::int16_t(0), std::int16_t(0))
                       : std::make_pair(out.at(out.size() - 2), out.back());
  }

  platform::ScratchDir dir_{true};
  VeskCounter* clock_ = nullptr;  // held by the registry
  ref_ptr<IGFontMaker> maker_;
  ref_ptr<RecordingSeMng> se_;
  ref_ptr<IGCDBNode> system_;
  ref_ptr<VeskScenario> player_;
  ref_ptr<AvgConfigPage> page_;
  static inline IGScPlayer* current_ = nullptr;
};

TEST_F(ConfigVolumeTest, TestButtonsPlayTheirSamplesAtTheCurrentVolumes) {
  // Rows with sliders: 0 music, 1 effects, 2 voices, 3 to 5 the speakers.
  const std::string first = "/config/volume/name/" + GetFeaturedSpeaker(0).name;
  const std::string second = "/config/volume/name/" + GetFeaturedSpeaker(1).name;
  Global()->GetLong(first.c_str())->Set(0);
  Global()->GetLong(second.c_str())->Set(-10);
  EXPECT_EQ(Test(3), std::make_pair(std::int16_t(10000), std::int16_t(0)));
  Run(100);
  const std::int16_t quiet = Test(4).second;
  EXPECT_GT(quiet, 0);
  EXPECT_LT(quiet, 10000);
  Global()->GetLong(second.c_str())->Set(0);
  Run(100);
  EXPECT_EQ(Test(4), std::make_pair(std::int16_t(0), std::int16_t(10000)));

  // The voice button: the clock's parity picks the speaker, at the voice volume alone.
  Global()->GetLong(first.c_str())->Set(-10);
  for (int parity : {1, 0}) {
    SCOPED_TRACE(parity);
    Run(100);
    if (platform::NowMs() % 2 != static_cast<std::uint32_t>(parity)) time_.clock().Advance(1);
    const auto levels = Test(2);
    EXPECT_EQ(levels, parity ? std::make_pair(std::int16_t(10000), std::int16_t(0))
                             : std::make_pair(std::int16_t(0), std::int16_t(10000)));
  }

  // The third speaker's row plays her sample at her own slider's volume.
  const std::string third = "/config/volume/name/" + GetFeaturedSpeaker(2).name;
  Global()->GetLong(third.c_str())->Set(0);
  Run(100);
  EXPECT_EQ(Test(5), std::make_pair(std::int16_t(10000), std::int16_t(10000)));
  Global()->GetLong(third.c_str())->Set(-10);
  Run(100);
  const auto quieter = Test(5);
  EXPECT_GT(quieter.first, 0);
  EXPECT_LT(quieter.first, 10000);

  // The effects button plays the chime through the effects manager.
  Test(1);
  ASSERT_EQ(se_->plays.size(), 1u);
  EXPECT_EQ(se_->plays[0].file, "se/chime_entrance.wav");
  EXPECT_FALSE(se_->plays[0].loop);
}

}  // namespace
