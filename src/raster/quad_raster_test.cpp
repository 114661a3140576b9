/*
 * Tests the quadrilateral scan converter by drawing into a Canvas whose one-pixel guard ring must
 * stay at kUntouched. The Source's pixels encode their own coordinates, so a wrong sample shows
 * which texel it came from. The example tests compare each pixel with a hand-worked expectation,
 * and the grid test counts writes to show that quads sharing edges neither overlap nor leave gaps.
 * The rest require PlainCopy and kCopy to give identical buffers, check SpanStep against a 64-bit
 * reference, and check the AVX2 span against the portable loop.
 */
#include "raster/quad_raster.h"


#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Every canvas pixel starts at this value; a pixel still holding it was never written.
constexpr std::uint32_t kUntouched = 0xDEADBEEF;

// A source whose pixel (u, v) holds v << 8 | u, and a destination with guard pixels around it.
struct Canvas {
  std::int32_t w, h;
  std::vector<std::uint32_t> px;
  // There is a guard row and column on each side, so a 24 by 24 canvas holds 26 * 26 pixels.
  Canvas(std::int32_t w_, std::int32_t h_) : w(w_), h(h_), px((w_ + 2) * (h_ + 2), kUntouched) {}
  // The view starts one guard row and one guard column in, and its pitch is in bytes: w + 2 pixels
  // of four bytes each.
  QuadDestView View() { return {&px[w + 2 + 1], (w + 2) * 4, w, h}; }
  std::uint32_t At(int x, int y) const { return px[(y + 1) * (w + 2) + x + 1]; }
  bool GuardsIntact() const {
    for (int y = -1; y <= h; ++y)
      for (int x = -1; x <= w; ++x)
        if ((x < 0 || y < 0 || x == w || y == h) && At(x, y) != kUntouched) return false;
    return true;
  }
};

struct Source {
  std::int32_t w, h;
  std::vector<std::uint32_t> px;
  std::vector<std::uint32_t*> rows;
  Source(std::int32_t w_, std::int32_t h_) : w(w_), h(h_), px(w_ * h_) {
    // Pixel (u, v) holds v << 8 | u, the same encoding as Src; for example (3, 2) holds 0x203.
    for (int v = 0; v < h; ++v)
      for (int u = 0; u < w; ++u) px[v * w + u] = std::uint32_t(v) << 8 | std::uint32_t(u);
    // Each row gets its own pointer, so a test can reorder them to give rows that are not evenly
    // spaced in memory.
    for (int v = 0; v < h; ++v) rows.push_back(&px[v * w]);
  }
  QuadSourceView View() const { return {rows.data(), w, h}; }
};

// Both ignore the trailing int32; kCopy stores the source sample and kMark the fill colour.
auto kCopy = [](std::uint32_t& d, std::uint32_t s, std::int32_t) { d = s; };
auto kMark = [](std::uint32_t& d, std::uint32_t c, std::int32_t) { d = c; };

using Expect = std::function<std::uint32_t(int x, int y)>;  // kUntouched where not drawn
std::uint32_t Src(int u, int v) { return std::uint32_t(v) << 8 | std::uint32_t(u); }

// Checks the guards first, then every inner pixel; the first mismatch ends the check, naming the
// case and position.
void CheckCanvas(const Canvas& c, const Expect& want, const char* what) {
  ASSERT_TRUE(c.GuardsIntact()) << what;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) ASSERT_EQ(c.At(x, y), want(x, y)) << what << " at " << x << "," << y;
}

TEST(QuadRaster, BlitExamples) {
  const Source s8(8, 8), s83(8, 3);
  // Cuts the upright case at x = 5, so its columns 2 to 4 stay untouched.
  BgRect clipLeft5{5, 0, 24, 24};
  // Reaches past the canvas on every side, so the canvas bounds alone must cut the -3..30 quad;
  // that case checks only the guards.
  BgRect clipOutside{-50, -50, 500, 500};
  // Corners go top-left, top-right, bottom-left, bottom-right, and swapping left with right, or
  // top with bottom, mirrors the picture. Upright draws columns 2 to 9 and rows 2 to 8, and pixel
  // (2, 2) takes Src(0, 1). The concave chevron, a corner at -9000 and a source point at 1 << 30
  // each leave the canvas untouched.
  struct Case {
    const char* what;
    const Source* src;
    BgPoint srcPts[4], corners[4];
    const BgRect* clip;
    // Chooses the span step: four pixels over eight source columns sample u = 0, 2, 4, 6 when
    // exclusive and u = 0, 2, 5, 7 when inclusive.
    bool exclusive;
    Expect want;
  } cases[] = {
      {"upright", &s8, {{0, 0}, {8, 0}, {0, 8}, {8, 8}}, {{2, 2}, {10, 2}, {2, 10}, {10, 10}}, nullptr, false,
       [](int x, int y) { return x >= 2 && x <= 9 && y >= 2 && y <= 8 ? Src(x - 2, y - 1) : kUntouched; }},
      {"clipped left", &s8, {{0, 0}, {8, 0}, {0, 8}, {8, 8}}, {{2, 2}, {10, 2}, {2, 10}, {10, 10}}, &clipLeft5, false,
       [](int x, int y) { return x >= 5 && x <= 9 && y >= 2 && y <= 8 ? Src(x - 2, y - 1) : kUntouched; }},
      {"clip beyond the destination", &s8, {{0, 0}, {8, 0}, {0, 8}, {8, 8}}, {{-3, -4}, {30, -4}, {-3, 30}, {30, 30}},
       &clipOutside, false, nullptr},
      {"mirrored left-right", &s8, {{0, 0}, {8, 0}, {0, 8}, {8, 8}}, {{10, 2}, {2, 2}, {10, 10}, {2, 10}}, nullptr, false,
       [](int x, int y) { return x >= 3 && x <= 9 && y >= 2 && y <= 8 ? Src(9 - x, y - 1) : kUntouched; }},
      {"mirrored top-bottom", &s8, {{0, 0}, {8, 0}, {0, 8}, {8, 8}}, {{2, 10}, {10, 10}, {2, 2}, {10, 2}}, nullptr, false,
       [](int x, int y) { return x >= 2 && x <= 9 && y >= 2 && y <= 9 ? Src(x - 2, 9 - y) : kUntouched; }},
      {"span end inclusive", &s83, {{0, 0}, {8, 0}, {0, 2}, {8, 2}}, {{0, 0}, {4, 0}, {0, 2}, {4, 2}}, nullptr, false,
       [](int x, int y) { const int u[] = {0, 2, 5, 7}; return x < 4 && y < 2 ? Src(u[x], y + 1) : kUntouched; }},
      {"span end exclusive", &s83, {{0, 0}, {8, 0}, {0, 2}, {8, 2}}, {{0, 0}, {4, 0}, {0, 2}, {4, 2}}, nullptr, true,
       [](int x, int y) { return x < 4 && y < 2 ? Src(2 * x, y + 1) : kUntouched; }},
      {"chevron", &s8, {{0, 0}, {8, 0}, {0, 8}, {8, 8}}, {{5, 0}, {10, 10}, {0, 10}, {5, 4}}, nullptr, false,
       [](int, int) { return kUntouched; }},
      {"far corners", &s8, {{0, 0}, {8, 0}, {0, 8}, {8, 8}}, {{-9000, 2}, {10, 2}, {2, 10}, {10, 10}}, nullptr, false,
       [](int, int) { return kUntouched; }},
      {"far source points", &s8, {{0, 0}, {1 << 30, 0}, {0, 8}, {8, 8}}, {{2, 2}, {10, 2}, {2, 10}, {10, 10}}, nullptr,
       false, [](int, int) { return kUntouched; }},
  };
  for (const auto& c : cases) {
    Canvas dst(24, 24);
    EXPECT_EQ(RasterizeQuad(dst.View(), c.src->View(), kCopy, c.srcPts, c.corners, 255, c.clip, c.exclusive), 0);
    if (c.want)
      CheckCanvas(dst, c.want, c.what);
    else
      ASSERT_TRUE(dst.GuardsIntact()) << c.what;
  }
}

TEST(QuadRaster, FillExamples) {
  struct Case {
    const char* what;
    // Corners at 8 fill columns and rows 0 to 7, leaving the right and bottom edges unfilled. The
    // crossed corners fill only rows 2 to 5 of the upper triangle, and quads with no area draw
    // nothing.
    BgPoint corners[4];
    Expect want;
  } cases[] = {
      {"square", {{0, 0}, {8, 0}, {0, 8}, {8, 8}}, [](int x, int y) { return x < 8 && y < 8 ? 1u : kUntouched; }},
      {"diamond", {{8, 0}, {16, 8}, {0, 8}, {8, 16}},
       [](int x, int y) {
         // Row 0 fills columns 7 and 8, row 7 columns 0 to 15, and row 14 column 7 alone; row 15,
         // the bottom vertex, stays empty.
         bool in = y <= 7 ? (x >= 7 - y && x <= 8 + y) : (y <= 14 && x >= y - 7 && x <= 22 - y);
         return in ? 1u : kUntouched;
       }},
      {"two corners coincide", {{0, 0}, {8, 0}, {0, 8}, {0, 8}},
       [](int x, int y) { return y <= 6 && x <= 6 - y ? 1u : kUntouched; }},
      {"sides crossing", {{2, 2}, {12, 12}, {12, 2}, {2, 12}},
       [](int x, int y) { return y >= 2 && y <= 5 && x >= y + 1 && x <= 12 - y ? 1u : kUntouched; }},
      {"four equal corners", {{5, 5}, {5, 5}, {5, 5}, {5, 5}}, [](int, int) { return kUntouched; }},
      {"one horizontal line", {{1, 5}, {9, 5}, {3, 5}, {20, 5}}, [](int, int) { return kUntouched; }},
      {"off the destination", {{-10, -10}, {40, -10}, {-10, 40}, {40, 40}},
       [](int, int) { return 1u; }},
      // The fixed-point walk stays exact only for corners in -4096..4095, at most 4095 apart.
      {"a corner at 4096", {{0, 0}, {4096, 0}, {0, 8}, {8, 8}}, [](int, int) { return kUntouched; }},
      {"a corner at -4097", {{0, 0}, {8, 0}, {0, -4097}, {8, 8}}, [](int, int) { return kUntouched; }},
      {"corners 4096 apart", {{-1, 0}, {4095, 0}, {-1, 8}, {4095, 8}}, [](int, int) { return kUntouched; }},
      {"corners at the 32-bit limits", {{INT32_MIN, 0}, {INT32_MAX, 0}, {0, INT32_MAX}, {8, 8}},
       [](int, int) { return kUntouched; }},
      {"corners 4095 apart", {{-4000, 0}, {95, 0}, {-4000, 8}, {95, 8}},
       [](int, int y) { return y < 8 ? 1u : kUntouched; }},
  };
  for (const auto& c : cases) {
    Canvas dst(24, 24);
    // kMark writes the colour 1u into each covered pixel, and the call returns 0 whether or not
    // anything is drawn.
    EXPECT_EQ(RasterizeQuadFill(dst.View(), kMark, c.corners, 1u, 255, nullptr), 0);
    CheckCanvas(dst, c.want, c.what);
  }
}

// Quads that share edges tile the plane: a grid whose inner vertices wander (as the rippling
// screen's cells do) paints every pixel of the plane exactly once, fills and blits alike, at cell
// sizes odd and even and edges of every slope.
TEST(QuadRaster, GridOfQuadsPaintsEveryPixelOnce) {
  // Untouched becomes 1 and each later write adds one, so a pixel drawn twice reads 2 and a missed
  // one keeps kUntouched.
  auto count = [](std::uint32_t& d, std::uint32_t, std::int32_t) { d = d == kUntouched ? 1u : d + 1; };
  std::uint32_t state = 777;
  auto jitter = [&](std::int32_t reach) {
    // Linear congruential step with a fixed seed, wrapping in 32 bits; the result lies in
    // -reach..reach, so reach 2 takes (state >> 8) % 5 - 2.
    state = state * 1103515245u + 12345u;
    return reach == 0 ? 0 : static_cast<std::int32_t>((state >> 8) % static_cast<std::uint32_t>(2 * reach + 1)) - reach;
  };
  for (const std::int32_t cell : {4, 7, 10, 13, 20}) {
    // Cell 7 gives 64 / 7 + 1 = 10 columns and 48 / 7 + 1 = 7 rows of vertices, which makes a 63
    // by 42 canvas.
    const std::int32_t columns = 64 / cell + 1, rows = 48 / cell + 1;
    const std::int32_t kW = (columns - 1) * cell, kH = (rows - 1) * cell;
    const Source big(kW + 1, kH + 1);  // one spare row and column: the last span pixel samples there
    for (int round = 0; round < 40; ++round) {
      std::vector<BgPoint> rest, moved;
      for (std::int32_t r = 0; r < rows; ++r)
        for (std::int32_t c = 0; c < columns; ++c) {
          const BgPoint p{c * cell, r * cell};
          // Border vertices keep their outer coordinate, so the moved grid still covers exactly kW
          // by kH. Interior ones move at most cell / 4 per axis, so neighbours stay at least cell
          // - 2 * (cell / 4) apart and never change order.
          const bool fixedX = c == 0 || c == columns - 1, fixedY = r == 0 || r == rows - 1;
          rest.push_back(p);
          moved.push_back({p.x + (fixedX ? 0 : jitter(cell / 4)), p.y + (fixedY ? 0 : jitter(cell / 4))});
        }
      Canvas fill(kW, kH), blit(kW, kH);
      for (std::int32_t r = 0; r + 1 < rows; ++r)
        for (std::int32_t c = 0; c + 1 < columns; ++c) {
          const std::int32_t at[4] = {r * columns + c, r * columns + c + 1, (r + 1) * columns + c, (r + 1) * columns + c + 1};
          BgPoint from[4], to[4];
          for (int i = 0; i < 4; ++i) {
            from[i] = rest[at[i]];
            to[i] = moved[at[i]];
          }
          RasterizeQuadFill(fill.View(), count, to, 0u, 255, nullptr);
          RasterizeQuad(blit.View(), big.View(), count, from, to, 255, nullptr, false);
        }
      for (const Canvas* c : {&fill, &blit}) {
        ASSERT_TRUE(c->GuardsIntact());
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x)
            ASSERT_EQ(c->At(x, y), 1u) << (c == &fill ? "fill" : "blit") << " cell " << cell << " round " << round
                                       << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace

namespace {

// Same effect as kCopy, but as a distinct type carrying kPlainCopy = true, so the tests below can
// compare the two.
struct PlainCopy {
  static constexpr bool kPlainCopy = true;
  void operator()(std::uint32_t& d, std::uint32_t s, std::int32_t) const { d = s; }
};

}  // namespace

// Spans that go to the copy kernel (whole spans inside the source, rows evenly spaced or not, one
// source row or several) give the pixels of the per-pixel path, for quads inside, across and
// beyond the source's edges.
TEST(QuadRaster, CopyKernelMatchesPerPixelPath) {
  Source evenly(97, 61);
  Source scattered(97, 61);
  // Reversing row pointers 20 to 39 puts those rows in reverse memory order, so the source's rows
  // are not evenly spaced.
  std::reverse(scattered.rows.begin() + 20, scattered.rows.begin() + 40);
  std::uint32_t state = 12345;
  // Yields -range / 4 up to range - range / 4 - 1. next(130) gives -32..97 across a 97-wide
  // source, and next(100) gives -25..74 across an 80-wide canvas, so quads cross and overshoot
  // both.
  auto next = [&](int range) {
    state = state * 1103515245u + 12345u;
    return static_cast<std::int32_t>((state >> 8) % static_cast<std::uint32_t>(range)) - range / 4;
  };
  for (int round = 0; round < 300; ++round) {
    BgPoint src[4], dst[4];
    for (int i = 0; i < 4; ++i) {
      src[i] = {next(130), next(80)};
      dst[i] = {next(100), next(80)};
    }
    if (round % 3 == 2) {  // upright rectangles: rows that sample one source row
      src[1].y = src[0].y, src[2].x = src[0].x, src[3] = {src[1].x, src[2].y};
      dst[1].y = dst[0].y, dst[2].x = dst[0].x, dst[3] = {dst[1].x, dst[2].y};
    }
    const bool exclusive = round % 2 == 1;
    for (const Source* s : {&evenly, &scattered}) {
      Canvas fast(80, 60), slow(80, 60);
      RasterizeQuad(fast.View(), s->View(), PlainCopy{}, src, dst, 255, nullptr, exclusive);
      RasterizeQuad(slow.View(), s->View(), kCopy, src, dst, 255, nullptr, exclusive);
      ASSERT_EQ(fast.px, slow.px) << "round " << round;
    }
  }
}

// The span step's 32-bit division equals the fixed-point quotient of the 64-bit one, for
// differences across the whole 32-bit range (wrapped ones included) and spans up to the widest.
TEST(QuadRaster, SpanStepIsTheFixedPointQuotient) {
  // One pixel in the 19-bit fixed point that the span kernels shift away.
  const std::int64_t f = std::int64_t{1} << 19;
  const std::int32_t ends[] = {0, 1, -1, 7, -7, 1 << 19, -(1 << 19), 123456789, -987654321, INT32_MAX, INT32_MIN,
                               INT32_MAX - 5, INT32_MIN + 3};
  for (const std::int32_t a : ends)
    for (const std::int32_t b : ends)
      for (const std::int32_t n : {2, 3, 4, 9, 40, 41, 4095, 4096, 8191})
        for (const bool exclusive : {false, true}) {
          // The difference wraps in 32 bits first, so INT32_MAX - INT32_MIN becomes -1.
          const std::int64_t d = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
          // Inclusive spans divide by n - 1 pixels and exclusive ones by n, truncating toward
          // zero: a = 7, b = 0, n = 2 gives 7 inclusive and 3 exclusive.
          const std::int64_t want = d * f / (n * f - (exclusive ? 0 : f));
          ASSERT_EQ(quad_detail::SpanStep(a, b, n, exclusive), static_cast<std::int32_t>(want))
              << a << " - " << b << " over " << n << (exclusive ? " exclusive" : "");
        }
}

// A quad taller than a batch of spans, cut by the clip or not, copies what the per-pixel path
// draws, at every instruction set.
TEST(QuadRaster, TallQuadCopiesLikePerPixelPath) {
  const Source s(300, 260);
  const BgRect clip{5, 17, 150, 230};
  // The second case reads the source bottom up and draws right to left; the third's source points
  // lie past the 300 by 260 source at -20, 310 and 270.
  const struct {
    BgPoint src[4], dst[4];
  } cases[] = {
      {{{0, 0}, {299, 0}, {0, 259}, {299, 259}}, {{3, 1}, {140, 12}, {9, 249}, {155, 236}}},
      {{{10, 250}, {290, 240}, {20, 5}, {280, 0}}, {{150, 2}, {0, 30}, {158, 250}, {4, 239}}},
      {{{-20, 0}, {310, 0}, {0, 270}, {299, 259}}, {{0, 0}, {159, 0}, {0, 249}, {159, 249}}},
  };
  for (const auto& c : cases)
    for (const BgRect* cut : {static_cast<const BgRect*>(nullptr), &clip})
      for (const bool exclusive : {false, true}) {
        Canvas fast(160, 250), slow(160, 250);
        RasterizeQuad(fast.View(), s.View(), PlainCopy{}, c.src, c.dst, 255, cut, exclusive);
        RasterizeQuad(slow.View(), s.View(), kCopy, c.src, c.dst, 255, cut, exclusive);
        ASSERT_EQ(fast.px, slow.px);
      }
}

// The AVX2 span equals the portable one at every length and slope, negative steps included.
TEST(QuadRaster, CopySpanKernelsAgree) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  Source s(300, 200);
  // Sample i reads u - i * du, so du = -f moves one column right per pixel.
  const std::int32_t f = 1 << 19;
  const struct {
    std::int32_t u, v, du, dv;
  } cases[] = {{0, 0, -f, 0}, {299 * f, 5 * f, f, -f / 3}, {10 * f + 7, 199 * f, -f / 7, f / 2}, {150 * f, 100 * f, 3, -5},
               // steps near one pixel along one row, towards and away from the row's ends
               {5 * f, 3 * f, -f - 1234, 3}, {299 * f + 9, 199 * f, f + 77, 0}, {260 * f, 7 * f + 5, -f + 999, -f / 20},
               {2 * f, 150 * f, -f / 2, f / 9}, {295 * f, 0, -f / 3, 0}};
  for (const auto& c : cases) {
    for (std::int32_t n = 0; n <= 40; ++n) {
      // One slot past the span stays kUntouched to catch a write beyond count.
      std::vector<std::uint32_t> a(n + 1, kUntouched), b(n + 1, kUntouched);
      // Only lengths whose every sample stays inside: the kernels' precondition.
      const std::int64_t lastU = std::int64_t{c.u} - std::int64_t{c.du} * (n > 0 ? n - 1 : 0);
      const std::int64_t lastV = std::int64_t{c.v} - std::int64_t{c.dv} * (n > 0 ? n - 1 : 0);
      // Computed in 64 bits so the last position cannot wrap; every case's first sample already
      // lies inside the source.
      if (lastU < 0 || lastU >= 300LL * f || lastV < 0 || lastV >= 200LL * f) continue;
      QuadCopySpan(a.data(), s.px.data(), s.w, c.u, c.v, c.du, c.dv, n);
      QuadCopySpanAvx2(b.data(), s.px.data(), s.w, c.u, c.v, c.du, c.dv, n);
      ASSERT_EQ(a, b) << c.u << "," << c.v << " n " << n;
      ASSERT_EQ(a[n], kUntouched);
    }
  }
}
