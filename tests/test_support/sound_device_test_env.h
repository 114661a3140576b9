// A sound device on the headless backend for tests: the virtual output captures everything
// mixed, the virtual clock starts at 1000 ms, and Run moves the clock on while delivering the
// device's 50 ms timer exactly when it falls due, as the frame step's message pump would.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/core_classes.h"
#include "core/interface_mng.h"
#include "platform/audio_output.h"
#include "platform/backend.h"
#include "platform/time_source.h"
#include "platform/timer.h"
#include "sound/pcm_device.h"
#include "storage/storage_classes.h"
#include "test_support/sound_fixtures.h"

namespace sound_test {

inline platform::headless::VirtualAudioOutput*& CapturingOutput() {
  static platform::headless::VirtualAudioOutput* output = nullptr;
  return output;
}

inline std::unique_ptr<platform::AudioOutput> NewCapturingOutput() {
  auto output = std::make_unique<platform::headless::VirtualAudioOutput>();
  output->Capture(true);
  CapturingOutput() = output.get();
  return output;
}

class SoundDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UseHeadless();
    InstallCoreClasses();
    InstallStorageClasses();
    InstallSoundClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    previous_ = platform::SetAudioOutputFactory(&NewCapturingOutput);
    device_ = Device();
  }
  void TearDown() override {
    device_.Reset();
    platform::SetAudioOutputFactory(previous_);
    CapturingOutput() = nullptr;
    ReleaseInterfaceMng();
  }

  static ref_ptr<IGPcmDevice> Device() {
    ref_ptr<IGPcmDevice> device;
    EXPECT_EQ(CreateByClassId(CLSID_VeskPcmDevice, device), S_OK);
    if (device) device->Init(nullptr);
    return device;
  }
  ref_ptr<IGPcmStream> Stream(const std::vector<std::uint8_t>& file) {
    IGPcmStream* raw = nullptr;
    EXPECT_EQ(device_->CreatePcmStream(&raw), 0);
    ref_ptr<IGPcmStream> stream(raw);
    raw->Release();
    EXPECT_EQ(stream->Open(MemFile(file).get(), nullptr), 0);
    return stream;
  }
  ref_ptr<IGPcmMem> Mem(const std::vector<std::uint8_t>& file) {
    IGPcmMem* raw = nullptr;
    EXPECT_EQ(device_->CreatePcmMem(&raw), 0);
    ref_ptr<IGPcmMem> mem(raw);
    raw->Release();
    EXPECT_EQ(mem->Open(MemFile(file).get(), nullptr), 0);
    return mem;
  }

  // Moves the clock on by ms, pumping the timers at every multiple of 50 ms on the way (the
  // device's timer keeps the phase of its start at 1000).
  void Run(std::uint32_t ms) {
    while (ms > 0) {
      const std::uint32_t step = std::min(ms, 50 - time_.clock().NowMs() % 50);
      time_.clock().Advance(step);
      ms -= step;
      platform::Timers().Pump();
    }
  }
  // Starts capturing afresh from now.
  void Capture() {
    if (auto* out = CapturingOutput()) {
      out->Sync();
      out->ClearCaptured();
    }
  }
  // Interleaved stereo mixed since Capture, up to now.
  const std::vector<std::int16_t>& Captured() {
    auto* out = CapturingOutput();
    out->Sync();
    return out->Captured();
  }

  platform::ScopedVirtualClock time_{1000};
  platform::AudioOutputFactory previous_ = nullptr;
  ref_ptr<IGPcmDevice> device_;
};

}  // namespace sound_test
