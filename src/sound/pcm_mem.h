// A sound decoded once, whole, into one buffer of the device's mixer and played from memory
// as often as wanted. Sound effects with several voices are one of these opened from the file
// plus copies made by Duplicate, so the file is decoded once.
#pragma once
#include <memory>

#include "core/ref_ptr.h"
#include "platform/audio_mixer.h"
#include "sound/pcm_base.h"

class VeskPcmDevice;

class VeskPcmMem : public VeskUnknown<IGPcmMem> {
 public:
  // Buffer flags: global focus, volume control, static (turned into a software buffer).
  static constexpr std::uint32_t kBufferFlags = 0x8082;

  explicit VeskPcmMem(VeskPcmDevice* device);
  VeskPcmMem(const VeskPcmMem&) = delete;
  VeskPcmMem& operator=(const VeskPcmMem&) = delete;
  ~VeskPcmMem() override;

  // Plays from the start with the stored volume and pan; E_FAIL without a buffer.
  HRESULT Play(std::uint8_t loop) override;
  // Stops and rewinds.
  HRESULT Stop() override;
  HRESULT SetVolume(std::int32_t volume) override;
  // The buffer has no frequency control: its result says so.
  HRESULT SetFrequency(std::uint32_t samples_per_sec) override;
  // Stored; the buffer has no pan control, so it is not heard.
  HRESULT SetPan(std::int32_t pan) override;
  std::int32_t GetVolume() override { return volume_; }
  std::uint8_t IsPlaying() override;
  std::uint32_t GetFrequency() override;
  std::int32_t GetPan() override { return pan_; }
  HRESULT GetPlayInfo(PcmPlayInfo*) override { return 0; }
  HRESULT Open(IGStream* stream, IGPcmDecoder* decoder) override;
  HRESULT OpenFile(const char* path, IGPcmDecoder* decoder) override;
  HRESULT Close() override;
  std::uint32_t GetBufferSize() override { return buffer_size_; }
  // The copy is not among the device's live objects: a master volume change reaches it at its
  // next Play or SetVolume, and the device's Term does not stop it.
  HRESULT Duplicate(IGPcmMem** out) override;

  void MarkLive() { live_ = true; }

 private:
  ref_ptr<VeskPcmDevice> device_;
  std::unique_ptr<platform::SoundBuffer> buffer_;
  std::uint32_t buffer_size_ = 0;
  std::int32_t volume_ = 0;
  std::int32_t pan_ = 0;
  bool live_ = false;
};
