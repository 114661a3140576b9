// Turns a WAV file into a flow of PCM bytes for the sound buffers. PCM passes through as
// stored; IMA ADPCM and Ogg Vorbis in WAV are converted block by block into a ring buffer.
// Looping: at the end of the data the decoder goes back to the loop start (the file's "loop"
// label, or given by the caller) and keeps delivering. One decoder per sound, main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/class_ids.h"  // CLSID_VeskPcmDecorder
#include "core/ref_ptr.h"
#include "sound/pcm_converter.h"
#include "sound/ring_buffer.h"
#include "sound/wav_stream.h"
#include "storage/stream.h"

struct IGPcmDecoder : IUnknown {
  // 0 (pass-through) or 1 (conversion) on success, E_FAIL when the file is refused.
  virtual HRESULT Open(IGStream* stream) = 0;
  // Opens the virtual path and calls Open; E_FAIL when the path does not open.
  virtual HRESULT OpenFile(const char* path) = 0;
  // Releases the reader, the converter and the buffers. Returns 0.
  virtual HRESULT Close() = 0;
  // SetLoop(loop, position of the label "loop", else 0).
  virtual HRESULT SetLoopFromLabel(std::uint8_t loop) = 0;
  // Takes effect at the next end of the data. Returns 0.
  virtual HRESULT SetLoop(std::uint8_t loop, std::uint32_t start_sample) = 0;
  // PCM goes to the block holding the sample; IMA ADPCM to the start of its block; other
  // formats back to their beginning. Returns 0.
  virtual HRESULT Seek(std::uint32_t sample) = 0;
  // Fills up to count bytes; fewer only at the end of a sound that does not loop, or when the
  // codec fails.
  virtual std::uint32_t Decode(void* buffer, std::uint32_t count) = 0;
  // The PCM format delivered; valid after Open.
  virtual const WaveFormat* GetFormat() = 0;
  // The length of the data in milliseconds; 0 without a file.
  virtual std::uint32_t GetLengthMs() = 0;
  // Bytes of output that hold that many seconds (rounded through the codec); 0 when unknown.
  virtual std::uint32_t GetBufferBytes(std::uint32_t seconds) = 0;
};

class VeskPcmDecorder : public VeskUnknown<IGPcmDecoder> {
 public:
  VeskPcmDecorder() = default;
  VeskPcmDecorder(const VeskPcmDecorder&) = delete;
  VeskPcmDecorder& operator=(const VeskPcmDecorder&) = delete;
  ~VeskPcmDecorder() override { Close(); }

  // Besides what the reader refuses, Open refuses a file whose average bytes per second is 0
  // (its length could not be given) and a compressed format we have no converter for.
  HRESULT Open(IGStream* stream) override;
  HRESULT OpenFile(const char* path) override;
  HRESULT Close() override;
  HRESULT SetLoopFromLabel(std::uint8_t loop) override;
  HRESULT SetLoop(std::uint8_t loop, std::uint32_t start_sample) override;
  HRESULT Seek(std::uint32_t sample) override;
  std::uint32_t Decode(void* buffer, std::uint32_t count) override;
  const WaveFormat* GetFormat() override { return &output_; }
  std::uint32_t GetLengthMs() override;
  std::uint32_t GetBufferBytes(std::uint32_t seconds) override;

 private:
  std::uint32_t DecodePassThrough(std::uint8_t* out, std::uint32_t count);
  std::uint32_t DecodeConverted(std::uint8_t* out, std::uint32_t count);
  // Converts one source block into the ring; sets the end flag at the end of the data.
  // False when the codec fails.
  bool Refill();
  // The reader position of the loop start.
  void SeekToLoopStart();
  // Byte offset of the PCM block holding the sample, in 64 bits.
  std::uint64_t PcmOffset(std::uint32_t sample);
  bool IsIma() { return reader_ && reader_->Format().format_tag == WAVE_FORMAT_IMA_ADPCM; }

  bool pass_through_ = false;
  bool loop_ = false;
  std::uint32_t loop_start_ = 0;
  ref_ptr<VeskWavStream> reader_;
  WaveFormat output_;
  std::unique_ptr<VeskPcmConverter> converter_;
  std::vector<std::uint8_t> source_block_;
  std::vector<std::uint8_t> dest_block_;
  std::unique_ptr<VeskRingBuffer> ring_;
  // Set at the end of the data; kept until the decoder seeks.
  bool end_ = false;
};
