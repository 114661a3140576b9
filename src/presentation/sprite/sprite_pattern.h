// Pattern sprites: one part of a parts sheet (a layout picture whose cells hold the looks of a
// widget side by side), the look switched every frame from the state names "disable", "on",
// "off" and "focus". VeskSpritePattern shows the cell as it is; VeskSpritePatternEx can also
// rebuild it as a frame picture at whatever size it is given.
#pragma once
#include <cstdint>
#include <vector>

#include "core/ref_ptr.h"
#include "presentation/sprite/picture_builder.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_parts.h"

// The cells of the six looks; −1 leaves one open, filled from the others (disabled and
// off-with-focus from off, on from off, disabled-and-on and on-with-focus from on).
struct PatternCells {
  std::int32_t off, on, offFocus, onFocus, disabled, disabledOn;
};

class VeskSpritePattern : public VeskSpriteParts {
 public:
  // The part is rectangle n of the sheet's "%parts" layer (else its first cell), moved along to
  // each cell; the sprite takes the part's size and shows cell 0.
  VeskSpritePattern(IGBg* sheet, std::int32_t part, const PatternCells& cells);
  ~VeskSpritePattern() override;

  // Shows cell i of the sheet; an index outside the cells does nothing.
  virtual void ShowCell(std::int32_t index);
  // Follows the state names.
  void Update() override;

  const PatternCells& GetPatternCells() const { return looks_; }

 protected:
  // For the frame sprite: its frame borders come from the part before the cells are laid out.
  struct FrameMode {};
  VeskSpritePattern(IGBg* sheet, std::int32_t part, const PatternCells& cells, FrameMode);
  void Build();

  PatternCells looks_;
  ref_ptr<IGBg> sheet_;
  BgRect parts_{0, 0, 0, 0};
  std::vector<BgRect> cells_;
  ref_ptr<VeskSpriteBg> image_;
};

class VeskSpritePatternEx : public VeskSpritePattern {
 public:
  // cellRectMode set: shows cells as VeskSpritePattern does; clear: frame pictures whose middle
  // is the first "%zoom" rectangle inside the part.
  VeskSpritePatternEx(IGBg* sheet, std::int32_t part, const PatternCells& cells, bool cellRectMode);
  ~VeskSpritePatternEx() override;

  // In frame mode the cell is rebuilt when the cell or the sprite's size changed.
  void ShowCell(std::int32_t index) override;

  const FrameBorders& GetBorders() const { return borders_; }

 private:
  bool cellRectMode_;
  ref_ptr<IGBg> frame_;
  FrameBorders borders_{0, 0, 0, 0};
  bool stretchEdges_ = true;
  bool stretchMiddle_ = true;
  std::int32_t current_ = -1;
};
