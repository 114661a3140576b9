/*
 * Tests the decoder on WAV files built in memory by the sound fixtures, with the platform headless
 * so message boxes are recorded rather than shown. The PCM cases cover lengths, the short read at
 * the end, loop labels, loop starts placed by block alignment, 64-bit offsets in a data chunk near
 * 2 GiB, empty loop regions and refusals at Open. The IMA cases check hand-worked blocks, trimming
 * by fact and loops aligned to blocks. The Vorbis cases check fidelity by signal-to-noise ratio,
 * looping from the beginning and output beyond one pass. DecodeAll returns bytes, so its sizes
 * count two per 16-bit sample.
 */
#include "sound/pcm_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/backend.h"
#include "platform/message_box.h"
#include "test_support/sound_fixtures.h"

namespace {

using namespace sound_test;
using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

class PcmDecoderTest : public ::testing::Test {
 protected:
  // Each test starts on the headless backend with an empty record of message boxes, which the ring
  // buffer test counts.
  void SetUp() override {
    platform::UseHeadless();
    platform::headless::ClearMessageBoxes();
  }
  // Opens from memory and checks the result: 0 for pass-through PCM, 1 for a converted format,
  // E_FAIL for a refusal.
  ref_ptr<VeskPcmDecorder> Open(const Bytes& file, HRESULT expect = 0) {
    ref_ptr<VeskPcmDecorder> d(new VeskPcmDecorder());
    EXPECT_EQ(d->Open(MemFile(file).get()), expect);
    return d;
  }
};

// --- PCM -------------------------------------------------------------------------------------

TEST_F(PcmDecoderTest, PcmWithoutLoopEndsShortThenGivesNothing) {
  const Samples s = Ramp(1000, 2);
  auto d = Open(PcmWav(s, 2, 44100));
  EXPECT_EQ(d->GetFormat()->format_tag, WAVE_FORMAT_PCM);
  // 1000 stereo frames of 16 bits make 4000 bytes of data.
  EXPECT_EQ(d->GetLengthMs(), 22u);  // 4000 bytes at 176400 per second
  // 4 seconds × 44100 frames × 4 bytes per frame; PCM needs no rounding through a codec.
  EXPECT_EQ(d->GetBufferBytes(4), 4u * 176400);
  Bytes buf(3000);
  // The first read fills the buffer, the second gets the remaining 1000 bytes, and without a loop
  // the third gets nothing.
  EXPECT_EQ(d->Decode(buf.data(), 3000), 3000u);
  EXPECT_EQ(d->Decode(buf.data(), 3000), 1000u);
  EXPECT_EQ(d->Decode(buf.data(), 3000), 0u);
}

TEST_F(PcmDecoderTest, LengthOfATinyByteRateSaturates) {
  WavContents contents;
  contents.format = PcmFormat(1, 8000);
  contents.format.avg_bytes_per_sec = 1;
  contents.data = Bytes(5000000);
  // 5,000,000 bytes × 1000 / 1 byte per second is 5,000,000,000 ms, above UINT32_MAX, so the
  // length saturates.
  EXPECT_EQ(Open(WriteWav(contents))->GetLengthMs(), UINT32_MAX);
}

TEST_F(PcmDecoderTest, PcmLoopsFromTheLoopLabel) {
  const Samples s = Ramp(500, 1);
  auto d = Open(PcmWav(s, 1, 22050, {{"loop", 200}}));
  d->SetLoopFromLabel(1);
  const Samples out = FromLe16(DecodeAll(d.get(), 2 * 1300, 333));
  ASSERT_EQ(out.size(), 1300u);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // After the first 500 samples, the 300-sample region 200..499 repeats. Output 500 is s[200],
    // and output 1299 is s[200 + 799 % 300], which is s[399].
    const std::size_t expect = i < 500 ? i : 200 + (i - 500) % 300;
    ASSERT_EQ(out[i], s[expect]) << i;
  }
}

TEST_F(PcmDecoderTest, LoopStartComesFromTheBlockAlignment) {
  // A 14-byte record has no bits-per-sample field; the block alignment still places the loop.
  Samples s = Ramp(300, 1);
  WavContents contents;
  contents.format = PcmFormat(1, 8000);
  contents.data = Le16(s);
  contents.labels = {{"loop", 100}};
  Bytes file = WriteWav(contents);
  // Cut the record to 14 bytes: shorten the chunk and drop its bits-per-sample word.
  file[16] = 14;
  // The fmt record starts at offset 20, so its bits-per-sample word is bytes 34..35. The RIFF size
  // at offset 4 shrinks by the two bytes removed.
  file.erase(file.begin() + 20 + 14, file.begin() + 20 + 16);
  file[4] -= 2;
  auto d = Open(file);
  // Without bits-per-sample the format reports 0, yet block_align 2 still puts label 100 at byte
  // 200.
  EXPECT_EQ(d->GetFormat()->bits_per_sample, 0);
  d->SetLoopFromLabel(1);
  const Samples out = FromLe16(DecodeAll(d.get(), 2 * 400));
  ASSERT_EQ(out.size(), 400u);
  // All 300 samples play, then the loop restarts at s[100], so output 399 is s[199].
  EXPECT_EQ(out[300], s[100]);
  EXPECT_EQ(out[399], s[199]);
}

// A data chunk of nearly 2 GiB whose bytes are computed, not stored.
class HugeWav : public VeskUnknown<IGStream> {
 public:
  // 0x7FFF0000 data bytes plus the header stays below INT32_MAX, so GetSize's 32-bit signed result
  // holds the whole file size.
  static constexpr std::uint32_t kDataSize = 0x7FFF0000u;
  static constexpr std::uint32_t kHeader = 44;
  std::uint32_t Read(void* buffer, std::uint32_t count) override {
    // Generates bytes from pos_ up to the end of the data, so a read past the end returns fewer
    // bytes or none.
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(pos_) + count, kHeader + std::uint64_t(kDataSize));
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t n = 0;
    for (std::uint64_t p = pos_; p < end; ++p) out[n++] = At(p);
    pos_ += n;
    return n;
  }
  std::uint32_t Write(const void*, std::uint32_t) override { return 0; }
  std::int32_t Seek(std::int32_t p) override { return pos_ = static_cast<std::uint32_t>(p); }
  std::int32_t GetSize() override { return static_cast<std::int32_t>(kHeader + kDataSize); }
  std::int32_t Tell() override { return static_cast<std::int32_t>(pos_); }
  // Data byte k is k's low byte xor its third byte.
  static std::uint8_t DataByte(std::uint64_t k) { return static_cast<std::uint8_t>(k ^ (k >> 16)); }

 private:
  std::uint8_t At(std::uint64_t p) {
    if (p >= kHeader) return DataByte(p - kHeader);
    // Built once: the WriteWav header for empty stereo PCM, with the RIFF size (offset 4) and the
    // data size (offset 40) patched to describe kDataSize bytes.
    static const Bytes header = [] {
      WavContents contents;
      contents.format = PcmFormat(2, 44100);
      Bytes h = WriteWav(contents);
      ByteWriter w;
      w.Bytes(h.data(), h.size());
      w.PatchU32(4, kHeader - 8 + kDataSize);
      w.PatchU32(40, kDataSize);
      return w.bytes();
    }();
    return header[p];
  }
  std::uint32_t pos_ = 0;
};

TEST_F(PcmDecoderTest, SeekAndLoopOffsetsPastFourGigabitsStayExact) {
  ref_ptr<IGStream> file(new HugeWav());
  ref_ptr<VeskPcmDecorder> d(new VeskPcmDecorder());
  ASSERT_EQ(d->Open(file.get()), 0);
  // 16 bits x 2 channels x 300 million overflows 32 bits.
  const std::uint32_t sample = 300000000;
  // 300,000,000 frames × 4 bytes is byte offset 1,200,000,000.
  const std::uint64_t offset = std::uint64_t(sample) * 4;
  std::uint8_t buf[8];
  d->Seek(sample);
  ASSERT_EQ(d->Decode(buf, 8), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(buf[i], HugeWav::DataByte(offset + i)) << i;

  d->SetLoop(1, sample);
  // kDataSize / 4 - 1 is frame 536,854,527, the last one. An 8-byte read takes it and then 4 bytes
  // from the loop start, which buf[4..7] must match.
  d->Seek(HugeWav::kDataSize / 4 - 1);  // the last frame, then the loop
  ASSERT_EQ(d->Decode(buf, 8), 8u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[4 + i], HugeWav::DataByte(offset + i)) << i;
}

TEST_F(PcmDecoderTest, AnEmptyLoopRegionEndsTheDecode) {
  const Samples s = Ramp(100, 1);
  // Sample 100 is byte 200, exactly the end of the 200 data bytes, and 5000 lies past it. Either
  // way the read after the loop seek gives nothing, so decoding stops after one pass of 200 bytes.
  for (std::uint32_t start : {100u, 5000u}) {
    auto d = Open(PcmWav(s, 1, 8000));
    d->SetLoop(1, start);
    EXPECT_EQ(DecodeAll(d.get(), 100000).size(), 200u) << start;
  }
}

TEST_F(PcmDecoderTest, RefusesWhatItCannotPlay) {
  WavContents zero_rate;
  zero_rate.format = PcmFormat(1, 8000);
  zero_rate.format.avg_bytes_per_sec = 0;
  zero_rate.data = Bytes(10);
  WavContents unknown;
  unknown.format = PcmFormat(1, 8000);
  unknown.format.format_tag = 0x55;
  unknown.data = Bytes(10);
  // An 8-byte mono block holds a 4-byte header and 4 bytes of 4-bit codes: 1 + 8 = 9 samples.
  WavContents ima_overfull;  // 12 samples do not fit a block of 8 bytes
  ima_overfull.format.format_tag = WAVE_FORMAT_IMA_ADPCM;
  ima_overfull.format.channels = 1;
  ima_overfull.format.samples_per_sec = 8000;
  ima_overfull.format.avg_bytes_per_sec = 4000;
  ima_overfull.format.block_align = 8;
  ima_overfull.format.bits_per_sample = 4;
  ima_overfull.format.samples_per_block = 12;
  ima_overfull.fact = 12;
  ima_overfull.data = Bytes(8);
  // These bytes are not Ogg data, so the Vorbis converter cannot be built and Open fails.
  WavContents vorbis_garbage = VorbisWavContents(Bytes(5000, 0x4F), 1, 8000, 100);
  for (const WavContents* contents : {&zero_rate, &unknown, &ima_overfull, &vorbis_garbage}) {
    ref_ptr<VeskPcmDecorder> d(new VeskPcmDecorder());
    // Each file is refused, and Decode on the refused decoder then gives 0 bytes.
    EXPECT_EQ(d->Open(MemFile(WriteWav(*contents)).get()), E_FAIL) << contents->format.format_tag;
    std::uint8_t buf[4];
    EXPECT_EQ(d->Decode(buf, 4), 0u);
  }
}

// --- IMA ADPCM -------------------------------------------------------------------------------

struct ImaBlock {
  const char* name;
  std::uint16_t channels;
  // One whole block. Its size becomes the block_align when the block is written into a file.
  Bytes block;
  Samples expect;  // interleaved
};

// Worked by hand from the step and index tables.
const ImaBlock kImaBlocks[] = {
    {"mono, rising and falling",
     1,
     {0, 0, 0, 0, 0x77, 0x80, 0x1F, 0x42},
     {0, 11, 41, 45, 42, -10, 12, 45, 101}},
    {"mono, clamped at both ends, index over 88",
     1,
     {0xF8, 0x7F, 200, 0, 0xF7, 0x80, 0, 0},
     {32760, 32767, -28669, -24574, -28298}},
    {"stereo, words alternate between channels",
     2,
     {100, 0, 0, 0, 0x9C, 0xFF, 0, 0, 0x77, 0, 0, 0, 0x88, 0x88, 0x88, 0x88},
     {100, -100, 111, -100, 141, -100, 145, -100, 148, -100, 151, -100, 154, -100, 156, -100, 158, -100}},
};

WavContents ImaContents(std::uint16_t channels, std::uint16_t block_align, std::uint16_t samples_per_block, Bytes data,
                    std::optional<std::uint32_t> fact) {
  WavContents contents;
  contents.format.format_tag = WAVE_FORMAT_IMA_ADPCM;
  contents.format.channels = channels;
  contents.format.samples_per_sec = 8000;
  contents.format.block_align = block_align;
  // The byte rate follows from the block size: 8000 × 8 / 9 gives 7111 for 8-byte blocks of 9
  // samples, by integer division.
  contents.format.avg_bytes_per_sec = 8000u * block_align / samples_per_block;
  contents.format.bits_per_sample = 4;
  contents.format.samples_per_block = samples_per_block;
  contents.fact = fact;
  contents.data = std::move(data);
  return contents;
}

TEST_F(PcmDecoderTest, ImaBlocksDecodeToHandCheckedSamples) {
  for (const ImaBlock& b : kImaBlocks) {
    // Gives 9 samples for the first and third blocks and 5 for the second, fewer than the 9 an
    // 8-byte block could hold.
    const auto samples_per_block = static_cast<std::uint16_t>(b.expect.size() / b.channels);
    Samples direct(b.expect.size());
    DecodeImaAdpcmBlock(b.block.data(), b.channels, samples_per_block, direct.data());
    EXPECT_EQ(direct, b.expect) << b.name;

    // The same block as a one-block file whose fact equals its samples, decoded through the
    // converter into 16-bit PCM.
    auto d = Open(WriteWav(ImaContents(b.channels, static_cast<std::uint16_t>(b.block.size()), samples_per_block, b.block,
                                   samples_per_block)),
                  1);
    EXPECT_EQ(d->GetFormat()->bits_per_sample, 16);
    EXPECT_EQ(FromLe16(DecodeAll(d.get(), 100000)), b.expect) << b.name;
  }
}

TEST_F(PcmDecoderTest, ImaEndsAtTheFactCountOrTheEndOfTheData) {
  const ImaBlock& b = kImaBlocks[0];  // 8 bytes, 9 samples
  Bytes three_blocks;
  for (int i = 0; i < 3; ++i) three_blocks.insert(three_blocks.end(), b.block.begin(), b.block.end());
  Bytes two_and_a_half(three_blocks.begin(), three_blocks.end() - 4);
  const struct {
    const char* name;
    Bytes data;
    std::optional<std::uint32_t> fact;
    std::size_t samples;
  } cases[] = {
      {"fact inside the last block", three_blocks, 20, 20},
      {"fact on a block boundary", three_blocks, 18, 18},
      {"fact beyond the data", three_blocks, 1000, 27},
      {"no fact: every block", three_blocks, std::nullopt, 27},
      {"partial last block is read", two_and_a_half, 22, 22},
      {"fact 0", three_blocks, 0, 0},
  };
  // Three 8-byte blocks give 27 samples: fact 20 trims to 20, and with no fact every block counts.
  // The 20 bytes of the partial case round up to three blocks with zero padding, and fact 22 keeps
  // 22. Fact 0 leaves nothing.
  for (const auto& c : cases) {
    auto d = Open(WriteWav(ImaContents(1, 8, 9, c.data, c.fact)), 1);
    const Samples out = FromLe16(DecodeAll(d.get(), 100000, 7));
    ASSERT_EQ(out.size(), c.samples) << c.name;
    // Only the first two blocks are compared, since the third block of the partial case is half
    // zero padding.
    for (std::size_t i = 0; i < std::min<std::size_t>(out.size(), 18); ++i) EXPECT_EQ(out[i], b.expect[i % 9]) << c.name;
    std::uint8_t buf[4];
    // Decode keeps returning 0 after the end until Seek(0) clears the end flag. After that the
    // first 4 bytes come again, except for fact 0.
    EXPECT_EQ(d->Decode(buf, 4), 0u) << c.name << ": the end stays until a seek";
    d->Seek(0);
    EXPECT_EQ(d->Decode(buf, 4), c.samples ? 4u : 0u) << c.name;
  }
}

TEST_F(PcmDecoderTest, ImaLoopsFromTheStartOfTheBlockHoldingTheLoopStart) {
  const ImaBlock& b = kImaBlocks[0];
  Bytes data;
  for (int i = 0; i < 3; ++i) data.insert(data.end(), b.block.begin(), b.block.end());
  data[8] = 0x10;  // block 1 starts at 16
  auto d = Open(WriteWav(ImaContents(1, 8, 9, data, 27)), 1);
  // 13 / 9 samples per block gives block 1, so the loop restarts at byte 8, not at sample 13.
  d->SetLoop(1, 13);  // inside block 1
  const Samples out = FromLe16(DecodeAll(d.get(), 2 * 45));
  // This is 27 samples of the first pass, then the 18 samples of blocks 1 and 2.
  ASSERT_EQ(out.size(), 45u);
  EXPECT_EQ(out[27], 16);  // block 1 again, from its first sample
  for (int i = 0; i < 18; ++i) EXPECT_EQ(out[27 + i], out[9 + i]) << i;

  auto empty = Open(WriteWav(ImaContents(1, 8, 9, data, 27)), 1);
  empty->SetLoop(1, 5000);  // past the data
  // Sample 5000 is block 555, byte 4440, past the 24 data bytes. The pass after the loop seek
  // produces nothing, so only the first pass's 27 samples (54 bytes) come out.
  EXPECT_EQ(DecodeAll(empty.get(), 100000).size(), 54u);
}

// --- Ogg Vorbis ------------------------------------------------------------------------------

double SnrDb(const Samples& reference, const Samples& decoded, std::size_t count) {
  // Takes the ratio of reference energy to error energy in decibels over the first count samples.
  // Noise is floored at 1 so an exact match stays finite; a signal of 1e9 with noise of 1e5 gives
  // 40 dB.
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < count; ++i) {
    signal += double(reference[i]) * reference[i];
    const double e = double(reference[i]) - decoded[i];
    noise += e * e;
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

TEST_F(PcmDecoderTest, VorbisDecodesCloseToItsSourceAndLoopsFromItsStart) {
  const std::uint32_t frames = 22050;
  const Samples source = Sine(frames, 2, 440, 44100);
  const Bytes ogg = EncodeOggVorbis(source.data(), frames, 2, 44100, 0.6f);
  ASSERT_FALSE(ogg.empty());
  WavContents contents = VorbisWavContents(ogg, 2, 44100, frames);
  contents.labels = {{"loop", 5000}};  // not used: Vorbis loops from its beginning
  const Bytes file = WriteWav(contents);

  auto d = Open(file, 1);
  EXPECT_EQ(d->GetFormat()->channels, 2);
  EXPECT_EQ(d->GetFormat()->samples_per_sec, 44100u);
  // 22050 frames at 44100 Hz is half a second.
  EXPECT_EQ(d->GetLengthMs(), 500u);
  const Samples once = FromLe16(DecodeAll(d.get(), 1u << 24));
  // A Vorbis pass may give more frames than the source had, so only the first source.size()
  // samples are compared.
  ASSERT_GE(once.size(), source.size());
  EXPECT_GT(SnrDb(source, once, source.size()), 35.0);

  auto looping = Open(file, 1);
  looping->SetLoopFromLabel(1);
  // Asks for a full pass plus 4000 samples. The tail must equal the start of the first pass,
  // because Vorbis restarts from byte 0.
  const Samples twice = FromLe16(DecodeAll(looping.get(), 2 * (once.size() + 4000)));
  ASSERT_EQ(twice.size(), once.size() + 4000);
  for (std::size_t i = 0; i < 4000; ++i) ASSERT_EQ(twice[once.size() + i], once[i]) << i;

  // Any seek goes back to the beginning.
  d->Seek(12345);
  const Samples again = FromLe16(DecodeAll(d.get(), 2000));
  // 2000 bytes are 1000 samples, and they must match the start of the first pass.
  EXPECT_EQ(again, Samples(once.begin(), once.begin() + 1000));
}

TEST_F(PcmDecoderTest, VorbisOutputLargerThanOnePassIsNotLost) {
  // Silence packs tightly: one source block holds far more than one pass of output.
  const std::uint32_t frames = 44100 * 4;
  const Samples silence(frames, 0);
  const Bytes ogg = EncodeOggVorbis(silence.data(), frames, 1, 44100, 0.1f);
  auto d = Open(WriteWav(VorbisWavContents(ogg, 1, 44100, frames)), 1);
  const Bytes out = DecodeAll(d.get(), 1u << 26, 65536);
  // 176,400 mono frames are 352,800 bytes. At least that much must arrive, and less than 16,384
  // bytes more.
  EXPECT_GE(out.size(), 2u * frames);
  EXPECT_LT(out.size(), 2u * frames + 2u * 8192);
}

// --- Ring buffer -----------------------------------------------------------------------------

TEST_F(PcmDecoderTest, RingBufferWrapsStoresWhatFitsAndReportsOverflow) {
  VeskRingBuffer ring(8);
  const std::uint8_t in[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::uint8_t out[10] = {};
  // Capacity is 8: add 6 and take 4, then add 4 wrapping past the end (fill 6), then only 2 of 5
  // fit (fill 8) with no message. One more byte gives 0 and one message box.
  EXPECT_EQ(ring.AddData(in, 6), 6);
  EXPECT_EQ(ring.GetData(out, 4), 4);
  EXPECT_EQ(ring.AddData(in + 6, 4), 4);  // wraps
  EXPECT_EQ(ring.AddData(in, 5), 2);      // nearly full: what fits, silently
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  EXPECT_EQ(ring.AddData(in, 1), 0);      // full
  ASSERT_EQ(platform::headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(platform::headless::MessageBoxes()[0].text, "VeskRingBuffer::AddData :Buffer Overflow");
  EXPECT_EQ(ring.GetData(out, 10), 8);
  // The bytes come out in order: 5 and 6 left from the first add, 7 to 10, then 1 and 2.
  const std::uint8_t expect[8] = {5, 6, 7, 8, 9, 10, 1, 2};
  EXPECT_EQ(0, std::memcmp(out, expect, 8));
  EXPECT_EQ(ring.GetData(out, 10), 0);
}

}  // namespace
