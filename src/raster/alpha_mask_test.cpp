/*
 * Tests the alpha-mask and doubling kernels against their written formulas. Single-pixel helpers
 * run a row kernel on one local pixel. The formula test sweeps every alpha at the mask extremes
 * and then checks spot cases. The row test frames a random row with guard pixels, and the doubling
 * test compares both walk directions with fixed rows. The slot test checks that choosing AVX2
 * kernels leaves the alpha-mask entries on the portable functions.
 */
#include "raster/alpha_mask.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster/pixel_kernels.h"

namespace {

std::uint32_t Alpha(std::uint32_t p) { return p >> 24; }

std::uint32_t Mask(MaskAlphaRowFn k, std::uint32_t pixel, std::uint8_t m) {
  // The pixel is taken by value, so the kernel edits this copy as a one-pixel row and the copy is
  // returned.
  k(&pixel, &m, 1);
  return pixel;
}
std::uint32_t MaskOpa(MaskAlphaRowOpaFn k, std::uint32_t pixel, std::uint8_t m, std::int32_t o) {
  k(&pixel, &m, 1, o);
  return pixel;
}

TEST(AlphaMask, Formulas) {
  const std::uint32_t colour = 0x00123456;
  for (std::uint32_t a = 0; a < 256; ++a) {
    const std::uint32_t p = a << 24 | colour;
    EXPECT_EQ(Mask(MaskToAlphaRow, p, 0), colour);
    EXPECT_EQ(Mask(MaskToAlphaRow, p, 77), 77u << 24 | colour);
    EXPECT_EQ(Mask(MaskEraseAlphaRow, p, 255), colour);
    // A * 255 / 256 loses exactly one step for every alpha from 1 to 255: 255 * 255 / 256 =
    // 254.02, which floors to 254.
    EXPECT_EQ(Mask(MaskEraseAlphaRow, p, 0), (a == 0 ? 0 : a - 1) << 24 | colour);
    EXPECT_EQ(Mask(MaskEraseAlphaRow65, p, 64), colour);
    EXPECT_EQ(Mask(MaskEraseAlphaRow65, p, 0), p);
    EXPECT_EQ(MaskOpa(MaskEraseAlphaRowOpa, p, 255, 255), colour);
    // Opacity 0 leaves factor 65535, so even mask 40 only loses the rounding step of a * 65535 >>
    // 16.
    EXPECT_EQ(MaskOpa(MaskEraseAlphaRowOpa, p, 40, 0), (a * 65535 >> 16) << 24 | colour);
    EXPECT_EQ(MaskOpa(MaskEraseAlphaRow65Opa, p, 0, 200), p);
  }
  // Each case runs its kernel when the array is built. For erase half, 255 - 128 = 127 gives 200 *
  // 127 / 256 = 99. The opacity cases at 128 and 127 straddle the widening point, multiplying the
  // mask by 129 and 127.
  struct Case {
    const char* what;
    std::uint32_t got, want;
  } cases[] = {
      {"erase half", Alpha(Mask(MaskEraseAlphaRow, 200u << 24, 128)), 200 * 127 / 256},
      {"erase opa widened", Alpha(MaskOpa(MaskEraseAlphaRowOpa, 200u << 24, 100, 128)),
       200 * (65535 - 100 * 129) / 65536},
      {"erase opa low", Alpha(MaskOpa(MaskEraseAlphaRowOpa, 200u << 24, 100, 127)),
       200 * (65535 - 100 * 127) / 65536},
      {"erase65 quarter", Alpha(Mask(MaskEraseAlphaRow65, 255u << 24, 16)), 255 * 48 / 64},
      {"erase65 opa", Alpha(MaskOpa(MaskEraseAlphaRow65Opa, 255u << 24, 64, 255)), 0},
      {"erase65 opa half", Alpha(MaskOpa(MaskEraseAlphaRow65Opa, 255u << 24, 32, 100)),
       255 * (16384 - 3200) / 16384},
      // Beyond the 65 levels the whole mask applies.
      {"erase65 over 64", Alpha(Mask(MaskEraseAlphaRow65, 255u << 24, 200)), 0},
      {"erase65 opa over 64", Alpha(MaskOpa(MaskEraseAlphaRow65Opa, 255u << 24, 255, 255)), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(AlphaMask, RowsAndGuards) {
  std::mt19937 rng(3);
  const std::int32_t n = 13;
  // Two extra pixels frame the n processed ones, so any write past either end shows at front or
  // back.
  std::vector<std::uint32_t> row(n + 2);
  std::vector<std::uint8_t> mask(n);
  for (auto& x : row) x = rng();
  for (auto& x : mask) x = static_cast<std::uint8_t>(rng());
  const std::vector<std::uint32_t> before = row;
  MaskEraseAlphaRowOpa(row.data() + 1, mask.data(), n, 90);
  EXPECT_EQ(row.front(), before.front());
  EXPECT_EQ(row.back(), before.back());
  for (std::int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(row[i + 1] & 0xFFFFFF, before[i + 1] & 0xFFFFFF);
    // Opacity 90 is below 128 and is not widened, so the expected factor uses 90 itself.
    EXPECT_EQ(Alpha(row[i + 1]), Alpha(before[i + 1]) * (65535 - mask[i] * 90u) >> 16);
  }
  // Zero and negative counts must write nothing; row[0] is the front guard, still equal to its
  // saved value.
  MaskToAlphaRow(row.data(), mask.data(), 0);
  MaskEraseAlphaRow(row.data(), mask.data(), -1);
  EXPECT_EQ(row[0], before[0]);
}

TEST(AlphaMask, Doubling) {
  const std::uint32_t s[] = {0x01020304, 0x03040506, 0x02FF0001, 0x10101010};
  struct Case {
    std::int32_t n;
    std::vector<std::uint32_t> want;
  } cases[] = {
      {1, {s[0]}},
      {2, {s[0], s[0]}},
      {3, {s[0], 0x02030405, s[1]}},
      {4, {s[0], 0x02030405, s[1], s[1]}},
      {5, {s[0], 0x02030405, s[1], 0x02810203, s[2]}},
  };
  // In the n = 5 row, 0x02810203 is avg(s[1], s[2]) byte by byte: 03 and 02 give 2, 04 and FF give
  // 129 = 0x81, 05 and 00 give 2, 06 and 01 give 3.
  for (const Case& c : cases) {
    // One trailing 0xAAAAAAAA guard catches any write at index n.
    std::vector<std::uint32_t> d(c.n + 1, 0xAAAAAAAA);
    DoubleRowInterp(d.data(), c.n, s);
    EXPECT_EQ(std::vector<std::uint32_t>(d.begin(), d.end() - 1), c.want) << c.n;
    EXPECT_EQ(d.back(), 0xAAAAAAAAu);
    // The reverse walk over the mirrored source gives the same row.
    const std::uint32_t mirrored[] = {s[3], s[2], s[1], s[0]};
    std::vector<std::uint32_t> r(c.n, 0);
    // mirrored + 3 points at s[0], the rightmost pixel of the mirrored array, and the kernel reads
    // leftward from there.
    DoubleRowInterpReverse(r.data(), c.n, mirrored + 3);
    EXPECT_EQ(r, c.want) << c.n;
  }
  // Each byte drops its fraction: blue 1 and 2 average to 1.
  const std::uint32_t a[] = {1, 0x80FF00FF}, b[] = {2, 0x80FF00FF};
  std::uint32_t avg[3] = {0, 0, 7};
  AverageRows(avg, 2, a, b);
  EXPECT_EQ(avg[0], 1u);
  EXPECT_EQ(avg[1], 0x80FF00FFu);
  EXPECT_EQ(avg[2], 7u);
  // A count of 0 must write nothing, so avg[0] keeps the average stored above.
  DoubleRowInterp(avg, 0, a);
  EXPECT_EQ(avg[0], 1u);
}

TEST(AlphaMask, Slots) {
  PixelKernelSlots slots;
  InitPixelKernels(slots);
  // After portable setup, selection at AVX2 must leave these slots on the portable functions.
  SelectSimdKernels(slots, KernelSelection{0x01FF00FFu, IsaLevel::AVX2});
  EXPECT_EQ(slots.alphaMask.maskErase65Opa, &MaskEraseAlphaRow65Opa);
  EXPECT_EQ(slots.alphaMask.doubleRowReverse, &DoubleRowInterpReverse);
  EXPECT_EQ(slots.alphaMask.averageRows, &AverageRows);
}

}  // namespace
