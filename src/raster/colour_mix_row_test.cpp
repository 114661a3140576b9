/*
 * Checks each row-mix version that the machine can run against pixel_op::MixColour, pixel by
 * pixel, and checks that pixels outside the written span stay untouched.
 */
#include "raster/colour_mix_row.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster/pixel_kernels.h"
#include "raster/surface.h"

namespace {

// Every version against the formula, over rows whose lengths and starts leave every kind of
// remainder to the one-by-one tail, at the opacities where the arithmetic has its edges.
TEST(ColourMixRow, VersionsGiveTheFormula) {
  InitPixelLibrary();
  struct Version {
    const char* name;
    ColourMixRowFn fn;
    IsaLevel needs;
  };
  const Version versions[] = {{"portable", ColourMixRow, IsaLevel::SCALAR},
                              {"sse2", ColourMixRowSse2, IsaLevel::SSE2},
                              {"avx2", ColourMixRowAvx2, IsaLevel::AVX2}};
  std::mt19937 random(52);
  // The three spare pixels past 64 keep a start of up to 3 with count 64 inside the buffer. The
  // first two pixels are fixed at all ones and all zeros.
  std::vector<std::uint32_t> pixels(64 + 3);
  for (std::uint32_t& p : pixels) p = static_cast<std::uint32_t>(random());
  pixels[0] = 0xFFFFFFFFu;
  pixels[1] = 0;
  for (const Version& v : versions) {
    // Versions the hardware cannot run are skipped, not failed.
    if (HardwareIsa() < v.needs) continue;
    for (std::uint32_t opacity : {0u, 1u, 2u, 127u, 128u, 200u, 254u, 255u})
      for (std::uint32_t colour : {0x00FFFFFFu, 0x00C81E64u, 0x00000000u, 0xAB123456u})
        for (std::int32_t start : {0, 1, 3})
          for (std::int32_t count = 0; count <= 64; ++count) {
            // Each case works on a fresh copy, so earlier calls never change the source pixels.
            std::vector<std::uint32_t> row = pixels;
            v.fn(row.data() + start, count, colour, opacity);
            for (std::int32_t i = 0; i < static_cast<std::int32_t>(row.size()); ++i) {
              const bool inside = i >= start && i < start + count;
              const std::uint32_t want =
                  inside ? pixel_op::MixColour(pixels[i], colour & 0x00FFFFFFu, opacity) : pixels[i];
              ASSERT_EQ(row[i], want) << v.name << " opacity " << opacity << " colour " << colour << " start "
                                      << start << " count " << count << " pixel " << i;
            }
          }
  }
}

}  // namespace
