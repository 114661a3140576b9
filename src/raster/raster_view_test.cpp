/*
 * Tests of RasterView's Blt and CopyRect on small buffers. They cover clipping, the boolean result
 * and whether pixels change, opacity above 255, the keep flag and mode equivalences, plane
 * selection, copies of a view onto itself, and a negative pitch. The Image fixture pairs each
 * buffer with a view over it.
 */
#include "raster/raster_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "raster/pixel_kernels.h"

namespace {

class ViewTest : public ::testing::Test {
 protected:
  // InitPixelLibrary runs once, before the suite's first test and so before any Blt or CopyRect
  // call below.
  static void SetUpTestSuite() { InitPixelLibrary(); }
};

// Owns a w × h buffer of 32-bit pixels and a view over it with a pitch of w × 4 bytes. A nonzero
// seed gives pixel i the value seed × (i + 1), so neighbouring pixels differ; seed 0 leaves every
// pixel 0.
struct Image {
  std::vector<std::uint32_t> px;
  RasterView view;
  Image(int w, int h, std::uint32_t seed = 0) : px(static_cast<std::size_t>(w) * h) {
    for (std::size_t i = 0; i < px.size(); ++i)
      px[i] = seed ? seed * static_cast<std::uint32_t>(i + 1) : 0;
    view = RasterView{px.data(), w * 4, w, h};
  }
  // Row-major index into px using the view's width.
  std::uint32_t& At(int x, int y) { return px[static_cast<std::size_t>(y) * view.width + x]; }
};

TEST_F(ViewTest, ClipPairsPixelsAsUnclipped) {
  Image dst(800, 600), src(200, 100, 0x01010101u);
  // The 100 × 50 source rectangle placed at x = -5, y = 590 loses 5 columns on the left and every
  // row past 599. That leaves 95 × 10 pixels, and the first drawn column comes from source column
  // 10 + 5 = 15.
  ASSERT_TRUE(dst.view.Blt(-5, 590, src.view, BgRect{10, 20, 110, 70}, BLEND_COPY, 255, false));
  int drawn = 0;
  // The destination starts all zero, and this seed's pixels are never 0 since 0x01010101 is odd,
  // so counting nonzero pixels counts drawn ones.
  for (std::uint32_t p : dst.px) drawn += p != 0;
  EXPECT_EQ(drawn, 95 * 10);
  EXPECT_EQ(dst.At(0, 590), src.At(15, 20));
  EXPECT_EQ(dst.At(94, 599), src.At(109, 29));
}

// Each case gives Blt's result and whether any pixel changes. Zero or negative opacity, a reversed
// rectangle and a rectangle wholly clipped off return false. BLEND_NONE and the mode values 32 and
// -1 return true yet leave the pixels alone.
TEST_F(ViewTest, ResultFlags) {
  struct Case {
    const char* what;
    int x, y;
    BgRect r;
    int mode, opacity;
    bool want, changes;
  } cases[] = {
      {"opacity 0", 0, 0, {0, 0, 4, 4}, BLEND_ALPHA, 0, false, false},
      {"negative opacity", 0, 0, {0, 0, 4, 4}, BLEND_ALPHA, -3, false, false},
      {"mode 13", 0, 0, {0, 0, 4, 4}, BLEND_NONE, 255, true, false},
      {"mode 32", 0, 0, {0, 0, 4, 4}, 32, 128, true, false},
      {"mode -1", 0, 0, {0, 0, 4, 4}, -1, 128, true, false},
      {"mode 13 empty", 10, 0, {0, 0, 4, 4}, BLEND_NONE, 255, false, false},
      {"reversed", 0, 0, {3, 0, 1, 4}, BLEND_COPY, 255, false, false},
      {"reversed keep", 0, 0, {0, 3, 4, 1}, BLEND_ADD, 200, false, false},
      {"outside", -4, 0, {0, 0, 4, 4}, BLEND_ADD, 200, false, false},
      {"opacity above 255 is opaque", 0, 0, {0, 0, 4, 4}, BLEND_ADD, 1000, true, true},
  };
  for (const Case& c : cases) {
    Image dst(4, 4, 3), src(4, 4, 0x01020304u);
    // Snapshot taken so that any write at all, even one the result flag does not report, shows up
    // as a change.
    const std::vector<std::uint32_t> before = dst.px;
    EXPECT_EQ(dst.view.Blt(c.x, c.y, src.view, c.r, c.mode, c.opacity, false), c.want) << c.what;
    EXPECT_EQ(dst.px != before, c.changes) << c.what;
  }
}

// Opacity 300 must give exactly the pixels of opacity 255, here with the keep flag set.
TEST_F(ViewTest, OpacityAbove255DrawsAsOpaque) {
  Image a(4, 4, 3), b(4, 4, 3), src(4, 4, 0x01020304u);
  a.view.Blt(0, 0, src.view, BgRect{0, 0, 4, 4}, BLEND_ALPHA, 300, true);
  b.view.Blt(0, 0, src.view, BgRect{0, 0, 4, 4}, BLEND_ALPHA, 255, true);
  EXPECT_EQ(a.px, b.px);
}

// For these modes the keep flag makes no difference at either opacity.
TEST_F(ViewTest, KeepFlagAndModeEquivalences) {
  for (int mode : {1, 3, 12, 14, 15})
    for (int opacity : {255, 100}) {
      Image a(8, 2, 7), b(8, 2, 7), src(8, 2, 0x0badf00du);
      a.view.Blt(0, 0, src.view, BgRect{0, 0, 8, 2}, mode, opacity, true);
      b.view.Blt(0, 0, src.view, BgRect{0, 0, 8, 2}, mode, opacity, false);
      EXPECT_EQ(a.px, b.px) << mode << " " << opacity;
    }
  Image a(8, 2, 7), b(8, 2, 7), src(8, 2, 0x0badf00du);
  a.view.Blt(0, 0, src.view, BgRect{0, 0, 8, 2}, BLEND_COPY_ON_PREMUL, 255, false);
  b.view.Blt(0, 0, src.view, BgRect{0, 0, 8, 2}, BLEND_COPY_OPAQUE, 255, false);
  EXPECT_EQ(a.px, b.px);
  Image keep(8, 2, 7);
  keep.view.Blt(0, 0, src.view, BgRect{0, 0, 8, 2}, BLEND_COPY, 255, true);
  // With keep set, BLEND_COPY keeps each destination top byte and takes the low 24 bits from the
  // source. The expected top byte is recomputed from the destination seed as 7 × (i + 1).
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(keep.px[i] >> 24, (7u * (i + 1)) >> 24);
    EXPECT_EQ(keep.px[i] & 0xFFFFFF, src.px[i] & 0xFFFFFF);
  }
}

// Moving a view onto itself must equal a copy through a temporary buffer, for every plane.
TEST_F(ViewTest, CopyRectOntoItself) {
  for (int planes : {1, 2, 3})
    for (auto [dx, dy] :
         {std::pair{1, 0}, std::pair{0, 1}, std::pair{-1, 0}, std::pair{0, -1}, std::pair{1, 1}}) {
      // The expected pixels come from tmp, a separate buffer with the same contents, so that copy
      // never reads a pixel it has already written. The shifts cover each direction and one
      // diagonal.
      Image img(6, 5, 0x11223344u), tmp(6, 5);
      tmp.px = img.px;
      Image expect(6, 5);
      expect.px = img.px;
      expect.view.CopyRect(dx, dy, tmp.view, BgRect{0, 0, 6, 5}, planes);
      EXPECT_TRUE(img.view.CopyRect(dx, dy, img.view, BgRect{0, 0, 6, 5}, planes));
      EXPECT_EQ(img.px, expect.px) << planes << " " << dx << "," << dy;
    }
  // The opaque copy of blend takes the same overlap-safe path.
  Image img(6, 5, 0x11223344u), expect(6, 5, 0x11223344u), tmp(6, 5, 0x11223344u);
  expect.view.CopyRect(0, 1, tmp.view, BgRect{0, 0, 6, 5}, 3);
  img.view.Blt(0, 1, img.view, BgRect{0, 0, 6, 5}, BLEND_COPY, 255, false);
  EXPECT_EQ(img.px, expect.px);
}

TEST_F(ViewTest, CopyRectPlanes) {
  struct Case {
    int planes;
    std::uint32_t want;
    bool result;
  } cases[] = {{1, 0xAA332211u, true},
               {2, 0x55CCBBDDu, true},
               {3, 0x55332211u, true},
               {0, 0xAACCBBDDu, true},
               {4, 0xAACCBBDDu, true}};
  // With d = 0xAACCBBDD and s = 0x55332211: planes 1 takes the low 24 bits (0xAA332211), 2 only
  // the top byte (0x55CCBBDD), 3 the whole pixel. 0 and 4 leave d as it was, yet still return
  // true.
  for (const Case& c : cases) {
    std::uint32_t d = 0xAACCBBDDu, s = 0x55332211u;
    RasterView dv{&d, 4, 1, 1}, sv{&s, 4, 1, 1};
    EXPECT_EQ(dv.CopyRect(0, 0, sv, BgRect{0, 0, 1, 1}, c.planes), c.result) << c.planes;
    EXPECT_EQ(d, c.want) << c.planes;
  }
}

// The view starts at mem[2], and a pitch of -8 bytes (two pixels) steps back to row 1 at mem[0].
// Source row 0 must land at mem[2] and row 1 at mem[0].
TEST_F(ViewTest, BottomUpPitch) {
  Image src(2, 2, 0x01010101u);
  std::vector<std::uint32_t> mem(4, 0);
  RasterView up{mem.data() + 2, -8, 2, 2};  // row 0 is the last row in memory
  up.Blt(0, 0, src.view, BgRect{0, 0, 2, 2}, BLEND_COPY, 255, false);
  EXPECT_EQ(mem[2], src.At(0, 0));
  EXPECT_EQ(mem[0], src.At(0, 1));
}

}  // namespace
