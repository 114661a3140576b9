// A sound of any length played through a buffer that holds only four seconds: a pump job on
// the device's own root job refills the part already played with freshly decoded PCM on every
// pass of the device's timer, so long music and voices are never decoded whole. The pump asks
// for passes every 50 ms while the sound fades, takes a new volume or a stop, or does not loop,
// and every 500 ms while it loops steadily. Every
// start fades in from 0.6 to the full level over the fade-in time; Stop fades out to 0.6 over
// the fade-out time and then stops. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "core/job.h"
#include "core/ref_ptr.h"
#include "platform/audio_mixer.h"
#include "sound/pcm_base.h"
#include "sound/pcm_decoder.h"

class VeskPcmDevice;
class VeskPcmStream;

// The stream's pump: entering the tree starts the buffer, every pass pumps, leaving stops it.
// It holds only a plain pointer back; the stream clears it before it lets the job go.
class VeskPcmStreamJob : public VeskJob {
 public:
  explicit VeskPcmStreamJob(VeskPcmStream* stream) : stream_(stream) {}
  void OnEnterRoot() override;
  void Update() override;
  void OnLeaveRoot() override;
  void ClearStream() { stream_ = nullptr; }

 private:
  VeskPcmStream* stream_;
};

class VeskPcmStream : public VeskUnknown<IGPcmStream> {
 public:
  // Buffer flags: global focus, volume and frequency control, software, static.
  static constexpr std::uint32_t kBufferFlags = 0x80AA;
  static constexpr std::uint32_t kBufferSeconds = 4;

  explicit VeskPcmStream(VeskPcmDevice* device);
  VeskPcmStream(const VeskPcmStream&) = delete;
  VeskPcmStream& operator=(const VeskPcmStream&) = delete;
  // Stops at once (as StopNow) when the pump is still attached.
  ~VeskPcmStream() override;

  // PlayFrom(loop, -1).
  HRESULT Play(std::uint8_t loop) override { return PlayFrom(loop, -1); }
  // Asks for the fade-out; the pump stops the sound at its end.
  HRESULT Stop() override;
  // Stored; the next pump applies it.
  HRESULT SetVolume(std::int32_t volume) override;
  HRESULT SetFrequency(std::uint32_t samples_per_sec) override;
  // Stored; the buffer has no pan control.
  HRESULT SetPan(std::int32_t pan) override;
  std::int32_t GetVolume() override { return volume_; }
  std::uint8_t IsPlaying() override { return playing_ ? 1 : 0; }
  std::uint32_t GetFrequency() override;
  std::int32_t GetPan() override { return pan_; }
  // Fills the parts the caller's flags ask for: 1 position, 2 channels, 4 current samples,
  // 8 mean and 0x10 peak levels over 10, 50 and 100 frames at the play cursor.
  HRESULT GetPlayInfo(PcmPlayInfo* info) override;
  // StopNow, then opens the decoder (the given one or a new one); E_FAIL when it refuses.
  HRESULT Open(IGStream* stream, IGPcmDecoder* decoder) override;
  HRESULT OpenFile(const char* path, IGPcmDecoder* decoder) override;
  // Moves the decoding point; what is already in the buffer plays first.
  HRESULT Seek(std::uint32_t sample) override;
  // Starts playing from where the decoder stands. start -1 loops at the file's "loop" label
  // (else the beginning); any other value is the loop start. E_FAIL when not opened.
  HRESULT PlayFrom(std::uint8_t loop, std::int32_t start_sample) override;
  // Stops at once and closes the decoder: it must be opened again to play.
  HRESULT StopNow() override;
  HRESULT SetFadeTimes(std::uint32_t fade_in_ms, std::uint32_t fade_out_ms) override;
  HRESULT SetFadeInTime(std::uint32_t ms) override;
  HRESULT SetFadeOutTime(std::uint32_t ms) override;
  std::uint32_t GetLengthMs() override { return decoder_ ? decoder_->GetLengthMs() : 0; }
  std::uint32_t GetWriteCursor() override { return write_cursor_; }

  void MarkLive() { live_ = true; }

 private:
  friend class VeskPcmStreamJob;
  enum Fade : std::int32_t { FADE_IN = 0, FADE_STEADY = 1, FADE_OUT = 2 };

  // The job entered the tree: a new buffer, half of it prefilled, playing as a ring.
  void Begin();
  // One pass: volume by fade, refill. False when the sound has ended and the job should go.
  bool Pump();
  // Refills what was played since the last refill; false at the end of a sound that does not
  // loop.
  bool Refill();
  // Decodes up to n bytes at the write cursor; true when anything was delivered.
  bool FillBuffer(std::uint32_t n);
  void ApplyVolume(std::int32_t volume);
  void StopBuffer();
  // Lets the pump job go: it no longer reaches back here.
  void ReleaseJob();

  ref_ptr<IGPcmDecoder> decoder_;
  bool stop_requested_ = false;
  std::int32_t fade_state_ = FADE_IN;
  std::uint32_t fade_start_ = 0;
  bool opened_ = false;
  std::uint8_t loop_ = 1;
  std::int32_t volume_ = 0;
  std::uint32_t fade_in_ms_ = 0;
  std::uint32_t fade_out_ms_ = 0;
  bool playing_ = false;
  std::int32_t pan_ = 0;
  // Counted in 64 bits so that hours of music never wrap.
  std::uint64_t written_ = 0;
  std::uint64_t played_ = 0;
  std::uint32_t last_cursor_ = 0;
  std::uint32_t carry_ = 0;
  std::uint32_t write_cursor_ = 0;
  std::uint32_t buffer_bytes_ = 0;
  ref_ptr<VeskPcmStreamJob> job_;
  ref_ptr<VeskPcmDevice> device_;
  std::unique_ptr<platform::SoundBuffer> buffer_;
  std::int64_t position_time_ = -1;
  // The byte of silence: 8-bit PCM is unsigned.
  std::uint8_t silence_ = 0;
  bool live_ = false;
};
