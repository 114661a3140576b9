// The silent sound objects a device without a sound card hands out: every operation does
// nothing and answers 0, except that a silent memory sound reports volume -10000 and
// duplicates into another silent one. Nothing needs to test whether sound works.
#pragma once
#include "sound/pcm_base.h"

// The operations both silent kinds share; kVolume is what GetVolume reports.
template <class I, std::int32_t kVolume>
class VeskNullPcm : public VeskUnknown<I> {
 public:
  HRESULT Play(std::uint8_t) override { return 0; }
  HRESULT Stop() override { return 0; }
  HRESULT SetVolume(std::int32_t) override { return 0; }
  HRESULT SetFrequency(std::uint32_t) override { return 0; }
  HRESULT SetPan(std::int32_t) override { return 0; }
  std::int32_t GetVolume() override { return kVolume; }
  std::uint8_t IsPlaying() override { return 0; }
  std::uint32_t GetFrequency() override { return 0; }
  std::int32_t GetPan() override { return 0; }
  HRESULT GetPlayInfo(PcmPlayInfo*) override { return 0; }
  HRESULT Open(IGStream*, IGPcmDecoder*) override { return 0; }
  HRESULT OpenFile(const char*, IGPcmDecoder*) override { return 0; }
};

class VeskNullPcmMem : public VeskNullPcm<IGPcmMem, -10000> {
 public:
  HRESULT Close() override { return 0; }
  std::uint32_t GetBufferSize() override { return 0; }
  HRESULT Duplicate(IGPcmMem** out) override {
    if (out) {
      *out = new VeskNullPcmMem();
      (*out)->AddRef();
    }
    return 0;
  }
};

class VeskNullPcmStream : public VeskNullPcm<IGPcmStream, 0> {
 public:
  HRESULT Seek(std::uint32_t) override { return 0; }
  HRESULT PlayFrom(std::uint8_t, std::int32_t) override { return 0; }
  HRESULT StopNow() override { return 0; }
  HRESULT SetFadeTimes(std::uint32_t, std::uint32_t) override { return 0; }
  HRESULT SetFadeInTime(std::uint32_t) override { return 0; }
  HRESULT SetFadeOutTime(std::uint32_t) override { return 0; }
  std::uint32_t GetLengthMs() override { return 0; }
  std::uint32_t GetWriteCursor() override { return 0; }
};
