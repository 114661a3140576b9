// Reads a RIFF WAVE file from any stream and presents the samples of its "data" chunk as a
// stream of its own (position 0 is the first byte of the chunk). While opening it keeps the
// "fmt " record, the "fact" sample count and the named cue points ("labl" texts in a LIST of
// type "adtl"); the label "loop" marks where a looping sound starts again.
//
// File layout (little-endian): "RIFF", u32 size (file length - 8), "WAVE", then chunks of a
// 4-byte id, a u32 content size, the content and one pad byte after an odd size.
//   "fmt "  format tag u16, channels u16, rate u32, average bytes per second u32, block
//           alignment u16, bits per sample u16, extra size u16; IMA ADPCM (tag 0x11) follows
//           with samples per block u16. At least 14 bytes; a later "fmt " replaces an earlier.
//   "data"  the samples; not read while opening. A size past the end of the file ends there.
//   "fact"  u32 sample count, taken when its size is 4 and a "fmt " came before.
//   "cue "  u32 count, then points of 24 bytes: u32 id, u32 sample position, 16 unused bytes.
//   "LIST"  u32 type; for "adtl", sub-chunks framed as above, "labl" = u32 cue id + text + NUL.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "storage/stream.h"

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
constexpr std::uint16_t WAVE_FORMAT_IMA_ADPCM = 0x11;
// Ogg Vorbis pages wrapped in a WAV "data" chunk; a tag of our own in the range the registry
// leaves to private use. The "fmt " record carries no codec setup: the stream's own header
// packets do.
constexpr std::uint16_t WAVE_FORMAT_VESK_VORBIS = 0x7656;

// The standard wave format header; the extra word is the samples per block of IMA ADPCM.
struct WaveFormat {
  std::uint16_t format_tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samples_per_sec = 0;
  std::uint32_t avg_bytes_per_sec = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits_per_sample = 0;
  std::uint16_t extra_size = 0;
  std::uint16_t samples_per_block = 0;  // IMA ADPCM only; 0 when the record has no such word

  // The fields of a record of at least 18 bytes (missing bytes read as 0).
  static WaveFormat Parse(const std::vector<std::uint8_t>& record);
};

class VeskWavStream : public VeskUnknown<IGStream> {
 public:
  VeskWavStream() = default;
  VeskWavStream(const VeskWavStream&) = delete;
  VeskWavStream& operator=(const VeskWavStream&) = delete;
  ~VeskWavStream() override = default;

  // Attaches stream (positioned at the file's first byte), walks the chunks, builds the labels
  // and moves to position 0. 1 on success, 0 on failure: a short header or chunk header
  // before the end the RIFF size gives, a wrong "RIFF"/"WAVE" word, a "fmt " under 14 bytes or
  // reaching past the file, no "fmt " at all, or IMA ADPCM with a record under 20 bytes or 0
  // samples per block. IMA ADPCM without "fact" is reported in the warning box and accepted.
  int Open(IGStream* stream);

  // Read and Seek work inside the data chunk; Write writes nothing.
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  std::uint32_t Write(const void*, std::uint32_t) override { return 0; }
  // Clamps to the data size; returns the source's result.
  std::int32_t Seek(std::int32_t position) override;
  std::int32_t GetSize() override { return static_cast<std::int32_t>(data_size_); }
  std::int32_t Tell() override { return static_cast<std::int32_t>(position_); }

  // The sample position stored under exactly this label (case-sensitive), or -1.
  std::int64_t FindLabel(const char* text) const;

  // The decoder's view of the file.
  bool HasFormat() const { return !format_record_.empty(); }
  const std::vector<std::uint8_t>& FormatRecord() const { return format_record_; }
  const WaveFormat& Format() const { return format_; }
  std::uint32_t DataSize() const { return data_size_; }
  bool HasFact() const { return has_fact_; }
  std::uint32_t FactSamples() const { return fact_samples_; }
  // Releases the source and the format record.
  void Close();

 private:
  bool Walk();

  std::map<std::string, std::uint32_t> labels_;
  std::vector<std::uint8_t> format_record_;  // max(chunk size, 18) bytes, zero-filled
  WaveFormat format_;
  ref_ptr<IGStream> source_;
  std::uint32_t position_ = 0;
  std::uint32_t data_offset_ = 0;
  std::uint32_t data_size_ = 0;
  std::uint32_t fact_samples_ = 0;
  bool has_fact_ = false;
};
