#include "sound/se_mng.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "test_support/scratch_dir.h"
#include "test_support/sound_device_test_env.h"

namespace {

using namespace sound_test;
using Samples = std::vector<std::int16_t>;

class SeMngTest : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    ASSERT_TRUE(dir_.Ready());
    std::filesystem::create_directory("se");
    Write("se/click.wav", PcmWav(Samples(2 * 4410 * 3, 1000), 2, 44100));  // 300 ms
    Write("se/rain.wav", PcmWav(Samples(2 * 44100, 100), 2, 44100));
    ASSERT_EQ(CreateByClassId(CLSID_VeskSeMng, se_), S_OK);
    se_->Init(device_.get());
  }
  void TearDown() override {
    se_.Reset();
    SoundDeviceTest::TearDown();
  }
  static void Write(const char* path, const std::vector<std::uint8_t>& file) {
    ASSERT_TRUE(platform::WriteFileAtomically(path, file.data(), file.size()));
  }
  // One frame of the frame step: the manager's update, then time moves on.
  void Frame(std::uint32_t ms = 16) {
    se_->Update();
    Run(ms);
  }
  std::int16_t LevelNow() {
    Capture();
    time_.clock().Advance(1);
    const Samples& out = Captured();
    return out.empty() ? -1 : out.back();
  }
  std::int32_t Play(std::int32_t number, std::uint8_t loop = 0, HRESULT expect = 0) {
    std::int32_t id = -2;
    EXPECT_EQ(se_->Play(number, loop, &id), expect);
    return id;
  }

  platform::ScratchDir dir_{true};
  ref_ptr<IGSeMng> se_;
};

TEST_F(SeMngTest, VoicesAreStolenOldestFirstAndIdsAddressTheirPlays) {
  se_->Load(0, "se/click.wav", 2);
  EXPECT_EQ(Play(0), 0);
  Frame();
  EXPECT_EQ(Play(0), 1);
  Frame();
  EXPECT_EQ(LevelNow(), 2000);  // both voices
  EXPECT_EQ(Play(0), 2);        // steals the voice of play 0 and starts it again
  EXPECT_EQ(LevelNow(), 2000);
  EXPECT_EQ(se_->IsPlaying(0), 0);  // play 0 is no longer listed
  EXPECT_EQ(se_->IsPlaying(1), 1);
  EXPECT_EQ(se_->IsPlaying(2), 1);
  se_->Stop(0);  // addresses nothing: play 2 on the same voice goes on
  EXPECT_EQ(se_->IsPlaying(2), 1);
  se_->Stop(1);
  EXPECT_EQ(se_->IsPlaying(1), 0);
  EXPECT_EQ(LevelNow(), 1000);
  EXPECT_EQ(se_->IsSoundPlaying(0), 1);
  Frame();
  EXPECT_EQ(Play(0), 3);  // a free voice again
  Frame(400);
  Frame();
  EXPECT_EQ(se_->IsPlaying(2), 0);  // ended and let go
  EXPECT_EQ(se_->IsSoundPlaying(0), 0);
  EXPECT_EQ(se_->GetPlayVolume(2), 0);
}

TEST_F(SeMngTest, OneStartPerSoundAndFrame) {
  se_->Load(0, "se/click.wav", 4);
  se_->Load(1, "se/click.wav", 1);
  EXPECT_EQ(Play(0), 0);
  EXPECT_EQ(Play(0), -1);  // answered 0, not played
  EXPECT_EQ(Play(1), 1);   // another number may start in the same frame
  EXPECT_EQ(LevelNow(), 2000);
  Frame();
  EXPECT_EQ(Play(0), 2);
  std::int32_t id = 7;
  EXPECT_EQ(se_->Play(9, 0, &id), E_FAIL);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(se_->StopSound(9), E_FAIL);
  EXPECT_EQ(se_->IsSoundPlaying(9), 0);
}

TEST_F(SeMngTest, LoopingEffectsStreamAndStayUntilStopped) {
  se_->Load(3, "se/rain.wav", 1);
  const std::int32_t loop_id = Play(3, 1);
  EXPECT_EQ(loop_id, 0);
  const std::int32_t voice_id = Play(3);
  EXPECT_EQ(LevelNow(), 200);
  for (int i = 0; i < 100; ++i) Frame(50);  // 5 s: past the file's end, still listed
  EXPECT_EQ(se_->IsPlaying(loop_id), 1);
  EXPECT_EQ(se_->IsPlaying(voice_id), 0);
  se_->StopSound(3);  // the voices only
  EXPECT_EQ(se_->IsPlaying(loop_id), 1);
  se_->Stop(loop_id);
  EXPECT_EQ(se_->IsPlaying(loop_id), 0);
  Run(100);
  EXPECT_EQ(LevelNow(), 0);

  std::int32_t id = 5;
  EXPECT_EQ(se_->PlayStream("se/rain.wav", 0, &id), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(se_->PlayStream("se/none.wav", 0, &id), E_FAIL);
  EXPECT_EQ(id, -1);
  se_->StopAll();
  EXPECT_EQ(se_->IsPlaying(2), 0);
}

TEST_F(SeMngTest, VolumesMultiplyPerPlay) {
  se_->Load(0, "se/click.wav", 2);
  const struct {
    std::int32_t effects, play, combined;
    std::int16_t level;
  } table[] = {{0, 0, 0, 1000}, {0, -7000, -7000, 0}, {-5000, -7000, -8500, 0}, {-5000, -5000, -7500, 0},
               {-2000, 0, -2000, 100}, {0, -2000, -2000, 100}};
  for (const auto& row : table) {
    se_->SetVolume(0);
    const std::int32_t id = Play(0);
    se_->SetPlayVolume(id, row.play);
    se_->SetVolume(row.effects);
    EXPECT_EQ(se_->GetVolume(), row.effects);
    EXPECT_EQ(se_->GetPlayVolume(id), row.combined) << row.effects << " " << row.play;
    EXPECT_EQ(LevelNow(), row.level) << row.effects << " " << row.play;
    se_->StopAll();
    Frame();
  }
  // A new play starts at the default play volume; a stolen voice keeps its own.
  se_->SetVolume(0);
  se_->SetDefaultPlayVolume(-2000);
  EXPECT_EQ(se_->GetDefaultPlayVolume(), -2000);
  const std::int32_t a = Play(0);
  Frame();
  const std::int32_t b = Play(0);
  se_->SetPlayVolume(a, -1000);
  Frame();
  const std::int32_t c = Play(0);  // on a's voice
  EXPECT_EQ(se_->GetPlayVolume(b), -2000);
  EXPECT_EQ(se_->GetPlayVolume(c), -1000);
  EXPECT_EQ(se_->GetPlayVolume(a), 0);  // no longer listed
}

TEST_F(SeMngTest, DisabledPlaysAreSilentButGetIds) {
  se_->Load(0, "se/click.wav", 2);
  se_->Load(1, "se/rain.wav", 1);
  EXPECT_EQ(Play(1), 0);
  se_->SetEnable(0);
  EXPECT_EQ(se_->IsEnabled(), 0);
  EXPECT_EQ(Play(0), 1);
  EXPECT_EQ(se_->IsPlaying(1), 0);
  EXPECT_EQ(LevelNow(), 100);  // the earlier play goes on
  Frame();
  EXPECT_EQ(se_->IsPlaying(0), 1);
  EXPECT_EQ(se_->GetPlayVolume(1), 0);  // found finished and let go
}

// A file that does not load gives silent voices, the copies included: plays succeed, get ids
// and are found finished at the next update.
TEST_F(SeMngTest, SoundsThatDoNotLoadAreSilent) {
  se_->Load(0, "se/none.wav", 3);
  for (std::int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Play(0), i);
    EXPECT_EQ(se_->IsPlaying(i), 0);
    Frame();
    EXPECT_EQ(se_->GetPlayVolume(i), 0);
  }
  EXPECT_EQ(se_->StopSound(0), 0);

  // Without a device every voice is silent as well.
  se_->Init(nullptr);
  se_->Load(1, "se/click.wav", 2);
  EXPECT_EQ(Play(1), 0);
  Frame();
  EXPECT_EQ(Play(1), 1);
  EXPECT_EQ(LevelNow(), 0);
  std::int32_t id = 0;
  EXPECT_EQ(se_->PlayStream("se/click.wav", 0, &id), E_FAIL);
  EXPECT_EQ(id, -1);
  IGPcmDevice* device = nullptr;
  EXPECT_EQ(se_->GetPcmDevice(&device), E_FAIL);
}

TEST_F(SeMngTest, TermEndsThePlaysAndKeepsTheSounds) {
  se_->Load(0, "se/click.wav", 1);
  se_->Load(1, "se/rain.wav", 1);
  Play(0);
  Play(1, 1);
  se_->Term();
  EXPECT_EQ(se_->IsPlaying(0), 0);
  EXPECT_EQ(se_->IsPlaying(1), 0);
  Run(100);
  EXPECT_EQ(LevelNow(), 0);
  se_->Init(device_.get());
  Frame();
  EXPECT_EQ(Play(0), 0);  // ids from 0 again, the sound still loaded
  EXPECT_EQ(LevelNow(), 1000);
}

}  // namespace
