/*
 * Decodes IMA ADPCM wave data into 16-bit PCM. MakePcmConverter checks the source format and
 * builds an ImaAdpcmConverter, whose Convert decodes whole blocks through DecodeImaAdpcmBlock. A
 * block holds a 4-byte header per channel with the first sample and a step index, then 4-byte
 * words of eight 4-bit codes each, interleaved by channel. The ImaChannel state lives only within
 * one block; nothing carries over to the next.
 */
#include <algorithm>

#include "sound/pcm_converter.h"

namespace {

constexpr std::int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::int8_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int predictor;
  int index;
  // Turns one 4-bit code into the next sample. Bits 0-2 add fractions of the current step to an
  // eighth of it, bit 3 makes the change negative, and the code then moves the step index, kept
  // within the 89 table entries. With a step of 16 and code 5, diff is 2 + 4 + 16 = 22, so the
  // predictor rises by 22.
  std::int16_t Step(unsigned code) {
    const int step = kStepTable[index];
    int diff = step >> 3;
    if (code & 1) diff += step >> 2;
    if (code & 2) diff += step >> 1;
    if (code & 4) diff += step;
    predictor = code & 8 ? predictor - diff : predictor + diff;
    predictor = std::clamp(predictor, -32768, 32767);
    index = std::clamp(index + kIndexTable[code], 0, 88);
    return static_cast<std::int16_t>(predictor);
  }
};

class ImaAdpcmConverter final : public VeskPcmConverter {
 public:
  ImaAdpcmConverter(const WaveFormat& f)
      : channels_(f.channels), block_align_(f.block_align), samples_per_block_(f.samples_per_block) {}

  std::uint32_t SourceSize(std::uint32_t dest_bytes) const override {
    // Rounds down to whole decoded blocks but asks for at least one, so a destination smaller than
    // one block's output still gets a full block's source size.
    return std::max<std::uint32_t>(1, dest_bytes / BlockOutput()) * block_align_;
  }
  std::uint32_t DestSize(std::uint32_t source_bytes) const override {
    return source_bytes / block_align_ * BlockOutput();
  }
  bool Convert(const std::uint8_t* source, std::uint32_t source_bytes, std::uint8_t* dest, std::uint32_t dest_bytes,
               std::uint32_t* used, std::uint32_t* produced) override {
    // Only whole blocks on both sides; leftover source bytes stay unconsumed, as *used reports.
    const std::uint32_t blocks = std::min(source_bytes / block_align_, dest_bytes / BlockOutput());
    for (std::uint32_t b = 0; b < blocks; ++b) {
      DecodeImaAdpcmBlock(source + b * block_align_, channels_, samples_per_block_,
                          reinterpret_cast<std::int16_t*>(dest + b * BlockOutput()));
    }
    *used = blocks * block_align_;
    *produced = blocks * BlockOutput();
    return true;
  }

 private:
  // Bytes of 16-bit output per block: 2041 samples in stereo give 2041 * 2 * 2 = 8164.
  std::uint32_t BlockOutput() const { return samples_per_block_ * channels_ * 2; }
  std::uint16_t channels_;
  std::uint32_t block_align_;
  std::uint32_t samples_per_block_;
};

}  // namespace

// The most samples a block of block_align bytes can hold: the header sample plus eight per word.
// Mono 36-byte blocks give 1 + 32 / 4 * 8 = 65; the result is 0 when the block cannot even hold
// the headers.
std::uint32_t ImaSamplesPerBlockLimit(std::uint32_t block_align, std::uint16_t channels) {
  if (channels == 0 || block_align < 4u * channels) return 0;
  // Whole 4-byte words per channel carry eight codes each.
  return 1 + (block_align - 4u * channels) / (4u * channels) * 8;
}

void DecodeImaAdpcmBlock(const std::uint8_t* block, std::uint16_t channels, std::uint32_t samples_per_block,
                         std::int16_t* out) {
  ImaChannel state[2];
  for (unsigned c = 0; c < channels; ++c) {
    const std::uint8_t* h = block + 4 * c;
    state[c].predictor = static_cast<std::int16_t>(h[0] | h[1] << 8);
    state[c].index = std::min<int>(h[2], 88);
    out[c] = static_cast<std::int16_t>(state[c].predictor);
  }
  const std::uint8_t* data = block + 4 * channels;
  for (std::uint32_t k = 1; k < samples_per_block; ++k) {
    const std::uint32_t code_index = k - 1;
    const std::uint32_t word = code_index / 8, in_word = code_index % 8;
    for (unsigned c = 0; c < channels; ++c) {
      // Sample k uses code k - 1. For stereo, k = 10 gives code 9, which is word 1 and in_word 1,
      // so channel 1 reads byte (1 * 2 + 1) * 4 + 0 = 12 and takes its high nibble, since codes
      // alternate low nibble first.
      const std::uint8_t byte = data[(word * channels + c) * 4 + in_word / 2];
      const unsigned code = in_word & 1 ? byte >> 4 : byte & 15;
      out[k * channels + c] = state[c].Step(code);
    }
  }
}

std::unique_ptr<VeskPcmConverter> MakePcmConverter(VeskWavStream& reader, WaveFormat* out) {
  const WaveFormat& f = reader.Format();
  if (f.format_tag == WAVE_FORMAT_VESK_VORBIS) return MakeVorbisConverter(reader, out);
  if (f.format_tag != WAVE_FORMAT_IMA_ADPCM) return nullptr;
  // Checking samples_per_block against the limit keeps every code read inside the block; only one
  // or two channels of 4-bit codes pass.
  if (f.channels < 1 || f.channels > 2 || f.bits_per_sample != 4 || f.samples_per_block == 0 ||
      f.samples_per_block > ImaSamplesPerBlockLimit(f.block_align, f.channels))
    return nullptr;
  *out = WaveFormat();
  out->format_tag = WAVE_FORMAT_PCM;
  out->channels = f.channels;
  out->samples_per_sec = f.samples_per_sec;
  out->block_align = static_cast<std::uint16_t>(2 * f.channels);
  out->avg_bytes_per_sec = f.samples_per_sec * out->block_align;
  out->bits_per_sample = 16;
  return std::make_unique<ImaAdpcmConverter>(f);
}
