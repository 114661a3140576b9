#include "stage/sc_music_mng.h"

#include <gtest/gtest.h>

#include "core/counter.h"
#include "core/instance_mng.h"
#include "sound/music_mng.h"
#include "test_support/sound_device_test_env.h"

namespace {

using sound_test::SoundDeviceTest;

// The engine clock and the music manager filed as services, as the application files them.
class ScMusicMngTest : public SoundDeviceTest {
 protected:
  void SetUp() override {
    SoundDeviceTest::SetUp();
    clock_ = ref_ptr<VeskCounter>(new VeskCounter());
    clock_->Init(0);
    GetInterfaceMng()->RegisterInstance(SID_Counter, clock_.get());
    clock_->Tick();
    ASSERT_EQ(CreateByClassId(CLSID_VeskMusicMng, music_), S_OK);
    music_->Init(device_.get());
    VeskIfSingleton<IGMusicMng>::Set(SID_MusicMng, music_.get());
    job_ = ref_ptr<VeskScMusicMng>(new VeskScMusicMng());
  }
  void TearDown() override {
    job_.Reset();
    music_.Reset();
    clock_.Reset();
    SoundDeviceTest::TearDown();
  }
  // One frame of ms: the clock ticks, then the job updates.
  void Frame(std::uint32_t ms) {
    time_.clock().Advance(ms);
    clock_->Tick();
    job_->Update();
  }

  ref_ptr<VeskCounter> clock_;
  ref_ptr<IGMusicMng> music_;
  ref_ptr<VeskScMusicMng> job_;
};

TEST_F(ScMusicMngTest, RampsTheSceneVolumeLinearly) {
  EXPECT_EQ(GetMusicMng(), music_.get());
  job_->StartRamp(-1000, 0, 500);
  EXPECT_TRUE(job_->IsRamping());
  Frame(250);
  EXPECT_EQ(music_->GetSceneVolume(), -500);
  Frame(250);
  EXPECT_TRUE(job_->IsRamping());  // not past its time yet
  Frame(1);
  EXPECT_EQ(music_->GetSceneVolume(), 0);
  EXPECT_FALSE(job_->IsRamping());

  // A new ramp starts from its own volume, not from the one reached.
  job_->StartRamp(-2000, -4000, 1000);
  Frame(500);
  job_->StartRamp(-6000, -4000, 1000);
  Frame(500);
  EXPECT_EQ(music_->GetSceneVolume(), -5000);

  // A ramp of 0 ms: the next frame sends its volume and ends it.
  job_->StartRamp(-300, -300, 0);
  Frame(16);
  EXPECT_EQ(music_->GetSceneVolume(), -300);
  EXPECT_FALSE(job_->IsRamping());
}

TEST_F(ScMusicMngTest, FinishSendsTheTargetAtOnceAndNothingAfter) {
  job_->StartRamp(-1000, -3000, 1000);
  Frame(100);
  EXPECT_EQ(music_->GetSceneVolume(), -1200);
  EXPECT_EQ(job_->Finish(), 0);
  EXPECT_EQ(music_->GetSceneVolume(), -3000);
  music_->SetSceneVolume(-10);
  Frame(100);
  EXPECT_EQ(music_->GetSceneVolume(), -10);

  // Without a music manager there is nothing to ramp.
  VeskIfSingleton<IGMusicMng>::Set(SID_MusicMng, nullptr);
  job_->StartRamp(0, -1000, 100);
  Frame(50);
  EXPECT_EQ(job_->Finish(), 0);
}

}  // namespace
