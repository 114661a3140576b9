// The dirty-rectangle set: changed areas collected on a grid of cells over bounds whose top-left
// is the image origin, handed out as rectangles merged along each row of cells. A rectangle that
// spans several cell rows comes back as one rectangle per row band. The list is rebuilt lazily
// when read after a change.
#pragma once
#include <cstdint>
#include <vector>

#include "core/draw_target.h"

class VeskMultiRects : public VeskUnknown<IGMultiRects> {
 public:
  VeskMultiRects();

  void Reset() override;
  void AddRect(const BgRect* rect) override;
  void AddRects(IGMultiRects* other) override;
  void AddQuad(const Vec3f* corners) override;
  void AddDrawState(const SpriteDrawState* state) override;
  std::int32_t GetCount() override;
  const BgRect* GetRects() override;
  const BgRect* GetBounds() override;
  void SetGrid(const BgRect* bounds, const BgSize* cell) override;

 private:
  struct Cell {
    std::uint16_t hasDirty;
    BgRect cellRect;   // the cell's area within the bounds
    BgRect dirtyRect;  // the union of the dirty parts inside it
  };
  void Rebuild();
  void Emit(const BgRect& r);

  bool listStale_ = true;
  bool wholeDirty_ = false;
  bool hasGrid_ = false;
  bool anyCell_ = false;  // some cell has a dirty part: a still frame skips the cell scans
  BgRect bounds_{0, 0, 0, 0};
  std::int32_t cellWidth_ = 0, cellHeight_ = 0;
  std::int32_t columns_ = 0, rows_ = 0;
  std::vector<Cell> cells_;
  std::vector<BgRect> list_;
  BgRect union_{0, 0, 0, 0};
};
