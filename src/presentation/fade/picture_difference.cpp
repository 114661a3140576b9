/*
 * Records, per fixed-size cell of a grid laid over the bounds from the origin, the smallest
 * rectangle that holds every pixel where two pictures differ. Reset sizes the grid and empties
 * every cell. Scan recomputes only the cells that a rectangle touches, and AddTo reports each
 * non-empty cell. Reset must run first so that cells_ matches the grid that Scan indexes.
 */
#include "presentation/fade/picture_difference.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsEmpty(const BgRect& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

void VeskPictureDifference::Reset(const BgRect& bounds) {
  // Negative extents clamp to an empty grid of zero columns or rows.
  bounds_ = BgRect{0, 0, std::max(bounds.right, 0), std::max(bounds.bottom, 0)};
  // Rounds up: a width of 100 with cells 32 wide gives 4 columns, the last covering 96…99.
  columns_ = (bounds_.right + kCellWidth - 1) / kCellWidth;
  rows_ = (bounds_.bottom + kCellHeight - 1) / kCellHeight;
  cells_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), BgRect{0, 0, 0, 0});
}

void VeskPictureDifference::Scan(IGBg* a, IGBg* b, const BgRect& rect) {
  if (!a || !b || !a->GetPixels() || !b->GetPixels()) return;
  // Whole cells, so that a cell's rectangle always covers all of its differing pixels.
  BgRect within, r;
  // Clipped to both pictures and the bounds, so cell indices stay inside the grid.
  if (!IntersectRect(&within, *a->GetRect(), *b->GetRect()) || !IntersectRect(&within, within, bounds_) ||
      !IntersectRect(&r, rect, within))
    return;
  const std::int32_t c0 = r.left / kCellWidth, c1 = (r.right - 1) / kCellWidth;
  const std::int32_t r0 = r.top / kCellHeight, r1 = (r.bottom - 1) / kCellHeight;
  std::uint32_t* const* rowsA = a->GetRowTable();
  std::uint32_t* const* rowsB = b->GetRowTable();
  for (std::int32_t i = r0; i <= r1; ++i) {
    BgRect* band = &cells_[static_cast<std::size_t>(i) * columns_];
    // Touched cells are emptied first so a cell that no longer differs ends empty; untouched cells
    // keep their earlier rectangles.
    for (std::int32_t j = c0; j <= c1; ++j) band[j] = BgRect{0, 0, 0, 0};
    const std::int32_t top = std::max(i * kCellHeight, within.top);
    const std::int32_t bottom = std::min((i + 1) * kCellHeight, within.bottom);
    for (std::int32_t y = top; y < bottom; ++y) {
      const std::uint32_t* pa = rowsA[y];
      const std::uint32_t* pb = rowsB[y];
      for (std::int32_t j = c0; j <= c1; ++j) {
        const std::int32_t x0 = std::max(j * kCellWidth, within.left);
        const std::int32_t x1 = std::min((j + 1) * kCellWidth, within.right);
        // The memcmp found a difference, so both narrowing loops stop inside x0…x1 − 1.
        if (x0 >= x1 || std::memcmp(pa + x0, pb + x0, static_cast<std::size_t>(x1 - x0) * 4) == 0) continue;
        std::int32_t first = x0, last = x1 - 1;
        while (pa[first] == pb[first]) ++first;
        while (pa[last] == pb[last]) --last;
        BgRect& c = band[j];
        // Rows run downward, so the first differing row fixes top; later ones extend bottom and
        // widen left and right.
        c = IsEmpty(c) ? BgRect{first, y, last + 1, y + 1}
                       : BgRect{std::min(c.left, first), c.top, std::max(c.right, last + 1), y + 1};
      }
    }
  }
}

void VeskPictureDifference::AddTo(IGMultiRects* rects) const {
  if (!rects) return;
  // Cells go in row-major order; empty ones are skipped.
  for (const BgRect& c : cells_)
    if (!IsEmpty(c)) rects->AddRect(&c);
}
