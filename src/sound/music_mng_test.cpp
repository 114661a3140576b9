#include "sound/music_mng.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "test_support/scratch_dir.h"
#include "test_support/sound_device_test_env.h"

namespace {

using namespace sound_test;
using Samples = std::vector<std::int16_t>;

// Music files in a scratch folder, each a constant level so that what plays can be read off
// the mixed sum.
class MusicMngTest : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    ASSERT_TRUE(dir_.Ready());
    std::filesystem::create_directory("bgm");
    Write("bgm/a.wav", Level(1));
    Write("bgm/b.wav", Level(10));
    Write("bgm/c.wav", Level(100));
    Write("bgm/d.wav", Level(1000));
    Write("bgm/loud.wav", Level(10000));
    Write("bgm/quiet.wav", Level(0));
    Write("bgm/ramp.wav", PcmWav(Ramp(44100 * 2, 2), 2, 44100));
    Write("bgm/short.wav", PcmWav(Samples(2 * 4410, 10000), 2, 44100));  // 100 ms
    ASSERT_EQ(CreateByClassId(CLSID_VeskMusicMng, music_), S_OK);
    music_->Init(device_.get());
  }
  void TearDown() override {
    music_.Reset();
    SoundDeviceTest::TearDown();
  }
  static std::vector<std::uint8_t> Level(std::int16_t level) { return PcmWav(Samples(2 * 44100 * 2, level), 2, 44100); }
  static void Write(const char* path, const std::vector<std::uint8_t>& file) {
    ASSERT_TRUE(platform::WriteFileAtomically(path, file.data(), file.size()));
  }
  // The mixed level now: a few milliseconds mixed, no pump on the way.
  std::int16_t LevelNow() {
    Capture();
    time_.clock().Advance(2);
    const Samples& out = Captured();
    return out.empty() ? -1 : out.back();
  }

  platform::ScratchDir dir_{true};
  ref_ptr<IGMusicMng> music_;
};

TEST_F(MusicMngTest, TheSameMusicGoesOnAndOtherMusicCrossFades) {
  ASSERT_EQ(music_->PlayFile("bgm/ramp.wav", 1, 0, 0, 0), 0);
  Run(500);
  EXPECT_EQ(music_->GetLengthMs(), 2000u);
  // Letter case aside, the same file: neither restarted nor given the new loop, fade or start.
  EXPECT_EQ(music_->PlayFile("BGM/Ramp.WAV", 0, 1000, 1000, 4000), 0);
  Run(3000);
  EXPECT_EQ(music_->IsPlaying(), 1);  // still looping past its end
  EXPECT_NEAR(music_->GetPositionMs(), 3500, 1);

  music_->Stop(0);
  EXPECT_EQ(music_->IsPlaying(), 0);
  ASSERT_EQ(music_->PlayFile("bgm/ramp.wav", 1, 0, 0, 0), 0);  // no longer active: it restarts
  Run(100);
  EXPECT_NEAR(music_->GetPositionMs(), 100, 1);

  PcmPlayInfo info;
  info.flags = 2;
  EXPECT_EQ(music_->GetPlayInfo(&info), 0);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(music_->GetPlayInfo(nullptr), 1);
}

// Three quick changes: the current track and the two before it fading out sound together at
// full level until the next pass of the timer; a fourth change ends the oldest at once.
TEST_F(MusicMngTest, AtMostThreeTracksAndTheOldestEndsAtOnce) {
  Run(50);
  music_->PlayFile("bgm/a.wav", 1, 0, 1000, 0);
  music_->PlayFile("bgm/b.wav", 1, 0, 1000, 0);
  music_->PlayFile("bgm/c.wav", 1, 0, 1000, 0);
  EXPECT_EQ(LevelNow(), 111);
  music_->PlayFile("bgm/d.wav", 1, 0, 1000, 0);
  EXPECT_EQ(LevelNow(), 1110);
  Run(2000);
  music_->Update();
  EXPECT_EQ(LevelNow(), 1000);  // the faded ones are gone
  EXPECT_EQ(music_->IsPlaying(), 1);
}

TEST_F(MusicMngTest, FadesReachTheirLevelsAtTheirTimes) {
  const std::uint32_t start = platform::NowMs();
  auto level_at = [&](std::uint32_t ms) {
    Run(start + ms - platform::NowMs());
    return LevelNow();
  };
  music_->PlayFile("bgm/loud.wav", 1, 1000, 0, 0);
  EXPECT_EQ(level_at(0), 100);  // 0.6 of the range: -4000
  EXPECT_EQ(level_at(500), 1000);
  EXPECT_EQ(level_at(1000), 10000);
  EXPECT_EQ(level_at(1500), 10000);
  // Another track with no sound of its own and a 1000 ms fade-out of this one, which begins
  // with the next pass of the timer.
  Run(start + 2000 - platform::NowMs());
  music_->PlayFile("bgm/quiet.wav", 1, 0, 1000, 0);
  EXPECT_EQ(level_at(2050), 10000);
  EXPECT_EQ(level_at(2550), 1000);
  EXPECT_EQ(level_at(3050), 100);
  EXPECT_EQ(level_at(3100), 0);
}

TEST_F(MusicMngTest, ATrackFadingOutKeepsItsFadeWhenTheMusicChangesAgain) {
  Run(50);
  music_->PlayFile("bgm/loud.wav", 1, 0, 0, 0);
  Run(100);
  music_->Stop(2000);
  Run(500);
  music_->PlayFile("bgm/quiet.wav", 1, 0, 0, 0);  // a fade-out of 0 does not cut the old fade
  Run(550);  // the fade began with the pump after Stop, 1000 ms ago
  EXPECT_EQ(LevelNow(), 1000);
}

TEST_F(MusicMngTest, VolumesMultiplyWithTheSceneVolume) {
  music_->PlayFile("bgm/loud.wav", 1, 0, 0, 0);
  Run(50);
  const struct {
    std::int32_t volume, scene;
    std::int16_t level;
  } table[] = {{0, 0, 10000}, {-2000, 0, 1000}, {0, -2000, 1000}, {-1000, -1000, 1122},  // -1900
               {0, -10000, 0},  {-5000, -5000, 2}};  // -7500
  for (const auto& row : table) {
    music_->SetVolume(row.volume);
    music_->SetSceneVolume(row.scene);
    EXPECT_EQ(music_->GetVolume(), row.volume);
    EXPECT_EQ(music_->GetSceneVolume(), row.scene);
    Run(50);
    EXPECT_EQ(LevelNow(), row.level) << row.volume << " " << row.scene;
    Run(48);
  }
}

TEST_F(MusicMngTest, TheEnableSwitchFadesAndRestarts) {
  music_->SetEnable(0);
  EXPECT_EQ(music_->IsEnabled(), 0);
  EXPECT_EQ(music_->PlayFile("bgm/loud.wav", 1, 0, 0, 0), 0);
  EXPECT_EQ(music_->IsPlaying(), 0);  // listed without a stream, then dropped
  music_->SetEnable(1);
  Run(100);
  EXPECT_EQ(music_->IsPlaying(), 0);  // nothing until the next PlayFile
  EXPECT_EQ(LevelNow(), 0);

  Run(48);
  music_->PlayFile("bgm/ramp.wav", 1, 0, 0, 44100);  // starts one second in
  Run(1000);
  music_->SetEnable(0);
  Run(250);
  EXPECT_EQ(music_->IsPlaying(), 1);  // fading out, still the current track
  music_->SetEnable(1);  // within the fade: from the start position, fading in over 500 ms
  EXPECT_EQ(music_->IsPlaying(), 1);
  EXPECT_LT(music_->GetPositionMs(), 5u);
  Capture();
  Run(1);
  EXPECT_EQ(Captured().at(0), 44100 % 30000 / 100);  // at 0.6 of the range
  Run(1000);
  music_->SetEnable(0);
  Run(600);
  music_->Update();
  EXPECT_EQ(music_->IsPlaying(), 0);
}

TEST_F(MusicMngTest, MusicThatDoesNotLoopEndsAndIsDropped) {
  music_->PlayFile("bgm/short.wav", 0, 0, 0, 0);
  Run(50);
  EXPECT_EQ(music_->IsPlaying(), 1);
  Run(300);
  music_->Update();
  EXPECT_EQ(music_->IsPlaying(), 0);
  EXPECT_EQ(music_->GetLengthMs(), 0u);
}

TEST_F(MusicMngTest, AliasesStreamsAndFailures) {
  music_->SetAlias("title", "bgm/loud.wav");
  EXPECT_EQ(music_->PlayAlias("title", 1, 0, 0, 0), 0);
  Run(50);
  EXPECT_EQ(LevelNow(), 10000);
  EXPECT_EQ(music_->PlayAlias("TITLE", 1, 0, 0, 0), 0);  // aliases compare exactly: stops
  EXPECT_EQ(music_->IsPlaying(), 0);
  music_->SetAlias("title", nullptr);
  EXPECT_EQ(music_->PlayAlias("title", 1, 0, 0, 0), 0);
  EXPECT_EQ(music_->IsPlaying(), 0);

  music_->PlayFile("bgm/loud.wav", 1, 0, 0, 0);
  EXPECT_EQ(music_->PlayFile("bgm/none.wav", 1, 0, 0, 0), E_FAIL);
  EXPECT_EQ(music_->IsPlaying(), 0);  // the old music was told to stop all the same

  // From an open stream: the same object goes on; a restart reads it from its beginning.
  ref_ptr<IGStream> file = MemFile(PcmWav(Samples(2 * 44100, 10000), 2, 44100));
  EXPECT_EQ(music_->PlayStream(file.get(), 1, 0, 0, 0), 0);
  Run(100);
  EXPECT_EQ(music_->PlayStream(file.get(), 1, 0, 0, 0), 0);
  EXPECT_NEAR(music_->GetPositionMs(), 100, 1);
  music_->SetEnable(0);
  music_->SetEnable(1);
  EXPECT_EQ(music_->IsPlaying(), 1);
  EXPECT_EQ(music_->GetLengthMs(), 1000u);
  EXPECT_EQ(music_->PlayStream(MemFile({1, 2, 3}).get(), 1, 0, 0, 0), 0);  // refused, yet 0
  EXPECT_EQ(music_->IsPlaying(), 0);

  IGPcmDevice* device = nullptr;
  ASSERT_EQ(music_->GetPcmDevice(&device), 0);
  EXPECT_EQ(device, device_.get());
  device->Release();
}

TEST_F(MusicMngTest, WithoutADeviceNothingStarts) {
  music_->Init(nullptr);
  IGPcmDevice* device = nullptr;
  EXPECT_EQ(music_->GetPcmDevice(&device), E_FAIL);
  EXPECT_EQ(music_->PlayFile("bgm/loud.wav", 1, 0, 0, 0), 0);
  EXPECT_EQ(music_->IsPlaying(), 0);
  EXPECT_EQ(music_->GetPositionMs(), 0u);
}

}  // namespace
