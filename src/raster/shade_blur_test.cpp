/*
 * Checks that the SSE2 and AVX2 shading-blur kernels give exactly the scalar kernels' results.
 * Each version the processor supports runs on fresh random bytes and sums, at counts around its
 * 16- and 32-byte block edges, and both the updated sums and the window output are compared. A
 * last case checks the largest window.
 */
#include "raster/shade_blur.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster/pixel_kernels.h"

namespace {

// Every SIMD row against the scalar row on random bytes and sums, odd counts included; nothing
// is written past the count.
TEST(ShadeBlur, SimdRowsMatchTheScalarRows) {
  struct Version {
    const char* name;
    ShadeColumnStepFn step;
    ShadeWindowRowFn window;
    IsaLevel isa;
  };
  const Version versions[] = {{"sse2", ShadeColumnStepSse2, ShadeWindowRowSse2, IsaLevel::SSE2},
                              {"avx2", ShadeColumnStepAvx2, ShadeWindowRowAvx2, IsaLevel::AVX2}};
  std::mt19937 rng(11);
  constexpr int kMax = 203;
  for (const Version& v : versions) {
    // Versions the running processor lacks are skipped, not failed.
    if (HardwareIsa() < v.isa) continue;
    for (int count : {0, 1, 7, 15, 16, 17, 31, 32, 33, 47, 100, kMax}) {
      std::vector<std::uint8_t> in(kMax), out(kMax);
      std::vector<std::uint16_t> sums(kMax + 40);
      for (auto& b : in) b = static_cast<std::uint8_t>(rng());
      for (auto& b : out) b = static_cast<std::uint8_t>(rng());
      // Sums are kept in 0 … 11 × 255, the range the column step maintains.
      for (auto& s : sums) s = static_cast<std::uint16_t>(rng() % (11 * 255 + 1));
      std::vector<std::uint16_t> want = sums, got = sums;
      ShadeColumnStep(want.data(), in.data(), out.data(), count);
      v.step(got.data(), in.data(), out.data(), count);
      EXPECT_EQ(got, want) << v.name << " step " << count;
      // One byte longer than kMax and prefilled with 0x5A, so a write past count would change a
      // byte that the scalar row leaves alone.
      std::vector<std::uint8_t> row_want(kMax + 1, 0x5A), row_got = row_want;
      ShadeWindowRow(row_want.data(), sums.data(), count);
      v.window(row_got.data(), sums.data(), count);
      EXPECT_EQ(row_got, row_want) << v.name << " window " << count;
    }
  }
  // The largest sums: 121 × 255 averages to 254.
  std::vector<std::uint16_t> full(16 + 40, 11 * 255);
  std::uint8_t top[16];
  // Each lane adds eleven entries of 2805 to get 30855, and 30855 × 541 >> 16 = 254.
  ShadeWindowRowSse2(top, full.data(), 16);
  EXPECT_EQ(top[15], 254);
}

}  // namespace
