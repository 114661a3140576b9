// Where two pictures differ, kept on a grid of 16 × 32 cells (the dirty grid of a draw target) as
// the smallest rectangle around each cell's differing pixels. A cross fade of two pictures leaves
// every pixel they agree on as it is at any weight, so only these rectangles change while it
// runs; a scene that changes under the fade is scanned again where it changed.
#pragma once
#include <cstdint>
#include <vector>

#include "core/draw_target.h"
#include "raster/bg.h"

class VeskPictureDifference {
 public:
  // Nothing differs; cells over bounds (top-left at the pictures' origin).
  void Reset(const BgRect& bounds);
  // Compares the pictures again, pixel by pixel, in every cell that the rectangle touches; only
  // where both pictures have pixels.
  void Scan(IGBg* a, IGBg* b, const BgRect& rect);
  // Each cell's rectangle, into the set.
  void AddTo(IGMultiRects* rects) const;

  static constexpr std::int32_t kCellWidth = 16;
  static constexpr std::int32_t kCellHeight = 32;

 private:
  BgRect bounds_{0, 0, 0, 0};
  std::int32_t columns_ = 0;
  std::int32_t rows_ = 0;
  std::vector<BgRect> cells_;  // empty rectangle: the pictures agree in the cell
};
