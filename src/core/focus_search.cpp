/*
 * Implements the two arrow-key focus searches and the box each candidate is judged by. Both scan
 * the entry table from its last entry back to its first, so entries drawn on top are tried first.
 * Both skip invisible entries and stop at the first visible entry with the barrier flag, so
 * nothing listed before it can be chosen. InitialFocusCandidate scores top-left corners by
 * weighted distance from the origin. DirectionalFocusSearch tests each candidate against a cone
 * opening from the focused box, tries four widths from narrow to wide, and returns the best hit of
 * the first width that has any.
 */
#include "core/focus_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr std::uint32_t kBarrier = 0x2000;
constexpr std::uint32_t kMouseStop = 0x4000;

// Wrapping 32-bit arithmetic, as the scores were defined.
std::int32_t Wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
}  // namespace

FocusBox FocusBoxOf(bool transformed, float x, float y, std::int32_t width, std::int32_t height,
                    const float corner_x[4], const float corner_y[4]) {
  if (!transformed) return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), width, height};
  float min_x = std::min({corner_x[0], corner_x[1], corner_x[2], corner_x[3]});
  float min_y = std::min({corner_y[0], corner_y[1], corner_y[2], corner_y[3]});
  // For corners x {10.5, 60.9, 5.2, 55.0}, left is 5 and width is 55.0 − 5.2 = 49.8, truncated to
  // 49.
  return {static_cast<std::int32_t>(min_x), static_cast<std::int32_t>(min_y),
          static_cast<std::int32_t>(std::max(corner_x[3] - min_x, 0.0f)),
          static_cast<std::int32_t>(std::max(corner_y[3] - min_y, 0.0f))};
}

int InitialFocusCandidate(const std::vector<FocusEntry>& list, std::int32_t view_left, std::int32_t view_top,
                          std::int32_t view_right, std::int32_t view_bottom) {
  int best = -1;
  std::int32_t best_score = 0;
  // An empty or inverted view holds no point, so with one every entry is passed over and the
  // result is -1.
  auto in_view = [&](std::int32_t x, std::int32_t y) {
    return view_left < view_right && view_top < view_bottom && view_left <= x && x < view_right &&
           view_top <= y && y < view_bottom;
  };
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    const FocusEntry& e = list[i];
    if (!e.visible) continue;
    if (e.flags & kBarrier) break;
    if (e.blocked || !e.navigable || !e.in_scope) continue;
    std::int32_t x = e.box.left, y = e.box.top;
    // A transformed entry gets its top-left point twice, so only that corner can put it in the
    // view.
    std::int32_t x2 = e.transformed ? x : Wrap(std::int64_t{x} + e.box.width);
    std::int32_t y2 = e.transformed ? y : Wrap(std::int64_t{y} + e.box.height);
    if (!in_view(x, y) && !in_view(x2, y2)) continue;
    // Example: (10, 10) scores 100 + 1000 = 1100 and (0, 50) scores 25000, so the first wins; (30,
    // 0) at 900 beats (0, 10) at 1000.
    std::int32_t score = Wrap(std::int64_t{x} * x + 10 * (std::int64_t{y} * y));
    if (best < 0 || score < best_score) {
      best = i;
      best_score = score;
    }
  }
  return best;
}

int DirectionalFocusSearch(const std::vector<FocusEntry>& list, const FocusBox& f, int focus_index,
                           FocusDirection d) {
  if (list.empty()) return -1;
  const std::int32_t left = f.left, top = f.top;
  // Example used by the tests: focus {100, 100, 50, 20} gives right 150, bottom 120 and centre
  // (125, 110).
  const std::int32_t right = left + f.width, bottom = top + f.height;
  const std::int32_t cx = (2 * left + f.width) / 2, cy = (2 * top + f.height) / 2;
  const bool vertical = d == FocusDirection::UP || d == FocusDirection::DOWN;
  for (float spread : {0.0005f, 0.5f, 1.0f, 5.0f}) {
    // For up and down the slope is 1/spread, so the first pass (s = 2000) is a narrow column just
    // as the first horizontal pass (s = 0.0005) is a narrow band of the focus's rows.
    const float s = vertical ? 1.0f / spread : spread;
    int best = -1;
    float best_score = 0;
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
      const FocusEntry& e = list[i];
      if (!e.visible) continue;
      if (e.flags & kBarrier) break;
      if ((e.flags & kMouseStop) || i == focus_index || e.blocked || !e.navigable || !e.in_scope) continue;
      const std::int32_t u = e.box.left, t = e.box.top, w = e.box.width, h = e.box.height;
      const std::int32_t ccx = (2 * u + w) / 2, ccy = (2 * t + h) / 2;
      // The candidate's centre must lie strictly beyond the focus's centre: a box at 60 of width
      // 130 has centre 125, not past 125, so it is rejected going right.
      bool beyond = d == FocusDirection::LEFT    ? ccx < cx
                    : d == FocusDirection::RIGHT ? ccx > cx
                    : d == FocusDirection::UP    ? ccy < cy
                                                 : ccy > cy;
      if (!beyond) continue;
      // One corner inside the cone is enough; the loop stops at the first that is.
      const std::int32_t corners[4][2] = {{u, t}, {u + w, t}, {u, t + h}, {u + w, t + h}};
      bool in_cone = false;
      for (const auto& c : corners) {
        const float px = static_cast<float>(c[0]), py = static_cast<float>(c[1]);
        switch (d) {
          case FocusDirection::LEFT:
            in_cone = c[0] < left && top - s * (left - px) < py && py < bottom + s * (left - px);
            break;
          case FocusDirection::RIGHT:
            // Example going right from right 150: corner (200, 300) lies 50 beyond, so it needs
            // 300 < 120 + 50·s, which only the widest pass (s = 5, bound 370) meets.
            in_cone = c[0] >= right && top - s * (px - right) < py && py < bottom + s * (px - right);
            break;
          case FocusDirection::UP:
            in_cone = c[1] < top && py < top + s * (px - left) && py < top - s * (px - right);
            break;
          case FocusDirection::DOWN:
            in_cone = c[1] >= bottom && py > bottom - s * (px - left) && py > bottom + s * (px - right);
            break;
        }
        if (in_cone) break;
      }
      if (!in_cone) continue;
      // A quarter of the focus's size is free: width 50 gives 12, so a centre 100 away counts as
      // 88.
      const std::int32_t dx = std::max(std::abs(ccx - cx) - f.width / 4, 0);
      const std::int32_t dy = std::max(std::abs(ccy - cy) - f.height / 4, 0);
      const float along = static_cast<float>(vertical ? dy : dx);
      const float across = static_cast<float>(vertical ? dx : dy);
      // Sideways distance weighs fifty times the distance along the direction; ties keep the entry
      // scanned first, the later index.
      const float score = 50.0f * across * across + along * along;
      if (best < 0 || score < best_score) {
        best = i;
        best_score = score;
      }
    }
    // A hit in a narrow pass is returned even when a wider pass would find a lower score: going
    // left from (100, 100), Nav(0, 100) is in the narrowest band and wins over the nearer Nav(60,
    // 130, 30, 20), which no narrow band reaches.
    if (best >= 0) return best;
  }
  return -1;
}
