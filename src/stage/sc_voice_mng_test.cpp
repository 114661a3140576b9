#include "stage/sc_voice_mng.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/instance_mng.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "scenario/scenario.h"
#include "test_support/scratch_dir.h"
#include "test_support/sound_device_test_env.h"

namespace {

using namespace sound_test;
using Samples = std::vector<std::int16_t>;

TEST(ScVoiceMngSplit, SplitsOnWholeCharacters) {
  const std::string at = platform::ToSjis("＠");
  const struct {
    std::string text;
    std::vector<std::string> pieces;
  } table[] = {
      {"", {""}},
      {"a.wav", {"a.wav"}},
      {"a" + at + "b", {"a", "b"}},
      {"a" + at, {"a", ""}},
      {at + at, {"", "", ""}},
      // The separator's bytes across two double-byte characters are no separator.
      {"\x88\x81\x97\x40", {"\x88\x81\x97\x40"}},
      {"\x88\x81" + at + "\x97\x40", {"\x88\x81", "\x97\x40"}},
  };
  for (const auto& row : table) EXPECT_EQ(VeskScVoiceMng::SplitText(row.text, at), row.pieces) << row.text;
}

TEST(ScVoiceMngSplit, ScalesVolumesBySettings) {
  const struct {
    std::int32_t volume, setting, result;
  } table[] = {{0, 0, 0}, {0, -10, -5000}, {0, 3, 0}, {0, -11, -5000}, {-5000, -10, -7500}, {0, -4, -800},
               {-800, -10, -5400}, {-10000, -5, -10000}};
  for (const auto& row : table)
    EXPECT_EQ(VeskScVoiceMng::ScaleVolume(row.volume, row.setting), row.result) << row.volume << " " << row.setting;
}

// Voices in a scratch folder: each file sounds on one channel only, so that the mixed left and
// right levels tell two voices apart. The device is filed as a service and the player's
// databases hold the settings.
class ScVoiceMngTest : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    ASSERT_TRUE(dir_.Ready());
    std::filesystem::create_directory("voice");
    Write("voice/a.wav", 10000, 0);
    Write("voice/ab.wav", 20000, 0);
    Write("voice/c.wav", 0, 10000);
    VeskIfSingleton<IGPcmDevice>::Set(SID_PcmDevice, device_.get());
    system_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
    player_ = ref_ptr<VeskScenario>(new VeskScenario());
    ASSERT_EQ(player_->Initialize(system_.get(), false), S_OK);
    // The configuration's default voice volume is below full; the levels below assume full.
    SetGlobal("config/volume/voice", 0);
  }
  void TearDown() override {
    player_.Reset();
    system_.Reset();
    SoundDeviceTest::TearDown();
  }
  static void Write(const char* path, std::int16_t left, std::int16_t right) {
    const auto file = LevelWav(left, right);
    ASSERT_TRUE(platform::WriteFileAtomically(path, file.data(), file.size()));
  }
  void SetGlobal(const std::string& utf8_path, std::int32_t v) {
    player_->GetGlobalDB()->GetLong(platform::ToSjis(utf8_path).c_str())->Set(v);
  }
  // Left and right levels now, a few milliseconds mixed without a pump.
  std::pair<std::int16_t, std::int16_t> Levels() {
    Capture();
    time_.clock().Advance(2);
    const Samples& out = Captured();
    return {out.at(out.size() - 2), out.back()};
  }

  platform::ScratchDir dir_{true};
  ref_ptr<IGCDBNode> system_;
  ref_ptr<VeskScenario> player_;
};

TEST_F(ScVoiceMngTest, EachVoiceGetsTheMasterAndItsSpeakersSetting) {
  SetGlobal("config/volume/voice", -4);     // -800
  SetGlobal("config/volume/name/美咲", -10);  // then -5400
  VeskScVoiceMng voices(player_.get());
  voices.Prepare(platform::ToSjis("a.wav＠c.wav").c_str(), platform::ToSjis("美咲").c_str(), 0);
  EXPECT_FALSE(voices.IsPlaying());  // prepared, not started
  voices.PlayAll();
  EXPECT_TRUE(voices.IsPlaying());
  EXPECT_EQ(Levels(), std::make_pair(std::int16_t(20), std::int16_t(3981)));

  // A speaker without a setting of its own takes the one of "その他", created when missing.
  VeskScVoiceMng others(player_.get());
  others.Prepare("c.wav", platform::ToSjis("誰か").c_str(), -2000);
  EXPECT_NE(player_->GetGlobalDB()->FindData(platform::ToSjis("config/volume/name/その他").c_str()), nullptr);
  SetGlobal("config/volume/name/その他", -10);
  voices.StopAll(0);
  others.Prepare("c.wav", platform::ToSjis("誰か").c_str(), -2000);  // -2000, -2640, then -6320
  others.PlayAll();
  Run(100);
  EXPECT_EQ(Levels().second, 7);
}

TEST_F(ScVoiceMngTest, TheAlternateRecordingPlaysWhenTheHerosNameWasChanged) {
  VeskScVoiceMng voices(player_.get());
  player_->GetLocalDB()->GetLong("namemod/enable")->Set(1);
  voices.Prepare("a.wav", "", 0);
  voices.PlayAll();
  EXPECT_EQ(Levels().first, 20000);
  voices.Prepare("c.wav", "", 0);  // no voice/cb.wav: the voice itself
  voices.PlayAll();
  EXPECT_EQ(Levels().second, 10000);
  player_->GetLocalDB()->GetLong("namemod/enable")->Set(0);
  Run(150);  // a stop without fade still ends with a pass of the timer
  voices.Prepare("a.wav", "", 0);
  voices.PlayAll();
  EXPECT_EQ(Levels().first, 10000);
}

TEST_F(ScVoiceMngTest, StopAllEmptiesTheListAndTheVoicesFadeOut) {
  VeskScVoiceMng voices(player_.get());
  voices.Prepare("a.wav", "", 0);
  voices.PlayAll();
  Run(100);
  voices.StopAll(300);
  EXPECT_FALSE(voices.IsPlaying());
  Run(200);
  EXPECT_GT(Levels().first, 0);  // still fading out
  Run(300);
  EXPECT_EQ(Levels().first, 0);

  voices.Prepare("", "", 0);  // nothing to open
  voices.PlayAll();
  EXPECT_FALSE(voices.IsPlaying());
  voices.Prepare(platform::ToSjis("none.wav＠a.wav").c_str(), "", 0);  // the missing one is left out
  voices.PlayAll();
  EXPECT_TRUE(voices.IsPlaying());
  EXPECT_EQ(Levels().first, 10000);
}

}  // namespace
