/*
 * Checks the .pgx writer and reader. A small sample picture, written raw and then LZSS-packed,
 * must read back unchanged and carry the right flags word. A list of damaged files built from that
 * sample must each be refused with a reason, and the output picture must stay as it was.
 */
#include "presentation/image/pgx.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/byte_io.h"
#include "storage/lzss.h"

namespace {

PgxPicture Sample() {
  PgxPicture p;
  p.width = 5;
  p.height = 3;
  p.hasAlpha = true;
  // Every pixel has alpha byte 0x80, so the round trip shows alpha bytes are kept as written. The
  // colours repeat every four pixels; for example, i = 3 gives 0x80030609.
  for (std::uint32_t i = 0; i < 15; ++i) p.pixels.push_back(0x80000000u | (i % 4) * 0x010203u);
  // Only the first four bytes look like a state-database block, yet the round trip expects all
  // seven bytes back, so ReadPgx hands the info block back without judging it.
  p.info = {'C', 'D', 'B', 'D', 1, 2, 3};
  return p;
}

TEST(Pgx, RoundTripRawAndPacked) {
  for (bool pack : {false, true}) {
    const PgxPicture p = Sample();
    const auto file = WritePgx(p, pack);
    ByteReader r(file.data(), file.size());
    // Skips the magic (4 bytes) and the version (2 bytes) to land on the flags word at offset 6.
    r.Skip(6);
    EXPECT_EQ(r.U16(), (pack ? kPgxPacked : 0) | kPgxHasAlpha);
    PgxPicture back;
    std::string error;
    ASSERT_TRUE(ReadPgx(file.data(), file.size(), back, error)) << error;
    EXPECT_EQ(back.width, 5u);
    EXPECT_EQ(back.height, 3u);
    EXPECT_TRUE(back.hasAlpha);
    EXPECT_EQ(back.pixels, p.pixels);
    EXPECT_EQ(back.info, p.info);
  }
}

// Patches a little-endian field of a written file.
void Put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
  // Writes the value low byte first, matching the little-endian layout.
  for (int i = 0; i < 4; ++i) f[at + i] = std::uint8_t(v >> (8 * i));
}

// Each case breaks one rule of the layout in a freshly written sample. In "raw size wrong", info
// 11 plus pixels 56 still add up to the sample's 7 plus 60 bytes, so only the check that raw
// pixels are exactly width × height × 4 can catch it. The packed cases keep the sizes consistent
// with the file, so only the LZSS unpacking can fail them.
TEST(Pgx, RefusesInconsistentFiles) {
  struct Case {
    const char* what;
    bool pack;
    std::function<void(std::vector<std::uint8_t>&)> change;
  } cases[] = {
      {"short header", false, [](auto& f) { f.resize(20); }},
      {"magic", false, [](auto& f) { f[0] = 'Q'; }},
      {"version", false, [](auto& f) { f[4] = 2; }},
      {"unknown flag", false, [](auto& f) { f[6] |= 4; }},
      {"zero width", false, [](auto& f) { Put32(f, 8, 0); }},
      {"huge picture", false, [](auto& f) { Put32(f, 8, 0x10000); Put32(f, 12, 0x10000); }},
      // 2^31 x 2^31 x 4 bytes wrap to 0 in 64 bits, which the empty pixel data would match.
      {"sides of 2^31", false, [](auto& f) {
         // The info size is set to the whole rest of the file and the pixel size to 0, so the
         // sizes agree with the file length and only the overflow of the pixel count is left to
         // refuse.
         Put32(f, 8, 0x80000000u); Put32(f, 12, 0x80000000u); Put32(f, 16, std::uint32_t(f.size() - 24)); Put32(f, 20, 0);
       }},
      {"cut pixels", false, [](auto& f) { f.pop_back(); }},
      {"trailing byte", false, [](auto& f) { f.push_back(0); }},
      {"raw size wrong", false, [](auto& f) { Put32(f, 20, 56); Put32(f, 16, 11); }},
      {"info past end", false, [](auto& f) { Put32(f, 16, 0xFFFFFFF0u); }},
      {"packed claims too much", true, [](auto& f) { Put32(f, 8, 5000); Put32(f, 12, 5000); }},
      {"packed cut", true, [](auto& f) { f.pop_back(); Put32(f, 20, std::uint32_t(f.size() - 24 - 7)); }},
      {"packed with extra", true, [](auto& f) { f.push_back(0xFF); f.push_back(1); Put32(f, 20, std::uint32_t(f.size() - 24 - 7)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new file, so no change carries over into the next case.
    auto file = WritePgx(Sample(), c.pack);
    c.change(file);
    PgxPicture out;
    std::string error;
    EXPECT_FALSE(ReadPgx(file.data(), file.size(), out, error));
    EXPECT_FALSE(error.empty());
    // A refused file must leave out in its default state, with width still 0.
    EXPECT_EQ(out.width, 0u);
  }
}

}  // namespace
