#include "presentation/fade/picture_difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>


namespace {

// Collects the rectangles it is given, as they are.
class RectList final : public VeskUnknown<IGMultiRects> {
 public:
  void Reset() override { rects.clear(); }
  void AddRect(const BgRect* r) override { rects.push_back(*r); }
  void AddRects(IGMultiRects*) override {}
  void AddQuad(const Vec3f*) override {}
  void AddDrawState(const SpriteDrawState*) override {}
  std::int32_t GetCount() override { return static_cast<std::int32_t>(rects.size()); }
  const BgRect* GetRects() override { return rects.data(); }
  const BgRect* GetBounds() override { return nullptr; }
  void SetGrid(const BgRect*, const BgSize*) override {}
  std::vector<BgRect> rects;
};

using Rects = std::vector<std::tuple<int, int, int, int>>;

Rects Sorted(const std::vector<BgRect>& rects) {
  Rects out;
  for (const BgRect& r : rects) out.emplace_back(r.left, r.top, r.right, r.bottom);
  std::sort(out.begin(), out.end());
  return out;
}

// Per 16 × 32 cell, the smallest rectangle around the pixels where the pictures differ, found
// pixel by pixel over their common area.
Rects Expected(IGBg* a, IGBg* b) {
  const int w = std::min(a->GetRect()->right, b->GetRect()->right);
  const int h = std::min(a->GetRect()->bottom, b->GetRect()->bottom);
  std::vector<BgRect> cells;
  for (int cy = 0; cy < h; cy += 32)
    for (int cx = 0; cx < w; cx += 16) {
      BgRect box{0, 0, 0, 0};
      bool any = false;
      for (int y = cy; y < std::min(cy + 32, h); ++y)
        for (int x = cx; x < std::min(cx + 16, w); ++x) {
          if (a->GetRowTable()[y][x] == b->GetRowTable()[y][x]) continue;
          box = any ? BgRect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                             std::max(box.bottom, y + 1)}
                    : BgRect{x, y, x + 1, y + 1};
          any = true;
        }
      if (any) cells.push_back(box);
    }
  return Sorted(cells);
}

// A picture without alpha, every pixel one value.
ref_ptr<IGBg> FilledPicture(int w, int h, std::uint32_t fill) {
  ref_ptr<IGBg> bg(new VeskBg);
  bg->Create(w, h, false, false);
  bg->Fill(fill, nullptr);
  return bg;
}

class PictureDifferenceTest : public testing::Test {
 protected:
  static Rects Found(const VeskPictureDifference& d) {
    RectList list;
    d.AddTo(&list);
    return Sorted(list.rects);
  }
  static void Set(IGBg* bg, const std::vector<std::pair<int, int>>& points, std::uint32_t value) {
    for (auto [x, y] : points) bg->GetRowTable()[y][x] = value;
  }
};

TEST_F(PictureDifferenceTest, EachCellHoldsTheSmallestRectangleAroundItsDifferingPixels) {
  // 50 × 70: the last column and row of cells are partial.
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> points;
    std::uint32_t value = 0x00A0B0C0u;
  } cases[] = {
      {"none", {}},
      {"first pixel", {{0, 0}}},
      {"last pixel", {{49, 69}}},
      {"a cell's corners", {{16, 32}, {31, 63}}},
      {"one row across cells", {{3, 40}, {17, 40}, {48, 40}}},
      {"a block across cell edges", {{14, 30}, {15, 31}, {16, 32}, {17, 33}, {30, 34}, {33, 66}}},
      {"the alpha byte alone", {{20, 5}}, 0xFF102030u},
  };
  for (const auto& c : cases) {
    ref_ptr<IGBg> a = FilledPicture(50, 70, 0x00102030u);
    ref_ptr<IGBg> b = FilledPicture(50, 70, 0x00102030u);
    Set(b.get(), c.points, c.value);
    VeskPictureDifference d;
    d.Reset(*a->GetRect());
    d.Scan(a.get(), b.get(), *a->GetRect());
    EXPECT_EQ(Found(d), Expected(a.get(), b.get())) << c.name;
    EXPECT_EQ(Found(d).empty(), c.points.empty()) << c.name;
  }
  // Every pixel.
  ref_ptr<IGBg> a = FilledPicture(50, 70, 1);
  ref_ptr<IGBg> b = FilledPicture(50, 70, 2);
  VeskPictureDifference d;
  d.Reset(*a->GetRect());
  d.Scan(a.get(), b.get(), *a->GetRect());
  EXPECT_EQ(Found(d), Expected(a.get(), b.get()));
  EXPECT_EQ(Found(d).size(), 4u * 3u);
}

// A scan finds the difference again in every cell its rectangle touches, whole, and leaves the
// other cells as they were.
TEST_F(PictureDifferenceTest, AScanRenewsTheCellsItTouches) {
  ref_ptr<IGBg> a = FilledPicture(64, 64, 0);
  ref_ptr<IGBg> b = FilledPicture(64, 64, 0);
  Set(b.get(), {{2, 2}, {40, 50}}, 7);
  VeskPictureDifference d;
  d.Reset(*a->GetRect());
  d.Scan(a.get(), b.get(), *a->GetRect());
  ASSERT_EQ(Found(d), (Rects{{2, 2, 3, 3}, {40, 50, 41, 51}}));

  // (2, 2) agrees again, (10, 20) and (60, 60) differ now: a one-pixel scan at (15, 31) touches
  // only the first cell, which is found again whole.
  Set(b.get(), {{2, 2}}, 0);
  Set(b.get(), {{10, 20}, {60, 60}}, 9);
  d.Scan(a.get(), b.get(), BgRect{15, 31, 16, 32});
  EXPECT_EQ(Found(d), (Rects{{10, 20, 11, 21}, {40, 50, 41, 51}}));
  // A scan outside the pictures changes nothing.
  d.Scan(a.get(), b.get(), BgRect{100, 100, 120, 120});
  EXPECT_EQ(Found(d), (Rects{{10, 20, 11, 21}, {40, 50, 41, 51}}));
  d.Scan(a.get(), b.get(), BgRect{48, 32, 64, 64});
  EXPECT_EQ(Found(d), Expected(a.get(), b.get()));
  d.Reset(*a->GetRect());
  EXPECT_TRUE(Found(d).empty());
}

// Pictures of two sizes are compared where both have pixels.
TEST_F(PictureDifferenceTest, OnlyTheCommonAreaIsCompared) {
  ref_ptr<IGBg> a = FilledPicture(40, 40, 0);
  ref_ptr<IGBg> b = FilledPicture(20, 50, 5);
  VeskPictureDifference d;
  d.Reset(*a->GetRect());
  d.Scan(a.get(), b.get(), BgRect{0, 0, 40, 50});
  EXPECT_EQ(Found(d), (Rects{{0, 0, 16, 32}, {0, 32, 16, 40}, {16, 0, 20, 32}, {16, 32, 20, 40}}));
}

}  // namespace
