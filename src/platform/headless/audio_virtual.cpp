/*
 * Pulls audio from a mixer at the pace of the time source: Start hooks Sync into the mixer, each
 * Sync mixes what the elapsed time owes, and Stop syncs once more before unhooking.
 */
#include "platform/audio_output.h"
#include "platform/time_source.h"

namespace platform::headless {

bool VirtualAudioOutput::Start(AudioMixer* mixer) {
  if (!mixer) return false;
  mixer_ = mixer;
  last_ms_ = NowMs();
  mixer->SetSync([this] { Sync(); });
  return true;
}

void VirtualAudioOutput::Stop() {
  if (!mixer_) return;
  Sync();
  mixer_->SetSync(nullptr);
  mixer_ = nullptr;
}

void VirtualAudioOutput::Sync() {
  if (!mixer_) return;
  const std::uint32_t now = NowMs();
  elapsed_ms_ += now - last_ms_;  // the clock wraps at 2^32 ms
  last_ms_ = now;
  // The target counts from Start, so rounding never builds up; the loop mixes the shortfall in
  // pieces of at most 2048 frames to fit chunk.
  const std::uint64_t target = elapsed_ms_ * kMixRate / 1000;
  std::int16_t chunk[2048 * kMixChannels];
  while (frames_mixed_ < target) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(target - frames_mixed_, 2048));
    mixer_->Mix(chunk, n);
    if (capture_) captured_.insert(captured_.end(), chunk, chunk + n * kMixChannels);
    frames_mixed_ += n;
  }
}

}  // namespace platform::headless
