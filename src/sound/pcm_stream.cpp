/*
 * Plays a decoder's PCM through a fixed ring buffer that is refilled while it plays. PlayFrom
 * hangs a VeskPcmStreamJob on the device's root job. Entering the tree calls Begin, which creates
 * the buffer, prefills half of it and starts it looping, and each Update calls Pump until it
 * returns false. Pump sets the fade volume, then Refill silences the bytes the play cursor passed
 * and has FillBuffer decode more at the write cursor. written_ minus played_ is the decoded sound
 * still ahead of the cursor, and carry_ holds bytes a fill was asked for but could not place.
 */
#include "sound/pcm_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/root_job.h"
#include "platform/time_source.h"
#include "presentation/sprite/easing.h"
#include "sound/pcm_device.h"
#include "sound/sound_file.h"

namespace {
// A refill waits until this much was played, and decodes no chunk smaller than kMinChunk; rings
// of slow formats lower both so that the cursor never runs out of written sound.
constexpr std::uint32_t kRefillAfter = 10240;
constexpr std::uint32_t kMinChunk = 1024;
}  // namespace

void VeskPcmStreamJob::OnEnterRoot() {
  if (stream_) stream_->Begin();
}

void VeskPcmStreamJob::Update() {
  if (stream_ && stream_->Pump()) return;
  // With stream_ cleared before Detach, the job keeps no way back to a stream whose buffer has
  // already stopped.
  stream_ = nullptr;
  Detach();
}

void VeskPcmStreamJob::OnLeaveRoot() {
  // Stops the buffer but keeps the decoder, so the stream can be played again without reopening.
  if (stream_) stream_->StopBuffer();
  stream_ = nullptr;
}

VeskPcmStream::VeskPcmStream(VeskPcmDevice* device) : device_(device) {}

VeskPcmStream::~VeskPcmStream() {
  // StopNow clears the job's back pointer before the stream is freed, so a job still in the tree
  // no longer reaches it.
  if (job_) StopNow();
  buffer_.reset();
  if (live_ && device_) device_->RemoveLiveObject(this);
}

HRESULT VeskPcmStream::Stop() {
  // Only a request: the next Pump that sees it starts the fade-out, and a stream that is not
  // playing keeps the flag until PlayFrom clears it.
  stop_requested_ = true;
  // A busy pass is asked for so that the change takes effect within kBusyPassMs, even on a steady
  // looping track paced at kSteadyPassMs.
  if (job_) device_->WantPass(VeskPcmDevice::kBusyPassMs);
  return 0;
}

HRESULT VeskPcmStream::SetVolume(std::int32_t volume) {
  // Pump reapplies volume_ on every pass, combined with the master volume, so nothing more is done
  // here.
  volume_ = volume;
  if (job_) device_->WantPass(VeskPcmDevice::kBusyPassMs);
  return 0;
}

HRESULT VeskPcmStream::SetFrequency(std::uint32_t samples_per_sec) {
  // Not stored: without a buffer the value is dropped and 0 is returned.
  return buffer_ ? buffer_->SetFrequency(samples_per_sec) : 0;
}

HRESULT VeskPcmStream::SetPan(std::int32_t pan) {
  pan_ = pan;
  // Begin reapplies pan_ to each new buffer.
  if (buffer_) buffer_->SetPan(pan);
  return 0;
}

std::uint32_t VeskPcmStream::GetFrequency() { return buffer_ ? buffer_->GetFrequency() : 0; }

HRESULT VeskPcmStream::Open(IGStream* stream, IGPcmDecoder* given) {
  // The old decoder, job and buffer go first; if the new decoder cannot be made, opened_ stays
  // false from StopNow and PlayFrom fails.
  StopNow();
  decoder_ = OpenPcmDecoder(stream, given);
  if (!decoder_) return E_FAIL;
  opened_ = true;
  return 0;
}

HRESULT VeskPcmStream::OpenFile(const char* path, IGPcmDecoder* decoder) {
  ref_ptr<IGStream> stream = OpenSoundFile(path);
  return stream ? Open(stream.get(), decoder) : E_FAIL;
}

HRESULT VeskPcmStream::Seek(std::uint32_t sample) {
  // Ignored while nothing is open.
  if (opened_ && decoder_) decoder_->Seek(sample);
  return 0;
}

HRESULT VeskPcmStream::PlayFrom(std::uint8_t loop, std::int32_t start_sample) {
  loop_ = loop;
  // loop_ and the cleared stop request are kept even when the play then fails.
  stop_requested_ = false;
  if (!opened_ || !decoder_) return E_FAIL;
  // A pump still running from an earlier play ends first: one buffer per stream.
  if (job_) {
    StopBuffer();
    ReleaseJob();
  }
  VeskRootJob* root = device_->GetRootJob();
  if (!root) return E_FAIL;
  playing_ = true;
  if (start_sample == -1) {
    decoder_->SetLoopFromLabel(loop);
  } else {
    decoder_->SetLoop(loop, static_cast<std::uint32_t>(start_sample));
  }
  // Every play starts with a fade-in; fade_start_ is set when Begin runs, not here.
  fade_state_ = FADE_IN;
  job_ = ref_ptr<VeskPcmStreamJob>(new VeskPcmStreamJob(this));
  job_->SetKeepAlive();
  root->AddChild(job_.get(), 0);
  root->Run();  // the addition applies now, so the buffer starts at once
  return 0;
}

HRESULT VeskPcmStream::StopNow() {
  // The buffer stops and the job loses its back pointer before the decoder it reads from is
  // closed.
  StopBuffer();
  ReleaseJob();
  if (decoder_) decoder_->Close();
  decoder_.Reset();
  buffer_.reset();
  // With opened_ false, PlayFrom returns E_FAIL until Open succeeds again.
  opened_ = false;
  return 0;
}

void VeskPcmStream::ReleaseJob() {
  if (!job_) return;
  // The back pointer is cleared before Detach, so whatever the job runs afterwards finds no
  // stream.
  job_->ClearStream();
  job_->Detach();
  job_.Reset();
}

HRESULT VeskPcmStream::SetFadeTimes(std::uint32_t fade_in_ms, std::uint32_t fade_out_ms) {
  fade_in_ms_ = fade_in_ms;
  fade_out_ms_ = fade_out_ms;
  return 0;
}

HRESULT VeskPcmStream::SetFadeInTime(std::uint32_t ms) {
  fade_in_ms_ = ms;
  return 0;
}

HRESULT VeskPcmStream::SetFadeOutTime(std::uint32_t ms) {
  fade_out_ms_ = ms;
  return 0;
}

void VeskPcmStream::Begin() {
  played_ = 0;
  last_cursor_ = 0;
  buffer_bytes_ = 0;
  SoundBufferDesc desc;
  desc.flags = kBufferFlags;
  // The ring's size comes from the decoder, for kBufferSeconds of its format.
  desc.bytes = decoder_ ? decoder_->GetBufferBytes(kBufferSeconds) : 0;
  desc.format = decoder_ ? decoder_->GetFormat() : nullptr;
  buffer_.reset();
  if (!decoder_ || FAILED(device_->CreateSoundBuffer(desc, &buffer_))) {
    buffer_.reset();
    opened_ = false;  // the next pump stops and lets the job go
    return;
  }
  buffer_bytes_ = buffer_->Size();
  silence_ = desc.format->bits_per_sample == 8 ? 0x80 : 0;
  std::memset(buffer_->Data(), silence_, buffer_bytes_);

  buffer_->SetCurrentPosition(0);
  carry_ = 0;
  write_cursor_ = 0;
  written_ = 0;
  played_ = 0;
  // Half the ring is decoded before play starts: a ring of 705600 bytes, four seconds of 44.1 kHz
  // 16-bit stereo, gets 352800 bytes, or two seconds.
  FillBuffer(buffer_bytes_ / 2);
  const std::uint32_t now = platform::NowMs();
  position_time_ = now;
  fade_start_ = now;
  // The buffer starts at the minimum volume; the Pump at the end sets the first fade-in level.
  buffer_->SetVolume(platform::DSBVOLUME_MIN);
  buffer_->SetPan(pan_);
  buffer_->Play(platform::DSBPLAY_LOOPING);
  playing_ = true;
  Pump();
}

void VeskPcmStream::ApplyVolume(std::int32_t volume) {
  if (buffer_) buffer_->SetVolume(CombineVolumes(volume, device_->GetMasterVolume()));
}

bool VeskPcmStream::Pump() {
  // Once stopped, every later pass returns false so the job leaves.
  if (!playing_) return false;
  if (!opened_ || !buffer_) {
    StopBuffer();
    return false;
  }
  const std::uint32_t now = platform::NowMs();
  const std::uint32_t since = now - fade_start_;
  // Adding 10000 lets the fade scale volume_ as a distance above -10000. With volume_ 0, the
  // fade-in gives 0.6*10000-10000 = -4000 at its start, -2000 half way and 0 at its end.
  const float level = static_cast<float>(volume_) + 10000.0f;
  switch (fade_state_) {
    case FADE_IN: {
      const auto t = static_cast<std::int32_t>(std::min(since, fade_in_ms_));
      const float factor = EaseFloat(VESK_EASE_LINEAR, static_cast<std::int32_t>(fade_in_ms_), t, 0.6f, 1.0f);
      ApplyVolume(static_cast<std::int32_t>(factor * level - 10000.0f));
      // The state turns steady only once since exceeds fade_in_ms_, so the full level is applied
      // on the pass before.
      if (since > fade_in_ms_) fade_state_ = FADE_STEADY;
      break;
    }
    case FADE_STEADY:
      ApplyVolume(volume_);
      break;
    default: {
      const auto t = static_cast<std::int32_t>(std::min(since, fade_out_ms_));
      // The fade-out mirrors this: g runs from 0 to 0.4, so volume_ 0 falls from 0 to -4000.
      const float g = EaseFloat(VESK_EASE_LINEAR, static_cast<std::int32_t>(fade_out_ms_), t, 0.0f, 0.4f);
      ApplyVolume(static_cast<std::int32_t>((1.0f - g) * level - 10000.0f));
      // The buffer stops on the first pass after the fade-out time. With 100 ms and passes 50 ms
      // apart, that pass comes 150 ms after the fade started.
      if (since > fade_out_ms_) {
        StopBuffer();
        return false;
      }
      break;
    }
  }
  if (!Refill()) {
    StopBuffer();
    return false;
  }
  // A stop request becomes a fade-out only after this pass's refill, and fade_start_ restarts the
  // clock; a second request during the fade changes nothing.
  if (stop_requested_ && fade_state_ != FADE_OUT) {
    fade_start_ = now;
    fade_state_ = FADE_OUT;
  }
  // A fade steps its volume on every pass and a sound that does not loop must be seen to end on
  // time (a voice paces auto-play); a steady looping track only needs its ring topped up, which
  // holds seconds.
  device_->WantPass(fade_state_ == FADE_STEADY && loop_ ? VeskPcmDevice::kSteadyPassMs : VeskPcmDevice::kBusyPassMs);
  return true;
}

bool VeskPcmStream::Refill() {
  const std::uint32_t cursor = buffer_->GetCurrentPosition();
  // No movement means nothing was played, and the end test below is skipped too.
  if (cursor == last_cursor_) return true;
  const std::uint32_t bytes = buffer_bytes_;
  // Bytes played since last_cursor_, across the wrap: ring 1000, last 900 and cursor 100 give 1000
  // - 900 + 100 = 200.
  const std::uint32_t played_now = cursor > last_cursor_ ? cursor - last_cursor_ : bytes - last_cursor_ + cursor;
  // Below the threshold last_cursor_ is kept, so small moves add up over passes; a ring of 32000
  // bytes waits for 4000.
  if (played_now < std::min(kRefillAfter, bytes / 8)) return true;

  // What was played is silenced, so a sound that ends plays silence up to its stop.
  std::uint8_t* data = buffer_->Data();
  if (cursor > last_cursor_) {
    std::memset(data + last_cursor_, silence_, played_now);
  } else {
    std::memset(data + last_cursor_, silence_, bytes - last_cursor_);
    std::memset(data, silence_, cursor);
  }
  played_ += played_now;
  // played_ and position_time_ move together, and GetPlayInfo adds the time since this refill.
  position_time_ = platform::NowMs();
  last_cursor_ = cursor;

  const std::int64_t ring = bytes;
  const std::int64_t pending = std::max<std::int64_t>(std::int64_t(written_) - std::int64_t(played_), 0);
  // At least what was played since the last refill, or a slow format falls behind the cursor.
  const std::int64_t chunk = std::min({std::max<std::int64_t>(ring / 4, played_now),
                                       std::max<std::int64_t>(9 * ring / 10 - pending, 0), ring - pending - ring / 10});
  // The chunk is a quarter ring or what was played, whichever is more, but never so much that
  // pending passes nine tenths of the ring. With ring 705600, pending 352800 and 10240 played,
  // min(176400, 282240, 282240) = 176400. Chunks up to min(1024, ring/32) are skipped.
  if (chunk >= 0 && chunk > std::min<std::int64_t>(kMinChunk, ring / 32)) FillBuffer(static_cast<std::uint32_t>(chunk));

  // A sound that does not loop ends once the cursor has played past the last decoded byte; played_
  // counts the silence after it too.
  return loop_ || played_ <= written_;
}

bool VeskPcmStream::FillBuffer(std::uint32_t n) {
  if (n == 0 || !buffer_ || !decoder_) return false;
  const std::int64_t ring = buffer_bytes_;
  const std::int64_t pending = std::max<std::int64_t>(std::int64_t(written_) - std::int64_t(played_), 0);
  // limit keeps the decoded sound ahead of the cursor to nine tenths of the ring.
  const std::int64_t limit = 9 * ring / 10 - pending;
  if (limit >= 0) n = static_cast<std::uint32_t>(std::min<std::int64_t>(n, limit));
  // Carry is added after that cap, so bytes owed from earlier fills are not cut by it.
  n += carry_;
  carry_ = 0;
  // Never over sound the cursor has not reached yet; the rest waits as carry.
  const auto room = static_cast<std::uint32_t>(std::max<std::int64_t>(ring - pending, 0));
  if (n > room) {
    carry_ = n - room;
    n = room;
  }
  // A fill never wraps: with ring 1000, write cursor 900 and n 250, it writes 100 and carries 150
  // to the next fill, which starts at 0.
  if (write_cursor_ + n > buffer_bytes_) {
    carry_ += write_cursor_ + n - buffer_bytes_;
    n = buffer_bytes_ - write_cursor_;
  }
  if (n == 0) return false;
  std::uint8_t* at = buffer_->Data() + write_cursor_;
  const std::uint32_t delivered = decoder_->Decode(at, n);
  // A short decode is padded with silence, but the write cursor moves only by delivered. The next
  // fill overwrites the pad, and the shortfall joins carry.
  if (delivered > 0 && delivered < n) std::memset(at + delivered, silence_, n - delivered);
  write_cursor_ = (write_cursor_ + delivered) % buffer_bytes_;
  if (delivered < n) carry_ += n - delivered;
  written_ += delivered;
  return delivered > 0;
}

void VeskPcmStream::StopBuffer() {
  // The buffer is released only while playing; playing_ drops either way.
  if (playing_ && buffer_) {
    buffer_->Stop();
    buffer_.reset();
  }
  playing_ = false;
}

HRESULT VeskPcmStream::GetPlayInfo(PcmPlayInfo* info) {
  // Returns 0 and leaves info untouched without a decoder or buffer.
  if (!info || !decoder_ || !buffer_) return 0;
  const WaveFormat& format = *decoder_->GetFormat();
  // At most 8 channels, since mean and peak hold 8 entries per span.
  const std::uint32_t channels = std::min<std::uint32_t>(format.channels, 8);
  if (info->flags & 2) info->channels = static_cast<std::int32_t>(channels);
  if (info->flags & (4 | 8 | 0x10)) {
    constexpr std::uint32_t kFrames = 100;
    const std::uint32_t sample_bytes = format.bits_per_sample / 8;
    const std::uint32_t frame_bytes = sample_bytes * format.channels;
    const std::uint32_t cursor = buffer_->GetCurrentPosition();
    const std::uint8_t* data = buffer_->Data();
    auto sample = [&](std::uint32_t frame, std::uint32_t channel) -> std::int32_t {
      const std::uint32_t at = (cursor + frame * frame_bytes + channel * sample_bytes) % buffer_bytes_;
      // 8-bit PCM is unsigned: silence is 128.
      if (sample_bytes == 1) return static_cast<std::int16_t>((data[at] - 128) * 256);
      // Sample bytes are little-endian: for 24-bit, hi is at + 2, and the bytes at at + 1 and at +
      // 2 are read, dropping the lowest.
      const std::uint32_t hi = at + sample_bytes - 1;  // the two most significant bytes
      return static_cast<std::int16_t>(data[(hi - 1) % buffer_bytes_] | data[hi % buffer_bytes_] << 8);
    };
    // Guards the modulo by buffer_bytes_ and an empty frame.
    if (frame_bytes > 0 && buffer_bytes_ > 0) {
      for (std::uint32_t c = 0; c < channels; ++c) {
        if (info->flags & 4) info->sample[c] = sample(0, c);
        constexpr std::uint32_t kSpans[3] = {10, 50, kFrames};
        std::int64_t sum = 0;
        std::int32_t peak = 0;
        std::uint32_t f = 0;
        // The spans are nested because f carries on: the sums cover frames 0-9, 0-49 and 0-99 from
        // the cursor, each divided by its own span.
        for (std::uint32_t k = 0; k < 3; ++k) {
          for (; f < kSpans[k]; ++f) {
            const std::int32_t m = std::abs(sample(f, c));
            sum += m;
            peak = std::max(peak, m);
          }
          // Index k*8 + c holds span k, channel c.
          if (info->flags & 8) info->mean[k * 8 + c] = static_cast<std::int32_t>(sum / kSpans[k]);
          if (info->flags & 0x10) info->peak[k * 8 + c] = peak;
        }
      }
    }
  }
  if ((info->flags & 1) && format.avg_bytes_per_sec) {
    // Played bytes become milliseconds and the time since the last refill is added: 352800 bytes
    // at 176400 bytes per second is 2000 ms, plus for example 30 ms since.
    std::int64_t ms = static_cast<std::int64_t>(static_cast<double>(played_) / format.avg_bytes_per_sec * 1000.0);
    if (position_time_ != -1) ms += static_cast<std::uint32_t>(platform::NowMs() - static_cast<std::uint32_t>(position_time_));
    info->position_ms = static_cast<std::int32_t>(ms);
  }
  return 0;
}
