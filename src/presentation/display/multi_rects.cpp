/*
 * Collects dirty areas on a grid of cells laid by SetGrid. AddRect clips each rectangle to the
 * bounds and unions the part falling in each touched cell into that cell's dirtyRect. A null
 * rectangle, or one equal to the bounds, sets a whole-dirty flag instead. GetCount, GetRects and
 * GetBounds rebuild the list lazily after a change, joining adjacent cell rectangles of equal top
 * and bottom into runs. AddQuad and AddDrawState turn float geometry into integer boxes and pass
 * them to AddRect, and Reset clears the marks but keeps the grid.
 */
#include "presentation/display/multi_rects.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/draw_job.h"

namespace {

constexpr BgRect kZero{0, 0, 0, 0};

bool Empty(const BgRect& r) { return r.left >= r.right || r.top >= r.bottom; }

BgRect Union(const BgRect& a, const BgRect& b) {
  return BgRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Truncation toward zero, saturated to the 32-bit range (NaN gives 0).
std::int32_t Trunc(double v) {
  // NaN is the only value not equal to itself.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// The integer bounding box of four points, the far edges one past the largest coordinates.
BgRect QuadBounds(const Vec3f* p) {
  std::int32_t x0 = Trunc(p[0].x), y0 = Trunc(p[0].y), x1 = x0, y1 = y0;
  for (int k = 1; k < 4; ++k) {
    const std::int32_t x = Trunc(p[k].x), y = Trunc(p[k].y);
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  // The +1 turns the largest covered pixel into an exclusive edge; it is skipped at INT32_MAX to
  // stay in range.
  return BgRect{x0, y0, x1 == INT32_MAX ? x1 : x1 + 1, y1 == INT32_MAX ? y1 : y1 + 1};
}

}  // namespace

// Reserving up front lets Emit's push_back fill lists of up to 10000 rectangles without
// reallocating.
VeskMultiRects::VeskMultiRects() { list_.reserve(10000); }

void VeskMultiRects::SetGrid(const BgRect* bounds, const BgSize* cell) {
  // A call with a missing argument or a cell size below 1 is dropped, and the previous grid stays.
  if (!bounds || !cell || cell->width < 1 || cell->height < 1) return;
  bounds_ = *bounds;
  cellWidth_ = cell->width;
  cellHeight_ = cell->height;
  const std::int64_t w = std::max<std::int64_t>(0, std::int64_t{bounds_.right} - bounds_.left);
  const std::int64_t h = std::max<std::int64_t>(0, std::int64_t{bounds_.bottom} - bounds_.top);
  // Ceiling division: 800 × 600 with 16 × 32 cells gives 50 columns and 19 rows, the last row 24
  // high (576 to 600).
  columns_ = static_cast<std::int32_t>((w + cellWidth_ - 1) / cellWidth_);
  rows_ = static_cast<std::int32_t>((h + cellHeight_ - 1) / cellHeight_);
  // Every cell starts clean here, so marks from a previous grid are lost.
  cells_.assign(static_cast<std::size_t>(columns_) * rows_, Cell{0, kZero, kZero});
  for (std::int32_t i = 0; i < rows_; ++i) {
    for (std::int32_t j = 0; j < columns_; ++j) {
      const std::int32_t x = bounds_.left + j * cellWidth_, y = bounds_.top + i * cellHeight_;
      BgRect r{x, y, std::min(bounds_.right, x + cellWidth_), std::min(bounds_.bottom, y + cellHeight_)};
      cells_[static_cast<std::size_t>(i) * columns_ + j].cellRect = Empty(r) ? kZero : r;
    }
  }
  hasGrid_ = true;
  anyCell_ = false;
}

void VeskMultiRects::Reset() {
  // Cells are walked only when something marked them, so a frame with no changes costs no scan.
  if (anyCell_)
    for (Cell& c : cells_) {
      c.hasDirty = 0;
      c.dirtyRect = kZero;
    }
  anyCell_ = false;
  listStale_ = true;
  wholeDirty_ = false;
}

void VeskMultiRects::AddRect(const BgRect* rect) {
  if (!rect) {
    wholeDirty_ = true;
    listStale_ = true;
    return;
  }
  // Before the first grid there are no cells to mark (the first grid marks everything anyway).
  if (!hasGrid_) return;
  BgRect r;
  if (!IntersectRect(&r, *rect, bounds_)) return;
  listStale_ = true;
  if (r.left == bounds_.left && r.top == bounds_.top && r.right == bounds_.right &&
      r.bottom == bounds_.bottom) {
    wholeDirty_ = true;
    return;
  }
  const std::int32_t c0 = (r.left - bounds_.left) / cellWidth_;
  // right and bottom are exclusive, hence the −1: {10,10,20,20} touches columns 0 and 1 and row 0
  // only.
  const std::int32_t c1 = (r.right - bounds_.left - 1) / cellWidth_;
  const std::int32_t r0 = (r.top - bounds_.top) / cellHeight_;
  const std::int32_t r1 = (r.bottom - bounds_.top - 1) / cellHeight_;
  for (std::int32_t i = r0; i <= r1 && i < rows_; ++i) {
    for (std::int32_t j = c0; j <= c1 && j < columns_; ++j) {
      Cell& c = cells_[static_cast<std::size_t>(i) * columns_ + j];
      BgRect part;
      if (!IntersectRect(&part, r, c.cellRect)) continue;
      // Each cell keeps one bounding rectangle of its parts, so two small parts in one cell come
      // back as their union.
      c.dirtyRect = c.hasDirty ? Union(c.dirtyRect, part) : part;
      c.hasDirty = 1;
      anyCell_ = true;
    }
  }
}

void VeskMultiRects::AddRects(IGMultiRects* other) {
  if (!other) return;
  const std::int32_t n = other->GetCount();
  const BgRect* r = other->GetRects();
  for (std::int32_t i = 0; i < n; ++i) AddRect(&r[i]);
}

void VeskMultiRects::AddQuad(const Vec3f* corners) {
  const BgRect r = QuadBounds(corners);
  AddRect(&r);
}

void VeskMultiRects::AddDrawState(const SpriteDrawState* s) {
  if (!s || !s->visible) return;
  BgRect r;
  if (!s->hasMatrix) {
    // Float arithmetic, as the sprite's own placement.
    const float left = static_cast<float>(Trunc(s->position.x)) - s->offset.x;
    const float top = static_cast<float>(Trunc(s->position.y)) - s->offset.y;
    r = BgRect{Trunc(left), Trunc(top), Trunc(left + static_cast<float>(s->size.width)),
               Trunc(top + static_cast<float>(s->size.height))};
  } else {
    r = QuadBounds(s->corners);
    // A turned or skewed draw blits a parallelogram whose fourth corner is worked out from the
    // first three truncated ones; that can land a pixel beyond the truncated true corner.
    const std::int64_t x = std::int64_t{Trunc(s->corners[1].x)} + Trunc(s->corners[2].x) - Trunc(s->corners[0].x);
    const std::int64_t y = std::int64_t{Trunc(s->corners[1].y)} + Trunc(s->corners[2].y) - Trunc(s->corners[0].y);
    const auto fit = [](std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX - 1)); };
    // The one-pixel box at the worked-out corner widens r only when that corner falls outside it;
    // fit keeps the +1 within range.
    r = Union(r, BgRect{fit(x), fit(y), fit(x) + 1, fit(y) + 1});
  }
  // A clipped sprite whose box misses its clip adds nothing.
  if (s->clips && !IntersectRect(&r, r, s->clip)) return;
  AddRect(&r);
}

// The cells hold image coordinates already.
void VeskMultiRects::Emit(const BgRect& r) {
  // union_ restarts from the first rectangle emitted into a cleared list.
  union_ = list_.empty() ? r : Union(union_, r);
  list_.push_back(r);
}

void VeskMultiRects::Rebuild() {
  list_.clear();
  // With no marked cell, the list stays empty and no row is scanned.
  for (std::int32_t i = 0; anyCell_ && i < rows_; ++i) {
    bool open = false;
    BgRect run{};
    for (std::int32_t j = 0; j < columns_; ++j) {
      const Cell& c = cells_[static_cast<std::size_t>(i) * columns_ + j];
      if (!c.hasDirty) {
        if (open) Emit(run);
        open = false;
        continue;
      }
      const BgRect& d = c.dirtyRect;
      // A run grows only when the next cell's dirty part starts exactly at the run's right edge
      // with the same top and bottom; a clean cell or a different height ends it.
      if (open && run.right == d.left && run.top == d.top && run.bottom == d.bottom) {
        run.right = d.right;
        continue;
      }
      if (open) Emit(run);
      run = d;
      open = true;
    }
    if (open) Emit(run);
  }
  listStale_ = false;
}

std::int32_t VeskMultiRects::GetCount() {
  // While whole-dirty, the one rectangle is the bounds themselves, and the cell list is left as it
  // is.
  if (wholeDirty_) return 1;
  if (listStale_) Rebuild();
  return static_cast<std::int32_t>(list_.size());
}

const BgRect* VeskMultiRects::GetRects() {
  if (wholeDirty_) return &bounds_;
  if (listStale_) Rebuild();
  // An empty set still gives a readable pointer, to an all-zero rectangle, with a count of 0.
  return list_.empty() ? &kZero : list_.data();
}

const BgRect* VeskMultiRects::GetBounds() {
  if (wholeDirty_) return &bounds_;
  if (listStale_) Rebuild();
  // Unlike GetRects, an empty set is reported here as nullptr.
  return list_.empty() ? nullptr : &union_;
}
