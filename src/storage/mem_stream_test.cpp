/*
 * Exercises the memory stream only through its public calls. The tests cover zero gaps after
 * seeking, copies across block edges, clamped reads, a fixed stream writing into caller memory
 * without growing, Clear, out-of-range positions and reference counting. Each test builds its own
 * stream, so no state is shared between tests.
 */
#include "storage/mem_stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadAll(IGStream& s) {
  // The buffer has 16 spare bytes, so a Read that returned more than the size would show in the
  // resized length.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(s.GetSize()) + 16);
  s.Seek(0);
  out.resize(s.Read(out.data(), static_cast<std::uint32_t>(out.size())));
  return out;
}

TEST(MemStream, GapLeftBySeekingPastTheEndReadsAsZeros) {
  VeskMemStream s;
  const std::uint8_t head[5] = {1, 2, 3, 4, 5}, tail[3] = {7, 8, 9};
  EXPECT_EQ(s.Write(head, 5), 5u);
  EXPECT_EQ(s.Seek(20000), 0);  // the memory stream answers 0, not the position
  EXPECT_EQ(s.Tell(), 20000);
  EXPECT_EQ(s.GetSize(), 5);  // seeking alone does not grow
  EXPECT_EQ(s.Write(tail, 3), 3u);
  // The new size is position 20000 plus 3 written bytes; everything from 5 to 19999 must read back
  // as zeros.
  EXPECT_EQ(s.GetSize(), 20003);

  std::vector<std::uint8_t> all = ReadAll(s);
  ASSERT_EQ(all.size(), 20003u);
  std::vector<std::uint8_t> want(20003, 0);
  std::copy(head, head + 5, want.begin());
  std::copy(tail, tail + 3, want.begin() + 20000);
  EXPECT_EQ(all, want);
  EXPECT_EQ(s.Tell(), 20003);
}

TEST(MemStream, AnEmptyWritePastTheEndGrowsTheSizeToThePosition) {
  VeskMemStream s;
  const std::uint8_t byte = 1;
  s.Seek(20000);
  // The empty write moves the size to 20000 without allocating. The read at 19999 below then
  // creates that block zero-filled.
  EXPECT_EQ(s.Write(&byte, 0), 0u);
  EXPECT_EQ(s.GetSize(), 20000);
  EXPECT_EQ(s.Tell(), 20000);
  s.Seek(19999);
  std::uint8_t got = 9;
  EXPECT_EQ(s.Read(&got, 1), 1u);
  EXPECT_EQ(got, 0);

  std::uint8_t memory[100] = {};
  VeskMemStream fixed(memory, sizeof memory);
  fixed.Seek(50);
  EXPECT_EQ(fixed.Write(&byte, 0), 0u);
  // The fixed limit is 100 and position 50 is under it, so the size keeps its value of max(100,
  // 50).
  EXPECT_EQ(fixed.GetSize(), 100);
}

TEST(MemStream, CopiesAcrossBlockBoundaries) {
  // Writes and reads in odd-sized pieces that straddle the 10240-byte block edges must give back
  // exactly the bytes written.
  constexpr std::uint32_t B = VeskMemStream::kBlockSize;
  std::vector<std::uint8_t> data(3 * B + 77);
  // The values wrap at 256, so every byte still carries a nonzero-start pattern.
  std::iota(data.begin(), data.end(), std::uint8_t(1));
  struct Case {
    std::uint32_t write_piece, read_piece;
  } cases[] = {{1, B}, {B - 1, B + 1}, {B, 3}, {B + 1, B - 1}, {3 * B + 77, 3 * B + 77}, {4096, 333}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.write_piece << "/" << c.read_piece);
    VeskMemStream s;
    for (std::uint32_t at = 0; at < data.size(); at += c.write_piece) {
      std::uint32_t n = std::min<std::uint32_t>(c.write_piece, std::uint32_t(data.size()) - at);
      ASSERT_EQ(s.Write(data.data() + at, n), n);
    }
    EXPECT_EQ(s.GetSize(), std::int32_t(data.size()));
    s.Seek(0);
    std::vector<std::uint8_t> got;
    std::vector<std::uint8_t> piece(c.read_piece);
    while (std::uint32_t n = s.Read(piece.data(), c.read_piece)) got.insert(got.end(), piece.begin(), piece.begin() + n);
    EXPECT_EQ(got, data);
  }
}

TEST(MemStream, ShortReadsAndReadsPastTheEnd) {
  VeskMemStream s;
  std::uint8_t buf[16] = {};
  EXPECT_EQ(s.Read(buf, 16), 0u);  // empty
  EXPECT_EQ(s.Tell(), 0);
  EXPECT_EQ(s.GetSize(), 0);

  const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  s.Write(bytes, 6);
  s.Seek(4);
  EXPECT_EQ(s.Read(buf, 16), 2u);
  EXPECT_EQ(buf[0], 5);
  EXPECT_EQ(buf[1], 6);
  EXPECT_EQ(s.Read(buf, 16), 0u);
  s.Seek(100);
  EXPECT_EQ(s.Read(buf, 16), 0u);
  EXPECT_EQ(s.Tell(), 100);
}

TEST(MemStream, FixedStreamWritesInPlaceAndNeverGrows) {
  std::vector<std::uint8_t> mem(100, 0xAA);
  VeskMemStream s(mem.data(), 100);
  EXPECT_TRUE(s.IsFixed());
  EXPECT_EQ(s.GetSize(), 100);
  std::uint8_t src[20];
  std::fill(std::begin(src), std::end(src), 0x11);
  s.Seek(90);
  // The 20 bytes asked for from position 90 are cut to 10 at the fixed size of 100.
  EXPECT_EQ(s.Write(src, 20), 10u);
  EXPECT_EQ(s.GetSize(), 100);
  EXPECT_EQ(s.Write(src, 1), 0u);
  EXPECT_EQ(mem[89], 0xAA);
  EXPECT_EQ(mem[90], 0x11);
  EXPECT_EQ(mem[99], 0x11);

  s.Seek(85);
  std::uint8_t buf[20] = {};
  // From 85 only 15 bytes remain. buf[4] is byte 89, which was untouched, and buf[5] is byte 90,
  // the first written.
  EXPECT_EQ(s.Read(buf, 20), 15u);
  EXPECT_EQ(buf[4], 0xAA);
  EXPECT_EQ(buf[5], 0x11);
}

TEST(MemStream, FixedStreamSpanningSeveralBlocks) {
  constexpr std::uint32_t n = 2 * VeskMemStream::kBlockSize + 5;
  std::vector<std::uint8_t> mem(n);
  std::iota(mem.begin(), mem.end(), std::uint8_t(0));
  VeskMemStream s(mem.data(), n);
  EXPECT_EQ(ReadAll(s), mem);
  const std::uint8_t mark[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  // The 4 bytes land at B-2 and B-1 in the first block and at B and B+1 in the second, all in the
  // caller's vector.
  s.Seek(VeskMemStream::kBlockSize - 2);
  EXPECT_EQ(s.Write(mark, 4), 4u);
  EXPECT_EQ(mem[VeskMemStream::kBlockSize - 2], 0xDE);
  EXPECT_EQ(mem[VeskMemStream::kBlockSize + 1], 0xEF);
}

TEST(MemStream, ClearTurnsAFixedStreamIntoAnEmptyGrowableOne) {
  std::vector<std::uint8_t> mem(50, 0x22);
  VeskMemStream s(mem.data(), 50);
  s.Seek(10);
  s.Clear();
  EXPECT_FALSE(s.IsFixed());
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.Tell(), 0);
  const std::uint8_t bytes[60] = {9};
  // After Clear the limit is 2^31 - 1, so 60 bytes fit even though the old fixed size was 50.
  EXPECT_EQ(s.Write(bytes, 60), 60u);  // grows now
  EXPECT_EQ(s.GetSize(), 60);
  EXPECT_EQ(mem[0], 0x22);  // the caller's memory is no longer touched
}

TEST(MemStream, NegativeOrHugePositionsNeitherCrashNorGrowPastTheLimit) {
  VeskMemStream s;
  const std::uint8_t bytes[100] = {};
  std::uint8_t buf[8];
  for (std::int32_t pos : {-1, -100, INT32_MIN}) {
    // As unsigned values, -1 is 0xFFFFFFFF and INT32_MIN is 0x80000000. Both are at or past the
    // limit, so Write and Read return 0.
    s.Seek(pos);
    EXPECT_EQ(s.Write(bytes, 100), 0u) << pos;
    EXPECT_EQ(s.Read(buf, 8), 0u) << pos;
  }
  EXPECT_EQ(s.GetSize(), 0);
  // The last writable byte keeps the size within an int32.
  s.Seek(INT32_MAX - 4);
  // Only 4 bytes lie between the position and the limit, so the count of 100 is cut to 4 and the
  // size ends at exactly INT32_MAX.
  EXPECT_EQ(s.Write(bytes, 100), 4u);
  EXPECT_EQ(s.GetSize(), INT32_MAX);
}

TEST(MemStream, ReferenceCountDestroysAtZero) {
  auto* s = new VeskMemStream;
  // The count starts at 0 after new, so the first AddRef returns 1.
  EXPECT_EQ(s->AddRef(), 1);
  EXPECT_EQ(s->AddRef(), 2);
  EXPECT_EQ(s->Release(), 1);
  EXPECT_EQ(s->Release(), 0);  // destroyed; the sanitizer reports a leak otherwise
}

}  // namespace
