/*
 * Checks the affine row kernels against independent references. On straight runs, each nearest
 * kernel is compared with the blend row kernel it wraps. A long rotated copy is compared with
 * direct indexing. The bilinear kernels of both classes are checked against the interpolation
 * written out per channel, and the exact weights at fractions 0 and 0x80 are checked on their own.
 * Empty counts must write nothing, and Mmx selection must swap in the Mmx slots while the rest
 * stay portable.
 */
#include "raster/affine_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/basic_blend.h"
#include "raster/pixel_kernels.h"

namespace {

using U32 = std::uint32_t;

// A source picture of random pixels, with a pitch wider than the picture.
struct Source {
  // Rows are 29 pixels apart, and kPitch gives that distance in bytes for the kernels.
  static constexpr int kH = 17, kPitchPx = 29;
  std::vector<U32> px;
  explicit Source(std::mt19937& rng) : px(kPitchPx * kH) {
    for (auto& v : px) {
      // About a quarter of pixels are forced opaque and a quarter fully transparent, so both alpha
      // extremes reach the blend kernels.
      v = rng();
      if (rng() % 4 == 0) v |= 0xFF000000u;
      if (rng() % 4 == 0) v &= 0x00FFFFFFu;
    }
  }
  U32 At(int x, int y) const { return px[y * kPitchPx + x]; }
  static constexpr int kPitch = kPitchPx * 4;
};

struct NearestCase {
  const char* name;
  AffineRowFn affine;
  BlendRowFn row;
};
struct NearestOpaCase {
  const char* name;
  AffineRowOpaFn affine;
  BlendRowOpaFn row;
};

// The reference for AffineRow17, whose own row kernel CopySamples is local to the kernel file.
void CopyRow(U32* d, const U32* s, std::int32_t n) {
  for (int i = 0; i < n; ++i) d[i] = s[i];
}

// With the position stepping one pixel right (or one down), a nearest kernel is the blend row
// kernel it names, on the source row (or column); guard pixels stay.
TEST(AffineRows, NearestRunsAreTheirBlendRows) {
  InitPixelLibrary();
  std::mt19937 rng(7);
  const Source src(rng);
  const NearestCase plain[] = {
      {"1", AffineRow1, BlendRowAlpha},           {"2", AffineRow2, BlendRowAlphaKeep},
      {"5", AffineRow5, BlendRowAlphaOnAlpha},    {"6", AffineRow6, BlendRowAlphaOnPremul},
      {"9", AffineRow9, BlendRowPremulAlpha},     {"11", AffineRow11, BlendRowPremulAlphaKeep},
      {"15", AffineRow15, BlendRowPremulAlphaOnPremul},
      {"17", AffineRow17, CopyRow},               {"19", AffineRow19, BlendRowCopyKeep},
      {"copy1", AffineCopyRow1, BlendRowCopyOpaque},
  };
  const NearestOpaCase opa[] = {
      {"3", AffineRow3, BlendRowAlphaOpa},         {"4", AffineRow4, BlendRowAlphaKeepOpa},
      {"7", AffineRow7, BlendRowAlphaOnAlphaOpa},  {"8", AffineRow8, BlendRowAlphaOnPremulOpa},
      {"12", AffineRow12, BlendRowPremulAlphaOpa}, {"14", AffineRow14, BlendRowPremulAlphaKeepOpa},
      {"16", AffineRow16, BlendRowPremulAlphaOnPremulOpa},
      {"copy2", AffineCopyRow2, BlendRowCopyOpa},  {"copy4", AffineCopyRow4, BlendRowCopyKeepOpa},
      {"copy5", AffineCopyRow5, BlendRowCopyOpaqueOpa},
      {"copy6", AffineCopyRow6, BlendRowCopyOnPremulOpa},
      {"mmx2", AffineRowMmx2, BlendRowCopyOpaMmx},
  };
  for (int column = 0; column < 2; ++column) {
    // Row 5 from column 2 (steps 1, 0), or column 9 from row 1 (steps 0, 1); the run is 15 long.
    const int n = 15;
    // The fractions 0x7FFF and 0xC000 are dropped by x >> 16, so the nearest pick is column 2 row
    // 5, or column 9 row 1.
    const std::int32_t x = (column ? 9 : 2) << 16 | 0x7FFF, y = (column ? 1 : 5) << 16 | 0xC000;
    const std::int32_t xs = column ? 0 : 65536, ys = column ? 65536 : 0;
    std::vector<U32> line(n);
    for (int i = 0; i < n; ++i) line[i] = column ? src.At(9, 1 + i) : src.At(2 + i, 5);
    // One random guard pixel on each side catches any write outside the n pixels.
    std::vector<U32> base(n + 2);
    for (auto& v : base) v = rng();
    for (const NearestCase& c : plain) {
      std::vector<U32> want = base, got = base;
      c.row(want.data() + 1, line.data(), n);
      c.affine(got.data() + 1, n, src.px.data(), x, y, xs, ys, Source::kPitch);
      EXPECT_EQ(want, got) << c.name << " column " << column;
    }
    for (const NearestOpaCase& c : opa)
      for (std::int32_t o : {0, 1, 100, 254, 255}) {
        std::vector<U32> want = base, got = base;
        c.row(want.data() + 1, line.data(), n, o);
        c.affine(got.data() + 1, n, src.px.data(), x, y, xs, ys, Source::kPitch, o);
        EXPECT_EQ(want, got) << c.name << " column " << column << " opacity " << o;
      }
  }
}

// A long rotated run (longer than the kernels' blocks) samples the right pixels.
TEST(AffineRows, RotatedNearestCopy) {
  std::mt19937 rng(8);
  const Source src(rng);
  // Down-right through the picture, back and forth in x: positions stay inside.
  const std::int32_t xs = 0x2345, ys = 0x1234, n = 150;
  std::int32_t x = 0x8000, y = 0x4000;
  std::vector<U32> got(n + 2, 0xDEADBEEF);
  AffineRow17(got.data() + 1, n, src.px.data(), x, y, xs, ys, Source::kPitch);
  EXPECT_EQ(got[0], 0xDEADBEEFu);
  EXPECT_EQ(got[n + 1], 0xDEADBEEFu);
  // The reference adds the steps per pixel exactly as the kernel does, so both see the same
  // truncations.
  for (int i = 0; i < n; ++i, x += xs, y += ys) ASSERT_EQ(got[i + 1], src.At(x >> 16, y >> 16)) << i;
}

U32 LerpAll(U32 a, U32 b, U32 w) {
  U32 out = 0;
  for (int k = 0; k < 4; ++k) {
    const int ca = (a >> (8 * k)) & 255, cb = (b >> (8 * k)) & 255;
    // Per-byte lerp a + ((b - a) * w >> 8); the arithmetic shift floors a negative difference.
    int v = ca + (((cb - ca) * static_cast<int>(w)) >> 8);
    out |= static_cast<U32>(v) << (8 * k);
  }
  return out;
}

U32 Interpolate(const Source& s, std::int32_t x, std::int32_t y, bool widenX) {
  const int c = x >> 16, r = y >> 16;
  U32 wx = (x >> 8) & 255, wy = (y >> 8) & 255;
  // The portable class widens x; both classes widen y.
  if (widenX) wx += wx >> 7;
  wy += wy >> 7;
  return LerpAll(LerpAll(s.At(c, r), s.At(c + 1, r), wx),
                 LerpAll(s.At(c, r + 1), s.At(c + 1, r + 1), wx), wy);
}

// Every channel min(255, t + d - d tA / 256).
U32 OverMmx(U32 d, U32 t) {
  const int ta = t >> 24;
  U32 out = 0;
  for (int k = 0; k < 4; ++k) {
    const int dc = (d >> (8 * k)) & 255, tc = (t >> (8 * k)) & 255;
    // dc * ta / 256 truncates, and min clamps because t + d can exceed 255.
    out |= static_cast<U32>(std::min(255, tc + dc - dc * ta / 256)) << (8 * k);
  }
  return out;
}
U32 ScaleEvery(U32 v, U32 o) {
  U32 out = 0;
  // Scales every channel, alpha included, by o / 256 with truncation.
  for (int k = 0; k < 4; ++k) out |= ((((v >> (8 * k)) & 255) * o) >> 8) << (8 * k);
  return out;
}

// The bilinear kernels of both classes against the interpolation written out, on a sheared
// and zoomed run with negative x steps.
TEST(AffineRows, BilinearFollowsFormula) {
  InitPixelLibrary();
  std::mt19937 rng(9);
  const Source src(rng);
  const int n = 40;
  // x starts at 20.5 and moves left about 0.4 pixel per step while y moves down about 0.35. The
  // last pixel samples near column 5.07 and row 14.97, so the lower neighbour row 15 is still
  // inside the 17 rows.
  const std::int32_t x0 = (20 << 16) + 0x8000, y0 = (1 << 16) + 0x3377, xs = -0x6543, ys = 0x5A5A;
  std::vector<U32> base(n + 2);
  for (auto& v : base) v = rng();
  for (std::int32_t o : {0, 1, 127, 128, 200, 255}) {
    // The opacity is widened as the kernels widen it; combines that take no opacity ignore it.
    const U32 ow = static_cast<U32>(o + (o >> 7));
    struct Run {
      const char* name;
      bool widen;
      U32 (*combine)(U32 d, U32 v, U32 o);
      AffineRowFn plain;
      AffineRowOpaFn opa;
    } runs[] = {
        {"18", true, [](U32, U32 v, U32) { return v; }, AffineRow18, nullptr},
        {"mmx3", false, [](U32, U32 v, U32) { return v; }, AffineRowMmx3, nullptr},
        {"copy3", true, [](U32 d, U32 v, U32 w) { return LerpAll(d, v, w); }, nullptr, AffineCopyRow3},
        {"mmx4", false, [](U32 d, U32 v, U32 w) { return LerpAll(d, v, w); }, nullptr, AffineRowMmx4},
        {"10", true, [](U32 d, U32 v, U32) { return PremulOverPixel(d, v); }, AffineRow10, nullptr},
        {"13", true, [](U32 d, U32 v, U32 w) { return PremulOverPixel(d, ScaleEvery(v, w)); },
         nullptr, AffineRow13},
        {"mmx5", false, [](U32 d, U32 v, U32) { return OverMmx(d, v); }, AffineRowMmx5, nullptr},
        {"mmx6", false, [](U32 d, U32 v, U32 w) { return OverMmx(d, ScaleEvery(v, w)); }, nullptr,
         AffineRowMmx6},
    };
    for (const Run& r : runs) {
      std::vector<U32> want = base, got = base;
      std::int32_t x = x0, y = y0;
      for (int i = 0; i < n; ++i, x += xs, y += ys)
        want[i + 1] = r.combine(base[i + 1], Interpolate(src, x, y, r.widen), ow);
      if (r.plain)
        r.plain(got.data() + 1, n, src.px.data(), x0, y0, xs, ys, Source::kPitch);
      else
        r.opa(got.data() + 1, n, src.px.data(), x0, y0, xs, ys, Source::kPitch, o);
      EXPECT_EQ(want, got) << r.name << " opacity " << o;
    }
  }
}

// Fractions of 0 give p00 exactly; x fraction 0x80 weighs 129 portable and 128 in the Mmx class.
TEST(AffineRows, BilinearWeights) {
  // With a 16-byte pitch, src[4] is the pixel below src[0]; only the first two columns of each row
  // are read.
  std::vector<U32> src = {0x10203040u, 0xFFFFFFFFu, 0, 0, 0x01020304u, 0x05060708u, 0, 0};
  U32 a = 0, b = 0;
  AffineRow18(&a, 1, src.data(), 0, 0, 0, 0, 16);
  EXPECT_EQ(a, 0x10203040u);
  src[0] = 0;
  // With p00 zeroed and p01 all 0xFF, and a y fraction of 0, x fraction 0x8000 gives wx 128.
  // Widened to 129, each byte becomes 255 * 129 >> 8 = 128; unwidened, it becomes 255 * 128 >> 8 =
  // 127.
  AffineRow18(&a, 1, src.data(), 0x8000, 0, 0, 0, 16);
  AffineRowMmx3(&b, 1, src.data(), 0x8000, 0, 0, 0, 16);
  EXPECT_EQ(a, 0x80808080u);  // 255 * 129 / 256
  EXPECT_EQ(b, 0x7F7F7F7Fu);  // 255 * 128 / 256
}

TEST(AffineRows, EmptyCountsAndSelection) {
  InitPixelLibrary();
  U32 src[4] = {1, 2, 3, 4}, d = 0x12345678u;
  PixelKernelSlots t;
  InitPixelKernels(t);
  for (std::int32_t n : {0, -1}) {
    // Counts 0 and -1 go to a nearest, a bilinear and two opacity slots, and none may touch d.
    t.affine.row17(&d, n, src, 0, 0, 65536, 0, 16);
    t.affine.row18(&d, n, src, 0, 0, 65536, 0, 16);
    t.affine.copyRow3(&d, n, src, 0, 0, 65536, 0, 16, 100);
    t.affine.row16(&d, n, src, 0, 0, 65536, 0, 16, 100);
  }
  EXPECT_EQ(d, 0x12345678u);
  EXPECT_EQ(t.affine.row18, AffineRow18);
  EXPECT_EQ(t.affine.copyRow2, AffineCopyRow2);
  // A selection with Mmx at the scalar ISA level installs the Mmx table; row17 and row1 must stay
  // portable.
  SelectSimdKernels(t, KernelSelection{CPU_FPU | CPU_MMX, IsaLevel::SCALAR});
  EXPECT_EQ(t.affine.row18, AffineRowMmx3);
  EXPECT_EQ(t.affine.copyRow2, AffineRowMmx2);
  EXPECT_EQ(t.affine.copyRow3, AffineRowMmx4);
  EXPECT_EQ(t.affine.row10, AffineRowMmx5);
  EXPECT_EQ(t.affine.row13, AffineRowMmx6);
  EXPECT_EQ(t.affine.row17, AffineRow17);
  EXPECT_EQ(t.affine.row1, AffineRow1);
}

}  // namespace
