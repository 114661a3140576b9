/*
 * Opens the sound output: a factory installed by SetAudioOutputFactory takes precedence over the
 * current backend's own output.
 */
#include "platform/audio_output.h"

#include "platform/backend.h"

namespace platform {
namespace {
AudioOutputFactory g_factory = nullptr;
}

std::unique_ptr<AudioOutput> OpenAudioOutput() {
  if (g_factory) return g_factory();
  return GetBackend().OpenAudioOutput();
}

AudioOutputFactory SetAudioOutputFactory(AudioOutputFactory factory) {
  AudioOutputFactory previous = g_factory;
  g_factory = factory;
  return previous;
}

}  // namespace platform
