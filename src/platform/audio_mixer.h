// Our software mixer behind the engine's sound buffers: every buffer holds PCM bytes with its
// format, play cursor, volume, pan and frequency; the mixer converts each to the output's
// 16-bit stereo at 44100 Hz, resamples linearly and sums them. An output (a sound card's
// callback thread, or the virtual output of tests) pulls mixed frames, so play cursors follow
// what was really consumed.
//
// Threads: buffers are created, changed and destroyed on the main thread; Mix runs on the
// output's thread. Both sides share only what one mutex guards, and Mix holds it for one pass
// without allocating or touching anything outside the mixer and its buffers.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/backed_memory.h"

namespace platform {

constexpr std::uint32_t kMixRate = 44100;
constexpr std::uint32_t kMixChannels = 2;

// Buffer capability flags, with the numbers the engine's logic is written in.
constexpr std::uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr std::uint32_t DSBCAPS_STATIC = 0x2;
constexpr std::uint32_t DSBCAPS_LOCSOFTWARE = 0x8;
constexpr std::uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr std::uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr std::uint32_t DSBCAPS_CTRLVOLUME = 0x80;
constexpr std::uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr std::uint32_t DSBPLAY_LOOPING = 0x1;
constexpr std::uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr std::uint32_t DSBSTATUS_LOOPING = 0x4;
constexpr std::int32_t DSBVOLUME_MIN = -10000;
constexpr std::int32_t DSBVOLUME_MAX = 0;
constexpr std::int32_t DSBPAN_LEFT = -10000;
constexpr std::int32_t DSBPAN_RIGHT = 10000;
constexpr std::uint32_t DSBFREQUENCY_ORIGINAL = 0;
constexpr std::uint32_t DSBFREQUENCY_MIN = 100;
constexpr std::uint32_t DSBFREQUENCY_MAX = 200000;
// Results: 0 success, negative failure.
constexpr std::int32_t DS_OK = 0;
constexpr std::int32_t DSERR_CONTROLUNAVAIL = static_cast<std::int32_t>(0x8878001Eu);
constexpr std::int32_t DSERR_INVALIDPARAM = static_cast<std::int32_t>(0x80070057u);

// PCM as a buffer holds it: 8-bit unsigned or 16-bit signed little-endian, 1 or 2 channels.
struct PcmFormat {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  std::uint32_t FrameBytes() const { return std::uint32_t(channels) * bits / 8; }
  bool IsSupported() const {
    return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate >= DSBFREQUENCY_MIN &&
           rate <= DSBFREQUENCY_MAX;
  }
};

// The gain of a volume in hundredths of a decibel, clamped to -10000..0 (so nothing ever
// amplifies); -10000 is silence.
float VolumeGain(std::int32_t hundredths_db);

class AudioMixer;

// One secondary buffer. Its bytes never move; writing them while the buffer plays is safe
// only where the play cursor is not.
class SoundBuffer {
 public:
  SoundBuffer(const SoundBuffer&) = delete;
  SoundBuffer& operator=(const SoundBuffer&) = delete;
  // Leaves the mixer; after this returns, no mixing pass reads the buffer.
  ~SoundBuffer();

  std::uint32_t Flags() const { return flags_; }
  const PcmFormat& Format() const { return format_; }
  std::uint32_t Size() const { return size_; }
  std::uint8_t* Data() { return bytes_.get(); }

  // Starts from the current position; DSBPLAY_LOOPING wraps at the end, otherwise the buffer
  // stops there by itself and its cursor returns to 0.
  std::int32_t Play(std::uint32_t flags);
  // Stops where it is.
  std::int32_t Stop();
  // Byte offset of the play cursor (rounded down to a frame).
  std::int32_t SetCurrentPosition(std::uint32_t offset);
  std::uint32_t GetCurrentPosition() const;
  std::uint32_t GetStatus() const;

  // Each needs its control flag, else DSERR_CONTROLUNAVAIL and nothing changes. Volume and pan
  // are clamped to their ranges; frequency DSBFREQUENCY_ORIGINAL is the format's rate.
  std::int32_t SetVolume(std::int32_t volume);
  std::int32_t GetVolume() const;
  std::int32_t SetPan(std::int32_t pan);
  std::int32_t GetPan() const;
  std::int32_t SetFrequency(std::uint32_t hz);
  std::uint32_t GetFrequency() const;

 private:
  friend class AudioMixer;
  SoundBuffer(AudioMixer* mixer, std::uint32_t flags, std::uint32_t size, const PcmFormat& format);
  // Under the lock.
  void UpdateGains();
  template <int kBits, int kChannels>
  void MixInto(float* out, std::uint32_t frames);

  AudioMixer* mixer_;
  const std::uint32_t flags_;
  const PcmFormat format_;
  // A stream's buffer holds seconds of sound: backed at once, not a fault per page as it fills.
  Block<std::uint8_t> bytes_;
  std::uint32_t size_;
  const std::uint32_t frames_;

  // Shared with the mixing pass, under the mixer's mutex.
  bool playing_ = false;
  bool looping_ = false;
  std::uint64_t position_ = 0;  // frames, 32.32 fixed point
  std::uint64_t step_ = 0;      // frames per output frame, 32.32
  std::int32_t volume_ = 0;
  std::int32_t pan_ = 0;
  std::uint32_t frequency_ = 0;
  float gain_left_ = 1, gain_right_ = 1;
};

class AudioMixer {
 public:
  AudioMixer() = default;
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;
  // Every buffer must be destroyed first.
  ~AudioMixer() = default;

  // A stopped buffer of size bytes (a whole number of frames, at least one) in format; null
  // when the format is not one the mixer plays.
  std::unique_ptr<SoundBuffer> CreateBuffer(std::uint32_t flags, std::uint32_t size, const PcmFormat& format);

  // Mixes frames of interleaved 16-bit stereo into out and moves every playing buffer on.
  // The output's thread; never allocates.
  void Mix(std::int16_t* out, std::uint32_t frames);

  // An output without a thread of its own installs here what brings the mix up to now; every
  // buffer operation runs it first, so a change takes effect exactly when it is made. Main
  // thread; empty to remove.
  void SetSync(std::function<void()> sync) { sync_ = std::move(sync); }

 private:
  friend class SoundBuffer;
  static constexpr std::uint32_t kChunkFrames = 1024;

  void Sync() const {
    if (sync_) sync_();
  }

  mutable std::mutex mutex_;
  std::function<void()> sync_;
  std::vector<SoundBuffer*> buffers_;
  float scratch_[kChunkFrames * kMixChannels];
};

}  // namespace platform
