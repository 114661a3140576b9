/*
 * Checks the pixel library's row kernels against hand-worked pixels and against reference formulas
 * on random rows. Small wrappers run a kernel on a one-pixel row so that each example reads as one
 * value. The formula test runs every mask colour map over a 13-pixel row with an untouched guard
 * pixel on each side. Further tests cover counts of 0 or less, fills that must stay inside their
 * count, and which kernel each slot holds after portable set-up and after processor-feature
 * selection. Most tests call InitPixelLibrary first; the selection test builds its own slot table
 * instead.
 */
#include "raster/fill_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "raster/blend_tables.h"
#include "raster/pixel_kernels.h"

namespace {

using U32 = std::uint32_t;

// Packs alpha, red, green and blue into one pixel with alpha in the top byte; the arguments are
// not masked, so each must already be 0..255.
constexpr U32 Argb(U32 a, U32 r, U32 g, U32 b) { return a << 24 | r << 16 | g << 8 | b; }

// Runs a kernel on a one-pixel row held in locals and returns the changed pixel; the overloads
// below do the same for the opacity, fill and fill-with-opacity kernel shapes.
U32 MapOne(MaskColorMapFn f, U32 d, std::uint8_t m, U32 c) {
  f(&d, &m, 1, c);
  return d;
}
U32 MapOneOpa(MaskColorMapOpaFn f, U32 d, std::uint8_t m, U32 c, std::int32_t o) {
  f(&d, &m, 1, c, o);
  return d;
}
U32 FillOne(FillRowOpaFn f, U32 d, U32 c, std::int32_t o) {
  f(&d, 1, c, o);
  return d;
}
U32 FillOne(FillRowFn f, U32 d, U32 v) {
  f(&d, 1, v);
  return d;
}

TEST(MaskColorMap, Examples) {
  // Must run before the cases are built, because every got value calls a kernel while the array is
  // being initialised.
  InitPixelLibrary();
  // Worked cases: row 1 with m 255 mixes 0 toward 255 as 0 + floor(255 * 255 / 256) = 254 with
  // alpha 0. Row 7 with m 32 of 64 moves red 0 halfway to 128, giving 64, and blue 200 halfway to
  // 32, giving 116. Row 12 with m 64 counts as k 255, so alpha 50 + 255 - 49 = 256 is stored as
  // 255.
  struct Case {
    const char* what;
    U32 got, want;
  } cases[] = {
      {"1: m 255 moves 0 only to 254", MapOne(MaskColorMapRow1, Argb(9, 0, 0, 0), 255, 0xFFFFFF),
       Argb(0, 254, 254, 254)},
      {"3: m 64 gives the colour", MapOne(MaskColorMapRow3, Argb(9, 0, 10, 200), 64, 0x123456),
       Argb(0, 0x12, 0x34, 0x56)},
      {"7: alpha kept", MapOne(MaskColorMapRow7, Argb(9, 0, 10, 200), 32, 0x804020),
       Argb(9, 64, 37, 116)},
      {"9: over alpha 0, m 0", MapOne(MaskColorMapRow9, Argb(0, 10, 20, 30), 0, 0x405060),
       Argb(0, 63, 79, 95)},
      {"9: over alpha 0, m 77", MapOne(MaskColorMapRow9, Argb(0, 10, 20, 30), 77, 0x405060),
       Argb(77, 63, 79, 95)},
      {"11: m 0 lowers by one", MapOne(MaskColorMapRow11, Argb(50, 0, 1, 200), 0, 0xFFFFFF),
       Argb(50, 0, 0, 199)},
      {"12: m 0 lowers by one", MapOne(MaskColorMapRow12, Argb(50, 0, 1, 200), 0, 0xFFFFFF),
       Argb(50, 0, 0, 199)},
      {"12: m 64 is the colour, alpha 255", MapOne(MaskColorMapRow12, Argb(50, 9, 1, 200), 64, 0x102030),
       Argb(255, 0x10, 0x20, 0x30)},
      {"mmx3: m 0 leaves", MapOne(MaskColorMapRowMmx3, Argb(50, 0, 1, 200), 0, 0xFFFFFF),
       Argb(50, 0, 1, 200)},
      {"mmx1: alpha mixed toward the colour's", MapOne(MaskColorMapRowMmx1, Argb(100, 0, 0, 0), 32, 0xC8000000),
       Argb(150, 0, 0, 0)},
      {"2: opacity scales m", MapOneOpa(MaskColorMapRow2, Argb(9, 0, 0, 0), 255, 0xFF, 128),
       Argb(0, 0, 0, 126)},
      {"16: opacity scales m", MapOneOpa(MaskColorMapRow16, Argb(0, 0, 0, 0), 64, 0xFF, 128),
       Argb(128, 0, 0, 127)},
  };
  // Row 2 at opacity 128 with m 255 uses level 128 * 255 / 256 = 127, so blue becomes floor(255 *
  // 127 / 256) = 126. Row 16 at opacity 128 with m 64 uses level 32, giving alpha 128 and blue 255
  // * 32 >> 6 = 127.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// 65-level values over 64 are taken as 64 by every 65-level kernel (the tables have 65 rows).
TEST(MaskColorMap, LevelsOver64CountAs64) {
  // Masks 65..255 are drawn as 65 + rng() % 191. Each must give exactly the pixel of mask 64, for
  // both plain and opacity kernels, with a random destination, colour and opacity 0..255.
  InitPixelLibrary();
  // A fixed seed makes every run draw the same pixels, so any failure repeats.
  std::mt19937 rng(4);
  const MaskColorMapFn plain[] = {MaskColorMapRow3, MaskColorMapRow7, MaskColorMapRow10,
                                  MaskColorMapRow12, MaskColorMapRowMmx1, MaskColorMapRowMmx3};
  const MaskColorMapOpaFn opa[] = {MaskColorMapRow4, MaskColorMapRow8, MaskColorMapRow14,
                                   MaskColorMapRow16};
  for (int rep = 0; rep < 200; ++rep) {
    const U32 d = rng(), c = rng();
    const std::uint8_t over = static_cast<std::uint8_t>(65 + rng() % 191);
    const std::int32_t o = static_cast<std::int32_t>(rng() % 256);
    for (MaskColorMapFn f : plain) ASSERT_EQ(MapOne(f, d, over, c), MapOne(f, d, 64, c));
    for (MaskColorMapOpaFn f : opa) ASSERT_EQ(MapOneOpa(f, d, over, c, o), MapOneOpa(f, d, 64, c, o));
  }
}

// Reference channel mix d + (c - d) * w / 2^shift, rounded down with floor rather than toward
// zero. For d 10, c 0, w 1 and shift 8, floor(-10 / 256) is -1 and the channel becomes 9, where
// integer division would leave 10.
int MixRef(int d, int c, int w, int shift) {
  return d + static_cast<int>(std::floor((c - d) * w / double(1 << shift)));
}
// Applies MixRef to blue, green and red (bytes 0..2) with one weight, and puts the given alpha in
// the top byte.
U32 MixAll(U32 d, U32 c, int w, int shift, U32 alpha) {
  U32 out = alpha << 24;
  for (int k = 0; k < 3; ++k)
    out |= static_cast<U32>(MixRef((d >> (8 * k)) & 255, (c >> (8 * k)) & 255, w, shift)) << (8 * k);
  return out;
}
// Reference of the premultiplied maps. Alpha becomes t = a + k - a * k / 256, which is at most 256
// (for example at a = k = 255), and t - t / 256 stores 256 as 255. Each colour keeps (255 - k) /
// 256 of itself and adds c * m >> shift, capped at 255.
U32 PremulRef(U32 d, U32 c, int k, int m, int shift) {
  const int a = d >> 24, t = a + k - a * k / 256;
  U32 out = static_cast<U32>(t - t / 256) << 24;
  for (int ch = 0; ch < 3; ++ch) {
    const int dc = (d >> (8 * ch)) & 255, cc = (c >> (8 * ch)) & 255;
    out |= static_cast<U32>(std::min(255, dc * (255 - k) / 256 + (cc * m >> shift))) << (8 * ch);
  }
  return out;
}

// Every mask colour map against its formula on random pixels, through rows with guards.
TEST(MaskColorMap, RowsFollowFormulas) {
  InitPixelLibrary();
  std::mt19937 rng(5);
  // Tables are indexed [level * 256 + destination alpha]. Each pair gives the mix weight and the
  // new alpha, for 256-level and 65-level masks. Their order in tables below is what t[0] to t[3]
  // refer to.
  const std::uint8_t* W = AlphaWeightTable();
  const std::uint8_t* C = CombinedAlphaTable();
  const std::uint8_t* W65 = AlphaWeight65Table();
  const std::uint8_t* C65 = CombinedAlpha65Table();
  const int n = 13;
  for (int rep = 0; rep < 60; ++rep) {
    // Two extra pixels guard the row: kernels get base + 1 and n, so indexes 0 and n + 1 must keep
    // their drawn values.
    std::vector<U32> base(n + 2);
    std::vector<std::uint8_t> m256(n), m65(n);
    for (auto& v : base) v = rng();
    for (auto& v : m256) v = static_cast<std::uint8_t>(rng());
    // 65-level kernels get masks 0..64 only; values above 64 are covered by the previous test.
    for (auto& v : m65) v = static_cast<std::uint8_t>(rng() % 65);
    const U32 c = rng();
    const int o = static_cast<int>(rng() % 256);
    struct Run {
      MaskColorMapFn plain;
      MaskColorMapOpaFn opa;
      bool level65;
      // Expected pixel from destination, mask level, colour, opacity and the four tables;
      // capture-less lambdas convert to this function pointer.
      U32 (*want)(U32 d, int m, U32 c, int o, const std::uint8_t* const* t);
    };
    const std::uint8_t* tables[] = {W, C, W65, C65};
    // Opacity forms use level o * m / 256 and otherwise follow their plain form. 65-level forms
    // mix over 64 (shift 6) and 256-level forms over 256. Rows 1–4 zero alpha and rows 5–8 keep
    // it. Rows 9, 10, 13 and 14 take weight and alpha from the tables. Rows 11, 12, 15 and 16
    // follow PremulRef, where a 65-level value of 64 counts as k 255 and smaller values as 4 * m.
    const Run runs[] = {
        {MaskColorMapRow1, nullptr, false, [](U32 d, int m, U32 c, int, const std::uint8_t* const*) { return MixAll(d, c, m, 8, 0); }},
        {nullptr, MaskColorMapRow2, false, [](U32 d, int m, U32 c, int o, const std::uint8_t* const*) { return MixAll(d, c, o * m / 256, 8, 0); }},
        {MaskColorMapRow3, nullptr, true, [](U32 d, int m, U32 c, int, const std::uint8_t* const*) { return MixAll(d, c, m, 6, 0); }},
        {nullptr, MaskColorMapRow4, true, [](U32 d, int m, U32 c, int o, const std::uint8_t* const*) { return MixAll(d, c, o * m / 256, 6, 0); }},
        {MaskColorMapRow5, nullptr, false, [](U32 d, int m, U32 c, int, const std::uint8_t* const*) { return MixAll(d, c, m, 8, d >> 24); }},
        {nullptr, MaskColorMapRow6, false, [](U32 d, int m, U32 c, int o, const std::uint8_t* const*) { return MixAll(d, c, o * m / 256, 8, d >> 24); }},
        {MaskColorMapRow7, nullptr, true, [](U32 d, int m, U32 c, int, const std::uint8_t* const*) { return MixAll(d, c, m, 6, d >> 24); }},
        {nullptr, MaskColorMapRow8, true, [](U32 d, int m, U32 c, int o, const std::uint8_t* const*) { return MixAll(d, c, o * m / 256, 6, d >> 24); }},
        {MaskColorMapRow9, nullptr, false, [](U32 d, int m, U32 c, int, const std::uint8_t* const* t) { const int i = m * 256 + (d >> 24); return MixAll(d, c, t[0][i], 8, t[1][i]); }},
        {MaskColorMapRow10, nullptr, true, [](U32 d, int m, U32 c, int, const std::uint8_t* const* t) { const int i = m * 256 + (d >> 24); return MixAll(d, c, t[2][i], 8, t[3][i]); }},
        {MaskColorMapRow11, nullptr, false, [](U32 d, int m, U32 c, int, const std::uint8_t* const*) { return PremulRef(d, c, m, m, 8); }},
        {MaskColorMapRow12, nullptr, true, [](U32 d, int m, U32 c, int, const std::uint8_t* const*) { return PremulRef(d, c, m == 64 ? 255 : 4 * m, m, 6); }},
        {nullptr, MaskColorMapRow13, false, [](U32 d, int m, U32 c, int o, const std::uint8_t* const* t) { const int i = (o * m / 256) * 256 + (d >> 24); return MixAll(d, c, t[0][i], 8, t[1][i]); }},
        {nullptr, MaskColorMapRow14, true, [](U32 d, int m, U32 c, int o, const std::uint8_t* const* t) { const int i = (o * m / 256) * 256 + (d >> 24); return MixAll(d, c, t[2][i], 8, t[3][i]); }},
        {nullptr, MaskColorMapRow15, false, [](U32 d, int m, U32 c, int o, const std::uint8_t* const*) { const int l = o * m / 256; return PremulRef(d, c, l, l, 8); }},
        {nullptr, MaskColorMapRow16, true, [](U32 d, int m, U32 c, int o, const std::uint8_t* const*) { const int l = o * m / 256; return PremulRef(d, c, l == 64 ? 255 : 4 * l, l, 6); }},
    };
    for (size_t r = 0; r < std::size(runs); ++r) {
      const Run& run = runs[r];
      // Each kernel reads the mask of its own level, and want and got start as the same row,
      // guards included.
      const std::vector<std::uint8_t>& mask = run.level65 ? m65 : m256;
      std::vector<U32> want = base, got = base;
      for (int i = 0; i < n; ++i) want[i + 1] = run.want(base[i + 1], mask[i], c, o, tables);
      if (run.plain)
        run.plain(got.data() + 1, mask.data(), n, c);
      else
        run.opa(got.data() + 1, mask.data(), n, c, o);
      // Comparing whole vectors also checks both guards; r names the failing entry of runs.
      ASSERT_EQ(want, got) << "kernel " << r;
    }
  }
}

TEST(FillRows, Examples) {
  InitPixelLibrary();
  // Row 5 stores the value with alpha 0 where the pixel's low 24 bits equal the key, and alpha 255
  // elsewhere, so a key with bits above 24 matches nothing; the cmov form compares only the low 24
  // bits. Rows 6, 7 and 8 store the whole value, its colour under the old alpha, and its low byte
  // as alpha over the old colour.
  struct Case {
    const char* what;
    U32 got, want;
  } cases[] = {
      {"5: pure green keyed", FillOne(FillRow5, 0x7F00FF00u, 0x0000FF00u), 0x0000FF00u},
      {"5: other colours opaque", FillOne(FillRow5, 0x1200FF01u, 0x0000FF00u), 0xFF00FF01u},
      {"5: a key above 24 bits never matches", FillOne(FillRow5, 0x1200FF00u, 0x0100FF00u), 0xFF00FF00u},
      {"cmov: compares 24 bits", FillOne(FillRowCmov, 0x1200FF00u, 0x0100FF00u), 0x0000FF00u},
      {"2: opacity 0 raises alpha by 1", FillOne(FillRow2, Argb(100, 1, 2, 3), 0xFFFFFF, 0), Argb(101, 1, 2, 3)},
      {"mmx6: opacity 0 keeps alpha", FillOne(FillRowMmx6, Argb(100, 1, 2, 3), 0xFFFFFF, 0), Argb(100, 1, 2, 3)},
      {"3: opacity 255", FillOne(FillRow3, Argb(7, 99, 0, 200), 0x10FF00, 255), Argb(255, 15, 254, 0)},
      {"mmx7: opacity 255", FillOne(FillRowMmx7, Argb(7, 99, 0, 200), 0x10FF00, 255), Argb(255, 16, 255, 0)},
      {"1", FillOne(FillRow1, Argb(7, 0, 255, 100), 0xFF0064, 128), Argb(7, 127, 126, 99)},
      {"4", FillOne(FillRow4, Argb(200, 1, 2, 3), 55), Argb(156, 1, 2, 3)},
      {"6", FillOne(FillRow6, Argb(200, 1, 2, 3), 0x12345678u), 0x12345678u},
      {"7", FillOne(FillRow7, Argb(200, 1, 2, 3), 0x12345678u), Argb(200, 0x34, 0x56, 0x78)},
      {"8", FillOne(FillRow8, Argb(200, 1, 2, 3), 0x12345678u), Argb(0x78, 1, 2, 3)},
  };
  // Rows 2 and mmx6 differ at opacity 0 (alpha raised by one or kept), and rows 3 and mmx7 differ
  // at opacity 255 by one step per channel, so each form has its own expected pixel.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Counts of 0 or less leave rows alone; whole rows change only inside their count.
TEST(FillRows, CountsAndGuards) {
  InitPixelLibrary();
  std::vector<U32> row(40, 0x11223344u);
  std::vector<std::uint8_t> mask(40, 200);
  // The slots are whatever InitPixelLibrary chose for this processor; for counts 0 and -7, every
  // slot called here must leave all 40 pixels unchanged.
  const PixelKernelSlots& k = PixelKernels();
  for (std::int32_t n : {0, -7}) {
    k.fill.row6(row.data(), n, 0);
    k.fill.row6Large(row.data(), n, 0);
    k.fill.row2(row.data(), n, 0, 100);
    k.fill.row5(row.data(), n, 0x223344u);
    k.maskColorMap.row12(row.data(), mask.data(), n, 0);
    k.maskColorMap.row16(row.data(), mask.data(), n, 0, 9);
  }
  EXPECT_EQ(row, std::vector<U32>(40, 0x11223344u));
  // From index 1 with count 38, the large fill must set exactly indexes 1..38 to 7 and leave both
  // ends as they were.
  k.fill.row6Large(row.data() + 1, 38, 7);
  EXPECT_EQ(row.front(), 0x11223344u);
  EXPECT_EQ(row.back(), 0x11223344u);
  EXPECT_EQ(std::count(row.begin(), row.end(), 7u), 38);
}

TEST(FillRows, Selection) {
  // A local slot table, so selecting kernels here does not change what PixelKernels() gives the
  // other tests.
  PixelKernelSlots t;
  InitPixelKernels(t);
  EXPECT_EQ(t.fill.row6, FillRow6);
  EXPECT_EQ(t.fill.row6Large, FillRow6);
  EXPECT_EQ(t.maskColorMap.row3, MaskColorMapRow3);
  // CMOV without the MMX bit: the key fill row 5 takes the cmov form while fill row 2 stays
  // portable.
  SelectSimdKernels(t, KernelSelection{CPU_FPU | CPU_SSE | CPU_CMOV, IsaLevel::SSE2});
  EXPECT_EQ(t.fill.row5, FillRowCmov);
  EXPECT_EQ(t.fill.row2, FillRow2);
  // The second selection runs on the same table. MMX without SSE2 moves mask rows 3 and 12 and
  // fill rows 2 and 3 to MMX forms, while mask row 10 and fill row 1 keep their portable kernels.
  SelectSimdKernels(t, KernelSelection{CPU_FPU | CPU_MMX, IsaLevel::SCALAR});
  EXPECT_EQ(t.maskColorMap.row3, MaskColorMapRowMmx1);
  EXPECT_EQ(t.maskColorMap.row12, MaskColorMapRowMmx3);
  EXPECT_EQ(t.maskColorMap.row10, MaskColorMapRow10);
  EXPECT_EQ(t.fill.row2, FillRowMmx6);
  EXPECT_EQ(t.fill.row3, FillRowMmx7);
  EXPECT_EQ(t.fill.row1, FillRow1);
}

}  // namespace
