// Writes RIFF WAVE files: PCM, or any format record with its data, with named cue points (a
// "cue " chunk and "labl" texts in a LIST "adtl"), and Ogg Vorbis encoded from PCM and wrapped
// in a WAV under WAVE_FORMAT_VESK_VORBIS. Used by the data tool and by tests.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sound/wav_stream.h"

struct WavContents {
  // Written as a 16-byte record for PCM, 20 bytes for IMA ADPCM, else 18 bytes.
  WaveFormat format;
  std::vector<std::uint8_t> data;
  std::optional<std::uint32_t> fact;
  // (label text, sample position), in file order.
  std::vector<std::pair<std::string, std::uint32_t>> labels;
};

std::vector<std::uint8_t> WriteWav(const WavContents& contents);

// The format record of 16-bit (or 8-bit) PCM.
WaveFormat PcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits = 16);

// Encodes interleaved 16-bit samples (frames × channels) with libvorbisenc at a quality from
// -0.1 to 1.0 into Ogg pages. Empty on failure (channels other than 1 or 2, a bad rate).
std::vector<std::uint8_t> EncodeOggVorbis(const std::int16_t* samples, std::uint32_t frames, std::uint16_t channels,
                                          std::uint32_t rate, float quality);

// The WAV that holds those pages; the "fmt " record gives channels and rate as well.
WavContents VorbisWavContents(std::vector<std::uint8_t> ogg, std::uint16_t channels, std::uint32_t rate,
                          std::uint32_t frames);
