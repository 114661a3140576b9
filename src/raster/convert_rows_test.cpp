/*
 * Tests the row kernels against exact pixel values: byte exchanges and reversals, grey and depth
 * conversions, palette expansions, channel curves and lookup tables, ordered dithers, 6-bit mask
 * scaling and disc spreading, and the kernel slot table. Tests that read the library's tables call
 * InitPixelLibrary first. The dither test rebuilds each expected pixel from Dither16Table and
 * PaletteDitherTable on random rows, so the portable and Mmx kernels are checked against the same
 * tables. The last test checks the portable defaults from InitPixelKernels and their replacement
 * by SelectSimdKernels.
 */
#include "raster/convert_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "raster/blend_tables.h"
#include "raster/pixel_kernels.h"

namespace {

using U8 = std::uint8_t;
using U16 = std::uint16_t;
using U32 = std::uint32_t;

// ConvertRow1 exchanges the bytes of two buffers, and a count of 0 leaves both alone; ConvertRow2
// gives p the values of q; ConvertRow3 reverses five 32-bit words in place; ByteReverseRow
// reverses bytes.
TEST(ConvertRows, ExchangesAndReversals) {
  std::vector<U8> a(600), b(600);
  for (int i = 0; i < 600; ++i) a[i] = static_cast<U8>(i), b[i] = static_cast<U8>(i * 7 + 1);
  const std::vector<U8> a0 = a, b0 = b;
  ConvertRow1(a.data(), b.data(), 600);  // blocks of 256, 256 and 88
  EXPECT_EQ(a, b0);
  EXPECT_EQ(b, a0);
  ConvertRow1(a.data(), b.data(), 0);
  EXPECT_EQ(a, b0);
  std::vector<U32> p = {1, 2, 3, 4, 5}, q = {9, 8, 7, 6, 5};
  ConvertRow2(p.data(), q.data(), 5);
  EXPECT_EQ(p, (std::vector<U32>{9, 8, 7, 6, 5}));
  ConvertRow3(p.data(), 5);
  EXPECT_EQ(p, (std::vector<U32>{5, 6, 7, 8, 9}));
  std::vector<U8> bytes = {1, 2, 3, 4};
  ByteReverseRow(bytes.data(), 4);
  EXPECT_EQ(bytes, (std::vector<U8>{4, 3, 2, 1}));
  // A count of -1 must write nothing, so the bytes keep the order the previous call left.
  ByteReverseRow(bytes.data(), -1);
  EXPECT_EQ(bytes, (std::vector<U8>{4, 3, 2, 1}));
}

// Byte triples are read low byte first: in Rgb24To32Row the third byte 0x34 lands in bits 16..23,
// and the grey weights 54, 183 and 19 go to the third, second and first byte.
TEST(ConvertRows, GreyAndDepths) {
  InitPixelLibrary();
  U32 px[2] = {0x80FF0000u, 0x12345678u};
  ConvertRow4(px, 2);
  EXPECT_EQ(px[0], 0x80353535u);  // (54 * 255) >> 8 = 53
  const U8 rgb[6] = {0x78, 0x56, 0x34, 255, 255, 255};
  U8 grey[2];
  ConvertRow10(grey, rgb, 2);
  EXPECT_EQ(grey[0], (54 * 0x34 + 183 * 0x56 + 19 * 0x78) >> 8);
  // The three weights add to 256, so white gives (256 * 255) >> 8 = 255.
  EXPECT_EQ(grey[1], 255);
  const U16 w[2] = {0x7FFF, 0x0000};
  // Five-bit channels of 31 expand to full bytes: 0x7FFF gives grey 255 and, through ConvertRow9,
  // 0xFFFFFFFF; 0 gives grey 0 and black with alpha 0xFF.
  Rgb555ToGrayRow(grey, w, 2);
  EXPECT_EQ(grey[0], 255);
  EXPECT_EQ(grey[1], 0);
  U32 out[2];
  ConvertRow9(out, w, 2);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0xFF000000u);
  Rgb24To32Row(out, rgb, 2);
  EXPECT_EQ(out[0], 0xFF345678u);
  const U32 premul[2] = {0x80402010u, 0x00FFFFFFu};
  ConvertRow14(out, premul, 2);
  EXPECT_EQ(out[0], 0x807F3F1Fu);  // division [128][64] = 127, [128][32] = 63, [128][16] = 31
  // A pixel whose alpha is 0 comes out as 0 whatever its colour bytes held.
  EXPECT_EQ(out[1], 0x00000000u);
  const U8 g[1] = {0x5A};
  // ConvertRow8 copies the grey byte into all three colour bytes and sets alpha to 0xFF.
  ConvertRow8(out, g, 1);
  EXPECT_EQ(out[0], 0xFF5A5A5Au);
}

TEST(ConvertRows, PaletteExpansions) {
  // A set bit picks entry 1 and a clear one entry 0. ConvertRow6 and the ToByte kernels store only
  // the entry's low byte (entry 1 gives 0x02, entry 15 gives 0x10). ExpandPalette1Row2,
  // ExpandPalette4Row2 and ConvertRow7 store the whole entry.
  const U32 palette[16] = {0x11111101u, 0x22222202u, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xABCDEF10u};
  // 10 one-bit pixels: two bytes, the two most significant bits of the second.
  const U8 bits[2] = {0xA5, 0x80};
  U8 b[10];
  U32 p[10];
  ExpandPalette1Row(b, bits, 10);
  // Bits are read from the most significant down: 0xA5 is 10100101, and 0x80 supplies a ninth bit
  // of 1 and a tenth of 0.
  EXPECT_EQ(std::vector<U8>(b, b + 10), (std::vector<U8>{1, 0, 1, 0, 0, 1, 0, 1, 1, 0}));
  ExpandPalette1Row2(p, bits, 10, palette);
  EXPECT_EQ(p[8], 0x22222202u);
  EXPECT_EQ(p[9], 0x11111101u);
  ConvertRow6(b, bits, 10, palette);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 1);
  // An odd count of nibbles takes the last from the high nibble.
  const U8 nibbles[2] = {0x3F, 0xF0};
  ExpandPalette4Row(b, nibbles, 3);
  // 0x3F gives 3 then 15, and the third index is the high nibble of 0xF0, 15.
  EXPECT_EQ(std::vector<U8>(b, b + 3), (std::vector<U8>{3, 15, 15}));
  ExpandPalette4ToByteRow(b, nibbles, 3, palette);
  EXPECT_EQ(std::vector<U8>(b, b + 3), (std::vector<U8>{4, 0x10, 0x10}));
  ExpandPalette4Row2(p, nibbles, 3, palette);
  EXPECT_EQ(p[2], 0xABCDEF10u);
  const U8 indices[2] = {15, 0};
  ExpandPalette8ToByteRow(b, indices, 2, palette);
  EXPECT_EQ(b[0], 0x10);
  ConvertRow7(p, indices, 2, palette);
  EXPECT_EQ(p[1], 0x11111101u);
}

// The channel curve's worked shape, and its faults mended: out-of-range and NaN doubles are
// held to 0..255 (NaN gives 0) before they become bytes.
TEST(ConvertRows, ChannelCurves) {
  U8 t[768];
  // The 768-byte table holds three 256-entry parts, read below as blue at 0, green at 256 and red
  // at 512; exponent 1 over 0..255 maps each index to itself.
  const ChannelCurve identity[3] = {{1.0f, 0, 255}, {1.0f, 0, 255}, {1.0f, 0, 255}};
  ConvertRow5(t, identity);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], i);
  // Equal ends give that value everywhere; a first field of 2 makes blue pow(i / 255, 1 / 2) * 255
  // rounded, so entry 64 is 127.75 + 0.5, i.e. 128.
  const ChannelCurve parts[3] = {{1.0f, 10, 10}, {1.0f, 20, 20}, {2.0f, 0, 255}};
  ConvertRow5(t, parts);
  EXPECT_EQ(t[512 + 77], 10);  // red
  EXPECT_EQ(t[256 + 77], 20);  // green
  EXPECT_EQ(t[64], static_cast<int>(std::pow(64 / 255.0, 0.5) * 255 + 0.5));  // blue
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Red spans -1000..5000, a range of 6000, so entry i is -1000 + 6000 i / 255 before rounding and
  // clamping.
  const ChannelCurve wild[3] = {{1.0f, -1000, 5000}, {nan, 0, 255}, {-1.0f, 7, 7}};
  ConvertRow5(t, wild);
  EXPECT_EQ(t[512 + 0], 0);      // below 0
  EXPECT_EQ(t[512 + 255], 255);  // above 255
  EXPECT_EQ(t[512 + 40], 0);     // 941 - 1000 + 0.5 < 0
  // 51 * 6000 / 255 = 1200, and 1200 - 1000 = 200.
  EXPECT_EQ(t[512 + 51], 200);
  EXPECT_EQ(t[256 + 100], 0);    // NaN gamma
  EXPECT_EQ(t[256 + 255], 255);  // pow(1, NaN) = 1
  EXPECT_EQ(t[0], 0);            // pow(0, -1) = inf times a zero range: NaN
  EXPECT_EQ(t[9], 7);
  // The span from INT32_MIN to INT32_MAX does not fit in 32 signed bits, yet red's ends still come
  // out as 0 and 255.
  const ChannelCurve extreme[3] = {{1.0f, INT32_MIN, INT32_MAX}, {0.0f, 0, 255}, {1e-30f, 0, 255}};
  ConvertRow5(t, extreme);
  EXPECT_EQ(t[512 + 255], 255);
  EXPECT_EQ(t[512 + 0], 0);
  EXPECT_EQ(t[256 + 254], 0);  // 1 / 0 = inf: pow gives 0 below 1
  EXPECT_EQ(t[256 + 255], 255);
}

TEST(ConvertRows, ChannelLookups) {
  InitPixelLibrary();
  U8 t[768];
  for (int i = 0; i < 256; ++i) t[i] = static_cast<U8>(255 - i), t[256 + i] = static_cast<U8>(i / 2), t[512 + i] = static_cast<U8>(i);
  U32 px[3] = {0x00FF0000u, 0x80102030u, 0xFF102030u};
  // Alpha is kept and each colour byte reads its own part: in 0x80102030 blue 0x30 reads 255 - 48
  // = 0xCF, green 0x20 reads 32 / 2 = 0x10 and red 0x10 reads 0x10.
  ChannelLutRow(px, 3, t);
  EXPECT_EQ(px[0], 0x00FF0000u);  // alpha 0 untouched, colour and all
  EXPECT_EQ(px[1], 0x801010CFu);
  EXPECT_EQ(px[2], 0xFF1010CFu);
  // Premultiplied: only the pixel 0 stays; A = 128 with a channel of 128 reads entry 255.
  U8 id[768];
  // id maps each index to itself in all three parts, so the expected values come only from the
  // premultiplied arithmetic.
  for (int i = 0; i < 768; ++i) id[i] = static_cast<U8>(i & 255);
  U32 q[4] = {0, 0x00000001u, 0x80800000u, 0x01000001u};
  ChannelLutRow2(q, 4, id);
  EXPECT_EQ(q[0], 0u);
  EXPECT_EQ(q[1], 0x00000001u);  // c > A: (t[255] * 0 >> 8) + 1
  EXPECT_EQ(q[2], 0x80800000u);  // (255 * 129) >> 8 = 128
  EXPECT_EQ(q[3], 0x01000000u);  // A = 1, c = 1 reads entry 127: (127 * 1) >> 8 = 0
  // The loop checks ChannelLutRow2 against a model: aw stretches alpha so 255 becomes 256; a
  // channel above alpha adds its excess c - a to part[255] scaled by aw; any other channel reads
  // entry c * reciprocal >> 8, capped at 255, then scales it by aw.
  std::mt19937 rng(2);
  for (int rep = 0; rep < 2000; ++rep) {
    U32 p = rng();
    const U32 a = p >> 24;
    U32 got = p;
    ChannelLutRow2(&got, 1, t);
    // The kernel runs on every pixel; only the comparison skips alpha 255 and the all-zero pixel.
    if (a == 255 || p == 0) continue;
    const U32 rq = ClampedReciprocalTable()[a], aw = a + (a >> 7);
    U32 want = p & 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
      const U32 c = (p >> (8 * k)) & 255;
      const U8* part = t + 256 * k;
      const U32 v = c > a ? ((part[255] * aw) >> 8) + c - a : (part[std::min<U32>(255, c * rq >> 8)] * aw) >> 8;
      // A model channel above 255 would spill into the next byte once shifted into want.
      ASSERT_LE(v, 255u);
      want |= v << (8 * k);
    }
    ASSERT_EQ(got, want) << std::hex << p;
  }
}

TEST(ConvertRows, Dithers) {
  InitPixelLibrary();
  // The 16-bit table at (0, 0) gives 1, 1, 2, 16, 31 for 4, 8, 9, 128, 247.
  const U32 src[5] = {0x00040404u, 0x00080808u, 0x00090909u, 0x00808080u, 0x00F7F7F7u};
  U16 out[5];
  // y 4 reduces to dither row 0 (4 & 3), so every pixel reads the (0, 0) block; Dither32To16Row2
  // packs 5-bit fields at shifts 10, 5 and 0.
  for (int i = 0; i < 5; ++i) Dither32To16Row2(out + i, src + i, 1, 0, 4);
  EXPECT_EQ(out[0], 1 << 10 | 1 << 5 | 1);
  EXPECT_EQ(out[3], 16 << 10 | 16 << 5 | 16);
  EXPECT_EQ(out[4], 31 << 10 | 31 << 5 | 31);
  const U32 white = 0xFFFFFFFFu;
  // Dither32To16Row packs 5, 6 and 5 bits at shifts 11, 5 and 0, so white at (3, 2) sets all
  // sixteen bits.
  Dither32To16Row(out, &white, 1, 3, 2);
  EXPECT_EQ(out[0], 0xFFFF);
  U8 idx;
  // Dither32To8Row adds one palette-table entry per channel into the index.
  Dither32To8Row(&idx, &white, 1, 1, 1);
  EXPECT_EQ(idx, 251);
  const U32 red = 0x00FF0000u;
  Dither32To8Row(&idx, &red, 1, 0, 0);
  EXPECT_EQ(idx, 210);  // 42 x 5
  // Portable, Mmx class and the tables written out, on random rows with guards.
  std::mt19937 rng(6);
  // Dither16Table has 4 rows of 2048 bytes, each 4 columns of 512: 256 entries for the 5-bit
  // channels, then 256 for 6-bit green. PaletteDitherTable has three 4096-byte planes (blue,
  // green, red) of 4 rows by 4 columns by 256.
  const U8* d16 = Dither16Table();
  const U8* pal = PaletteDitherTable();
  for (int n = 0; n < 15; ++n)
    for (int xp = 0; xp < 6; ++xp) {
      const int yp = static_cast<int>(rng() % 8);
      std::vector<U32> s(n);
      for (auto& v : s) v = rng();
      // Each output has one guard element on each side of the n written ones, so a write outside
      // the row changes a sentinel.
      std::vector<U16> a(n + 2, 0xBEEF), b(n + 2, 0xBEEF), c(n + 2, 0xBEEF);
      std::vector<U8> e(n + 2, 0x5A);
      Dither32To16Row(a.data() + 1, s.data(), n, xp, yp);
      Dither32To16RowMmx(b.data() + 1, s.data(), n, xp, yp);
      Dither32To16RowMmx2(c.data() + 1, s.data(), n, xp, yp);
      Dither32To8Row(e.data() + 1, s.data(), n, xp, yp);
      for (int i = 0; i < n; ++i) {
        const U32 p = s[i];
        const int r = yp & 3, k = (xp + i) & 3;
        const U8* blk = d16 + r * 2048 + k * 512;
        ASSERT_EQ(a[i + 1], blk[p >> 16 & 255] << 11 | blk[256 + (p >> 8 & 255)] << 5 | blk[p & 255]);
        // Groups of four run on past column 3 into the next dither row.
        const bool grouped = i < n / 4 * 4;
        // Only whole groups follow this rule: for xp & 3 = 2 and i % 4 = 3 the column is 5 & 3 = 1
        // on the next row, while the last n % 4 pixels use the plain row and column.
        const int gr = grouped && (xp & 3) + i % 4 > 3 ? (r + 1) & 3 : r;
        const int gk = grouped ? ((xp & 3) + i % 4) & 3 : k;
        const U8* g = d16 + gr * 2048 + gk * 512;
        ASSERT_EQ(b[i + 1], g[p >> 16 & 255] << 11 | g[256 + (p >> 8 & 255)] << 5 | g[p & 255]);
        // Dither32To16RowMmx2 takes 5-bit green from the block's first 256 entries and packs at
        // shifts 10, 5 and 0.
        ASSERT_EQ(c[i + 1], g[p >> 16 & 255] << 10 | g[p >> 8 & 255] << 5 | g[p & 255]);
        const int blk8 = r * 1024 + k * 256;
        // The cast keeps the expected sum of the three lookups to eight bits, the width of the
        // kernel's output.
        ASSERT_EQ(e[i + 1], static_cast<U8>(pal[blk8 + (p & 255)] + pal[4096 + blk8 + (p >> 8 & 255)] +
                                            pal[8192 + blk8 + (p >> 16 & 255)]));
      }
      ASSERT_EQ(a.front(), 0xBEEF);
      ASSERT_EQ(a.back(), 0xBEEF);
      ASSERT_EQ(b.back(), 0xBEEF);
      ASSERT_EQ(e.back(), 0x5A);
      // With xp a multiple of 4 each group starts at column 0 and stays on its row, so the Mmx
      // kernel must equal the portable one.
      if (xp % 4 == 0) {
        ASSERT_EQ(a, b);
      }
    }
}

TEST(ConvertRows, Masks) {
  InitPixelLibrary();
  const U8 src[5] = {0, 1, 63, 64, 200};
  U8 out[5];
  // A weight of 262144 (1 << 18) leaves values up to 64 as they are and caps 200 at 64.
  Mask6ScaleRow(out, src, 5, 262144);
  EXPECT_EQ(std::vector<U8>(out, out + 5), (std::vector<U8>{0, 1, 63, 64, 64}));
  // At half that weight, 63 rises to the 64 cap while 0 and 1 stay as they were.
  Mask6AccumulateRow2(out, src, 5, 131072);
  EXPECT_EQ(std::vector<U8>(out, out + 5), (std::vector<U8>{0, 1, 64, 64, 64}));
  // A weight whose 32-bit product would wrap saturates.
  Mask6ScaleRow(out, src, 5, INT32_MAX);
  EXPECT_EQ(std::vector<U8>(out, out + 5), (std::vector<U8>{0, 64, 64, 64, 64}));
  EXPECT_EQ(DiscDistance(3, 4), 5);
  // Signs do not matter, and (-1, 1) comes out as 1, not 1.41.
  EXPECT_EQ(DiscDistance(-1, 1), 1);
  // Radius 0: min(64, S s / 256) in place.
  const U8 mask[2 * 3] = {0, 10, 64, 40, 20, 2};
  U8 grown[2 * 3];
  // 384 / 256 = 1.5: 10 gives 15, 40 gives 60, 20 gives 30, 2 gives 3, and 64 gives 96, capped at
  // 64.
  Mask6SpreadDisc(grown, 3, 0, 2, mask, 3, 3, 2, 0, 384);
  EXPECT_EQ(std::vector<U8>(grown, grown + 6), (std::vector<U8>{0, 15, 64, 60, 30, 3}));
  // Radius 2 on a single value: all 25 offsets lie within the disc (weights 3, 2, 1 by
  // distance 0, 1, 2 over a total of 35), and each output byte is (64 w) >> 18.
  const U8 one[1] = {64};
  U8 disc[7 * 5];
  // The 0xEE fill shows the call writes the whole 7 by 5 area: columns 5 and 6, outside the disc
  // around (2, 2), must come out 0.
  std::fill(std::begin(disc), std::end(disc), 0xEE);
  Mask6SpreadDisc(disc, 7, 0, 5, one, 1, 1, 1, 2, 256);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const int ring = std::max(std::abs(x - 2), std::abs(y - 2));
      const int want = x > 4 ? 0 : ring == 0 ? 5 : ring == 1 ? 3 : 1;
      EXPECT_EQ(disc[y * 7 + x], want) << x << "," << y;
    }
}

TEST(ConvertRows, Slots) {
  PixelKernelSlots t;
  // InitPixelKernels installs portable kernels, rgb24To32Row2 sharing Rgb24To32Row and the empty
  // slot set; SelectSimdKernels with MMX reported then swaps in the Mmx dithers but keeps the
  // portable channelLutRow2.
  InitPixelKernels(t);
  EXPECT_EQ(t.conversion.rgb24To32Row, Rgb24To32Row);
  EXPECT_EQ(t.conversion.rgb24To32Row2, Rgb24To32Row);
  EXPECT_EQ(t.conversion.dither32To16Row, Dither32To16Row);
  EXPECT_NE(t.conversion.empty, nullptr);
  SelectSimdKernels(t, KernelSelection{CPU_FPU | CPU_MMX, IsaLevel::SCALAR});
  EXPECT_EQ(t.conversion.dither32To16Row, Dither32To16RowMmx);
  EXPECT_EQ(t.conversion.dither32To16Row2, Dither32To16RowMmx2);
  EXPECT_EQ(t.conversion.channelLutRow2, ChannelLutRow2);
}

}  // namespace
