/*
 * Tests StretchBlt end to end and its row kernels directly. Buffer wraps a vector as a RasterView
 * with a pitch of four bytes per column, and Ramp writes each source column's number into its low
 * byte so Columns can read back which source column reached each destination pixel. The tests
 * cover nearest sampling with mirroring and clipping, which calls return false or draw nothing,
 * clamping of out-of-range opacity, bilinear weights, edges, clip consistency and the 0x10 border
 * bit, nearest kernels matching blend rows at a unit step, and where the Mmx kernels differ from
 * the portable ones. Each test calls InitPixelLibrary first.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster/basic_blend.h"
#include "raster/pixel_kernels.h"
#include "raster/raster_view.h"
#include "raster/stretch_kernels.h"

namespace {

struct Buffer {
  std::int32_t w, h;
  std::vector<std::uint32_t> px;
  Buffer(std::int32_t w_, std::int32_t h_, std::uint32_t fill = 0) : w(w_), h(h_), px(w_ * h_, fill) {}
  // The pitch is w * 4 bytes, so rows are packed with no padding.
  RasterView View() { return RasterView{px.data(), w * 4, w, h}; }
  std::uint32_t& At(int x, int y) { return px[y * w + x]; }
};

// Column k of row r holds r << 8 | (k + 1), alpha 255.
Buffer Ramp(int w, int h) {
  Buffer b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.At(x, y) = 0xFF000000u | std::uint32_t(y) << 8 | std::uint32_t(x + 1);
  return b;
}
std::vector<int> Columns(Buffer& b, int y, int from, int to) {
  std::vector<int> out;
  // The zero-filled destination has a low byte of 0, so untouched pixels read -1.
  for (int x = from; x < to; ++x) out.push_back(static_cast<int>(b.At(x, y) & 0xFF) - 1);
  return out;
}

TEST(StretchBlt, NearestSamplingAndMirroring) {
  InitPixelLibrary();
  struct Case {
    const char* what;
    BgRect clip, dst, src;
    std::vector<int> columns;  // of destination columns 0..7 (-1: untouched)
  } cases[] = {
      {"4 to 8", {0, 0, 8, 1}, {0, 0, 8, 1}, {0, 0, 4, 1}, {0, 0, 1, 1, 2, 2, 3, 3}},
      {"mirrored destination", {0, 0, 8, 1}, {8, 0, 0, 1}, {0, 0, 4, 1}, {3, 3, 2, 2, 1, 1, 0, 0}},
      {"mirrored source", {0, 0, 8, 1}, {0, 0, 8, 1}, {4, 0, 0, 1}, {3, 3, 2, 2, 1, 1, 0, 0}},
      {"both reversed: no mirror", {0, 0, 8, 1}, {8, 0, 0, 1}, {4, 0, 0, 1}, {0, 0, 1, 1, 2, 2, 3, 3}},
      {"clipped left keeps the picture", {3, 0, 8, 1}, {0, 0, 8, 1}, {0, 0, 4, 1}, {-1, -1, -1, 1, 2, 2, 3, 3}},
      {"clipped mirror", {3, 0, 8, 1}, {8, 0, 0, 1}, {0, 0, 4, 1}, {-1, -1, -1, 2, 1, 1, 0, 0}},
      {"8 to 4", {0, 0, 8, 1}, {0, 0, 4, 1}, {0, 0, 8, 1}, {0, 2, 4, 6, -1, -1, -1, -1}},
  };
  // Type 0 samples nearest. Traces: 4 onto 8 steps by 32768, giving 0, 0, 1, 1, 2, 2, 3, 3. 8 onto
  // 4 steps by 131072, giving 0, 2, 4, 6 and leaving columns 4..7 untouched. A left clip of 3
  // starts at 3 * 32768, which is column 1, so the visible part matches the unclipped picture.
  for (const auto& c : cases) {
    Buffer src = Ramp(8, 1), dst(8, 1);
    EXPECT_TRUE(dst.View().StretchBlt(c.clip, c.dst, src.View(), c.src, BLEND_COPY, 255, false, 0)) << c.what;
    EXPECT_EQ(Columns(dst, 0, 0, 8), c.columns) << c.what;
  }
}

TEST(StretchBlt, ResultsAndRefusals) {
  InitPixelLibrary();
  struct Case {
    const char* what;
    BgRect clip, dst, src;
    std::int32_t mode, opacity;
    std::uint32_t type;
    bool result, drawn;
  } cases[] = {
      {"zero destination width", {0, 0, 8, 8}, {2, 0, 2, 4}, {0, 0, 4, 4}, 0, 255, 0, false, false},
      {"zero source height", {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 2, 4, 2}, 0, 255, 0, false, false},
      {"overlay stretched draws nothing", {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 4, 4}, 21, 255, 0, true, false},
      {"mode 13", {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 4, 4}, 13, 255, 0, true, false},
      {"negative mode", {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 4, 4}, -3, 255, 0, true, false},
      {"type 2 opaque copy inside the clip", {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 4, 4}, 0, 255, 2, true, false},
      {"type 3 at opacity 254 draws", {0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 4, 4}, 0, 254, 3, true, true},
      {"outside the clip", {0, 0, 8, 8}, {20, 0, 28, 8}, {0, 0, 4, 4}, 0, 255, 0, false, false},
      {"clip outside the view", {-50, -50, 50, 50}, {-4, -4, 12, 12}, {0, 0, 4, 4}, 0, 255, 1, true, true},
      {"source rectangle leaving the source", {0, 0, 8, 8}, {0, 0, 8, 8}, {-2, 0, 4, 4}, 0, 255, 0, false, false},
      {"source rectangle past the right", {0, 0, 8, 8}, {0, 0, 8, 8}, {1, 0, 5, 4}, 2, 255, 1, false, false},
      {"extent beyond 16.16", {0, 0, 8, 8}, {0, 0, 40000, 8}, {0, 0, 4, 4}, 0, 255, 0, false, false},
      {"extreme rectangle", {0, 0, 8, 8}, {INT32_MIN, 0, INT32_MAX, 8}, {0, 0, 4, 4}, 0, 255, 0, false, false},
      {"equal sizes go to Blt", {0, 0, 8, 8}, {1, 1, 5, 5}, {0, 0, 4, 4}, 21, 255, 0, true, true},
      {"equal reversed sizes reach Blt", {0, 0, 8, 8}, {5, 5, 1, 1}, {4, 4, 0, 0}, 0, 255, 0, false, false},
  };
  // Each case checks the result and whether any pixel left the fill 0x00123456. Mode 21 draws
  // through Blt at equal sizes but has no stretch kernel. A clip outside the view is cut to the
  // view and still draws. The extreme rectangle's width is 2^32 - 1 in 64 bits and is refused as
  // too large. Equal reversed sizes reach Blt, which returns false here.
  for (const auto& c : cases) {
    Buffer src = Ramp(4, 4), dst(8, 8, 0x00123456);
    EXPECT_EQ(dst.View().StretchBlt(c.clip, c.dst, src.View(), c.src, c.mode, c.opacity, false, c.type),
              c.result) << c.what;
    bool drawn = false;
    for (auto p : dst.px) drawn |= p != 0x00123456;
    EXPECT_EQ(drawn, c.drawn) << c.what;
  }
}

// Kernels index their tables by the opacity: outside 0..255 it draws as its nearest bound.
TEST(StretchBlt, OpacityOutsideAByteDrawsAsItsBound) {
  InitPixelLibrary();
  struct Case {
    std::int32_t opacity, same;
  } cases[] = {{256, 255}, {1000, 255}, {INT32_MAX, 255}, {-1, 0}, {-300, 0}, {INT32_MIN, 0}};
  // These are exactly the modes with stretch kernels, run with nearest (0) and bilinear (1)
  // sampling. Source alpha 0x90 over destination alpha 0x80 keeps every blend non-trivial.
  for (std::int32_t mode : {0, 1, 2, 3, 11, 12, 14, 15})
    for (std::uint32_t type : {0u, 1u})
      for (const auto& c : cases) {
        Buffer src = Ramp(4, 4), got(8, 8, 0x80123456), want(8, 8, 0x80123456);
        for (auto& p : src.px) p = (p & 0x00FFFFFF) | 0x90000000u;
        EXPECT_EQ(got.View().StretchBlt({0, 0, 8, 8}, {0, 0, 8, 8}, src.View(), {0, 0, 4, 4},
                                        mode, c.opacity, false, type),
                  want.View().StretchBlt({0, 0, 8, 8}, {0, 0, 8, 8}, src.View(), {0, 0, 4, 4},
                                         mode, c.same, false, type));
        EXPECT_EQ(got.px, want.px) << "mode " << mode << " type " << type << " opacity "
                                   << c.opacity;
      }
}

TEST(StretchBlt, BilinearEdgesAndWeights) {
  InitPixelLibrary();
  // The kernel: red 0 and 255 above, 255 and 255 below, wx 64, wy 128: 159.
  const std::uint32_t upper[2] = {0x00000000, 0x00FF0000}, lower[2] = {0x00FF0000, 0x00FF0000};
  // Both tables hold the same Copy kernel. With xStep 0 and count 1, the one pixel sits at column
  // 0 with wx 64.
  for (const StretchRowSlots& k : {PortableStretchKernels(), MmxStretchKernels()}) {
    std::uint32_t out = 0;
    k.bilinear[1](&out, 1, upper, lower, 128, 64 << 8, 0);
    EXPECT_EQ((out >> 16) & 0xFF, 159u);
  }
  // 2 to 4: pure left edge, columns 0 and 1 at 64 and 192, pure right edge.
  Buffer src(2, 1), dst(4, 1);
  src.At(0, 0) = 0xFF000000;
  src.At(1, 0) = 0xFFFFFFFF;
  // Positions -16384 and 81920 fall outside [0, 65536) and take the black and white edges.
  // Positions 16384 and 49152 mix column 0 by 64 and 192: 255 * 64 / 256 = 63 (0x3F) and 255 * 192
  // / 256 = 191 (0xBF).
  EXPECT_TRUE(dst.View().StretchBlt({0, 0, 4, 1}, {0, 0, 4, 1}, src.View(), {0, 0, 2, 1}, BLEND_COPY, 255, false, 1));
  EXPECT_EQ(dst.px, (std::vector<std::uint32_t>{0xFF000000, 0xFF3F3F3F, 0xFFBFBFBF, 0xFFFFFFFF}));
  // A left clip gives the pixels of the unclipped stretch.
  Buffer big = Ramp(5, 4), full(13, 9), part(13, 9);
  // Both draws use opacity 200 bilinear, so the opacity kernels and edges are compared only inside
  // the clipped part.
  full.View().StretchBlt({0, 0, 13, 9}, {0, 0, 13, 9}, big.View(), {0, 0, 5, 4}, BLEND_COPY, 200, false, 1);
  part.View().StretchBlt({4, 3, 13, 9}, {0, 0, 13, 9}, big.View(), {0, 0, 5, 4}, BLEND_COPY, 200, false, 1);
  for (int y = 3; y < 9; ++y)
    for (int x = 4; x < 13; ++x) EXPECT_EQ(part.At(x, y), full.At(x, y)) << x << "," << y;
  // With type bit 0x10 samples near the rectangle's border reach the pixels beyond it.
  Buffer wide(4, 1), narrow(4, 1), src3(3, 1);
  src3.At(0, 0) = 0xFF000000;
  src3.At(1, 0) = 0xFF000000;
  src3.At(2, 0) = 0xFFFFFFFF;
  // With 0x11 the clamp is all three columns, so xr becomes 131072 and pixel 3 at 81920 mixes
  // black column 1 toward white column 2. Without the bit, pixel 3 is an edge pixel repeating
  // black column 1.
  wide.View().StretchBlt({0, 0, 4, 1}, {0, 0, 4, 1}, src3.View(), {0, 0, 2, 1}, BLEND_COPY, 255, false, 0x11);
  narrow.View().StretchBlt({0, 0, 4, 1}, {0, 0, 4, 1}, src3.View(), {0, 0, 2, 1}, BLEND_COPY, 255, false, 1);
  EXPECT_EQ(narrow.At(3, 0), 0xFF000000u);
  EXPECT_NE(wide.At(3, 0), 0xFF000000u);
}

// At a step of one source pixel a nearest kernel is the blend row of its mode and variant
// (mode 1 with an opacity is the one that differs by design).
TEST(StretchBlt, NearestAtUnitStepIsTheBlendRow) {
  InitPixelLibrary();
  const StretchRowSlots p = PortableStretchKernels(), m = MmxStretchKernels();
  struct Opaque {
    StretchNearestFn stretch;
    BlendRowFn row;
  } opaque[] = {
      {p.nearest[0], BlendRowAlpha},        {p.nearest[1], BlendRowAlphaKeep},
      {p.nearest[2], BlendRowAlphaOnAlpha}, {p.nearest[3], BlendRowAlphaOnPremul},
      {p.nearest[4], BlendRowPremulAlpha},  {p.nearest[5], BlendRowPremulAlphaKeep},
      {p.nearest[6], BlendRowPremulAlphaOnPremul}, {p.nearest[7], BlendRowCopyOpaque},
      {p.nearest[9], BlendRowCopyKeep},     {m.nearest[4], BlendRowPremulAlphaMmx},
  };
  struct WithOpacity {
    StretchNearestOpaFn stretch;
    BlendRowOpaFn row;
  } withOpacity[] = {
      {p.nearestOpa[0], BlendRowAlphaOpa},         {p.nearestOpa[1], BlendRowAlphaKeepOpa},
      {p.nearestOpa[2], BlendRowAlphaOnAlphaOpa},  {p.nearestOpa[3], BlendRowAlphaOnPremulOpa},
      {p.nearestOpa[4], BlendRowPremulAlphaOpa},   {p.nearestOpa[5], BlendRowPremulAlphaKeepOpa},
      {p.nearestOpa[6], BlendRowPremulAlphaOnPremulOpa}, {p.nearestOpa[7], BlendRowCopyOpa},
      {p.nearestOpa[8], BlendRowCopyKeepOpa},      {p.nearestOpa[10], BlendRowCopyOnPremulOpa},
      {m.nearestOpa[7], BlendRowCopyOpaMmx},
  };
  // The fixed seed keeps the data repeatable. src[0] is forced opaque and src[1] fully transparent
  // so both alpha extremes are covered. A step of 65536 from 0 reads source pixel i for
  // destination i, as a blend row does.
  std::mt19937 rng(7);
  std::vector<std::uint32_t> src(64), dst(64);
  for (auto& v : src) v = rng();
  for (auto& v : dst) v = rng();
  src[0] = (src[0] & 0x00FFFFFF) | 0xFF000000u;
  src[1] &= 0x00FFFFFF;
  for (std::size_t k = 0; k < std::size(opaque); ++k) {
    std::vector<std::uint32_t> got = dst, want = dst;
    opaque[k].stretch(got.data(), 64, src.data(), 0, 65536);
    opaque[k].row(want.data(), src.data(), 64);
    EXPECT_EQ(got, want) << "opaque entry " << k;
  }
  for (std::size_t k = 0; k < std::size(withOpacity); ++k)
    for (std::int32_t o : {1, 77, 128, 129, 254}) {
      std::vector<std::uint32_t> got = dst, want = dst;
      withOpacity[k].stretch(got.data(), 64, src.data(), 0, 65536, o);
      withOpacity[k].row(want.data(), src.data(), 64, o);
      EXPECT_EQ(got, want) << "opacity entry " << k << " at " << o;
    }
}

TEST(StretchBlt, KernelClasses) {
  InitPixelLibrary();
  const StretchRowSlots p = PortableStretchKernels(), m = MmxStretchKernels();
  // Step 0 reads this pixel for every call. Mmx copy at 128: alpha 0x40 + 0x40 * 128 / 256 = 0x60
  // and red 255 * 128 / 256 = 0x7F. Mmx premultiplied: alpha min(255, 128 + 255 - 127), red
  // min(255, 255 + 64 - 32), and green 64 - 32 = 0x20.
  const std::uint32_t src[1] = {0x80FF0000};
  struct Case {
    const char* what;
    StretchNearestOpaFn opa;
    StretchNearestFn opaque;
    std::int32_t o;
    std::uint32_t dst, want;
  } cases[] = {
      {"copy opa 0: colour kept, alpha 0", p.nearestOpa[7], nullptr, 0, 0x40102030, 0x00102030},
      {"copy opa Mmx: alpha mixed", m.nearestOpa[7], nullptr, 128, 0x40000000, 0x607F0000},
      {"alpha, portable: alpha 0", nullptr, p.nearest[0], 255, 0xFF000000, 0x007F0000},
      {"alpha, Mmx: alpha mixed", nullptr, m.nearest[0], 255, 0xFF000000, 0xBF7F0000},
      {"premultiplied, portable", nullptr, p.nearest[4], 255, 0xFF404040, 0x80FF1F1F},
      {"premultiplied, Mmx", nullptr, m.nearest[4], 255, 0xFF404040, 0xFFFF2020},
  };
  for (const auto& c : cases) {
    std::uint32_t d = c.dst;
    if (c.opa) c.opa(&d, 1, src, 0, 0, c.o); else c.opaque(&d, 1, src, 0, 0);
    EXPECT_EQ(d, c.want) << c.what;
  }
}

}  // namespace
