/*
 * Tests the layer-blend row kernels of modes 16 to 31 in two result classes: the portable kernels,
 * and the Mmx class formed by the scalar Mmx kernels and the SSE2 kernels that must match them bit
 * for bit. The checks cover the lookup tables, hand-worked pixels, per-channel formulas on random
 * pixels, in-place rows and counts of 0 or less. The portable class weights by (o * sa) >> 8 over
 * 256 and clears the alpha byte except in the Keep forms and mode 30. The Mmx class weights by sa
 * >> 1 over 128 and computes an alpha. Every test calls InitPixelLibrary first so the tables and
 * kernel slots exist; the kernel tables are indexed by mode - 16.
 */
#include "raster/layer_blend.h"

#include <gtest/gtest.h>

#include "raster/pixel_kernels.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "raster/layer_blend_ops.h"

namespace {

// Alpha goes in the top byte, then red, green and blue; each argument must be 0..255. For example,
// Argb(255, 32, 64, 128) is 0xFF204080.
constexpr std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// The tests cast loop counters 0..3 to Form and test form >= KEEP for the alpha-keeping forms, so
// the order of the enumerators matters.
enum Form { OPAQUE, OPA, KEEP, KEEP_OPA };

// d and s are by-value copies, so their addresses make one-pixel rows and the blended d is
// returned. The opacity reaches only the Opa forms.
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

// An expected result per class; the mmx value is also the expected SSE2 result.
struct WorkedPixel {
  int mode;
  Form form;
  std::int32_t opacity;
  std::uint32_t dst, src, portable, mmx;
};

// Each case through the portable kernel and the scalar Mmx kernel of its mode, and through the
// SSE2 kernel where the mode has one.
void ExpectWorkedPixels(const std::vector<WorkedPixel>& cases) {
  for (const WorkedPixel& c : cases) {
    EXPECT_EQ(RunOne(PortableLayerKernels()[c.mode - 16], c.form, c.dst, c.src, c.opacity), c.portable)
        << "mode " << c.mode << " form " << c.form;
    EXPECT_EQ(RunOne(MmxLayerKernels()[c.mode - 16], c.form, c.dst, c.src, c.opacity), c.mmx)
        << "mode " << c.mode << " form " << c.form;
    // Only the first kSse2LayerModes modes have an SSE2 table entry; later modes are checked
    // through the portable and scalar Mmx kernels alone.
    if (c.mode - 16 < kSse2LayerModes) {
      EXPECT_EQ(RunOne(Sse2LayerKernels()[c.mode - 16], c.form, c.dst, c.src, c.opacity), c.mmx)
          << "mode " << c.mode << " form " << c.form;
    }
  }
}

TEST(LayerBlend, Tables) {
  InitPixelLibrary();
  struct Case {
    const std::uint8_t* table;
    // Entry (i, k) is read at i * 256 + k. Pairs such as (128, 127) and (128, 128) pin the entries
    // either side of column 128.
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
  // First case traced: sa 128 gives a portable weight of 128/256, so red is 32 + floor(223 × 128 /
  // 256) = 143. The Mmx weight is 64/128, and the alpha moves from 255 toward 128 as 255 +
  // floor(-127 × 64 / 128) = 191.
  ExpectWorkedPixels({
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
  });
}

// The worked pixels of modes 24 to 31 in both result classes.
TEST(LayerBlend, WorkedPixelsOfModes24To31) {
  InitPixelLibrary();
  // Mode 24 on d1, s1 traced: 255 - 128 = 127 > 96, so the blend is 255 × 96 / 127 = 192. Red is
  // then 96 + floor(96 × 128 / 256) = 144.
  const std::uint32_t d1 = Argb(255, 96, 64, 32), s1 = Argb(128, 128, 128, 128);
  const std::uint32_t d2 = Argb(255, 192, 128, 64), s2 = Argb(192, 160, 224, 96);
  ExpectWorkedPixels({
      {24, OPAQUE, 255, d1, s1, Argb(0, 144, 96, 48), Argb(191, 144, 96, 48)},
      {24, KEEP, 255, d1, s1, Argb(255, 144, 96, 48), Argb(255, 144, 96, 48)},
      {24, OPA, 128, d1, s1, Argb(0, 120, 80, 40), Argb(223, 120, 80, 40)},
      {25, OPAQUE, 255, d1, s1, Argb(0, 128, 85, 42), Argb(64, 128, 85, 42)},
      {26, OPAQUE, 255, d2, s2, Argb(0, 164, 115, 16), Argb(207, 164, 115, 16)},
      {27, OPAQUE, 255, d1, s1, Argb(0, 112, 96, 80), Argb(255, 112, 96, 80)},
      {28, OPAQUE, 255, d1, s1, Argb(0, 96, 64, 32), Argb(191, 96, 64, 32)},
      {29, OPAQUE, 255, d1, s1, Argb(0, 64, 64, 64), Argb(191, 64, 64, 64)},
      {30, OPAQUE, 255, d1, s1, Argb(255, 32, 0, 32), Argb(191, 32, 0, 32)},
      {30, OPA, 128, d1, s1, Argb(255, 64, 32, 0), Argb(223, 64, 32, 0)},
      {31, OPAQUE, 255, d2, s2, Argb(0, 132, 128, 100), Argb(112, 132, 128, 100)},
      // Opaque white dodged over black of alpha 0: B - 1 portable, B - 2 in the Mmx class.
      {24, OPAQUE, 255, Argb(0, 0, 0, 0), Argb(255, 255, 255, 255), Argb(0, 254, 254, 254),
       Argb(253, 253, 253, 253)},
      // Burn of opaque black over opaque white: the table gives 0 for s = 0.
      {26, OPAQUE, 255, Argb(255, 255, 255, 255), Argb(255, 0, 0, 0), Argb(0, 0, 0, 0),
       Argb(255, 1, 1, 1)},
      {31, OPAQUE, 255, Argb(255, 255, 255, 255), Argb(255, 255, 255, 255), Argb(0, 2, 2, 2),
       Argb(3, 3, 3, 3)},
      // Source alpha 0 keeps every colour; only the alpha byte tells the kernels apart.
      {25, OPAQUE, 255, Argb(77, 255, 100, 3), Argb(0, 200, 90, 250), Argb(0, 255, 100, 3),
       Argb(0, 255, 100, 3)},
      {30, OPA, 200, Argb(77, 255, 100, 3), Argb(0, 200, 90, 250), Argb(77, 255, 100, 3),
       Argb(77, 255, 100, 3)},
      {27, OPA, 200, Argb(77, 10, 100, 3), Argb(0, 200, 90, 250), Argb(0, 10, 100, 3),
       Argb(77, 10, 100, 3)},
      // Opacity 2 at sa 255: portable weight 1, Mmx weight 0.
      {28, OPA, 2, Argb(9, 200, 100, 50), Argb(255, 0, 0, 0), Argb(0, 199, 99, 49),
       Argb(9, 200, 100, 50)},
      // sa 3, o 171: portable weight 2, Mmx weight 0.
      {27, KEEP_OPA, 171, Argb(9, 0, 0, 0), Argb(3, 255, 128, 1), Argb(9, 1, 1, 0),
       Argb(9, 0, 0, 0)},
  });
}

// Modes 24..31 against their per-channel formulas on random pixels in both classes, every
// form; the Keep forms and all portable forms of mode 30 keep the alpha byte.
TEST(LayerBlend, Modes24To31FollowFormulas) {
  InitPixelLibrary();
  std::mt19937 rng(17);
  // Per-channel result of d under s. Modes 24 and 25 share a formula, as do 29 and 30, and the
  // default covers mode 31.
  auto blend = [](int mode, int d, int s) {
    switch (mode) {
      case 24: return s == 255 ? 255 : 255 - s > d ? 255 * d / (255 - s) : 255;
      case 25: return s == 255 ? 255 : 255 - s > d ? 255 * d / (255 - s) : 255;
      case 26: return s + d > 255 ? 255 - 255 * (255 - d) / s : 0;
      case 27: return std::max(d, s);
      case 28: return std::min(d, s);
      case 29: case 30: return std::abs(d - s);
      default: return d + s - d * s / 128;
    }
  };
  // std::floor rounds a negative difference toward minus infinity rather than toward zero. For
  // example, (b - d) = -127 with w 64 and shift 7 gives -64, not -63.
  auto mix = [](int d, int b, int w, int shift) {
    return d + static_cast<int>(std::floor((b - d) * w / double(1 << shift)));
  };
  for (int mode = 24; mode < 32; ++mode)
    for (int rep = 0; rep < 1500; ++rep) {
      const std::uint32_t d = rng(), s = rng();
      const std::int32_t o = static_cast<std::int32_t>(rng() % 256);
      const int sa = s >> 24, da = d >> 24;
      for (int form = 0; form < 4; ++form) {
        const bool keep = form >= KEEP, opa = form == OPA || form == KEEP_OPA;
        // The portable weight is on a 256 scale and the Mmx weight on a 128 scale. For example, o
        // 200 and sa 128 give w 100 and w7 50.
        const int w = opa ? (o * sa) >> 8 : sa, w7 = opa ? ((sa >> 1) * o) >> 8 : sa >> 1;
        // Modes 25 and 30 scale the source channel by the weight before blending; the others blend
        // at full strength and then mix the result toward the destination by the weight.
        const bool scaled = mode == 25 || mode == 30;
        // The portable alpha byte comes only from here, since the loop ORs in only channels k < 3.
        std::uint32_t port = keep || mode == 30 ? d & 0xFF000000u : 0, mmx = 0;
        for (int k = 0; k < 4; ++k) {
          const int dc = (d >> (8 * k)) & 255, sc = (s >> (8 * k)) & 255;
          int p, m;
          // The Mmx alpha is kept, scaled from sa, taken as the difference from da, or mixed
          // toward sa (modes 24 and 26) or toward the blend of da and sa.
          if (k == 3) {
            const bool table = mode == 24 || mode == 26;
            p = 0;
            if (keep) m = da;
            else if (mode == 25) m = sa * w7 / 128;
            else if (mode == 30) m = std::abs(da - sa * w7 / 128);
            else m = mix(da, table ? sa : blend(mode, da, sa), w7, 7);
          } else if (scaled) {
            p = blend(mode, dc, sc * w / 256);
            m = blend(mode, dc, sc * w7 / 128);
          } else {
            p = mix(dc, blend(mode, dc, sc), w, 8);
            m = mix(dc, blend(mode, dc, sc), w7, 7);
          }
          if (k < 3) port |= static_cast<std::uint32_t>(p) << (8 * k);
          mmx |= static_cast<std::uint32_t>(m) << (8 * k);
        }
        // ASSERT stops the test at the first mismatch, so 1500 random pixels cannot flood the
        // output.
        ASSERT_EQ(RunOne(PortableLayerKernels()[mode - 16], Form(form), d, s, o), port)
            << "mode " << mode << " form " << form;
        ASSERT_EQ(RunOne(MmxLayerKernels()[mode - 16], Form(form), d, s, o), mmx)
            << "mode " << mode << " form " << form;
      }
    }
}

// Blend views through the slots: the source row may be the destination row, and counts of 0
// or less change nothing.
TEST(LayerBlend, Modes24To31InPlaceAndEmpty) {
  InitPixelLibrary();
  std::mt19937 rng(3);
  std::vector<std::uint32_t> row(37);
  for (auto& v : row) v = rng();
  for (int mode = 24; mode < 32; ++mode) {
    std::vector<std::uint32_t> a = row, b = row;
    // A count of 0 and a negative count must leave the row untouched.
    PixelKernels().blend[mode](a.data(), a.data(), 0);
    PixelKernels().blendOpa[mode](a.data(), a.data(), -5, 100);
    ASSERT_EQ(a, row) << mode;
    // The whole row is blended in place; each result must equal that pixel blended with a copy of
    // itself, one pixel at a time.
    PixelKernels().blendKeepOpa[mode](a.data(), a.data(), 37, 190);
    for (int i = 0; i < 37; ++i) {
      std::uint32_t d = b[i], s = b[i];
      PixelKernels().blendKeepOpa[mode](&d, &s, 1, 190);
      ASSERT_EQ(a[i], d) << mode;
      ASSERT_EQ(a[i] >> 24, row[i] >> 24) << mode;
      // Max and min of a pixel with itself give the pixel, and mixing it toward itself changes
      // nothing, so modes 27 and 28 leave the whole pixel unchanged.
      if (mode == 27 || mode == 28) {
        ASSERT_EQ(a[i], row[i]) << mode;
      }
    }
  }
}

// Every SSE2 kernel against its scalar Mmx kernel on random rows of every length up to 19,
// with guard pixels around the destination, and in place (source = destination).
TEST(LayerBlend, Sse2MatchesMmxClass) {
  InitPixelLibrary();
  std::mt19937 rng(5);
  const LayerRowKernels* ref = MmxLayerKernels();
  const LayerRowKernels* simd = Sse2LayerKernels();
  // Indices 0..7 are modes 16..23. Lengths start at -1 so that a negative count is compared as
  // well.
  for (int mode = 0; mode < 8; ++mode)
    for (int n = -1; n < 20; ++n)
      for (int rep = 0; rep < 8; ++rep) {
        // Rows start at offset 2, leaving two guard pixels on each side; comparing whole vectors
        // catches writes outside the count.
        std::vector<std::uint32_t> src(n + 4), a(n + 4);
        for (auto& v : src) {
          v = rng();
          // A quarter of the sources are forced opaque and a quarter fully transparent, so that
          // both alpha extremes occur often.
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
          // Source equals destination over the full n + 4 pixels.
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
      // The same 256-scale weight as the portable class uses; want keeps the destination alpha as
      // the KeepOpa form does.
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
          // Mode 21 branches on the destination channel and mode 22 on the source channel, with
          // the same two expressions.
          case 21: b = dc < 128 ? 2 * sc * dc / 255 : 2 * sc + 2 * dc - 2 * sc * dc / 255 - 255; break;
          case 22: b = sc < 128 ? 2 * sc * dc / 255 : 2 * sc + 2 * dc - 2 * sc * dc / 255 - 255; break;
          // The source channel selects the table row and the destination channel the column.
          default: b = SoftLightTable()[sc * 256 + dc];
        }
        int v = dc + static_cast<int>(std::floor((b - dc) * w / 256.0));
        want |= static_cast<std::uint32_t>(v) << (8 * k);
      }
      ASSERT_EQ(RunOne(PortableLayerKernels()[mode], KEEP_OPA, d, s, o), want) << mode + 16;
      // The Opa form must give the same colour with the alpha byte cleared.
      ASSERT_EQ(RunOne(PortableLayerKernels()[mode], OPA, d, s, o), want & 0x00FFFFFF);
      std::uint32_t keepD = d;
      PortableLayerKernels()[mode].opaque(&keepD, &s, 0);
      PortableLayerKernels()[mode].opa(&keepD, &s, -3, o);
      ASSERT_EQ(keepD, d);
    }
}

}  // namespace
