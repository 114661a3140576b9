/*
 * Tests VeskWavStream against WAV files built in memory. One file mixes padded, unknown and label
 * chunks and is then read through the data-chunk view. A set of broken files must each be refused
 * by Open. Further cases cover the rules for "fact", the IMA ADPCM warning, and counts and sizes
 * in the file that claim more than is present. RawWav writes one chunk at a time so that layouts
 * WriteWav never makes (chunks out of order, unpadded or patched bytes) can be built, and the
 * small helpers build the contents of fmt, cue, labl and LIST chunks.
 */
#include "sound/wav_stream.h"

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "test_support/sound_fixtures.h"

namespace {

using sound_test::MemFile;
using Bytes = std::vector<std::uint8_t>;

// A file built chunk by chunk, for layouts WriteWav does not make.
struct RawWav {
  ByteWriter w;
  // The RIFF size is written as 0 here and patched in Done, once the length is known.
  RawWav() {
    w.Bytes("RIFF", 4);
    w.U32(0);
    w.Bytes("WAVE", 4);
  }
  // With pad false an odd-sized chunk gets no pad byte, so the next chunk starts at an odd offset.
  RawWav& Chunk(const char* id, const Bytes& content, bool pad = true) {
    w.Bytes(id, 4);
    w.U32(static_cast<std::uint32_t>(content.size()));
    w.Bytes(content.data(), content.size());
    if (pad && content.size() & 1) w.U8(0);
    return *this;
  }
  Bytes Done() {
    // The RIFF size counts everything after its own 8 bytes; a 2000-byte file stores 1992.
    w.PatchU32(4, static_cast<std::uint32_t>(w.size() - 8));
    return w.bytes();
  }
};

// Always writes the full 18-byte record, then cuts or zero-fills it to size. 16 drops extra size
// and samples per block, 20 adds two zero bytes, and 13 ends inside the block alignment.
Bytes Fmt(std::uint16_t tag, std::size_t size, std::uint16_t samples_per_block = 0) {
  ByteWriter f;
  f.U16(tag);
  f.U16(1);
  f.U32(22050);
  f.U32(44100);
  f.U16(2);
  f.U16(16);
  f.U16(2);
  f.U16(samples_per_block);
  Bytes b = f.bytes();
  b.resize(size, 0);
  return b;
}

Bytes U32s(std::initializer_list<std::uint32_t> values) {
  ByteWriter w;
  for (auto v : values) w.U32(v);
  return w.bytes();
}

Bytes Labl(std::uint32_t id, const std::string& text) {
  ByteWriter w;
  w.U32(id);
  w.Bytes(text);
  w.U8(0);
  return w.bytes();
}

// Each point takes 24 bytes (id, position, four zero words), the layout the reader expects.
Bytes Cue(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> points) {  // (id, position)
  ByteWriter w;
  w.U32(static_cast<std::uint32_t>(points.size()));
  for (auto [id, pos] : points) {
    w.U32(id);
    w.U32(pos);
    for (int i = 0; i < 4; ++i) w.U32(0);
  }
  return w.bytes();
}

// Only the LIST content is built here (type plus padded sub-chunks); the outer Chunk call adds the
// LIST id and size.
Bytes List(const char* type, std::vector<std::pair<const char*, Bytes>> subs) {
  ByteWriter w;
  w.Bytes(type, 4);
  for (auto& [id, content] : subs) {
    w.Bytes(id, 4);
    w.U32(static_cast<std::uint32_t>(content.size()));
    w.Bytes(content.data(), content.size());
    if (content.size() & 1) w.U8(0);
  }
  return w.bytes();
}

class WavStreamTest : public ::testing::Test {
 protected:
  // The headless platform records message boxes instead of showing them. Clearing them makes a
  // test count only its own warnings.
  void SetUp() override {
    platform::UseHeadless();
    platform::headless::ClearMessageBoxes();
  }
};

TEST_F(WavStreamTest, ReadsChunksLabelsAndPaddingAndPresentsTheDataChunk) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Label texts exist for cues 1 to 4, with "loop" on both 1 and 3 and an empty text on 4. The
  // labl inside the INFO list must not become a label.
  const Bytes file = RawWav()
                         .Chunk("junk", {9, 9, 9})  // odd: one pad byte follows
                         .Chunk("fmt ", Fmt(WAVE_FORMAT_PCM, 16))
                         .Chunk("LIST", List("INFO", {{"labl", Labl(1, "not a label")}}))
                         .Chunk("cue ", Cue({{1, 100}, {2, 200}, {3, 300}, {4, 400}}))
                         .Chunk("LIST", List("adtl", {{"labl", Labl(1, "loop")},  // odd size
                                                      {"note", Bytes(3, 7)},
                                                      {"labl", Labl(2, "intro")},
                                                      {"labl", Labl(3, "loop")},
                                                      {"labl", Labl(4, "")}}))
                         .Chunk("data", data)
                         .Done();
  ref_ptr<VeskWavStream> wav(new VeskWavStream());
  ASSERT_EQ(wav->Open(MemFile(file).get()), 1);
  EXPECT_EQ(wav->FormatRecord().size(), 18u);  // a 16-byte record is zero-filled to 18
  EXPECT_EQ(wav->Format().samples_per_sec, 22050u);
  EXPECT_EQ(wav->FindLabel("loop"), 300);  // the later cue point wins
  EXPECT_EQ(wav->FindLabel("intro"), 200);
  EXPECT_EQ(wav->FindLabel("LOOP"), -1);
  EXPECT_EQ(wav->FindLabel(""), -1);
  EXPECT_EQ(wav->FindLabel("not a label"), -1);
  EXPECT_EQ(wav->GetSize(), 10);
  EXPECT_FALSE(wav->HasFact());

  std::uint8_t buf[16] = {};
  EXPECT_EQ(wav->Read(buf, 4), 4u);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(wav->Write(buf, 4), 0u);
  EXPECT_EQ(wav->Tell(), 4);
  // From position 8 only 2 of the 10 data bytes remain, so the 16-byte read returns 2, starting at
  // value 9.
  wav->Seek(8);
  EXPECT_EQ(wav->Read(buf, 16), 2u);
  EXPECT_EQ(buf[0], 9);
  // A seek past the end is clamped to the data size, 10, where reads return 0.
  wav->Seek(1000);
  EXPECT_EQ(wav->Tell(), 10);
  EXPECT_EQ(wav->Read(buf, 16), 0u);
}

TEST_F(WavStreamTest, RefusesBrokenFiles) {
  const Bytes pcm = Fmt(WAVE_FORMAT_PCM, 16);
  Bytes not_riff = RawWav().Chunk("fmt ", pcm).Done();
  not_riff[0] = 'X';
  Bytes not_wave = RawWav().Chunk("fmt ", pcm).Done();
  not_wave[8] = 'X';
  Bytes fmt_past_end = RawWav().Chunk("fmt ", pcm).Done();
  // Byte 16 is the low byte of the fmt chunk size (12 header bytes, then the 4-byte id), so 16
  // becomes 200.
  fmt_past_end[16] = 200;  // the fmt chunk claims more than the file holds
  Bytes header_past_end = RawWav().Chunk("fmt ", pcm).Done();
  // The file is 36 bytes with RIFF size 28. 34 makes the walk expect 6 more bytes after the fmt
  // chunk, fewer than a chunk header needs, and none are there.
  header_past_end[4] += 6;  // the RIFF size promises a chunk header that is not there
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"short header", Bytes{'R', 'I', 'F', 'F', 4, 0}},
      {"not RIFF", not_riff},
      {"not WAVE", not_wave},
      {"no chunks", RawWav().Done()},
      {"no fmt", RawWav().Chunk("data", {1, 2}).Done()},
      {"fmt under 14 bytes", RawWav().Chunk("fmt ", Bytes(pcm.begin(), pcm.begin() + 13)).Done()},
      {"fmt past the end", fmt_past_end},
      {"chunk header past the end", header_past_end},
      {"IMA fmt of 18 bytes", RawWav().Chunk("fmt ", Fmt(WAVE_FORMAT_IMA_ADPCM, 18)).Chunk("fact", U32s({1})).Done()},
      {"IMA 0 samples per block", RawWav().Chunk("fmt ", Fmt(WAVE_FORMAT_IMA_ADPCM, 20, 0)).Chunk("fact", U32s({1})).Done()},
  };
  // A fresh stream for each case, so no state from an earlier Open carries over.
  for (const auto& c : cases) {
    ref_ptr<VeskWavStream> wav(new VeskWavStream());
    EXPECT_EQ(wav->Open(MemFile(c.file).get()), 0) << c.name;
  }
}

TEST_F(WavStreamTest, FactBeforeFmtIsIgnoredAndImaWithoutFactIsReportedButAccepted) {
  const Bytes file = RawWav()
                         .Chunk("fact", U32s({99}))
                         .Chunk("fmt ", Fmt(WAVE_FORMAT_IMA_ADPCM, 20, 9))
                         .Chunk("fact", U32s({1, 2}))  // not 4 bytes: ignored
                         .Chunk("data", Bytes(8))
                         .Done();
  ref_ptr<VeskWavStream> wav(new VeskWavStream());
  // The first fact comes before any fmt and the second is 8 bytes long, so neither counts. That
  // leaves IMA ADPCM without fact: accepted, with exactly one warning.
  ASSERT_EQ(wav->Open(MemFile(file).get()), 1);
  EXPECT_FALSE(wav->HasFact());
  ASSERT_EQ(platform::headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(platform::headless::MessageBoxes()[0].text, platform::ToSjis("異常なIMA ADPCMです"));
}

TEST_F(WavStreamTest, CountsAndSizesFromTheFileAreBoundedByTheirChunks) {
  Bytes cue = Cue({{1, 50}});
  // All four count bytes are 0xFF, while the chunk holds a single 24-byte point.
  cue[0] = cue[1] = cue[2] = cue[3] = 0xFF;  // 4 billion points claimed, one present
  Bytes list = List("adtl", {{"labl", Labl(1, "loop")}});
  // Bytes 8 and 9 of the LIST content are the low half of the labl size, after the 4-byte type and
  // 4-byte id; the size becomes 0xFFF0.
  list[8] = 0xF0;  // the labl claims far more than its LIST holds
  list[9] = 0xFF;
  const Bytes file =
      RawWav().Chunk("fmt ", Fmt(WAVE_FORMAT_PCM, 16)).Chunk("cue ", cue).Chunk("LIST", list).Chunk("data", {1, 2}).Done();
  ref_ptr<VeskWavStream> wav(new VeskWavStream());
  ASSERT_EQ(wav->Open(MemFile(file).get()), 1);
  EXPECT_EQ(wav->FindLabel("loop"), 50);  // the text is read up to the LIST's end
  EXPECT_EQ(wav->GetSize(), 2);

  // A 2000-byte file whose data chunk claims 10000 bytes: the data is what the file holds.
  Bytes cut = RawWav().Chunk("fmt ", Fmt(WAVE_FORMAT_PCM, 16)).Chunk("data", Bytes(1956, 7)).Done();
  ASSERT_EQ(cut.size(), 2000u);
  // The data size sits at offset 40: 12 header bytes, the 24-byte fmt chunk, then the 4-byte id.
  // 0x2710 is 10000, while 2000 - 44 = 1956 bytes follow.
  cut[40] = 0x10;  // the data chunk's size, 10000
  cut[41] = 0x27;
  // The same object is opened a second time, on the new file.
  ASSERT_EQ(wav->Open(MemFile(cut).get()), 1);
  EXPECT_EQ(wav->DataSize(), 1956u);
  EXPECT_EQ(wav->GetSize(), 1956);
}

}  // namespace
