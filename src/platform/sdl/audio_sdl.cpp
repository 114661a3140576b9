/*
 * SDL2 output for the mixer. Start opens the default device with the mixer's rate and channel
 * count in native 16-bit samples. SDL's audio thread then asks the mixer for each buffer until
 * Stop closes the device.
 */
#include <SDL.h>

#include "platform/sdl/sdl_functions.h"

#include "platform/audio_output.h"
#include "platform/sdl/sdl_backend.h"

namespace platform::sdl {
namespace {

class SdlAudioOutput final : public AudioOutput {
 public:
  ~SdlAudioOutput() override { Stop(); }

  bool Start(AudioMixer* mixer) override {
    // Stopping first means a second Start closes the old device and keeps the subsystem's inits
    // and quits paired.
    Stop();
    if (!mixer || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    mixer_ = mixer;
    SDL_AudioSpec want = {};
    want.freq = static_cast<int>(kMixRate);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(kMixChannels);
    want.samples = 2048;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have = {};
    // No changes allowed: SDL converts to whatever the card wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      // Undoes this Start's init so the counts stay paired.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      mixer_ = nullptr;
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Stop() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    // The mixer is dropped only after the close has waited out the callback.
    mixer_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  static void SDLCALL Callback(void* self, Uint8* stream, int len) {
    auto* out = static_cast<SdlAudioOutput*>(self);
    // len is in bytes, two per sample per channel: with two channels, 8192 bytes are 2048 frames.
    out->mixer_->Mix(reinterpret_cast<std::int16_t*>(stream), static_cast<std::uint32_t>(len) / (2 * kMixChannels));
  }

  AudioMixer* mixer_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenAudioOutput() { return std::make_unique<SdlAudioOutput>(); }

}  // namespace platform::sdl
