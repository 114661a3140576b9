// Small sound fixtures for tests: memory files, sample patterns, WAV files, decoding all.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/ref_ptr.h"
#include "sound/pcm_decoder.h"
#include "sound/wav_writer.h"
#include "storage/mem_stream.h"

namespace sound_test {

// Rewinds after writing so that a reader starts at the first byte rather than at the end of the
// data.
inline ref_ptr<IGStream> MemFile(const std::vector<std::uint8_t>& bytes) {
  ref_ptr<IGStream> s(new VeskMemStream());
  s->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  s->Seek(0);
  return s;
}

inline std::vector<std::uint8_t> Le16(const std::vector<std::int16_t>& samples) {
  ByteWriter w;
  // The cast to unsigned keeps the two's-complement bits, so negative samples survive the trip
  // back through FromLe16.
  for (std::int16_t s : samples) w.U16(static_cast<std::uint16_t>(s));
  return std::move(w.bytes());
}

inline std::vector<std::int16_t> FromLe16(const std::vector<std::uint8_t>& bytes) {
  // An odd trailing byte is dropped: five bytes give two samples.
  std::vector<std::int16_t> out(bytes.size() / 2);
  // The low byte comes first, so bytes 0xFE, 0xFF give 0xFFFE, which the cast turns into -2.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return out;
}

// Sample i of every channel: distinct and easy to recognise.
inline std::vector<std::int16_t> Ramp(std::uint32_t frames, std::uint16_t channels) {
  std::vector<std::int16_t> v(std::size_t(frames) * channels);
  // Frames are interleaved by channel. The modulo keeps values inside the int16 range, and
  // channels other than 0 are negated, so stereo frame 5 holds 5 and -5.
  for (std::uint32_t i = 0; i < frames; ++i)
    for (std::uint16_t c = 0; c < channels; ++c) v[i * channels + c] = static_cast<std::int16_t>((i % 30000) * (c ? -1 : 1));
  return v;
}

inline std::vector<std::int16_t> Sine(std::uint32_t frames, std::uint16_t channels, double hz, std::uint32_t rate) {
  std::vector<std::int16_t> v(std::size_t(frames) * channels);
  // Channel c plays at hz times (c + 1), so a 440 Hz stereo call puts 880 Hz on the second
  // channel. The amplitude of 12000 stays inside the int16 range.
  for (std::uint32_t i = 0; i < frames; ++i)
    for (std::uint16_t c = 0; c < channels; ++c)
      v[i * channels + c] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * hz * (c + 1) * i / rate));
  return v;
}

inline std::vector<std::uint8_t> PcmWav(const std::vector<std::int16_t>& samples, std::uint16_t channels,
                                        std::uint32_t rate, std::vector<std::pair<std::string, std::uint32_t>> labels = {}) {
  WavContents contents;
  contents.format = PcmFormat(channels, rate);
  contents.data = Le16(samples);
  contents.labels = std::move(labels);
  return WriteWav(contents);
}

// Two seconds of 44.1 kHz stereo holding one level per channel, as a WAV file's bytes.
inline std::vector<std::uint8_t> LevelWav(std::int16_t left, std::int16_t right) {
  std::vector<std::int16_t> s(2 * 44100);
  // Even indices hold the left channel and odd indices the right.
  for (std::size_t i = 0; i < s.size(); i += 2) {
    s[i] = left;
    s[i + 1] = right;
  }
  return PcmWav(s, 2, 44100);
}

// Everything the decoder delivers in calls of piece bytes, up to limit bytes.
inline std::vector<std::uint8_t> DecodeAll(IGPcmDecoder* d, std::uint32_t limit, std::uint32_t piece = 3000) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> buffer(piece);
  while (out.size() < limit) {
    // Each request is capped by the bytes still wanted, so the output never passes limit; for
    // example, limit 7000 with piece 3000 asks for 3000, 3000 and then 1000.
    const std::uint32_t n = d->Decode(buffer.data(), std::min<std::uint32_t>(piece, limit - out.size()));
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    // A decoder that returns 0 ends the loop early, so a short stream yields fewer than limit
    // bytes.
    if (n == 0) break;
  }
  return out;
}

}  // namespace sound_test
