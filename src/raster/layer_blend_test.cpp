#include "raster/layer_blend.h"

#include <gtest/gtest.h>

#include "raster/pixel_kernels.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "raster/layer_blend_ops.h"

namespace {

constexpr std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

enum Form { OPAQUE, OPA, KEEP, KEEP_OPA };

std::uint32_t RunOne(const LayerRowKernels& k, Form f, std::uint32_t d, std::uint32_t s,
                  std::int32_t o = 255) {
  switch (f) {
    case OPAQUE: k.opaque(&d, &s, 1); break;
    case OPA: k.opa(&d, &s, 1, o); break;
    case KEEP: k.keep(&d, &s, 1); break;
    case KEEP_OPA: k.keepOpa(&d, &s, 1, o); break;
  }
  return d;
}

TEST(LayerBlend, Tables) {
  InitPixelLibrary();
  struct Case {
    const std::uint8_t* table;
    int i, k, value;
  } cases[] = {
      {SoftLightTable(), 0, 64, 16},    {SoftLightTable(), 0, 128, 64},
      {SoftLightTable(), 127, 128, 127}, {SoftLightTable(), 255, 32, 89},
      {SoftLightTable(), 255, 128, 180}, {OverlayTable(), 0, 128, 1},
      {OverlayTable(), 128, 127, 127},   {OverlayTable(), 128, 128, 129},
      {OverlayTable(), 255, 255, 255},
  };
  for (const auto& c : cases) EXPECT_EQ(c.table[c.i * 256 + c.k], c.value) << c.i << "," << c.k;
}

// The worked pixels of both result classes.
TEST(LayerBlend, WorkedPixels) {
  InitPixelLibrary();
  struct Case {
    int mode;
    Form form;
    std::int32_t opacity;
    std::uint32_t dst, src, portable, mmx;
  } cases[] = {
      {16, OPAQUE, 255, Argb(255, 32, 64, 128), Argb(128, 255, 0, 0), Argb(0, 143, 32, 64), Argb(191, 143, 32, 64)},
      {16, KEEP, 255, Argb(255, 32, 64, 128), Argb(128, 255, 0, 0), Argb(255, 143, 32, 64), Argb(255, 143, 32, 64)},
      {16, OPA, 200, Argb(255, 32, 64, 128), Argb(128, 255, 0, 0), Argb(0, 119, 39, 78), Argb(205, 119, 39, 78)},
      {21, OPAQUE, 255, Argb(255, 32, 64, 128), Argb(128, 255, 0, 0), Argb(0, 48, 32, 64), Argb(255, 47, 32, 64)},
      {22, OPAQUE, 255, Argb(255, 32, 64, 128), Argb(128, 255, 0, 0), Argb(0, 143, 32, 64), Argb(255, 144, 32, 64)},
      {23, OPAQUE, 255, Argb(255, 32, 64, 128), Argb(128, 255, 0, 0), Argb(0, 60, 40, 96), Argb(191, 60, 40, 96)},
      {18, OPAQUE, 255, Argb(128, 255, 127, 200), Argb(255, 255, 255, 100), Argb(0, 255, 127, 45), Argb(128, 255, 127, 46)},
      {16, OPAQUE, 255, Argb(0, 0, 0, 0), Argb(255, 255, 255, 255), Argb(0, 254, 254, 254), Argb(253, 253, 253, 253)},
      {16, OPAQUE, 255, Argb(64, 64, 96, 128), Argb(1, 32, 64, 16), Argb(0, 63, 95, 127), Argb(64, 64, 96, 128)},
      {16, OPAQUE, 255, Argb(18, 52, 86, 120), Argb(0, 171, 205, 239), Argb(0, 52, 86, 120), Argb(18, 52, 86, 120)},
      // Black over white at full alpha: B exactly below d, B + 1 in the Mmx class.
      {16, OPAQUE, 255, Argb(255, 255, 255, 255), Argb(255, 0, 0, 0), Argb(0, 0, 0, 0), Argb(255, 1, 1, 1)},
      // Opacity 1 leaves the colour; the portable Opa clears alpha.
      {21, OPA, 1, Argb(77, 10, 200, 130), Argb(255, 250, 3, 99), Argb(0, 10, 200, 130), Argb(77, 10, 200, 130)},
      // Add saturates; subtract floors; multiply 255 x 255 = 254; screen 255 stays 255.
      {17, KEEP, 255, Argb(9, 200, 0, 0), Argb(255, 100, 0, 0), Argb(9, 254, 0, 0), Argb(9, 254, 0, 0)},
      {18, KEEP, 255, Argb(9, 100, 0, 0), Argb(255, 100, 0, 0), Argb(9, 0, 0, 0), Argb(9, 0, 0, 0)},
      {19, KEEP, 255, Argb(9, 255, 0, 0), Argb(255, 255, 0, 0), Argb(9, 254, 0, 0), Argb(9, 254, 0, 0)},
      {20, KEEP, 255, Argb(9, 255, 255, 255), Argb(255, 255, 255, 255), Argb(9, 255, 255, 255), Argb(9, 255, 255, 255)},
      // Overlay branch at d = 127 / 128 and the Mmx 257 clamped to 255.
      {21, KEEP, 255, Argb(0, 127, 128, 255), Argb(255, 255, 0, 255), Argb(0, 253, 1, 255), Argb(0, 252, 1, 255)},
      // Soft light moves the Mmx alpha toward sa: da 0, sa 255 gives 253.
      {23, OPAQUE, 255, Argb(0, 0, 0, 0), Argb(255, 0, 0, 0), Argb(0, 0, 0, 0), Argb(253, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunOne(PortableLayerKernels()[c.mode - 16], c.form, c.dst, c.src, c.opacity), c.portable)
        << "mode " << c.mode << " form " << c.form;
    EXPECT_EQ(RunOne(MmxLayerKernels()[c.mode - 16], c.form, c.dst, c.src, c.opacity), c.mmx)
        << "mode " << c.mode << " form " << c.form;
    EXPECT_EQ(RunOne(Sse2LayerKernels()[c.mode - 16], c.form, c.dst, c.src, c.opacity), c.mmx)
        << "mode " << c.mode << " form " << c.form;
  }
}

// Every SSE2 kernel against its scalar Mmx kernel on random rows of every length up to 19,
// with guard pixels around the destination, and in place (source = destination).
TEST(LayerBlend, Sse2MatchesMmxClass) {
  InitPixelLibrary();
  std::mt19937 rng(5);
  const LayerRowKernels* ref = MmxLayerKernels();
  const LayerRowKernels* simd = Sse2LayerKernels();
  for (int mode = 0; mode < 8; ++mode)
    for (int n = -1; n < 20; ++n)
      for (int rep = 0; rep < 8; ++rep) {
        std::vector<std::uint32_t> src(n + 4), a(n + 4);
        for (auto& v : src) {
          v = rng();
          if (rng() % 4 == 0) v |= 0xFF000000;
          if (rng() % 4 == 0) v &= 0x00FFFFFF;
        }
        for (auto& v : a) v = rng();
        const std::int32_t o = static_cast<std::int32_t>(rng() % 256);
        for (int form = 0; form < 4; ++form) {
          std::vector<std::uint32_t> want = a, got = a;
          const int len = n;
          switch (form) {
            case 0: ref[mode].opaque(want.data() + 2, src.data() + 2, len); simd[mode].opaque(got.data() + 2, src.data() + 2, len); break;
            case 1: ref[mode].opa(want.data() + 2, src.data() + 2, len, o); simd[mode].opa(got.data() + 2, src.data() + 2, len, o); break;
            case 2: ref[mode].keep(want.data() + 2, src.data() + 2, len); simd[mode].keep(got.data() + 2, src.data() + 2, len); break;
            case 3: ref[mode].keepOpa(want.data() + 2, src.data() + 2, len, o); simd[mode].keepOpa(got.data() + 2, src.data() + 2, len, o); break;
          }
          ASSERT_EQ(want, got) << "mode " << mode + 16 << " form " << form << " n " << n;
          std::vector<std::uint32_t> self1 = src, self2 = src;
          ref[mode].opa(self1.data(), self1.data(), n + 4, o);
          simd[mode].opa(self2.data(), self2.data(), n + 4, o);
          ASSERT_EQ(self1, self2);
        }
      }
}

// The portable kernels against the per-channel formula on random pixels (counts of 0 or less
// change nothing, alpha is 0 or kept).
TEST(LayerBlend, PortableFollowsFormula) {
  InitPixelLibrary();
  std::mt19937 rng(11);
  for (int mode = 0; mode < 8; ++mode)
    for (int rep = 0; rep < 2000; ++rep) {
      std::uint32_t d = rng(), s = rng();
      std::int32_t o = static_cast<std::int32_t>(rng() % 256);
      std::int32_t sa = s >> 24, w = (o * sa) >> 8;
      std::uint32_t want = d & 0xFF000000u;
      for (int k = 0; k < 3; ++k) {
        int dc = (d >> (8 * k)) & 255, sc = (s >> (8 * k)) & 255, b;
        switch (mode + 16) {
          case 16: b = sc; break;
          case 17: b = std::min(255, dc + sc); break;
          case 18: b = std::max(0, dc + sc - 255); break;
          case 19: b = dc * sc / 256; break;
          case 20: b = dc + sc - dc * sc / 256; break;
          case 21: b = dc < 128 ? 2 * sc * dc / 255 : 2 * sc + 2 * dc - 2 * sc * dc / 255 - 255; break;
          case 22: b = sc < 128 ? 2 * sc * dc / 255 : 2 * sc + 2 * dc - 2 * sc * dc / 255 - 255; break;
          default: b = SoftLightTable()[sc * 256 + dc];
        }
        int v = dc + static_cast<int>(std::floor((b - dc) * w / 256.0));
        want |= static_cast<std::uint32_t>(v) << (8 * k);
      }
      ASSERT_EQ(RunOne(PortableLayerKernels()[mode], KEEP_OPA, d, s, o), want) << mode + 16;
      ASSERT_EQ(RunOne(PortableLayerKernels()[mode], OPA, d, s, o), want & 0x00FFFFFF);
      std::uint32_t keepD = d;
      PortableLayerKernels()[mode].opaque(&keepD, &s, 0);
      PortableLayerKernels()[mode].opa(&keepD, &s, -3, o);
      ASSERT_EQ(keepD, d);
    }
}

}  // namespace
