/*
 * Checks the focus searches with table-driven cases: each case builds a small entry list with Nav
 * and With, runs a search and compares the returned index, naming the case on failure. Lists are
 * in table order, so later entries are scanned first, and a barrier hides every entry listed
 * before it.
 */
#include "core/focus_search.h"

#include <gtest/gtest.h>

namespace {

// Defaults are visible, in scope, navigable and untransformed at 50×20, so each case states only
// what differs.
FocusEntry Nav(std::int32_t x, std::int32_t y, std::int32_t w = 50, std::int32_t h = 20) {
  FocusEntry e;
  e.navigable = true;
  e.box = {x, y, w, h};
  return e;
}
// A lambda without captures converts to the function pointer; the change is made to a copy, so
// shared entries stay as they are.
FocusEntry With(FocusEntry e, void (*change)(FocusEntry&)) {
  change(e);
  return e;
}

TEST(FocusSearch, DirectionalSearchOverLayouts) {
  const FocusBox focus{100, 100, 50, 20};  // the focused entry is index 0 of every list
  const FocusEntry f = Nav(100, 100);
  // A full-screen barrier that is not navigable, so it can only stop a scan and is never picked
  // itself.
  const FocusEntry barrier = With(Nav(0, 0, 800, 600), [](FocusEntry& e) {
    e.flags = 0x2000;
    e.navigable = false;
  });
  using D = FocusDirection;
  struct Case {
    const char* what;
    std::vector<FocusEntry> list;
    D direction;
    int expected;
    // The barrier cases put the focused entry last and pass 2, so the scan meets the barrier right
    // after skipping the focus.
    int focus_index = 0;
  } cases[] = {
      {"straight right beats far down-right", {f, Nav(200, 300), Nav(200, 100)}, D::RIGHT, 2},
      {"only the widest cone reaches", {f, Nav(200, 300)}, D::RIGHT, 1},
      {"nothing that way", {f, Nav(0, 100)}, D::RIGHT, -1},
      {"the narrow cone wins over a nearer one", {f, Nav(0, 100), Nav(60, 130, 30, 20)}, D::LEFT, 1},
      {"straight up", {f, Nav(0, 50), Nav(100, 0)}, D::UP, 2},
      {"down, equal scores: the later entry", {f, Nav(100, 200), Nav(100, 200)}, D::DOWN, 2},
      {"a barrier above hides what is below it", {Nav(200, 100), barrier, f}, D::RIGHT, -1, 2},
      {"an invisible barrier does not",
       {Nav(200, 100), With(barrier, [](FocusEntry& e) { e.visible = false; }), f},
       D::RIGHT,
       0,
       2},
      {"mouse stops, blocked, non-navigable and out-of-scope entries are passed over",
       {f, With(Nav(200, 100), [](FocusEntry& e) { e.flags = 0x4000; }),
        With(Nav(210, 100), [](FocusEntry& e) { e.blocked = true; }),
        With(Nav(220, 100), [](FocusEntry& e) { e.navigable = false; }),
        With(Nav(230, 100), [](FocusEntry& e) { e.in_scope = false; }), Nav(400, 100)},
       D::RIGHT,
       5},
      {"the centre must lie beyond the focus's centre", {f, Nav(60, 100, 130, 20)}, D::RIGHT, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DirectionalFocusSearch(c.list, focus, c.focus_index, c.direction), c.expected) << c.what;
  // An empty list returns -1 before any box arithmetic.
  EXPECT_EQ(DirectionalFocusSearch({}, focus, -1, D::LEFT), -1);
}

TEST(FocusSearch, FirstFocusIsNearestTheTopLeftWithYWeighedTenfold) {
  struct Case {
    const char* what;
    std::vector<FocusEntry> list;
    int expected;
  } cases[] = {
      {"x counts once", {Nav(10, 10), Nav(0, 50)}, 0},
      {"y counts ten times", {Nav(30, 0), Nav(0, 10)}, 0},
      {"nothing in the view", {Nav(900, 700, 10, 10)}, -1},
      {"the bottom-right corner in the view is enough", {Nav(-50, -50, 100, 100)}, 0},
      {"equal scores: the later entry", {Nav(10, 10), Nav(10, 10)}, 1},
      {"below a barrier nothing is found",
       {Nav(0, 0), With(Nav(300, 300), [](FocusEntry& e) { e.flags = 0x2000; e.navigable = false; })},
       -1},
      {"a transformed entry counts only its top-left corner",
       {With(Nav(-50, -50, 100, 100), [](FocusEntry& e) { e.transformed = true; })},
       -1},
      {"out of scope, blocked, invisible and non-navigable are skipped",
       {With(Nav(0, 0), [](FocusEntry& e) { e.in_scope = false; }),
        With(Nav(0, 0), [](FocusEntry& e) { e.blocked = true; }),
        With(Nav(0, 0), [](FocusEntry& e) { e.visible = false; }),
        With(Nav(0, 0), [](FocusEntry& e) { e.navigable = false; }), Nav(400, 300)},
       4},
  };
  for (const Case& c : cases) EXPECT_EQ(InitialFocusCandidate(c.list, 0, 0, 800, 600), c.expected) << c.what;
  EXPECT_EQ(InitialFocusCandidate({Nav(0, 0)}, 0, 0, 0, 0), -1);  // an empty view holds nothing
}

TEST(FocusSearch, CandidateBoxOfATransformedSprite) {
  const float cx[4] = {10.5f, 60.9f, 5.2f, 55.0f}, cy[4] = {20.7f, 15.1f, 70.0f, 64.9f};
  FocusBox b = FocusBoxOf(true, 0, 0, 0, 0, cx, cy);
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.top, 15);
  EXPECT_EQ(b.width, 49);   // to the fourth corner
  EXPECT_EQ(b.height, 49);
  // Corner 3 at (0, 0) lies below the minimum of 0 … 10 only in neither axis, so the extent is 0 −
  // 0 = 0 and is not taken from the other corners.
  const float far_x[4] = {10, 10, 10, 0}, far_y[4] = {10, 10, 10, 0};
  b = FocusBoxOf(true, 0, 0, 0, 0, far_x, far_y);
  EXPECT_EQ(b.width, 0);
  // Untransformed positions truncate toward zero, so -2.5 becomes -2.
  b = FocusBoxOf(false, 3.9f, -2.5f, 40, 30, cx, cy);
  EXPECT_EQ(b.left, 3);
  EXPECT_EQ(b.top, -2);
  EXPECT_EQ(b.width, 40);
}

}  // namespace
