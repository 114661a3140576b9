// The image's drawing operations: blit, smooth blit, fills, quads and blur, through VeskBg.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "core/diagnostics.h"
#include "raster/bg.h"
#include "raster/pixel_kernels.h"
#include "raster/raster_view.h"
#include "raster/smooth_blit.h"
#include "raster/surface.h"

namespace {

using Bg = std::unique_ptr<VeskBg>;

// Makes a w×h image and fills all of it with one colour, so each test pixel starts from a known
// value. A failed Create is reported, but the handle is still returned.
Bg Image(int w, int h, bool alpha, std::uint32_t fill = 0) {
  Bg bg = std::make_unique<VeskBg>();
  EXPECT_EQ(bg->Create(w, h, alpha, false), S_OK);
  bg->Fill(fill, nullptr);
  return bg;
}
// At and Set go through the row table, which is indexed by row y first and then by column x.
std::uint32_t At(VeskBg& bg, int x, int y) { return bg.GetRowTable()[y][x]; }
void Set(VeskBg& bg, int x, int y, std::uint32_t v) { bg.GetRowTable()[y][x] = v; }
// Copies w*h words straight from GetPixels. This works because these heap images pack their rows
// at four bytes per pixel with no padding.
std::vector<std::uint32_t> Pixels(VeskBg& bg) {
  std::int32_t w, h;
  bg.GetSize(&w, &h);
  return std::vector<std::uint32_t>(bg.GetPixels(), bg.GetPixels() + w * h);
}
// A source whose column k holds colour k + 1 (alpha byte a).
Bg Columns(int w, int h, bool alpha, std::uint32_t a = 0) {
  Bg bg = Image(w, h, alpha);
  // The row y also goes into the second byte, so a draw that spreads one source row over many rows
  // shows row 0 there.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(*bg, x, y, a << 24 | std::uint32_t(y) << 8 | std::uint32_t(x + 1));
  return bg;
}
// Turns each pixel's low byte back into a source column by subtracting 1. An untouched zero pixel
// therefore reads as -1, and a sample of column 0 reads as 0.
std::vector<int> ReadColumns(VeskBg& bg, int y, int from, int to) {
  std::vector<int> out;
  for (int x = from; x < to; ++x) out.push_back(static_cast<int>(At(bg, x, y) & 0xFF) - 1);
  return out;
}

// Onto a destination without alpha, the nearest-neighbour walk takes its sample first. Onto one
// with alpha, it advances its error first, so for 2 onto 4 the switch to column 1 comes one pixel
// earlier (0,0,0,1 against 0,0,1,1).
TEST(ImageBlit, NearestStepping) {
  struct Case {
    const char* what;
    bool dstAlpha;
    int srcW, dstW;
    BgRect clip;
    std::vector<int> columns;  // source column read by destination columns clip.left..
  } cases[] = {
      {"2 to 4, sample first", false, 2, 4, {0, 0, 16, 1}, {0, 0, 0, 1}},
      {"2 to 4, error first", true, 2, 4, {0, 0, 16, 1}, {0, 0, 1, 1}},
      {"4 to 2", false, 4, 2, {0, 0, 16, 1}, {0, 2}},
      {"4 to 2, error first", true, 4, 2, {0, 0, 16, 1}, {0, 2}},
      {"4 to 8, sample first", false, 4, 8, {0, 0, 16, 1}, {0, 0, 0, 1, 1, 2, 2, 3}},
      // A clip takes the walk up where the whole draw stands: the columns of the whole draw.
      {"4 to 8 clipped, sample first", false, 4, 8, {4, 0, 16, 1}, {1, 2, 2, 3}},
      {"4 to 8, error first", true, 4, 8, {0, 0, 16, 1}, {0, 0, 1, 1, 2, 2, 3, 3}},
      {"4 to 8 clipped, error first", true, 4, 8, {4, 0, 16, 1}, {2, 2, 3, 3}},
  };
  // Each case draws row 0 of a one-row Columns source at the origin, stretched to width dstW and
  // cut by clip.
  for (const auto& c : cases) {
    Bg src = Columns(c.srcW, 1, false);
    Bg dst = Image(16, 1, c.dstAlpha);
    BgSize size{c.dstW, 1};
    EXPECT_EQ(dst->Blt(src.get(), 0, 0, 255, nullptr, &size, &c.clip, BG_BLEND_NORMAL), S_OK);
    // Only columns from clip.left up to dstW are compared, so a clipped case must give the tail of
    // the whole draw. For 4 to 8 sample first, columns 4..7 read 1,2,2,3 out of 0,0,0,1,1,2,2,3.
    EXPECT_EQ(ReadColumns(*dst, 0, c.clip.left, c.dstW), c.columns) << c.what;
    EXPECT_EQ(At(*dst, c.dstW, 0), c.dstAlpha ? 0u : 0u) << c.what;  // nothing beyond
  }
}

// Each case draws a 2×2 source over a 2×2 one-colour destination and checks pixel (1,1). The blend
// is given as a raw number, so types without a named constant are exercised too.
TEST(ImageBlit, OpacityBlendTypesAndRefusals) {
  struct Case {
    const char* what;
    bool dstAlpha, srcAlpha;
    std::uint32_t dst, src;
    std::int32_t opacity, blend;
    const BgSize* size;
    std::uint32_t want;
  };
  // With this negative width the plain blit draws nothing, while the smooth blit further down
  // mirrors on a negative width.
  static const BgSize kNegative{-2, 2};
  const Case cases[] = {
      {"opacity 256 draws nothing", false, false, 0x00112233, 0x00FFFFFF, 256, 0, nullptr, 0x00112233},
      {"opacity 511 is 255", false, false, 0x00112233, 0x00ABCDEF, 511, 0, nullptr, 0x00ABCDEF},
      {"add onto alpha blends normally", true, false, 0x00112233, 0x00ABCDEF, 255, 1, nullptr, 0xFFABCDEF},
      {"type 5 onto alpha blends normally", true, false, 0x00112233, 0x00ABCDEF, 255, 5, nullptr, 0xFFABCDEF},
      {"type 5 without alpha draws nothing", false, false, 0x00112233, 0x00ABCDEF, 255, 5, nullptr, 0x00112233},
      {"negative width draws nothing", false, false, 0x00112233, 0x00ABCDEF, 255, 0, &kNegative, 0x00112233},
      {"add: 200 + 100 at 128", false, false, 0x00C8C8C8, 0x00646464, 128, 1, nullptr, 0x00F9F9F9},
      {"add of black lowers by one", false, false, 0xFFC80100, 0xFF000000, 255, 1, nullptr, 0x00C70000},
      {"alpha source 0 keeps the pixel", false, true, 0x7F112233, 0x00FFFFFF, 255, 0, nullptr, 0x7F112233},
      {"alpha source 255 copies colour", false, true, 0x7F112233, 0xFFABCDEF, 255, 0, nullptr, 0x00ABCDEF},
      {"opacity mix without alpha", false, false, 0x00000000, 0xFFFFFFFF, 128, 0, nullptr, 0x7E7E7E7E},
      {"smooth at own size is normal", false, false, 0x00000000, 0xFFFFFFFF, 128, 2, nullptr, 0x7E7E7E7E},
  };
  // Every case must return S_OK, even those that draw nothing, so a refusal here shows only as an
  // unchanged pixel.
  for (const auto& c : cases) {
    Bg dst = Image(2, 2, c.dstAlpha, c.dst), src = Image(2, 2, c.srcAlpha, c.src);
    EXPECT_EQ(dst->Blt(src.get(), 0, 0, c.opacity, nullptr, c.size, nullptr, c.blend), S_OK) << c.what;
    EXPECT_EQ(At(*dst, 1, 1), c.want) << c.what;
  }
}

// Blt with a null source must end the process with exit code 255. The empty pattern accepts any
// message.
TEST(ImageBlitDeathTest, MissingSourceIsFatal) {
  // The threadsafe style re-runs the test binary for the death test instead of forking the running
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Bg dst = Image(2, 2, false);
  EXPECT_EXIT(dst->Blt(nullptr, 0, 0, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL),
              ::testing::ExitedWithCode(255), "");
}

// The expected channel uses the source alpha 0x80 scaled by the opacity: ws = (128*o)>>8 and wd =
// 255 - ws. For o = 100, ws = 50 and wd = 205, so red is (200*50>>8) + (32*205>>8) = 39 + 25 = 64.
TEST(ImageBlit, WeightTablesFollowEveryOpacity) {
  Bg src = Image(1, 1, true, 0x80C86432);
  // Each opacity comes back after a different one, so weights left over from the previous call
  // would give wrong channels.
  for (std::int32_t o : {100, 200, 200, 100}) {
    Bg dst = Image(1, 1, false, 0x00204060);
    dst->Blt(src.get(), 0, 0, o, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
    const std::uint32_t ws = (128u * o) >> 8, wd = 255 - ws;
    auto ch = [&](std::uint32_t s, std::uint32_t d) { return std::min(255u, ((s * ws) >> 8) + ((d * wd) >> 8)); };
    EXPECT_EQ(At(*dst, 0, 0), ch(0xC8, 0x20) << 16 | ch(0x64, 0x40) << 8 | ch(0x32, 0x60)) << o;
  }
}

// Rectangles from bad metadata stay inside both images (the sanitizers watch the accesses).
TEST(ImageBlit, OutOfRangeRectanglesStayInside) {
  // The loops check only that no access leaves either image; their pixels are never compared.
  Bg src = Columns(4, 4, false);
  const BgRect rects[] = {{-2, -2, 10, 10}, {3, 3, 100, 100}, {-50, 0, -40, 4}, {INT32_MIN, 0, INT32_MAX, 4},
                          {2, 2, 1, 1}, {0, 0, 4, 4}};
  // The sizes include negative, zero-crossing and extreme widths and heights, and si = -1 passes
  // no size at all.
  const BgSize sizes[] = {{7, 5}, {1, 1}, {INT32_MAX, 3}, {-5, 3}, {3, INT32_MIN}};
  const BgRect clips[] = {{-10, -10, 100, 100}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {5, 5, 2, 2}};
  for (bool dstAlpha : {false, true})
    for (std::int32_t blend : {0, 1, 2, 14})
      for (const auto& r : rects)
        for (const auto& c : clips) {
          for (int si = -1; si < 5; ++si) {
            Bg dst = Image(6, 6, dstAlpha, 0x11223344);
            const BgSize* size = si < 0 ? nullptr : &sizes[si];
            dst->Blt(src.get(), -1, 2, 200, &r, size, &c, blend);
            // The second draw puts the position near the int32 limits, where adding a width or
            // height to it would overflow.
            dst->Blt(src.get(), INT32_MAX - 1, INT32_MIN + 1, 255, &r, size, &c, blend);
          }
        }
  // The part of an unstretched source rectangle inside the source is drawn where it belongs.
  Bg dst = Image(8, 8, false);
  // The rectangle's corner (-2,-1) lands on (1,1), so source (0,0) falls on (3,2) and source (3,3)
  // on (6,5). Pixels (2,2) and (7,6) lie under parts of the rectangle outside the source, so they
  // stay 0.
  const BgRect r{-2, -1, 10, 10};
  dst->Blt(src.get(), 1, 1, 255, &r, nullptr, nullptr, BG_BLEND_NORMAL);
  EXPECT_EQ(At(*dst, 3, 2), At(*src, 0, 0));
  EXPECT_EQ(At(*dst, 6, 5), At(*src, 3, 3));
  EXPECT_EQ(At(*dst, 2, 2), 0u);
  EXPECT_EQ(At(*dst, 7, 6), 0u);
}

// The overlay blend is checked against slot 21 of the pixel kernel table, applied row by row at
// opacity 77. The test uses blendKeepOpa when the destination has alpha and blendOpa when it has
// not.
TEST(ImageBlit, OverlayRoute) {
  Bg src = Image(4, 3, true);
  std::mt19937 rng(1);
  // A fixed seed gives random channel and alpha values that repeat from run to run.
  for (auto* p = src->GetPixels(); p != src->GetPixels() + 12; ++p) *p = rng();
  for (bool keep : {false, true}) {
    Bg dst = Image(4, 3, keep);
    for (auto* p = dst->GetPixels(); p != dst->GetPixels() + 12; ++p) *p = rng();
    // want starts as a copy of the destination, and the kernel blends into it in place, so it
    // holds what Blt must produce.
    std::vector<std::uint32_t> want = Pixels(*dst);
    const PixelKernelSlots& k = PixelKernels();
    for (int y = 0; y < 3; ++y)
      (keep ? k.blendKeepOpa[21] : k.blendOpa[21])(want.data() + 4 * y, src->GetRowTable()[y], 4, 77);
    dst->Blt(src.get(), 0, 0, 77, nullptr, nullptr, nullptr, BG_BLEND_OVERLAY);
    EXPECT_EQ(Pixels(*dst), want);
  }
  // A source smaller than the destination draws nothing without a size.
  Bg small = Image(2, 2, true, 0xFFFFFFFF), dst = Image(4, 3, false, 0x00123456);
  dst->Blt(small.get(), 0, 0, 255, nullptr, nullptr, nullptr, BG_BLEND_OVERLAY);
  // Pixel (0,0) lies under the small source, so its unchanged value shows that nothing was drawn
  // at all.
  EXPECT_EQ(At(*dst, 0, 0), 0x00123456u);
}

// The 2×2 source is drawn at 4×4 through DrawSmooth at each ISA level the hardware has. Each pixel
// is compared with a PackedLerpPixel mix: first along the upper and lower sampled rows by fx, then
// between those two results by the row fraction.
TEST(SmoothBlit, TwoByTwoToFourByFour) {
  Bg src = Image(2, 2, false);
  Set(*src, 0, 0, 0x00000000);
  Set(*src, 1, 0, 0xFF0000FF);
  Set(*src, 0, 1, 0x00FF0000);
  Set(*src, 1, 1, 0xFFFFFFFF);
  // Per destination column: sampled column, its right neighbour (clamped), fx; rows likewise.
  const int col[4][3] = {{0, 1, 128}, {1, 1, 0}, {1, 1, 128}, {1, 1, 0}};
  // Rows step the same way as columns, because both axes are enlarged from 2 to 4.
  const int row[4][3] = {{0, 1, 128}, {1, 1, 0}, {1, 1, 128}, {1, 1, 0}};
  using pixel_op::PackedLerpPixel;
  for (IsaLevel isa : {IsaLevel::SCALAR, IsaLevel::SSE2, IsaLevel::AVX2}) {
    // Levels above HardwareIsa() are skipped, so a machine without AVX2 compares only the scalar
    // and SSE2 paths.
    if (isa > HardwareIsa()) continue;
    Bg dst = Image(4, 4, false, 0x5A5A5A5A);
    BgSize size{4, 4};
    std::int32_t w = 2, h = 2;
    ImageView d{dst->GetPixels(), dst->GetPitch(), 4, 4}, s{src->GetPixels(), src->GetPitch(), w, h};
    // The draw is at (0,0) at full opacity, with no source rectangle and no clip.
    DrawSmooth(d, s, SmoothOp::COPY, 0, 0, 255, nullptr, &size, nullptr, isa);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        auto p = [&](int c, int r) { return At(*src, c, r); };
        const std::uint32_t top = PackedLerpPixel(p(col[x][0], row[y][0]), p(col[x][1], row[y][0]), col[x][2]);
        const std::uint32_t bottom = PackedLerpPixel(p(col[x][0], row[y][1]), p(col[x][1], row[y][1]), col[x][2]);
        EXPECT_EQ(At(*dst, x, y), PackedLerpPixel(top, bottom, row[y][2])) << x << "," << y;
      }
  }
}

TEST(SmoothBlit, MirrorsClipsAndStretchesToTheDestination) {
  Bg src = Columns(4, 1, false);
  // A negative width mirrors; the horizontal fraction then plays no part.
  Bg dst = Image(8, 2, false);
  // Width -8 drawn at x = 8 runs from column 7 down to 0. Each of the 4 source columns is doubled,
  // which reads 3,3,2,2,1,1,0,0 from the left.
  BgSize mirror{-8, 2};
  dst->Blt(src.get(), 8, 0, 255, nullptr, &mirror, nullptr, BG_BLEND_SMOOTH);
  EXPECT_EQ(ReadColumns(*dst, 0, 0, 8), (std::vector<int>{3, 3, 2, 2, 1, 1, 0, 0}));
  // Without a size the source covers the destination from (x, y); a 1-row source fills every row.
  Bg wide = Image(8, 3, false);
  wide->Blt(src.get(), 0, 0, 255, nullptr, nullptr, nullptr, BG_BLEND_SMOOTH);
  // The second byte holds the source row, and the source has only row 0, so row 2 reads 0 there.
  // Column 7 is nonzero because its low byte holds a column plus one.
  EXPECT_EQ(At(*wide, 0, 2) & 0xFF00u, 0u);
  EXPECT_NE(At(*wide, 7, 2), 0u);
  // A clip beyond the destination is clamped to it.
  Bg clipped = Image(5, 5, false, 0x01010101);
  BgSize big{50, 50};
  BgRect clip{-100, -100, 100, 100};
  // No pixel is compared here: the 50×50 draw at (-10,-10), with a clip far past the 5×5 image,
  // must only stay inside it.
  clipped->Blt(src.get(), -10, -10, 200, nullptr, &big, &clip, BG_BLEND_SMOOTH);
}

// Random draws go through the scalar path into a and through SSE2 or AVX2 into b, for every smooth
// operation. The two buffers must match word for word.
TEST(SmoothBlit, SimdRowsMatchPortable) {
  std::mt19937 rng(21);
  for (int rep = 0; rep < 300; ++rep) {
    // Narrow sources reach the edges often; wide ones take the AVX2 permutes.
    const int w = 1 + static_cast<int>(rng() % (rep % 2 ? 9 : 40)), h = 1 + static_cast<int>(rng() % 9);
    std::vector<std::uint32_t> src(w * h);
    for (auto& p : src) p = rng();
    const int dw = 1 + static_cast<int>(rng() % 29), dh = 1 + static_cast<int>(rng() % 19);
    // Each destination has a one-pixel frame outside the clip {1,1,dw+1,dh+1}, filled with random
    // words. A path that writes outside the clip where the other does not changes a frame word,
    // and the comparison shows it.
    std::vector<std::uint32_t> a((dw + 2) * (dh + 2)), b;
    for (auto& p : a) p = rng();
    b = a;
    ImageView s{src.data(), w * 4, w, h};
    ImageView da{a.data(), (dw + 2) * 4, dw + 2, dh + 2}, db{b.data(), (dw + 2) * 4, dw + 2, dh + 2};
    BgSize size{static_cast<std::int32_t>(rng() % 2 ? dw : -dw), static_cast<std::int32_t>(rng() % 2 ? dh : -dh)};
    // A negative size mirrors from the far edge, so the draw starts at dw + 1 and still covers
    // columns 1..dw, and rows likewise.
    const std::int32_t x = size.width < 0 ? dw + 1 : 1, y = size.height < 0 ? dh + 1 : 1;
    const BgRect clip{1, 1, dw + 1, dh + 1};
    const std::int32_t o = static_cast<std::int32_t>(rng() % 256);
    for (SmoothOp op : {SmoothOp::COPY, SmoothOp::OPACITY, SmoothOp::ALPHA, SmoothOp::ALPHA_OPACITY})
      for (IsaLevel isa : {IsaLevel::SSE2, IsaLevel::AVX2}) {
        if (isa > HardwareIsa()) continue;
        // a is drawn again for each ISA level, so a and b receive the same sequence of draws and
        // stay comparable across operations.
        DrawSmooth(da, s, op, x, y, o, nullptr, &size, &clip, IsaLevel::SCALAR);
        DrawSmooth(db, s, op, x, y, o, nullptr, &size, &clip, isa);
        ASSERT_EQ(a, b) << rep;
      }
  }
}

// The SSE2 rows and the two-pass form (each source row mixed horizontally once) against the
// per-pixel bilinear operations.
TEST(SmoothBlit, PassesMatchPerPixelOperations) {
  std::mt19937 rng(8);
  for (int rep = 0; rep < 100; ++rep) {
    const int n = 1 + static_cast<int>(rng() % 23), w = 1 + static_cast<int>(rng() % 40);
    std::vector<std::uint32_t> up(w), lo(w), dst(n);
    for (auto& p : up) p = rng();
    for (auto& p : lo) p = rng();
    for (auto& p : dst) p = rng();
    // Now and then clear samples throughout, which lay nothing over the destination.
    if (rep % 5 == 0)
      for (auto* samples : {&up, &lo})
        for (auto& p : *samples) p &= 0x00FFFFFF;
    std::vector<std::int32_t> left(n), right(n);
    std::vector<std::uint8_t> fx(n);
    const int offset = static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) {
      // Half the rows step like an enlargement, the others jump about.
      left[i] = rep % 2 ? std::min((i + offset) / 2, w - 1) : static_cast<std::int32_t>(rng() % w);
      // right is either the next column, clamped to w - 1, or the same column, as happens at a
      // clamped edge.
      right[i] = rng() % 2 ? std::min(left[i] + 1, w - 1) : left[i];
      fx[i] = static_cast<std::uint8_t>(rng());
    }
    const std::int32_t fy = static_cast<std::int32_t>(rng() % 256), o = static_cast<std::int32_t>(rng() % 256);
    // One SmoothRow describes n destination pixels. Each pixel has a left and a right column in
    // the upper and lower source rows and its own fx, while fy is shared by the whole row.
    const SmoothRow row{up.data(), lo.data(), left.data(), right.data(), fx.data(), fy, n, w};
    for (SmoothOp op : {SmoothOp::ALPHA, SmoothOp::ALPHA_OPACITY}) {
      std::vector<std::uint32_t> want = dst;
      // The portable row function gives the reference result in every case.
      PortableSmoothRow(op)(want.data(), row, o);
      // The alpha operations are compared only as whole rows: against SSE2, and against AVX2 where
      // the hardware has it.
      for (SmoothRowFn (*rows)(SmoothOp) : {Sse2SmoothRow, Avx2SmoothRow}) {
        if (rows == Avx2SmoothRow && HardwareIsa() < IsaLevel::AVX2) continue;
        std::vector<std::uint32_t> got = dst;
        rows(op)(got.data(), row, o);
        ASSERT_EQ(got, want) << rep;
      }
    }
    // COPY and OPACITY run in two passes. Each source row is first mixed horizontally into hu and
    // hl, then vertical mixes those two by fy and the opacity, with its last argument choosing
    // copy.
    for (SmoothOp op : {SmoothOp::COPY, SmoothOp::OPACITY}) {
      std::vector<std::uint32_t> want = dst;
      PortableSmoothRow(op)(want.data(), row, o);
      for (const SmoothPasses* p : {&PortableSmoothPasses(), &Sse2SmoothPasses(), &Avx2SmoothPasses()}) {
        if (p == &Avx2SmoothPasses() && HardwareIsa() < IsaLevel::AVX2) continue;
        std::vector<std::uint32_t> hu(n), hl(n), got = dst;
        p->horizontal(hu.data(), up.data(), w, left.data(), right.data(), fx.data(), n);
        p->horizontal(hl.data(), lo.data(), w, left.data(), right.data(), fx.data(), n);
        p->vertical(got.data(), hu.data(), hl.data(), fy, n, o, op == SmoothOp::COPY);
        ASSERT_EQ(got, want) << rep;
      }
    }
  }
}

// Each case fills the whole 3×3 image (no rectangle, no clip) and checks pixel (2,2). A refused
// blend returns E_FAIL and leaves the pixel as it was.
TEST(ImageFill, FillRect) {
  struct Case {
    const char* what;
    bool alpha;
    std::uint32_t dst, colour;
    std::int32_t opacity, blend;
    HRESULT result;
    std::uint32_t want;
  } cases[] = {
      {"over at 128", false, 0x7F0064C8, 0x00FF0000, 128, 0, S_OK, 0x7F803163},
      {"opacity 256 nothing", false, 0x7F0064C8, 0x00FF0000, 256, 0, S_OK, 0x7F0064C8},
      {"opacity 511 full", false, 0x7F0064C8, 0x33FF0000, 511, 2, S_OK, 0x00FF0000},
      {"type 3 fails", false, 0x7F0064C8, 0x00FF0000, 255, 3, E_FAIL, 0x7F0064C8},
      {"type 3 on alpha fills", true, 0x7F0064C8, 0x00FF0000, 255, 3, S_OK, 0xFFFF0000},
      {"add opaque", false, 0x12C86400, 0x00646464, 255, 1, S_OK, 0x12FFC864},
  };
  for (const auto& c : cases) {
    Bg bg = Image(3, 3, c.alpha, c.dst);
    EXPECT_EQ(bg->FillRect(c.colour, c.opacity, nullptr, nullptr, c.blend), c.result) << c.what;
    EXPECT_EQ(At(*bg, 2, 2), c.want) << c.what;
  }
  Bg bg = Image(4, 4, false, 0);
  // r reaches past both side edges and covers only row 2, so all of row 2 is filled. empty has
  // zero width, so pixel (1,1) stays 0.
  const BgRect r{-5, 2, 100, 3}, empty{1, 1, 1, 4};
  bg->FillRect(0x00FFFFFF, 255, &r, nullptr, 0);
  bg->FillRect(0x00ABCDEF, 255, &empty, nullptr, 0);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(At(*bg, x, 2), 0x00FFFFFFu);
  EXPECT_EQ(At(*bg, 1, 1), 0u);
}

TEST(ImageFill, FillAlpha) {
  g_WarningBox.enabled = false;
  // The 1×1 mask drawn at (0,0) covers only pixel (0,0), so (1,0) must keep its fill.
  Bg mask = Image(1, 1, true, 0x80000000);
  Bg dst = Image(2, 2, true, 0xFF0064C8);
  EXPECT_EQ(dst->FillAlpha(mask.get(), 0, 0, 0x00FF0000, 255, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(At(*dst, 0, 0), 0x007E3264u);
  EXPECT_EQ(At(*dst, 1, 0), 0xFF0064C8u);
  // Mask alpha 0: colour kept, alpha cleared.
  Bg clear = Image(1, 1, true, 0x00000000);
  dst->FillAlpha(clear.get(), 1, 1, 0x00FF0000, 255, nullptr, nullptr, nullptr);
  EXPECT_EQ(At(*dst, 1, 1), 0x000064C8u);
  // Twice the mask's size walks the mask sample-first: columns and rows 0, 0, 0, 1.
  Bg m2 = Image(2, 2, true, 0);
  Set(*m2, 1, 0, 0xFF000000);
  Set(*m2, 0, 1, 0xFF000000);
  Set(*m2, 1, 1, 0xFF000000);
  Bg d4 = Image(4, 4, false, 0);
  BgSize twice{4, 4};
  d4->FillAlpha(m2.get(), 0, 0, 0x00FFFFFF, 255, nullptr, &twice, nullptr);
  // Pixel (x,y) reads mask column 1 only at x = 3 and mask row 1 only at y = 3. Every mask pixel
  // except (0,0) is opaque, so only the last row and the last column become nonzero.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(*d4, x, y) != 0, x == 3 || y == 3) << x << "," << y;
  // A mask without alpha: user word -1 fills its rectangle evenly, any other word is refused.
  Bg plain = Image(2, 1, false);
  Bg d = Image(4, 2, false, 0);
  // With the default user word -1, the 2×1 mask drawn at (1,1) fills columns 1 and 2 of row 1.
  // These are indexes 5 and 6 of the 4×2 image.
  EXPECT_EQ(d->FillAlpha(plain.get(), 1, 1, 0x00FFFFFF, 255, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Pixels(*d), (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 0x00FFFFFF, 0x00FFFFFF, 0}));
  plain->SetUserData(5);
  // The refused fill leaves the destination unchanged, and a null mask is refused as well.
  EXPECT_EQ(d->FillAlpha(plain.get(), 0, 0, 0x00FF0000, 255, nullptr, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(At(*d, 0, 0), 0u);
  EXPECT_EQ(d->FillAlpha(nullptr, 0, 0, 0, 255, nullptr, nullptr, nullptr), E_FAIL);
}

// BltQuad takes the source points first and the destination corners second. Null inputs are
// refused with E_FAIL, and so are blend types 3 and 14 on a destination without alpha.
TEST(ImageQuad, OperationsAndRefusals) {
  Bg src = Image(8, 8, true, 0xFFFFFFFF);
  const BgPoint pts[4] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
  const BgPoint corners[4] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
  Bg dst = Image(4, 4, false, 0);
  EXPECT_EQ(dst->BltQuad(nullptr, pts, corners, 255, nullptr, false, 0), E_FAIL);
  EXPECT_EQ(dst->BltQuad(src.get(), nullptr, corners, 255, nullptr, false, 0), E_FAIL);
  EXPECT_EQ(dst->BltQuad(src.get(), pts, nullptr, 255, nullptr, false, 0), E_FAIL);
  EXPECT_EQ(dst->BltQuad(src.get(), pts, corners, 255, nullptr, false, 3), E_FAIL);
  EXPECT_EQ(dst->BltQuad(src.get(), pts, corners, 255, nullptr, false, 14), E_FAIL);
  // At opacity 0x100, type 3 returns S_OK and draws nothing, while at 255 the same type is
  // refused, so an opacity that draws nothing is accepted whatever the blend.
  EXPECT_EQ(dst->BltQuad(src.get(), pts, corners, 0x100, nullptr, false, 3), S_OK);
  EXPECT_EQ(Pixels(*dst), std::vector<std::uint32_t>(16, 0));
  // Source-alpha lerp: all 255 over all 0 gives 254 in every byte.
  EXPECT_EQ(dst->BltQuad(src.get(), pts, corners, 0x1FF, nullptr, false, 2), S_OK);
  EXPECT_EQ(At(*dst, 0, 0), 0xFEFEFEFEu);
  // On a destination with alpha, type 3 is accepted, and the opaque white source gives an opaque
  // white pixel.
  Bg alphaDst = Image(4, 4, true, 0);
  EXPECT_EQ(alphaDst->BltQuad(src.get(), pts, corners, 255, nullptr, false, 3), S_OK);
  EXPECT_EQ(At(*alphaDst, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(dst->FillQuad(nullptr, 0, 255, nullptr, 0), E_FAIL);

  struct Pixel {
    const char* what;
    bool srcAlpha;
    std::uint32_t dst, src;
    std::int32_t opacity, blend;
    std::uint32_t want;
  } pixels[] = {
      {"lerp: alpha 0 keeps", true, 0x11223344, 0x00FFFFFF, 255, 0, 0x11223344},
      {"lerp: 0 over 255 at 255", true, 0x000000FF, 0xFF000000, 255, 0, 0xFE000000},
      {"lerp: 200 over 100 at 128", true, 0x00000064, 0x800000C8, 255, 0, 0x40000096},
      {"copy keeps the source alpha", false, 0x11223344, 0x80ABCDEF, 255, 0, 0x80ABCDEF},
      {"add at 128 without alpha", false, 0x7F102030, 0x00FFFFFF, 128, 1, 0x7F90A0B0},
      {"opacity mix keeps alpha", false, 0x7F000000, 0x00FFFFFF, 128, 0, 0x7F808080},
  };
  // Each case maps a 1×1 source onto a 1×1 destination and reads pixel (0,0).
  for (const auto& p : pixels) {
    Bg s = Image(1, 1, p.srcAlpha, p.src), d = Image(1, 1, false, p.dst);
    // A row draws with the source coordinates of the row below it: start the walk one row up.
    const BgPoint dp2[4] = {{0, -1}, {1, -1}, {0, 1}, {1, 1}};
    const BgPoint sp2[4] = {{0, -2}, {1, -2}, {0, 0}, {1, 0}};
    EXPECT_EQ(d->BltQuad(s.get(), sp2, dp2, p.opacity, nullptr, false, p.blend), S_OK) << p.what;
    EXPECT_EQ(At(*d, 0, 0), p.want) << p.what;
  }
}

TEST(ImageQuad, ParallelogramAndFillColourAlpha) {
  Bg src = Columns(6, 5, false);
  // With a null source rectangle, BltParallelogram uses the whole source and three destination
  // corners. The matching quad's fourth corner is p1 + p2 - p0 = (20 + 5 - 3, 6 + 25 - 4) = (22,
  // 27).
  const BgPoint three[3] = {{3, 4}, {20, 6}, {5, 25}};
  const BgPoint four[4] = {{3, 4}, {20, 6}, {5, 25}, {22, 27}};
  const BgPoint pts[4] = {{0, 0}, {6, 0}, {0, 5}, {6, 5}};
  Bg a = Image(30, 30, false, 0), b = Image(30, 30, false, 0);
  EXPECT_EQ(a->BltParallelogram(src.get(), nullptr, three, 255, nullptr, 0), S_OK);
  EXPECT_EQ(b->BltQuad(src.get(), pts, four, 255, nullptr, false, 0), S_OK);
  EXPECT_EQ(Pixels(*a), Pixels(*b));
  // Two blank images would also be equal, so some pixel must actually be drawn.
  EXPECT_NE(Pixels(*a), std::vector<std::uint32_t>(900, 0));
  const BgPoint sq[4] = {{0, 0}, {3, 0}, {0, 3}, {3, 3}};
  // The fill colour's alpha byte plays no part: 0x00 and 0xFF with the same colour give the same
  // pixels, on images with and without alpha.
  for (bool alpha : {false, true}) {
    Bg x = Image(3, 3, alpha, 0x40102030), y = Image(3, 3, alpha, 0x40102030);
    x->FillQuad(sq, 0x00808080, 100, nullptr, 0);
    y->FillQuad(sq, 0xFF808080, 100, nullptr, 0);
    EXPECT_EQ(Pixels(*x), Pixels(*y));
  }
  // Without alpha, a quad covering the image mixes and adds as the rectangle fill does.
  const struct {
    std::int32_t blend, opacity;
  } fills[] = {{1, 255}, {1, 128}, {1, 1}, {0, 128}, {0, 1}, {2, 200}};
  // FillRect with no rectangle covers the same 3×3 pixels as the quad sq, so both must agree for
  // each blend and opacity.
  for (const auto& f : fills) {
    Bg q = Image(3, 3, false, 0x12C86400), r = Image(3, 3, false, 0x12C86400);
    EXPECT_EQ(q->FillQuad(sq, 0x00646464, f.opacity, nullptr, f.blend), S_OK);
    EXPECT_EQ(r->FillRect(0x00646464, f.opacity, nullptr, nullptr, f.blend), S_OK);
    EXPECT_EQ(Pixels(*q), Pixels(*r)) << f.blend << " " << f.opacity;
  }
  // A clip reaching outside the destination is cut to it.
  Bg c = Image(3, 3, false, 0);
  const BgRect clip{-50, -50, 50, 50};
  // The quad and the clip both reach far past the image on every side, so every pixel must be
  // filled.
  const BgPoint far[4] = {{-20, -20}, {40, -20}, {-20, 40}, {40, 40}};
  EXPECT_EQ(c->FillQuad(far, 0x00FFFFFF, 255, &clip, 0), S_OK);
  EXPECT_EQ(Pixels(*c), std::vector<std::uint32_t>(9, 0x00FFFFFF));
}

// A part-opaque fill gives every pixel the colour mix of its formula, whatever each channel holds.
TEST(ImageFill, PartOpaqueFillIsTheColourMix) {
  // Each opacity is checked against pixel_op::MixColour, applied to each pixel's value from before
  // the fill.
  for (std::uint32_t opacity : {1u, 77u, 128u, 254u}) {
    // A width that is no multiple of four: the last pixels take the one-by-one way.
    Bg bg = Image(259, 1, false);
    // The alpha byte and all three colour channels take many different values across the 259
    // pixels.
    for (std::uint32_t i = 0; i < 259; ++i) bg->GetPixels()[i] = i << 24 | (i & 255) << 16 | (255 - (i & 255)) << 8 | (i * 7 & 255);
    const std::vector<std::uint32_t> before = Pixels(*bg);
    ASSERT_EQ(bg->FillRect(0x00C81E64, static_cast<std::int32_t>(opacity), nullptr, nullptr, 0), S_OK);
    for (std::uint32_t i = 0; i < 259; ++i)
      ASSERT_EQ(bg->GetPixels()[i], pixel_op::MixColour(before[i], 0x00C81E64, opacity)) << opacity << " " << i;
  }
}

// Blur with reaches (1,0,1,0) on a 3×1 image with alpha must give the listed words, alpha bytes
// included.
TEST(ImageBlur, ThroughTheImage) {
  Bg bg = Image(3, 1, true);
  Set(*bg, 0, 0, 0xFF102030);
  Set(*bg, 1, 0, 0x00FFFFFF);
  Set(*bg, 2, 0, 0x80404040);
  EXPECT_EQ(bg->Blur(1, 0, 1, 0, nullptr), S_OK);
  EXPECT_EQ(Pixels(*bg), (std::vector<std::uint32_t>{0x800F1F2F, 0x7F202A34, 0x403F3F3F}));
  // Negative reaches from decoration data are refused with nothing changed.
  const auto before = Pixels(*bg);
  // Negative reaches still return S_OK, and the comparison with before shows that they change
  // nothing.
  EXPECT_EQ(bg->Blur(-1, 0, 2, 0, nullptr), S_OK);
  EXPECT_EQ(bg->Blur(INT32_MIN, 0, 0, 0, nullptr), S_OK);
  EXPECT_EQ(Pixels(*bg), before);
}

}  // namespace
