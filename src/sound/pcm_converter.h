// Conversion of a compressed WAV format to 16-bit PCM, block by block, for the decoder:
// IMA ADPCM (our own decoder) and Ogg Vorbis pages in a WAV (libvorbis). PCM itself never
// reaches a converter: the decoder passes it through.
#pragma once
#include <cstdint>
#include <memory>

#include "sound/wav_stream.h"

class VeskPcmConverter {
 public:
  virtual ~VeskPcmConverter() = default;

  // Source bytes whose output fills at most dest_bytes (whole blocks, at least one); 0 when
  // the figure cannot be given.
  virtual std::uint32_t SourceSize(std::uint32_t dest_bytes) const = 0;
  // Output bytes room enough for one call of Convert with source_bytes; 0 when unknown.
  virtual std::uint32_t DestSize(std::uint32_t source_bytes) const = 0;
  // Converts from the source bytes as much as fits the destination. used: source bytes taken
  // (the rest is to be handed in again); produced: output bytes. False on a codec failure.
  virtual bool Convert(const std::uint8_t* source, std::uint32_t source_bytes, std::uint8_t* dest,
                       std::uint32_t dest_bytes, std::uint32_t* used, std::uint32_t* produced) = 0;
  // Whether output is still held inside the codec after the last Convert.
  virtual bool HasPending() const { return false; }
  // Forgets everything decoded: the next Convert starts a new pass from the first byte of the
  // data.
  virtual void Restart() {}
};

// A converter for the reader's format, the PCM output format it gives in out, or null when
// the format is not one we convert or its record is inconsistent. The reader may be read
// meanwhile; it is left at position 0.
std::unique_ptr<VeskPcmConverter> MakePcmConverter(VeskWavStream& reader, WaveFormat* out);

// Decodes one IMA ADPCM block (the standard layout: per channel a 4-byte header with the first
// sample and the step index, then 4-byte words of eight 4-bit codes per channel in turn) into
// samples_per_block interleaved 16-bit frames. block holds block_align bytes; the caller has
// checked that samples_per_block fits (ImaSamplesPerBlockLimit).
void DecodeImaAdpcmBlock(const std::uint8_t* block, std::uint16_t channels, std::uint32_t samples_per_block,
                         std::int16_t* out);
// The most samples per channel a block of block_align bytes holds; 0 when it holds no header.
std::uint32_t ImaSamplesPerBlockLimit(std::uint32_t block_align, std::uint16_t channels);

std::unique_ptr<VeskPcmConverter> MakeVorbisConverter(VeskWavStream& reader, WaveFormat* out);
