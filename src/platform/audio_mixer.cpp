/*
 * Implements the software mixer. Each SoundBuffer keeps its cursor and step in 32.32 fixed point
 * and its gains as floats. AudioMixer::Mix walks the registered buffers in chunks, adds each
 * playing one into a float scratch, then clips the sum to 16-bit. Every buffer call first runs the
 * mixer's sync hook and then takes the mutex that Mix holds, so a change never interleaves with a
 * mixing pass.
 */
#include "platform/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

// Converts hundredths of a decibel to linear amplitude, 10^(dB/20): -2000 gives 0.1. Both ends are
// pinned, so -10000 and below are exactly silent and 0 and above are exactly 1.
float VolumeGain(std::int32_t hundredths_db) {
  if (hundredths_db <= DSBVOLUME_MIN) return 0.0f;
  if (hundredths_db >= DSBVOLUME_MAX) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

SoundBuffer::SoundBuffer(AudioMixer* mixer, std::uint32_t flags, std::uint32_t size, const PcmFormat& format)
    : mixer_(mixer),
      flags_(flags),
      format_(format),
      bytes_(NewZeroedBlock<std::uint8_t>(size)),
      size_(bytes_ ? size : 0),
      frames_(size_ / format.FrameBytes()) {
  UpdateGains();
}

SoundBuffer::~SoundBuffer() {
  // The hook runs before locking because mixing takes this same mutex. Once the buffer is out of
  // the list, no later pass can reach it.
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  auto& list = mixer_->buffers_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::int32_t SoundBuffer::Play(std::uint32_t flags) {
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  playing_ = true;
  looping_ = (flags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

std::int32_t SoundBuffer::Stop() {
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  playing_ = false;
  return DS_OK;
}

std::int32_t SoundBuffer::SetCurrentPosition(std::uint32_t offset) {
  // An offset equal to Size() is accepted and lands on the last frame, with the fraction cleared.
  // With 100 frames of 4 bytes, 360 gives frame 90, and 400 gives 100, which is clamped to 99.
  if (offset > Size()) return DSERR_INVALIDPARAM;
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  position_ = std::uint64_t(std::min(offset / format_.FrameBytes(), frames_ - 1)) << 32;
  return DS_OK;
}

std::uint32_t SoundBuffer::GetCurrentPosition() const {
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  // Only the whole-frame part of the cursor is reported, so the progress of a resampled buffer is
  // rounded down.
  return static_cast<std::uint32_t>(position_ >> 32) * format_.FrameBytes();
}

std::uint32_t SoundBuffer::GetStatus() const {
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  return playing_ ? DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0) : 0;
}

std::int32_t SoundBuffer::SetVolume(std::int32_t volume) {
  if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  volume_ = std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX);
  UpdateGains();
  return DS_OK;
}

std::int32_t SoundBuffer::GetVolume() const {
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  return volume_;
}

std::int32_t SoundBuffer::SetPan(std::int32_t pan) {
  if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  pan_ = std::clamp(pan, DSBPAN_LEFT, DSBPAN_RIGHT);
  UpdateGains();
  return DS_OK;
}

std::int32_t SoundBuffer::GetPan() const {
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  return pan_;
}

std::int32_t SoundBuffer::SetFrequency(std::uint32_t hz) {
  if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  if (hz != DSBFREQUENCY_ORIGINAL && (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX)) return DSERR_INVALIDPARAM;
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  frequency_ = hz;
  UpdateGains();
  return DS_OK;
}

std::uint32_t SoundBuffer::GetFrequency() const {
  mixer_->Sync();
  std::lock_guard lock(mixer_->mutex_);
  // A frequency of 0 (DSBFREQUENCY_ORIGINAL) reports the format's own rate.
  return frequency_ ? frequency_ : format_.rate;
}

void SoundBuffer::UpdateGains() {
  // The pan attenuates the far side only, as a volume of its own.
  const float gain = VolumeGain(volume_);
  // A positive pan attenuates the left side by -pan, and a negative pan attenuates the right. For
  // volume -2000 with pan 4000, left is 0.1 × 0.01 = 0.001 and right is 0.1.
  gain_left_ = gain * VolumeGain(pan_ > 0 ? -pan_ : 0);
  gain_right_ = gain * VolumeGain(pan_ < 0 ? pan_ : 0);
  const std::uint32_t hz = frequency_ ? frequency_ : format_.rate;
  // This is source frames per output frame in 32.32: 22050 Hz gives 2^31 (0.5) and 88200 Hz gives
  // 2^33 (2.0).
  step_ = (std::uint64_t(hz) << 32) / kMixRate;
}

namespace {

template <int kBits>
inline float SampleAt(const std::uint8_t* data, std::uint64_t index) {
  if constexpr (kBits == 8) {
    // Unsigned 8-bit is re-centred on 128 and scaled to the 16-bit range: 128 becomes 0, 255
    // becomes 32512 and 0 becomes -32768.
    return static_cast<float>((int(data[index]) - 128) * 256);
  } else {
    return static_cast<float>(static_cast<std::int16_t>(data[2 * index] | data[2 * index + 1] << 8));
  }
}

}  // namespace

template <int kBits, int kChannels>
void SoundBuffer::MixInto(float* out, std::uint32_t frames) {
  const std::uint8_t* data = bytes_.get();
  const std::uint64_t end = std::uint64_t(frames_) << 32;
  const std::uint32_t last = frames_ - 1;
  // Below this position a frame and the one after it both lie inside the buffer.
  const std::uint64_t inside = std::uint64_t(last) << 32;
  constexpr float kFraction = 1.0f / 4294967296.0f;
  const float gain_left = gain_left_, gain_right = gain_right_;
  const std::uint64_t step = step_;
  std::uint64_t pos = position_;
  auto mix_one = [&](std::uint32_t i, std::uint32_t index, std::uint32_t next) {
    // t is the fractional part of the cursor, from 0 to 1, and is the weight given to the next
    // frame.
    const float t = static_cast<float>(static_cast<std::uint32_t>(pos)) * kFraction;
    if constexpr (kChannels == 1) {
      const float a = SampleAt<kBits>(data, index), b = SampleAt<kBits>(data, next);
      const float v = a + (b - a) * t;
      out[2 * i] += v * gain_left;
      out[2 * i + 1] += v * gain_right;
    } else {
      const float al = SampleAt<kBits>(data, 2 * std::uint64_t(index)), bl = SampleAt<kBits>(data, 2 * std::uint64_t(next));
      const float ar = SampleAt<kBits>(data, 2 * std::uint64_t(index) + 1),
                  br = SampleAt<kBits>(data, 2 * std::uint64_t(next) + 1);
      out[2 * i] += (al + (bl - al) * t) * gain_left;
      out[2 * i + 1] += (ar + (br - ar) * t) * gain_right;
    }
    pos += step;
  };
  std::uint32_t i = 0;
  while (i < frames) {
    if (pos >= end) {
      if (!looping_) break;
      pos %= end;
    }
    // This path is taken only at a step of exactly 1.0, from a whole frame below the last one. The
    // run stops before the last frame (last - index), which the third branch mixes.
    if (pos < inside && step == (std::uint64_t(1) << 32) && static_cast<std::uint32_t>(pos) == 0) {
      // At the output rate on whole frames: each sample as it is (what interpolating gives).
      auto index = static_cast<std::uint32_t>(pos >> 32);
      const std::uint32_t run = std::min(last - index, frames - i);
      for (const std::uint32_t stop = i + run; i < stop; ++i, ++index) {
        if constexpr (kChannels == 1) {
          const float v = SampleAt<kBits>(data, index);
          out[2 * i] += v * gain_left;
          out[2 * i + 1] += v * gain_right;
        } else {
          out[2 * i] += SampleAt<kBits>(data, 2 * std::uint64_t(index)) * gain_left;
          out[2 * i + 1] += SampleAt<kBits>(data, 2 * std::uint64_t(index) + 1) * gain_right;
        }
      }
      pos = std::uint64_t(index) << 32;
    } else if (pos < inside) {
      // ceil((inside - pos) / step) steps keep pos below inside, so index + 1 is always a real
      // frame. For example, 1.5 frames left at step 1.0 gives a run of 2.
      const std::uint64_t run = std::min<std::uint64_t>((inside - pos + step - 1) / step, frames - i);
      for (const std::uint32_t stop = i + static_cast<std::uint32_t>(run); i < stop; ++i) {
        const auto index = static_cast<std::uint32_t>(pos >> 32);
        mix_one(i, index, index + 1);
      }
    } else {
      // The last frame interpolates towards the first when looping, else holds.
      mix_one(i, last, looping_ ? 0 : last);
      ++i;
    }
  }
  if (pos >= end && !looping_) {
    playing_ = false;  // ran off the end: stopped, cursor back at the start
    pos = 0;
  } else if (pos >= end) {
    // Reached when the final output frame stepped a looping buffer past its end, so the cursor
    // wraps by the buffer length.
    pos %= end;
  }
  position_ = pos;
}

std::unique_ptr<SoundBuffer> AudioMixer::CreateBuffer(std::uint32_t flags, std::uint32_t size, const PcmFormat& format) {
  // Refuses unsupported formats, a size of zero, and sizes that are not whole frames, e.g. 6 bytes
  // of 16-bit stereo with 4-byte frames.
  if (!format.IsSupported() || size == 0 || size % format.FrameBytes() != 0) return nullptr;
  std::unique_ptr<SoundBuffer> buffer(new SoundBuffer(this, flags, size, format));
  if (buffer->Size() == 0) return nullptr;  // no memory for its bytes
  std::lock_guard lock(mutex_);
  // Registered under the lock because Mix, on the output's thread, walks this list.
  buffers_.push_back(buffer.get());
  return buffer;
}

void AudioMixer::Mix(std::int16_t* out, std::uint32_t frames) {
  // The lock is held across every chunk, so buffer calls wait until the whole request is mixed.
  std::lock_guard lock(mutex_);
  while (frames > 0) {
    // Chunks of at most kChunkFrames let the fixed scratch array suffice without allocating.
    const std::uint32_t n = std::min(frames, kChunkFrames);
    std::memset(scratch_, 0, sizeof(float) * n * kMixChannels);
    for (SoundBuffer* b : buffers_) {
      if (!b->playing_) continue;
      const bool stereo = b->format_.channels == 2;
      // Anything other than 16 bits is mixed as 8-bit, and CreateBuffer admits only these two
      // depths.
      if (b->format_.bits == 16) {
        stereo ? b->MixInto<16, 2>(scratch_, n) : b->MixInto<16, 1>(scratch_, n);
      } else {
        stereo ? b->MixInto<8, 2>(scratch_, n) : b->MixInto<8, 1>(scratch_, n);
      }
    }
    for (std::uint32_t i = 0; i < n * kMixChannels; ++i)
      out[i] = static_cast<std::int16_t>(std::lrint(std::clamp(scratch_[i], -32768.0f, 32767.0f)));
    out += n * kMixChannels;
    frames -= n;
  }
}

}  // namespace platform
