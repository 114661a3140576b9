#include "presentation/display/display_geometry.h"

#include <gtest/gtest.h>

namespace {

bool Same(const BgRect& a, const BgRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(DisplayGeometry, LetterboxFitsTheModeIntoTheClientArea) {
  const struct {
    int cw, ch;
    BgRect want;
  } cases[] = {
      {800, 600, {0, 0, 800, 600}},      {1024, 768, {0, 0, 1024, 768}}, {1000, 600, {100, 0, 900, 600}},
      {800, 700, {0, 50, 800, 650}},     {1920, 1080, {240, 0, 1680, 1080}}, {801, 600, {0, 0, 800, 600}},
      {3, 2, {0, 0, 2, 2}},              {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const BgRect got = LetterboxRect(c.cw, c.ch, 800, 600);
    EXPECT_TRUE(Same(got, c.want)) << c.cw << "x" << c.ch << ": " << got.left << "," << got.top << ","
                                   << got.right << "," << got.bottom;
  }
}

TEST(DisplayGeometry, FullScreenModeRanksDepthsAndPrefersTheFirstFit) {
  using M = platform::DisplayModeInfo;
  // 16 listed before 32 at the same size: 32 wins for a 32-bit request, 16 for a 16-bit one.
  std::vector<M> modes = {{800, 600, 16}, {800, 600, 32}, {1024, 768, 32}};
  EXPECT_EQ(ChooseFullScreenMode(modes, 800, 600, 32), 1);
  EXPECT_EQ(ChooseFullScreenMode(modes, 800, 600, 16), 0);
  // A larger mode after an equal-size one does not replace it.
  EXPECT_EQ(ChooseFullScreenMode({{800, 600, 32}, {1024, 768, 32}}, 800, 600, 32), 0);
  // Too small, 8 bits and unknown depths are never candidates.
  EXPECT_EQ(ChooseFullScreenMode({{640, 480, 32}, {800, 600, 8}, {800, 600, 15}}, 800, 600, 32), -1);
  EXPECT_EQ(ChooseFullScreenMode({{1024, 768, 16}}, 800, 600, 32), 0);
  EXPECT_EQ(ChooseFullScreenMode({}, 800, 600, 32), -1);
  // An unusual request takes every depth at rank 0: the first fit.
  EXPECT_EQ(ChooseFullScreenMode({{800, 600, 15}, {800, 600, 32}}, 800, 600, 8), 0);
  EXPECT_EQ(DepthRank(24, 24), 3);
  EXPECT_EQ(DepthRank(24, 16), 1);
}

TEST(DisplayGeometry, SizingKeepsTheAspectMovingOnlyTheDraggedEdges) {
  // Frame of 10 × 30 around the client area, dragging from a window at (100, 100).
  const int fw = 10, fh = 30;
  const struct {
    int edge;
    platform::Rect dragged, want;
  } cases[] = {
      // Right edge: the client width 803 snaps down to a multiple of 4, the height follows.
      {WMSZ_RIGHT, {100, 100, 100 + 803 + fw, 100 + 600 + fh}, {100, 100, 100 + 800 + fw, 100 + 600 + fh}},
      {WMSZ_RIGHT, {100, 100, 100 + 1030 + fw, 100 + 600 + fh}, {100, 100, 100 + 1028 + fw, 100 + 771 + fh}},
      {WMSZ_LEFT, {90, 100, 910, 730}, {910 - 808 - fw, 100, 910, 100 + 606 + fh}},
      {WMSZ_TOPLEFT, {90, 90, 910, 730}, {910 - 808 - fw, 730 - 606 - fh, 910, 730}},
      {WMSZ_TOPRIGHT, {100, 90, 915, 730}, {100, 730 - 603 - fh, 100 + 804 + fw, 730}},
      {WMSZ_BOTTOM, {100, 100, 900, 100 + 301 + fh}, {100, 100, 100 + 400 + fw, 100 + 300 + fh}},
      {WMSZ_TOP, {100, 98, 900, 730}, {100, 730 - 600 - fh, 100 + 800 + fw, 730}},
      {WMSZ_BOTTOMRIGHT, {0, 0, 5, 5}, {0, 0, fw, fh}},  // narrower than the frame: nothing left
  };
  for (const auto& c : cases) {
    const platform::Rect got = SnapSizing(c.edge, c.dragged, fw, fh, 800, 600);
    EXPECT_EQ(got.left, c.want.left) << c.edge;
    EXPECT_EQ(got.top, c.want.top) << c.edge;
    EXPECT_EQ(got.right, c.want.right) << c.edge;
    EXPECT_EQ(got.bottom, c.want.bottom) << c.edge;
  }
}

TEST(DisplayGeometry, UnscaledViewCopiesTheChangedAreaInPlace) {
  const auto ops = PlanCopy(800, 600, 800, 600, {0, 0, 800, 600}, {32, 64, 96, 128}, false);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].kind, OutputOp::COPY);
  EXPECT_EQ(ops[0].src.left, 32);
  EXPECT_EQ(ops[0].src.top, 64);
  EXPECT_TRUE(Same(ops[0].dst, {32, 64, 96, 128}));
}

TEST(DisplayGeometry, ShiftedViewGetsBarsWhereItLeavesTheImage) {
  // The view starts 100 pixels left of and 50 above the image: bars on the top and the left.
  const BgRect all{0, 0, 800, 600};
  const auto ops = PlanCopy(800, 600, 800, 600, {-100, -50, 700, 550}, all, false);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].kind, OutputOp::COPY);
  EXPECT_TRUE(Same(ops[0].dst, {100, 50, 800, 600}));
  EXPECT_EQ(ops[0].src.left, 0);
  EXPECT_EQ(ops[1].kind, OutputOp::FILL);
  EXPECT_TRUE(Same(ops[1].dst, {0, 0, 800, 50}));
  EXPECT_EQ(ops[1].colour, kBarColour);
  EXPECT_TRUE(Same(ops[2].dst, {0, 50, 100, 600}));
  // The view past the right and bottom edges.
  const auto right = PlanCopy(800, 600, 800, 600, {100, 50, 900, 650}, all, false);
  ASSERT_EQ(right.size(), 3u);
  EXPECT_TRUE(Same(right[1].dst, {0, 550, 800, 600}));
  EXPECT_TRUE(Same(right[2].dst, {700, 0, 800, 550}));
  // A view off the image entirely shows white, nothing copied.
  const auto none = PlanCopy(800, 600, 800, 600, {900, 0, 1700, 600}, all, false);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].kind, OutputOp::FILL);
  EXPECT_EQ(none[0].colour, kNoPictureColour);
}

TEST(DisplayGeometry, LargerViewIsStretchedWithBars) {
  // A view twice the image's width, centred: the image fills the middle half.
  const BgRect all{0, 0, 800, 600};
  const auto ops = PlanCopy(800, 600, 800, 600, {-400, 0, 1200, 600}, all, true);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].kind, OutputOp::STRETCH);
  EXPECT_TRUE(Same(ops[0].src, {0, 0, 800, 600}));
  EXPECT_TRUE(Same(ops[0].dst, {200, 0, 600, 600}));
  EXPECT_TRUE(Same(ops[1].dst, {0, 0, 200, 600}));
  EXPECT_TRUE(Same(ops[2].dst, {600, 0, 800, 600}));
  // A zoomed-in view scales a part up without bars.
  const auto zoom = PlanCopy(800, 600, 800, 600, {200, 150, 600, 450}, all, true);
  ASSERT_EQ(zoom.size(), 1u);
  EXPECT_TRUE(Same(zoom[0].src, {200, 150, 600, 450}));
  EXPECT_TRUE(Same(zoom[0].dst, {0, 0, 800, 600}));
}

}  // namespace
