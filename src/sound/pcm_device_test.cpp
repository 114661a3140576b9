/*
 * Tests the device against a virtual clock, with a capturing output installed as the audio
 * factory. Mixed samples are compared exactly with what was played. Each test builds its device
 * through Device() and its static sounds through Mem(). The tests cover exact play and loop
 * lengths, volume combination, duplicates, the pace of the timer passes, silent operation without
 * a card, Term, lookup by virtual path, refusal of bad files, and playback through SDL's dummy
 * driver.
 */
#include "sound/pcm_device.h"

#include <gtest/gtest.h>


#include "core/interface_mng.h"
#include "platform/backend.h"
#include "platform/time_source.h"
#include "platform/timer.h"
#include "sound/null_pcm.h"
#include "sound/pcm_mem.h"
#include "test_support/sdl_dummy_audio.h"
#include "test_support/sound_device_test_env.h"
#include "platform/files.h"
#include "storage/storage_classes.h"
#include "test_support/scratch_dir.h"

namespace {

using namespace sound_test;
using Samples = std::vector<std::int16_t>;

// No sound card: the output never starts.
std::unique_ptr<platform::AudioOutput> NoCard() {
  struct Dead : platform::AudioOutput {
    // Start returns false, so Init resets the output and returns E_FAIL.
    bool Start(platform::AudioMixer*) override { return false; }
    void Stop() override {}
  };
  return std::make_unique<Dead>();
}

class PcmDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseHeadless();
    InstallStorageClasses();
    InstallSoundClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    // The previous factory is saved here and restored in TearDown, together with clearing the
    // capturing output.
    previous_ = platform::SetAudioOutputFactory(&NewCapturingOutput);
  }
  void TearDown() override {
    platform::SetAudioOutputFactory(previous_);
    CapturingOutput() = nullptr;
    ReleaseInterfaceMng();
  }
  ref_ptr<IGPcmDevice> Device(HRESULT expect = 0) {
    ref_ptr<IGPcmDevice> device;
    EXPECT_EQ(CreateByClassId(CLSID_VeskPcmDevice, device), S_OK);
    // Most tests expect Init to succeed; the no-card test passes E_FAIL.
    EXPECT_EQ(device->Init(nullptr), expect);
    return device;
  }
  static ref_ptr<IGPcmMem> Mem(IGPcmDevice* device) {
    ref_ptr<IGPcmMem> mem;
    IGPcmMem* raw = nullptr;
    device->CreatePcmMem(&raw);
    mem = ref_ptr<IGPcmMem>(raw);
    // Drops the reference CreatePcmMem gave the caller, leaving the one `mem` holds.
    raw->Release();
    return mem;
  }

  // The clock starts at 1000 ms, so the device's passes count their 50 ms steps from there.
  platform::ScopedVirtualClock time_{1000};
  platform::AudioOutputFactory previous_ = nullptr;
};

// 4410 stereo frames: 100 ms at 44100 Hz.
const Samples kSound = Ramp(4410, 2);

TEST_F(PcmDeviceTest, APcmSoundPlaysLoopsAndEndsAtTheExactSamples) {
  auto device = Device();
  auto mem = Mem(device.get());
  ASSERT_EQ(mem->Open(MemFile(PcmWav(kSound, 2, 44100, {{"loop", 1000}})).get(), nullptr), 0);
  // Four bytes per 16-bit stereo frame, times 4410 frames.
  EXPECT_EQ(mem->GetBufferSize(), 4u * 4410);
  EXPECT_EQ(mem->GetFrequency(), 44100u);

  CapturingOutput()->ClearCaptured();
  mem->Play(0);
  // After 99 ms the sound is still playing, and at 100 ms its 4410 frames are exactly used up.
  time_.clock().Advance(99);
  EXPECT_EQ(mem->IsPlaying(), 1);
  time_.clock().Advance(1);
  EXPECT_EQ(mem->IsPlaying(), 0);  // ended on the last sample, not a frame later
  const Samples& out = CapturingOutput()->Captured();
  ASSERT_EQ(out.size(), kSound.size());
  EXPECT_EQ(out, kSound);

  CapturingOutput()->ClearCaptured();
  mem->Play(1);
  time_.clock().Advance(250);
  EXPECT_EQ(mem->IsPlaying(), 1);
  const Samples& looped = CapturingOutput()->Captured();
  // 250 ms at 44100 Hz is 11025 frames, each of two samples, repeating kSound modulo its length.
  ASSERT_EQ(looped.size(), 2u * 11025);
  for (std::size_t i = 0; i < looped.size(); ++i) ASSERT_EQ(looped[i], kSound[i % kSound.size()]) << i;

  mem->Stop();  // rewinds: the next Play starts at the beginning
  CapturingOutput()->ClearCaptured();
  mem->Play(0);
  time_.clock().Advance(10);
  mem->Stop();
  // 10 ms is 441 frames, or 882 samples, taken from the very start, which shows Stop rewound.
  EXPECT_EQ(CapturingOutput()->Captured(), Samples(kSound.begin(), kSound.begin() + 2 * 441));
}

TEST_F(PcmDeviceTest, VolumesCombineWithTheMasterVolume) {
  const struct {
    std::int32_t a, b, product;
  } products[] = {{-5000, -5000, -7500}, {0, -2000, -2000}, {-10000, 0, -10000}, {-3333, -1, -3334}, {0, 0, 0}};
  for (const auto& p : products) EXPECT_EQ(CombineVolumes(p.a, p.b), p.product) << p.a << " " << p.b;

  auto device = Device();
  auto mem = Mem(device.get());
  mem->SetVolume(-2000);  // before Open: kept and applied at Play
  // Every sample is 10000. The expected levels fit a gain of 10^(volume/2000): −2000 gives a
  // tenth, or 1000, and −3600 gives 158.
  ASSERT_EQ(mem->Open(MemFile(PcmWav(Samples(2 * 4410, 10000), 2, 44100)).get(), nullptr), 0);
  mem->Play(1);
  auto level = [&] {
    CapturingOutput()->ClearCaptured();
    time_.clock().Advance(1);
    CapturingOutput()->Sync();
    // Sync mixes up to the clock. An empty capture yields −1.
    return CapturingOutput()->Captured().empty() ? -1 : CapturingOutput()->Captured().back();
  };
  EXPECT_EQ(level(), 1000);
  device->SetMasterVolume(-2000);  // -3600 in all
  EXPECT_EQ(level(), 158);
  device->SetMasterVolume(-10000);
  EXPECT_EQ(level(), 0);
  device->SetMasterVolume(0);
  EXPECT_EQ(level(), 1000);
  mem->SetVolume(500);  // above full is full, never louder
  EXPECT_EQ(level(), 10000);
  mem->SetPan(10000);  // a static buffer has no pan control
  EXPECT_EQ(mem->GetPan(), 10000);
  EXPECT_EQ(level(), 10000);
  // A negative result, since the static buffer has no frequency control.
  EXPECT_LT(mem->SetFrequency(22050), 0);
}

TEST_F(PcmDeviceTest, DuplicatesPlayOnTheirOwnFromVolumeAndPanZero) {
  auto device = Device();
  auto mem = Mem(device.get());
  IGPcmMem* raw = nullptr;
  // Duplicate fails while there is no buffer.
  EXPECT_EQ(mem->Duplicate(&raw), E_FAIL);  // nothing to copy yet
  ASSERT_EQ(mem->Open(MemFile(PcmWav(kSound, 2, 44100)).get(), nullptr), 0);
  mem->SetVolume(-10000);
  mem->SetPan(300);
  ASSERT_EQ(mem->Duplicate(&raw), 0);
  ref_ptr<IGPcmMem> copy(raw);
  raw->Release();
  // The copy starts at volume 0 and pan 0, not at the source's −10000 and 300, so it is heard at
  // full level.
  EXPECT_EQ(copy->GetVolume(), 0);
  EXPECT_EQ(copy->GetPan(), 0);
  EXPECT_EQ(copy->GetBufferSize(), mem->GetBufferSize());
  mem.Reset();  // the copy shares nothing with its source
  CapturingOutput()->ClearCaptured();
  copy->Play(0);
  time_.clock().Advance(100);
  EXPECT_EQ(copy->IsPlaying(), 0);
  EXPECT_EQ(CapturingOutput()->Captured(), kSound);
}

// A pass comes on the virtual clock when one is asked for, and only then.
TEST_F(PcmDeviceTest, TheTimerRunsOnTheVirtualClock) {
  auto device = Device();
  auto* vesk = static_cast<VeskPcmDevice*>(device.get());
  // With no timer armed, nothing calls Sync, so the virtual output mixes nothing.
  time_.clock().Advance(1000);
  platform::Timers().Pump();
  EXPECT_EQ(CapturingOutput()->FramesMixed(), 0u);  // nothing asked for a pass: no timer
  // The request comes at 2000 ms, exactly on the grid, so the timer is armed for 50 ms.
  vesk->WantPass(VeskPcmDevice::kBusyPassMs);
  time_.clock().Advance(50);
  EXPECT_EQ(CapturingOutput()->FramesMixed(), 0u);  // nothing until the pump delivers the timer
  platform::Timers().Pump();
  // 1050 ms × 44.1 frames per ms = 46305.
  EXPECT_EQ(CapturingOutput()->FramesMixed(), 46305u);  // 1050 ms since the output started
  time_.clock().Advance(1000);
  platform::Timers().Pump();
  // The root job has no children, so no one asks during the pass and the timer is disarmed.
  EXPECT_EQ(CapturingOutput()->FramesMixed(), 46305u);  // no job asked for another
  vesk->WantPass(VeskPcmDevice::kBusyPassMs);
  device->Term();  // the timer stops with the device: no call reaches it any more
  time_.clock().Advance(50);
  // Term disarmed the timer, so this pump must not run OnTimer.
  platform::Timers().Pump();
}

// The timer runs the device's own root job while its jobs ask for passes, at the pace the
// last pass asked for.
TEST_F(PcmDeviceTest, TheTimerRunsTheDevicesOwnRootJob) {
  struct Asking : VeskJob {
    VeskPcmDevice* device = nullptr;
    std::uint32_t period = VeskPcmDevice::kBusyPassMs;
    std::vector<std::uint32_t> updates;
    // Each update records the clock and asks again, unless period is 0.
    void Update() override {
      updates.push_back(platform::NowMs());
      if (period) device->WantPass(period);
    }
  };
  auto device = Device();
  auto* vesk = static_cast<VeskPcmDevice*>(device.get());
  ref_ptr<Asking> job(new Asking);
  job->device = vesk;
  VeskRootJob* root = vesk->GetRootJob();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetDrawTarget(), nullptr);
  root->AddChild(job.get(), 0);
  root->Run();
  // At 1000 ms the grid offset is 0, so a 500 ms timer starts. The next line's 50 replaces it,
  // because 500 is longer than 50.
  vesk->WantPass(VeskPcmDevice::kSteadyPassMs);
  vesk->WantPass(VeskPcmDevice::kBusyPassMs);  // brings the slower timer forward
  auto run = [&](std::uint32_t ms) {
    // The clock moves in 10 ms steps with a pump after each, so every pass lands on the 50 ms step
    // it was due at.
    for (; ms > 0; ms -= 10) {
      time_.clock().Advance(10);
      platform::Timers().Pump();
    }
  };
  run(100);
  // 1050 and 1100 come from the 50 ms timer; at 1100 the job re-asks for 50, which keeps the
  // running timer.
  EXPECT_EQ(job->updates, (std::vector<std::uint32_t>{1050, 1100}));
  job->period = VeskPcmDevice::kSteadyPassMs;
  run(1000);
  // The pass at 1150 asks for 500, so the next pass is at 1650, and the one after that keeps the
  // same 500 ms timer.
  EXPECT_EQ(job->updates, (std::vector<std::uint32_t>{1050, 1100, 1150, 1650}));
  // 500 is not shorter than the running 500, so nothing changes.
  vesk->WantPass(VeskPcmDevice::kSteadyPassMs);  // no later than the timer that runs
  job->period = 0;
  run(1000);
  // The pass at 2150 asks for nothing, so the timer stops and no later update comes.
  EXPECT_EQ(job->updates, (std::vector<std::uint32_t>{1050, 1100, 1150, 1650, 2150}));
  job->period = VeskPcmDevice::kBusyPassMs;
  vesk->WantPass(VeskPcmDevice::kBusyPassMs);
  device->Term();
  run(100);
  // Term disarmed the timer, so the count stays at five despite the request.
  EXPECT_EQ(job->updates.size(), 5u);
  job->Detach();
}

TEST_F(PcmDeviceTest, WithoutASoundCardEverySoundIsSilent) {
  // TearDown still restores the factory saved in SetUp.
  platform::SetAudioOutputFactory(&NoCard);
  auto device = Device(E_FAIL);
  auto mem = Mem(device.get());
  EXPECT_EQ(mem->Open(MemFile(PcmWav(kSound, 2, 44100)).get(), nullptr), 0);
  EXPECT_EQ(mem->Play(1), 0);
  EXPECT_EQ(mem->IsPlaying(), 0);
  // Silent objects report −10000 and ignore SetVolume.
  EXPECT_EQ(mem->GetVolume(), -10000);
  mem->SetVolume(0);
  EXPECT_EQ(mem->GetVolume(), -10000);
  IGPcmMem* raw = nullptr;
  ASSERT_EQ(mem->Duplicate(&raw), 0);
  ref_ptr<IGPcmMem> copy(raw);
  raw->Release();
  EXPECT_EQ(copy->GetVolume(), -10000);

  IGPcmStream* raw_stream = nullptr;
  ASSERT_EQ(device->CreatePcmStream(&raw_stream), 0);
  ref_ptr<IGPcmStream> stream(raw_stream);
  raw_stream->Release();
  EXPECT_EQ(stream->Play(1), 0);
  EXPECT_EQ(stream->IsPlaying(), 0);
  EXPECT_EQ(stream->GetVolume(), 0);
  EXPECT_EQ(stream->GetLengthMs(), 0u);
}

TEST_F(PcmDeviceTest, TermStopsWhatPlaysAndLaterSoundsAreSilent) {
  auto device = Device();
  auto mem = Mem(device.get());
  ASSERT_EQ(mem->Open(MemFile(PcmWav(kSound, 2, 44100)).get(), nullptr), 0);
  mem->Play(1);
  time_.clock().Advance(10);
  EXPECT_EQ(mem->IsPlaying(), 1);
  device->Term();
  // The second Term finds no output and no root job.
  device->Term();
  EXPECT_EQ(mem->IsPlaying(), 0);
  // After Term `output_` is null, so CreatePcmMem hands out a silent object.
  auto later = Mem(device.get());
  EXPECT_EQ(later->GetVolume(), -10000);  // a silent one
}

TEST_F(PcmDeviceTest, OpensSoundsByVirtualPath) {
  platform::ScratchDir dir(true);
  ASSERT_TRUE(dir.Ready());
  std::filesystem::create_directory("se");
  const auto file = PcmWav(kSound, 2, 44100);
  ASSERT_TRUE(platform::WriteFileAtomically("se/Bell.wav", file.data(), file.size()));
  auto device = Device();
  auto mem = Mem(device.get());
  // The backslash and the upper case still match se/Bell.wav.
  ASSERT_EQ(mem->OpenFile("SE\\bell.wav", nullptr), 0);  // looked up without regard to case
  EXPECT_EQ(mem->GetBufferSize(), 4u * 4410);
  ref_ptr<VeskPcmDecorder> decoder(new VeskPcmDecorder());
  // The decoder opens by path too, and fails on a file that does not exist.
  EXPECT_EQ(decoder->OpenFile("se/bell.wav"), 0);
  EXPECT_EQ(decoder->OpenFile("se/none.wav"), E_FAIL);
}

TEST_F(PcmDeviceTest, RefusesFilesItCannotPlay) {
  auto device = Device();
  auto mem = Mem(device.get());
  // Three bytes are not a sound file.
  EXPECT_EQ(mem->Open(MemFile({1, 2, 3}).get(), nullptr), E_FAIL);
  EXPECT_EQ(mem->OpenFile("no/such/file.wav", nullptr), E_FAIL);
  WavContents empty;
  empty.format = PcmFormat(2, 44100);
  EXPECT_EQ(mem->Open(MemFile(WriteWav(empty)).get(), nullptr), E_FAIL);  // nothing to play
  // Every failed Open leaves no buffer, so Play fails.
  EXPECT_EQ(mem->Play(0), E_FAIL);
  EXPECT_EQ(mem->IsPlaying(), 0);
}

// The real backend, on SDL's dummy driver: its callback thread consumes the sound.
TEST_F(PcmDeviceTest, PlaysThroughSdl) {
  SdlDummyAudio sdl;
  ASSERT_TRUE(sdl.Ready());
  {
    auto device = Device();
    auto mem = Mem(device.get());
    ASSERT_EQ(mem->Open(MemFile(PcmWav(kSound, 2, 44100)).get(), nullptr), 0);
    mem->Play(0);
    EXPECT_EQ(mem->IsPlaying(), 1);
    // The device's own timer messages pace the wait.
    SdlDummyAudio::WaitWhilePlaying(mem.get());
    EXPECT_EQ(mem->IsPlaying(), 0);
  }
}

}  // namespace
