/*
 * Pure arithmetic for the display, with no state of its own. It works out where the picture sits
 * in a client area, which full-screen mode serves a request and how a dragged window snaps to the
 * picture's aspect. It also plans the copy, stretch and fill operations that bring a changed area
 * of the screen image to the output, clipping the unscaled copy and every bar to that area.
 */
#include "presentation/display/display_geometry.h"

#include <algorithm>

// Fills the client width with height cw*h/w, unless the client is wider than w*ch/h; then it fills
// the height at that narrower width instead, and the spare space is split evenly. For 800 × 600 in
// 1000 × 600, fitted_w is 800 < 1000, giving {100, 0, 900, 600}; in 800 × 700 it gives {0, 50,
// 800, 650}.
BgRect LetterboxRect(int cw, int ch, int w, int h) {
  // A mode with no size takes the whole client area, which also keeps the divisions below from
  // dividing by zero.
  if (w <= 0 || h <= 0) return {0, 0, cw, ch};
  const int fitted_w = static_cast<int>(static_cast<long long>(w) * ch / h);
  const int fitted_h = static_cast<int>(static_cast<long long>(cw) * h / w);
  int pw = cw, ph = fitted_h;
  if (cw > fitted_w) {
    pw = fitted_w;
    ph = ch;
  }
  const int left = (cw - pw) / 2, top = (ch - ph) / 2;
  return {left, top, left + pw, top + ph};
}

int DepthRank(int requested, int candidate) {
  // The requested depth always ranks 3. A 24-bit request ranks 32 above 16, a 32-bit one ranks 24
  // above 16, and a 16-bit one ranks 32 above 24. An unlisted request ranks every candidate 0, and
  // under a listed request an unlisted candidate gets -1.
  static constexpr int kRanks[3][3] = {{3, 1, 2}, {1, 3, 2}, {1, 2, 3}};  // rows 16, 24, 32
  const int row = requested == 16 ? 0 : requested == 24 ? 1 : requested == 32 ? 2 : -1;
  if (row < 0) return 0;
  const int col = candidate == 16 ? 0 : candidate == 24 ? 1 : candidate == 32 ? 2 : -1;
  return col < 0 ? -1 : kRanks[row][col];
}

int ChooseFullScreenMode(const std::vector<platform::DisplayModeInfo>& modes, int w, int h, int depth) {
  int chosen = -1;
  long long chosen_excess = 0;
  int chosen_rank = 0;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    const auto& m = modes[i];
    if (m.depth <= 8 || m.width < w || m.height < h) continue;
    const int rank = DepthRank(depth, m.depth);
    if (rank < 0) continue;
    const long long excess = static_cast<long long>(m.width) * m.height - static_cast<long long>(w) * h;
    // A later fit replaces the chosen mode only with a strictly better rank and no more excess
    // area, so equal ranks keep the first one listed. With {800×600×16, 800×600×32} and a 32-bit
    // request, index 0 ranks 2 and index 1 ranks 3 at equal excess, so index 1 wins.
    if (chosen < 0 || (excess <= chosen_excess && rank > chosen_rank)) {
      chosen = static_cast<int>(i);
      chosen_excess = excess;
      chosen_rank = rank;
    }
  }
  return chosen;
}

platform::Rect SnapSizing(int edge, platform::Rect r, int frame_w, int frame_h, int w, int h) {
  if (w <= 0 || h <= 0) return r;
  const bool by_width = edge != WMSZ_TOP && edge != WMSZ_BOTTOM;
  if (by_width) {
    // Width-led drags lower the client width until h*cw is a multiple of w, so the height comes
    // out an exact integer. For 800 × 600 that means a multiple of 4, so 803 becomes 800 with
    // height 600. A rectangle narrower than the frame counts as width 0.
    int cw = std::max(r.right - r.left - frame_w, 0);
    while (cw > 0 && (static_cast<long long>(h) * cw) % w != 0) --cw;
    const int ch = static_cast<int>(static_cast<long long>(h) * cw / w);
    switch (edge) {
      case WMSZ_LEFT:
      case WMSZ_BOTTOMLEFT:
        r.left = r.right - cw - frame_w;
        r.bottom = r.top + ch + frame_h;
        break;
      case WMSZ_RIGHT:
      case WMSZ_BOTTOMRIGHT:
        r.right = r.left + cw + frame_w;
        r.bottom = r.top + ch + frame_h;
        break;
      case WMSZ_TOPLEFT:
        r.left = r.right - cw - frame_w;
        r.top = r.bottom - ch - frame_h;
        break;
      case WMSZ_TOPRIGHT:
        r.right = r.left + cw + frame_w;
        r.top = r.bottom - ch - frame_h;
        break;
    }
  } else {
    // Top and bottom drags lead with the height instead: for 800 × 600 it must be a multiple of 3,
    // so 301 becomes 300 and the width becomes 400. The right edge follows.
    int ch = std::max(r.bottom - r.top - frame_h, 0);
    while (ch > 0 && (static_cast<long long>(w) * ch) % h != 0) --ch;
    const int cw = static_cast<int>(static_cast<long long>(w) * ch / h);
    if (edge == WMSZ_TOP)
      r.top = r.bottom - ch - frame_h;
    else
      r.bottom = r.top + ch + frame_h;
    r.right = r.left + cw + frame_w;
  }
  return r;
}

namespace {
// Fills only the part of the bar inside the changed area r, and nothing when they do not meet.
void Bar(std::vector<OutputOp>& ops, const BgRect& bar, const BgRect& r) {
  BgRect b;
  if (IntersectRect(&b, bar, r)) ops.push_back({OutputOp::FILL, {}, b, kBarColour});
}
}  // namespace

std::vector<OutputOp> PlanCopy(int w, int h, int screen_w, int screen_h, const BgRect& view, const BgRect& r,
                               bool stretched) {
  std::vector<OutputOp> ops;
  const BgRect s{0, 0, w, h};
  BgRect c;
  if (!stretched) {
    if (!IntersectRect(&c, view, s)) {
      ops.push_back({OutputOp::FILL, {}, s, kNoPictureColour});
      return ops;
    }
    // dx and dy are how far the view starts before the image, and so where the image lands in the
    // output; the gaps measure how far the view runs past the right and bottom. A view {-100, -50,
    // 700, 550} gives dx 100 and dy 50.
    const int dx = c.left - view.left, dy = c.top - view.top;
    const int right_gap = view.right - c.right, bottom_gap = view.bottom - c.bottom;
    BgRect d{s.left + dx, s.top + dy, s.right + dx, s.bottom + dy};
    if (IntersectRect(&d, d, r)) ops.push_back({OutputOp::COPY, {r.left + c.left, r.top + c.top, 0, 0}, d, 0});
    const int top = std::max(dy, 0), bottom = std::max(bottom_gap, 0);
    if (dy > 0)
      Bar(ops, {0, 0, w, dy}, r);
    else if (bottom_gap > 0)
      Bar(ops, {0, h - bottom_gap, w, h}, r);
    if (dx > 0)
      Bar(ops, {0, top, dx, h - bottom}, r);
    else if (right_gap > 0)
      Bar(ops, {w - right_gap, top, w, h - bottom}, r);
    return ops;
  }
  if (!IntersectRect(&c, view, {0, 0, screen_w, screen_h})) {
    ops.push_back({OutputOp::FILL, {}, s, kNoPictureColour});
    return ops;
  }
  // sx and sy scale view pixels to output pixels, and x0..x1 is where the visible part lands. A
  // view {-400, 0, 1200, 600} on an 800-wide output gives sx 0.5, x0 200 and x1 800 + (800 - 1200)
  // * 0.5 = 600. The stretch covers the whole visible part whatever r is.
  const float sx = static_cast<float>(w) / static_cast<float>(view.right - view.left);
  const float sy = static_cast<float>(h) / static_cast<float>(view.bottom - view.top);
  const int x0 = static_cast<int>(static_cast<float>(c.left - view.left) * sx);
  const int x1 = w + static_cast<int>(static_cast<float>(c.right - view.right) * sx);
  const int y0 = static_cast<int>(static_cast<float>(c.top - view.top) * sy);
  const int y1 = h + static_cast<int>(static_cast<float>(c.bottom - view.bottom) * sy);
  ops.push_back({OutputOp::STRETCH, c, {x0, y0, x1, y1}, 0});
  const int top = std::max(y0, 0), bottom = h - std::max(h - y1, 0);
  if (y0 > 0) Bar(ops, {0, 0, w, y0}, r);
  if (h - y1 > 0) Bar(ops, {0, y1, w, h}, r);
  if (x0 > 0) Bar(ops, {0, top, x0, bottom}, r);
  if (w - x1 > 0) Bar(ops, {x1, top, w, bottom}, r);
  return ops;
}
