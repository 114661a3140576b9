// The real SDL2 backend on SDL's dummy drivers for sound tests that must run through a real
// audio callback.
#pragma once
#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/audio_output.h"
#include "platform/backend.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/time_source.h"
#include "platform/timer.h"
#include "sound/pcm_base.h"

namespace sound_test {

// The real SDL2 backend on SDL's dummy drivers for one scope (its audio callback runs on a
// thread of its own and consumes sound in real time); the output factory of the test is set
// aside meanwhile.
class SdlDummyAudio {
 public:
  SdlDummyAudio() : previous_(platform::SetAudioOutputFactory(nullptr)) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    sdl_ = platform::OpenSdlBackend();
    if (sdl_) scoped_.emplace(*sdl_);
  }
  ~SdlDummyAudio() {
    scoped_.reset();
    platform::SetAudioOutputFactory(previous_);
  }
  SdlDummyAudio(const SdlDummyAudio&) = delete;
  SdlDummyAudio& operator=(const SdlDummyAudio&) = delete;
  bool Ready() const { return sdl_ != nullptr; }

  // Delivers the timers as they fall due until the sound stops, at most 5 s. The timers run on
  // the time source, the tests' virtual clock, which is moved on as the callback plays in real
  // time.
  static void WaitWhilePlaying(IGPcmBase* sound) {
    const Uint32 deadline = SDL_GetTicks() + 5000;
    while (sound->IsPlaying() && SDL_GetTicks() < deadline) {
      SDL_Delay(10);
      platform::SleepMs(10);
      platform::Timers().Pump();
    }
  }

 private:
  platform::AudioOutputFactory previous_;
  std::unique_ptr<platform::Backend> sdl_;
  std::optional<platform::ScopedBackend> scoped_;
};

}  // namespace sound_test
