// The running game's frame host on a capturing sound device: the master volume the player's
// observer hands it (from the toolbar's mute and volume settings) reaches every sound playing.
#include "adv/game/frame_host.h"

#include <gtest/gtest.h>

#include "core/instance_mng.h"
#include "test_support/sound_device_test_env.h"

namespace {

using namespace sound_test;

class FrameHostTest : public SoundDeviceTest {};

TEST_F(FrameHostTest, MasterVolumeReachesTheMixer) {
  ref_ptr<AvgFrameHost> host(new AvgFrameHost(nullptr));
  // Without a device filed there is nothing to set, and nothing breaks.
  host->SetMasterVolume(-2000);
  VeskIfSingleton<IGPcmDevice>::Set(SID_PcmDevice, device_.get());
  ref_ptr<IGPcmMem> sound = Mem(LevelWav(10000, 10000));
  ASSERT_EQ(sound->Play(1), 0);
  auto level = [&] {
    Capture();
    time_.clock().Advance(2);
    const auto& out = Captured();
    return out.empty() ? -1 : out.back();
  };
  ASSERT_EQ(level(), 10000);
  const struct {
    std::int32_t master;
    int level;
  } table[] = {{-10000, 0}, {-2000, 1000}, {0, 10000}};
  for (const auto& row : table) {
    host->SetMasterVolume(row.master);
    EXPECT_EQ(device_->GetMasterVolume(), row.master);
    EXPECT_EQ(level(), row.level) << row.master;
  }
  VeskIfSingleton<IGPcmDevice>::Set(SID_PcmDevice, nullptr);
}

}  // namespace
