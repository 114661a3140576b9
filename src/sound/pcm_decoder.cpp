/*
 * Reads one WAV file either straight through (PCM) or through a converter whose output is staged
 * in a ring buffer. Open picks the mode and sizes the source block, destination block and ring.
 * Decode then pulls bytes, calling Refill whenever the ring is empty, and when the data ends with
 * looping on it repositions the reader through SeekToLoopStart. Reader positions are byte offsets
 * within the data, clamped to 32-bit signed. Sample positions become offsets through block_align,
 * or through whole IMA blocks. end_ stays set until Seek or a loop clears it.
 */
#include "sound/pcm_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "sound/sound_file.h"

namespace {

// Output one conversion pass aims at.
constexpr std::uint32_t kPassOutputBytes = 100000;

// Saturates a 64-bit byte offset at INT32_MAX so it fits the 32-bit signed position handed to the
// reader; 3,000,000,000 becomes 2,147,483,647.
std::int32_t ClampOffset(std::uint64_t offset) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(offset, std::numeric_limits<std::int32_t>::max()));
}

// Rounds up: CeilDiv(20, 8) is 3, so a partial block counts as a whole one.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

HRESULT VeskPcmDecorder::Open(IGStream* stream) {
  // Closing first means a reopened decoder drops the previous converter, buffers and end flag.
  Close();
  reader_ = ref_ptr<VeskWavStream>(new VeskWavStream());
  if (!reader_->Open(stream) || !reader_->HasFormat()) return E_FAIL;
  const WaveFormat& f = reader_->Format();
  // GetLengthMs divides by this rate, so a zero rate is refused here.
  if (f.avg_bytes_per_sec == 0) return E_FAIL;
  if (f.format_tag == WAVE_FORMAT_PCM) {
    pass_through_ = true;
    output_ = f;
    // The output is plain PCM, so the copied source format's samples_per_block does not apply.
    output_.samples_per_block = 0;
    return 0;
  }
  pass_through_ = false;
  output_ = WaveFormat();
  output_.format_tag = WAVE_FORMAT_PCM;
  // MakePcmConverter fills in the rest of output_ and leaves the reader at position 0.
  converter_ = MakePcmConverter(*reader_, &output_);
  if (!converter_) return E_FAIL;
  // Gets the source bytes, in whole blocks, for about 100000 output bytes, then the output room
  // that source needs. A 0 from either call means the converter cannot size a pass.
  const std::uint32_t source_bytes = converter_->SourceSize(kPassOutputBytes);
  const std::uint32_t dest_bytes = source_bytes ? converter_->DestSize(source_bytes) : 0;
  // A pass is a fraction of a second; a header that asks for buffers beyond this is damaged.
  constexpr std::uint32_t kPassLimit = 1u << 24;
  if (source_bytes == 0 || dest_bytes == 0 || source_bytes > kPassLimit || dest_bytes > kPassLimit) return E_FAIL;
  source_block_.assign(source_bytes, 0);
  dest_block_.assign(dest_bytes, 0);
  // Refill only runs when the ring is empty, so one pass of at most dest_bytes always fits in a
  // ring of twice that size.
  ring_ = std::make_unique<VeskRingBuffer>(static_cast<std::int32_t>(2 * dest_bytes));
  // Returns 1 so callers can tell conversion from the 0 of pass-through.
  return 1;
}

HRESULT VeskPcmDecorder::OpenFile(const char* path) {
  ref_ptr<IGStream> stream = OpenSoundFile(path);
  return stream ? Open(stream.get()) : E_FAIL;
}

HRESULT VeskPcmDecorder::Close() {
  converter_.reset();
  if (reader_) reader_->Close();
  source_block_.clear();
  dest_block_.clear();
  ring_.reset();
  end_ = false;
  return 0;
}

HRESULT VeskPcmDecorder::SetLoopFromLabel(std::uint8_t loop) {
  // FindLabel gives a negative value when there is no such label, and the loop then starts at
  // sample 0.
  const std::int64_t at = reader_ ? reader_->FindLabel("loop") : -1;
  return SetLoop(loop, at < 0 ? 0 : static_cast<std::uint32_t>(at));
}

HRESULT VeskPcmDecorder::SetLoop(std::uint8_t loop, std::uint32_t start_sample) {
  loop_ = loop != 0;
  loop_start_ = start_sample;
  return 0;
}

std::uint64_t VeskPcmDecorder::PcmOffset(std::uint32_t sample) {
  // For PCM, block_align is the bytes per frame. Sample 300,000,000 of 16-bit stereo (4 bytes per
  // frame) is offset 1,200,000,000, and multiplying in 64 bits keeps the product from wrapping.
  return std::uint64_t(reader_->Format().block_align) * sample;
}

void VeskPcmDecorder::SeekToLoopStart() {
  const WaveFormat& f = reader_->Format();
  if (pass_through_) {
    // With block_align 0, the loop start is used as a byte offset itself.
    reader_->Seek(ClampOffset(f.block_align ? PcmOffset(loop_start_) : loop_start_));
  } else if (IsIma()) {
    // Goes back to the start of the block holding the loop start. With 8-byte blocks of 9 samples,
    // sample 13 lies in block 1, at offset 8.
    reader_->Seek(ClampOffset(std::uint64_t(loop_start_ / f.samples_per_block) * f.block_align));
  } else {
    // A converter other than IMA cannot seek inside the data, so the reader goes back to byte 0
    // and the codec starts a fresh pass.
    reader_->Seek(0);
    converter_->Restart();
  }
}

HRESULT VeskPcmDecorder::Seek(std::uint32_t sample) {
  if (!reader_ || !reader_->HasFormat()) return 0;
  const WaveFormat& f = reader_->Format();
  if (pass_through_) {
    if (f.block_align) reader_->Seek(ClampOffset(PcmOffset(sample)));
    return 0;
  }
  if (!converter_) return 0;
  // Drops queued output and the end flag so that decoding resumes from the new place.
  ring_->Reset();
  end_ = false;
  if (IsIma()) {
    reader_->Seek(ClampOffset(std::uint64_t(sample / f.samples_per_block) * f.block_align));
  } else {
    reader_->Seek(0);
    converter_->Restart();
  }
  return 0;
}

std::uint32_t VeskPcmDecorder::Decode(void* buffer, std::uint32_t count) {
  if (!reader_ || !reader_->HasFormat() || (!pass_through_ && !converter_)) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  return pass_through_ ? DecodePassThrough(out, count) : DecodeConverted(out, count);
}

std::uint32_t VeskPcmDecorder::DecodePassThrough(std::uint8_t* out, std::uint32_t count) {
  std::uint32_t delivered = 0;
  bool after_loop_seek = false;
  while (delivered < count) {
    const std::uint32_t got = reader_->Read(out + delivered, count - delivered);
    delivered += got;
    // A short read means the data ran out. Either a full read or a short one without looping ends
    // the call.
    if (delivered == count || !loop_) break;
    // An empty loop region gives nothing after the seek back: end instead of spinning.
    if (after_loop_seek && got == 0) break;
    SeekToLoopStart();
    after_loop_seek = true;
  }
  return delivered;
}

// looped and produced_since_loop catch a loop pass that yields nothing, such as a loop start past
// the data, which would otherwise seek back forever.
std::uint32_t VeskPcmDecorder::DecodeConverted(std::uint8_t* out, std::uint32_t count) {
  std::uint32_t delivered = 0;
  bool looped = false, produced_since_loop = false;
  while (delivered < count) {
    if (ring_->Fill() == 0) {
      if (end_) {
        if (!loop_ || (looped && !produced_since_loop)) break;
        SeekToLoopStart();
        end_ = false;
        looped = true;
        produced_since_loop = false;
        continue;
      }
      if (!Refill()) {
        end_ = true;
        // The loop flag is cleared here, so the end stays final until the caller sets a loop
        // again.
        loop_ = false;  // a failing codec would fail again on every pass
        break;
      }
      if (ring_->Fill() > 0) produced_since_loop = true;
      continue;
    }
    // The request is capped at 2^30 so it fits the ring's 32-bit signed count.
    delivered += static_cast<std::uint32_t>(
        ring_->GetData(out + delivered, static_cast<std::int32_t>(std::min<std::uint32_t>(count - delivered, 1u << 30))));
  }
  return delivered;
}

bool VeskPcmDecorder::Refill() {
  const WaveFormat& f = reader_->Format();
  const std::uint32_t start = static_cast<std::uint32_t>(reader_->Tell());
  // Zeroing first leaves zeros after a short read, and the IMA rounding below decodes them as
  // padding.
  std::fill(source_block_.begin(), source_block_.end(), 0);
  const auto source_bytes = static_cast<std::uint32_t>(source_block_.size());
  std::uint32_t e = reader_->Read(source_block_.data(), source_bytes);
  const bool short_read = e < source_bytes;
  bool last = false;
  if (IsIma()) {
    const std::uint32_t block = f.block_align;
    const std::uint64_t blocks_read = CeilDiv(reader_->Tell(), block);
    // A partial last block is still a block; without "fact" every block of the data counts.
    const std::uint64_t total_blocks =
        reader_->HasFact() ? CeilDiv(reader_->FactSamples(), f.samples_per_block) : CeilDiv(reader_->DataSize(), block);
    last = blocks_read >= total_blocks || short_read;
    // Rounds e up to whole blocks so a partial last block still decodes: 20 bytes of 8-byte blocks
    // become 24.
    if (last) e = static_cast<std::uint32_t>(std::min<std::uint64_t>(CeilDiv(e, block) * block, source_bytes));
  }
  std::uint32_t used = 0, produced = 0;
  // Convert also runs with no new source while the codec still holds output, so a pass larger than
  // dest_block_ is drained over later calls.
  if ((e > 0 || converter_->HasPending()) && !converter_->Convert(source_block_.data(), e, dest_block_.data(),
                                    static_cast<std::uint32_t>(dest_block_.size()), &used, &produced))
    return false;
  // Moves the reader to just past the bytes Convert consumed, so the rest is read again next time.
  reader_->Seek(ClampOffset(std::uint64_t(start) + used));
  if (IsIma()) {
    if (last && reader_->HasFact()) {
      // Never more than the "fact" count, never more than was decoded.
      const std::uint32_t frame = output_.block_align;
      // Example with 8-byte blocks of 9 samples and fact 20: a pass from offset 0 that produces 27
      // frames has left 20, so produced becomes 20 frames.
      const std::uint64_t first_sample = std::uint64_t(start / f.block_align) * f.samples_per_block;
      const std::uint64_t left = reader_->FactSamples() > first_sample ? reader_->FactSamples() - first_sample : 0;
      produced = static_cast<std::uint32_t>(std::min<std::uint64_t>(produced / frame, left) * frame);
    }
    end_ = last;
  } else {
    // Ends when a short read was wholly consumed with nothing pending, or when a pass made no
    // progress at all.
    end_ = (short_read && used == e && !converter_->HasPending()) || (used == 0 && produced == 0);
  }
  ring_->AddData(dest_block_.data(), static_cast<std::int32_t>(produced));
  return true;
}

std::uint32_t VeskPcmDecorder::GetLengthMs() {
  if (!reader_ || !reader_->HasFormat() || reader_->Format().avg_bytes_per_sec == 0) return 0;
  // A file may claim a tiny byte rate: saturate rather than overflow.
  const std::uint64_t ms = std::uint64_t(reader_->DataSize()) * 1000 / reader_->Format().avg_bytes_per_sec;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, UINT32_MAX));
}

std::uint32_t VeskPcmDecorder::GetBufferBytes(std::uint32_t seconds) {
  // Example: 16-bit stereo at 44100 Hz for 4 seconds is 4 × 44100 × 4 = 705,600 bytes. The 2^30
  // cap keeps the figure within 32 bits.
  const std::uint64_t figure = std::uint64_t(output_.block_align) * output_.samples_per_sec * seconds;
  const auto bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(figure, 1u << 30));
  if (pass_through_ || !converter_) return bytes;
  // Rounds through the codec: first whole source blocks for that output, then the output those
  // blocks give.
  const std::uint32_t source = converter_->SourceSize(bytes);
  return source ? converter_->DestSize(source) : 0;
}
