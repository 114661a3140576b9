/*
 * Checks the focus-out filter against hand-worked numbers and an independent brute-force mean. The
 * tone curve is pinned at sample values. Uniform, single-pixel and random pictures go through
 * Apply and are compared pixel by pixel, either with a worked value or with DiscMean, which scans
 * the whole square around each pixel and keeps the offsets inside both the disc and the picture.
 * The rest covers the radius-0 blit and the early returns that leave the output untouched.
 */
#include "stage/bg_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "test_support/sprite_test_env.h"

namespace {

using BgFilterTest = SpriteSceneTest;

ref_ptr<IGBg> Solid(int w, int h, std::uint32_t colour) {
  ref_ptr<IGBg> bg = SpriteSceneTest::NewBg(w, h);
  bg->Fill(colour, nullptr);
  return bg;
}

// The disc mean written straight from its definition.
std::uint32_t DiscMean(IGBg* src, int x, int y, int r) {
  const auto tone = BgFocusOutFilter::ToneCurve();
  std::int32_t w = 0, h = 0;
  src->GetSize(&w, &h);
  std::uint64_t sr = 0, sg = 0, sb = 0, n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      // The strict test drops offsets at exactly radius r, matching the filter's disc.
      if (dx * dx + dy * dy >= r * r) continue;
      const int sx = x + dx, sy = y + dy;
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      const std::uint32_t p = src->GetRowTable()[sy][sx];
      sr += tone[p >> 16 & 0xFF], sg += tone[p >> 8 & 0xFF], sb += tone[p & 0xFF];
      ++n;
    }
  return std::uint32_t(std::min<std::uint64_t>(255, sr / n)) << 16 |
         std::uint32_t(std::min<std::uint64_t>(255, sg / n)) << 8 | std::uint32_t(std::min<std::uint64_t>(255, sb / n));
}

TEST(BgFocusOutTone, KnownValues) {
  const auto t = BgFocusOutFilter::ToneCurve();
  const struct {
    int i, v;
  } cases[] = {{0, 0}, {20, 21}, {100, 105}, {159, 168}, {160, 170}, {200, 230}, {255, 366}};
  for (const auto& c : cases) EXPECT_EQ(t[c.i], c.v) << c.i;
  // From 1 on, the curve never falls below the identity.
  for (int i = 1; i < 256; ++i) ASSERT_GE(t[i], i);
}

TEST_F(BgFilterTest, UniformPicturesFollowTheToneCurve) {
  const struct {
    std::uint32_t in, out;
  } cases[] = {{0xFF646464, 0x00696969}, {0xFFFFFFFF, 0x00FFFFFF}, {0xFF000000, 0x00000000}};
  for (const auto& c : cases) {
    ref_ptr<IGBg> out = NewBg(1, 1);
    // The 1×1 output must be re-created at the source's 40×30.
    ASSERT_EQ(BgFocusOutFilter(Solid(40, 30, c.in).get(), 7).Apply(out.get()), S_OK);
    std::int32_t w = 0, h = 0;
    out->GetSize(&w, &h);
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 30);
    EXPECT_FALSE(out->HasAlpha());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(out->GetRowTable()[y][x], c.out) << x << "," << y;
  }
}

TEST_F(BgFilterTest, RadiusZeroCopies) {
  ref_ptr<IGBg> src = NewBg(9, 5);
  src->SetHasAlpha(false);
  for (int i = 0; i < 45; ++i) src->GetRowTable()[i / 9][i % 9] = 0x00102030u * std::uint32_t(i % 7);
  ref_ptr<IGBg> out = NewBg(2, 2);
  ASSERT_EQ(BgFocusOutFilter(src.get(), 0).Apply(out.get()), S_OK);
  // Only the colour bytes are compared.
  for (int i = 0; i < 45; ++i) ASSERT_EQ(out->GetRowTable()[i / 9][i % 9] & 0xFFFFFF, src->GetRowTable()[i / 9][i % 9]);
}

TEST_F(BgFilterTest, SingleWhitePixelSpreadsOverItsDisc) {
  ref_ptr<IGBg> src = Solid(40, 40, 0xFF000000);
  src->GetRowTable()[20][20] = 0xFFFFFFFF;
  ref_ptr<IGBg> out = NewBg(1, 1);
  BgFocusOutFilter(src.get(), 7).Apply(out.get());
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inDisc = (x - 20) * (x - 20) + (y - 20) * (y - 20) < 49;
      // Disc membership is symmetric, so exactly the pixels within the radius of (20, 20) see the
      // white one, averaged over the 145 offsets.
      ASSERT_EQ(out->GetRowTable()[y][x], inDisc ? 0x00020202u : 0u) << x << "," << y;  // 366 / 145
    }
}

// Every pixel, borders and corners included, equals the disc mean taken directly: pictures
// smaller than the disc, between one and two radii, and larger, with the spot near a corner.
TEST_F(BgFilterTest, EqualsTheDirectDiscMean) {
  std::mt19937 random(29);
  const struct {
    int w, h, r;
  } cases[] = {{40, 30, 7}, {12, 9, 7}, {8, 8, 7}, {3, 20, 7}, {1, 1, 7}, {17, 5, 1}, {25, 25, 2}, {6, 6, 1000}};
  for (const auto& c : cases) {
    ref_ptr<IGBg> src = NewBg(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) src->GetRowTable()[y][x] = random();
    // A white corner puts a saturated value where the discs are cut by the border.
    src->GetRowTable()[0][0] = 0xFFFFFFFF;
    ref_ptr<IGBg> out = NewBg(1, 1);
    ASSERT_EQ(BgFocusOutFilter(src.get(), c.r).Apply(out.get()), S_OK);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        ASSERT_EQ(out->GetRowTable()[y][x], DiscMean(src.get(), x, y, c.r))
            << c.w << "x" << c.h << " r" << c.r << " at " << x << "," << y;
  }
}

TEST_F(BgFilterTest, NothingToFilterLeavesTheOutput) {
  ref_ptr<IGBg> out = Solid(3, 3, 0xFF123456);
  // A picture with no pixels takes the same early return as a null source.
  ref_ptr<IGBg> empty = CreateBg();
  ASSERT_TRUE(empty);
  EXPECT_EQ(BgFocusOutFilter(empty.get(), 7).Apply(out.get()), S_OK);
  EXPECT_EQ(BgFocusOutFilter(nullptr, 7).Apply(out.get()), S_OK);
  EXPECT_EQ(BgFocusOutFilter(out.get(), 7).Apply(nullptr), S_OK);
  EXPECT_EQ(out->GetRowTable()[1][1], 0xFF123456u);
  // The base filter returns 0 and writes nothing.
  EXPECT_EQ(BgFilter(out.get()).Apply(out.get()), S_OK);
  EXPECT_EQ(out->GetRowTable()[1][1], 0xFF123456u);
}

}  // namespace
