// Where mixed sound goes: an output pulls 16-bit stereo at 44100 Hz from a mixer. The real
// backend is an SDL2 audio device whose callback thread pulls; the headless one is a virtual
// output with no thread that mixes up to the virtual clock whenever it is synchronised, so
// cursors and ends of sounds are exact in tests.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_mixer.h"

namespace platform {

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts pulling from mixer, which must outlive Stop. False when there is no device.
  virtual bool Start(AudioMixer* mixer) = 0;
  // After Stop the mixer is not called again.
  virtual void Stop() = 0;
  // Mixes what the output has consumed by now where it has no thread of its own; nothing on a
  // real device. Call before reading cursors or states.
  virtual void Sync() {}
};

using AudioOutputFactory = std::unique_ptr<AudioOutput> (*)();

// A new output of the current backend (backend.h: SDL2, or the virtual output when headless), or of the
// factory a test installed.
std::unique_ptr<AudioOutput> OpenAudioOutput();
// Installs a factory (null restores the backend's); returns the previous one.
AudioOutputFactory SetAudioOutputFactory(AudioOutputFactory factory);

namespace headless {

// Mixes, at every Sync, the frames the virtual clock has moved on since Start (44.1 per
// millisecond, counted exactly over the whole run).
class VirtualAudioOutput final : public AudioOutput {
 public:
  bool Start(AudioMixer* mixer) override;
  void Stop() override;
  void Sync() override;

  // Keeps what is mixed from now on (interleaved stereo) for a test to read.
  void Capture(bool on) { capture_ = on; }
  const std::vector<std::int16_t>& Captured() const { return captured_; }
  void ClearCaptured() { captured_.clear(); }
  std::uint64_t FramesMixed() const { return frames_mixed_; }

 private:
  AudioMixer* mixer_ = nullptr;
  std::uint32_t last_ms_ = 0;
  std::uint64_t elapsed_ms_ = 0;
  std::uint64_t frames_mixed_ = 0;
  bool capture_ = false;
  std::vector<std::int16_t> captured_;
};

}  // namespace headless

}  // namespace platform
