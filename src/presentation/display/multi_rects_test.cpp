/*
 * Tests the dirty set on an 800 × 600 grid of 16 × 32 cells. It checks how added rectangles come
 * back merged along cell rows and cut at row bands, the whole-area and empty cases, adds made
 * before any grid, and the boxes derived from sprite draw states. Results are compared as lists of
 * left, top, right and bottom.
 */
#include "presentation/display/multi_rects.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/draw_job.h"

namespace {

using Rects = std::vector<std::vector<int>>;

Rects List(IGMultiRects& m) {
  Rects out;
  const BgRect* r = m.GetRects();
  // GetRects rebuilds the list first, so the later GetCount calls see that same list.
  for (int i = 0; i < m.GetCount(); ++i) out.push_back({r[i].left, r[i].top, r[i].right, r[i].bottom});
  return out;
}

ref_ptr<VeskMultiRects> Grid(int w = 800, int h = 600) {
  ref_ptr<VeskMultiRects> m(new VeskMultiRects());
  const BgRect bounds{0, 0, w, h};
  const BgSize cell{16, 32};
  m->SetGrid(&bounds, &cell);
  return m;
}

// {0,20,40,50} spans the cell rows 0 to 32 and 32 to 64, so it comes back as two bands, each
// merged across three columns. {40,0,48,8} lies in column 2, and the clean column 1 keeps it apart
// from {0,0,8,8}.
TEST(MultiRects, MergesAlongCellRowsAndCutsAtCellRows) {
  struct Case {
    const char* what;
    std::vector<BgRect> add;
    Rects expected;
  } cases[] = {
      {"two cells of one row merge", {{10, 10, 20, 20}}, {{10, 10, 20, 20}}},
      {"a rectangle over two cell rows", {{0, 20, 40, 50}}, {{0, 20, 40, 32}, {0, 32, 40, 50}}},
      {"parts of different heights stay apart", {{0, 0, 16, 10}, {16, 0, 32, 12}},
       {{0, 0, 16, 10}, {16, 0, 32, 12}}},
      {"a gap between dirty cells", {{0, 0, 8, 8}, {40, 0, 48, 8}}, {{0, 0, 8, 8}, {40, 0, 48, 8}}},
      {"parts in one cell unite", {{1, 1, 3, 3}, {5, 6, 7, 9}}, {{1, 1, 7, 9}}},
      {"outside the bounds is ignored", {{-10, -10, 0, 0}, {800, 0, 900, 10}}, {}},
      {"clipped to the bounds", {{790, 590, 900, 700}}, {{790, 590, 800, 600}}},
      {"the last row is 24 high", {{0, 570, 16, 600}}, {{0, 570, 16, 576}, {0, 576, 16, 600}}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh grid, so marks from one case never reach the next.
    auto m = Grid();
    for (const BgRect& r : c.add) m->AddRect(&r);
    EXPECT_EQ(List(*m), c.expected) << c.what;
  }
}

TEST(MultiRects, WholeAreaAndEmptySet) {
  auto m = Grid();
  EXPECT_EQ(m->GetCount(), 0);
  const BgRect* zero = m->GetRects();
  EXPECT_EQ((std::vector<int>{zero->left, zero->top, zero->right, zero->bottom}),
            (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(m->GetBounds(), nullptr);

  m->AddRect(nullptr);
  EXPECT_EQ(List(*m), (Rects{{0, 0, 800, 600}}));
  EXPECT_NE(m->GetBounds(), nullptr);
  // Reset clears the whole-dirty flag as well, so the next add is judged on its own.
  m->Reset();
  const BgRect all{0, 0, 800, 600};
  m->AddRect(&all);  // exactly the bounds: whole, not cell by cell
  EXPECT_EQ(List(*m), (Rects{{0, 0, 800, 600}}));

  m->Reset();
  const BgRect a{10, 10, 20, 20}, b{100, 100, 120, 110};
  m->AddRect(&a);
  m->AddRect(&b);
  const BgRect* u = m->GetBounds();
  EXPECT_EQ((std::vector<int>{u->left, u->top, u->right, u->bottom}),
            (std::vector<int>{10, 10, 120, 110}));
}

// Without a grid the bounds are still all zero, so a real rectangle is dropped while a null add
// still reports one whole rectangle.
TEST(MultiRects, BeforeTheFirstGridAnAddIsIgnored) {
  VeskMultiRects m;
  const BgRect r{10, 10, 20, 20};
  m.AddRect(&r);
  EXPECT_EQ(m.GetCount(), 0);
  m.AddRect(nullptr);
  EXPECT_EQ(m.GetCount(), 1);
}

TEST(MultiRects, DrawStatesAddTheirScreenArea) {
  struct Case {
    const char* what;
    SpriteDrawState s;
    Rects expected;
  };
  SpriteDrawState plain;
  plain.position = {10.7f, 20.2f, 0};
  plain.offset = {0.5f, 0, 0};
  plain.size = {8, 4};
  SpriteDrawState hidden = plain;
  hidden.visible = 0;
  SpriteDrawState clipped = plain;
  clipped.clips = 1;
  clipped.clip = {12, 0, 100, 22};
  SpriteDrawState clippedAway = plain;
  clippedAway.clips = 1;
  clippedAway.clip = {0, 0, 5, 5};
  SpriteDrawState quad;
  quad.hasMatrix = 1;
  quad.corners[0] = {3.9f, 2, 0};
  quad.corners[1] = {7.5f, 1.5f, 0};
  quad.corners[2] = {2, 6, 0};
  quad.corners[3] = {6, 6.2f, 0};
  // For plain, left is Trunc(10 − 0.5) = 9 and right is Trunc(17.5) = 17. clipped meets
  // {12,0,100,22} at {12,20,17,22}. The quad's truncated corners span x 2 to 7 and y 1 to 6,
  // giving the exclusive box {2,1,8,7}.
  Case cases[] = {
      {"box from the truncated position less the offset", plain, {{9, 20, 17, 24}}},
      {"hidden adds nothing", hidden, {}},
      {"clipped", clipped, {{12, 20, 17, 22}}},
      {"clipped to nothing", clippedAway, {}},
      {"a transformed quad's integer bounds", quad, {{2, 1, 8, 7}}},
  };
  for (const Case& c : cases) {
    auto m = Grid();
    m->AddDrawState(&c.s);
    EXPECT_EQ(List(*m), c.expected) << c.what;
  }
}

}  // namespace
