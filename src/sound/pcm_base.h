// The sound-object interfaces: what every playing sound answers (IGPcmBase), a sound decoded
// whole into memory (IGPcmMem) and a streamed sound (IGPcmStream). Volumes are hundredths of a
// decibel, 0 full and -10000 silent; pan runs from -10000 (left) to 10000 (right).
#pragma once
#include <cstdint>

#include "core/object.h"
#include "storage/stream.h"

struct IGPcmDecoder;

// What a sound reports about its playing; the caller sets flags for the parts it wants.
struct PcmPlayInfo {
  std::uint32_t flags = 0;
  std::int32_t position_ms = 0;
  std::int32_t channels = 0;
  std::int32_t sample[8] = {};
  std::int32_t mean[3 * 8] = {};
  std::int32_t peak[3 * 8] = {};
};

struct IGPcmBase : IUnknown {
  // Starts from the beginning; loop 1 plays endlessly.
  virtual HRESULT Play(std::uint8_t loop) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT SetVolume(std::int32_t volume) = 0;
  virtual HRESULT SetFrequency(std::uint32_t samples_per_sec) = 0;
  virtual HRESULT SetPan(std::int32_t pan) = 0;
  virtual std::int32_t GetVolume() = 0;
  virtual std::uint8_t IsPlaying() = 0;
  virtual std::uint32_t GetFrequency() = 0;
  virtual std::int32_t GetPan() = 0;
  virtual HRESULT GetPlayInfo(PcmPlayInfo* info) = 0;
};

struct IGPcmMem : IGPcmBase {
  // Decodes the whole stream into a new buffer, through the given decoder or a new one.
  virtual HRESULT Open(IGStream* stream, IGPcmDecoder* decoder) = 0;
  // The same for a virtual path; E_FAIL when it does not open.
  virtual HRESULT OpenFile(const char* path, IGPcmDecoder* decoder) = 0;
  // Volume and pan back to 0, buffer released.
  virtual HRESULT Close() = 0;
  virtual std::uint32_t GetBufferSize() = 0;
  // A new sound holding a copy of this one's buffer (volume 0, pan 0).
  virtual HRESULT Duplicate(IGPcmMem** out) = 0;
};

struct IGPcmStream : IGPcmBase {
  virtual HRESULT Open(IGStream* stream, IGPcmDecoder* decoder) = 0;
  virtual HRESULT OpenFile(const char* path, IGPcmDecoder* decoder) = 0;
  virtual HRESULT Seek(std::uint32_t sample) = 0;
  virtual HRESULT PlayFrom(std::uint8_t loop, std::int32_t start_sample) = 0;
  virtual HRESULT StopNow() = 0;
  virtual HRESULT SetFadeTimes(std::uint32_t fade_in_ms, std::uint32_t fade_out_ms) = 0;
  virtual HRESULT SetFadeInTime(std::uint32_t ms) = 0;
  virtual HRESULT SetFadeOutTime(std::uint32_t ms) = 0;
  virtual std::uint32_t GetLengthMs() = 0;
  virtual std::uint32_t GetWriteCursor() = 0;
};
