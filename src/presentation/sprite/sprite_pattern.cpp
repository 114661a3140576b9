/*
 * Shows one rectangle of a sheet per widget look. Build shifts the part rectangle to each cell's
 * left edge into cells_ and adds an image child showing cell 0; Update maps the state names to a
 * cell of looks_ and calls ShowCell. The frame variant reads borders from a "%zoom" layer between
 * the delegated constructor and Build, then rebuilds the chosen cell as a frame picture at the
 * sprite's own size.
 */
#include "presentation/sprite/sprite_pattern.h"

#include "presentation/image/bg_info.h"

namespace {

// Order matters: on is filled before disabledOn and onFocus copy it, so {off 1, rest −1} gives 1
// everywhere.
PatternCells WithDefaults(PatternCells c) {
  if (c.disabled == -1) c.disabled = c.off;
  if (c.offFocus == -1) c.offFocus = c.off;
  if (c.on == -1) c.on = c.off;
  if (c.disabledOn == -1) c.disabledOn = c.on;
  if (c.onFocus == -1) c.onFocus = c.on;
  return c;
}

bool Inside(const BgRect& r, const BgRect& outer) {
  return r.left >= outer.left && r.right <= outer.right && r.top >= outer.top &&
         r.bottom <= outer.bottom;
}

}  // namespace

VeskSpritePattern::VeskSpritePattern(IGBg* sheet, std::int32_t part, const PatternCells& cells)
    : VeskSpritePattern(sheet, part, cells, FrameMode{}) {
  Build();
}

// Leaves out Build so a derived constructor can finish its own setup first.
VeskSpritePattern::VeskSpritePattern(IGBg* sheet, std::int32_t part, const PatternCells& cells, FrameMode)
    : looks_(WithDefaults(cells)), sheet_(sheet) {
  VeskBgInfo info(sheet);
  // Without a "%parts" rectangle at this index the part is the first cell.
  if (FAILED(info.GetLayerRect("%parts", part, &parts_))) info.GetCellRect(0, &parts_);
}

VeskSpritePattern::~VeskSpritePattern() = default;

void VeskSpritePattern::Build() {
  VeskBgInfo info(sheet_.get());
  const std::int32_t n = info.GetCellCount();
  cells_.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    BgRect cell{};
    info.GetCellRect(i, &cell);
    // Only the left edge comes from the cell: cells 64 wide and part {4,2,60,30} put cell 1 at
    // {68,2,124,30}.
    cells_.push_back(BgRect{cell.left + parts_.left, parts_.top, cell.left + parts_.right, parts_.bottom});
  }
  image_ = CreateSpriteBg();
  if (!image_) return;
  if (!cells_.empty()) image_->SetImageRect(sheet_.get(), &cells_[0]);
  SetSizeFromPoint(image_->GetSizePtr());
  AddChild(image_.get(), 0);
}

void VeskSpritePattern::ShowCell(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= cells_.size() || !image_) return;
  image_->SetSourceRect(&cells_[static_cast<std::size_t>(index)]);
}

void VeskSpritePattern::Update() {
  std::int32_t index;
  // disable outranks on, and on outranks off; focus is read only with on or off. With none of the
  // three names the shown cell is kept.
  if (HasState("disable"))
    index = HasState("on") ? looks_.disabledOn : looks_.disabled;
  else if (HasState("on"))
    index = HasState("focus") ? looks_.onFocus : looks_.on;
  else if (HasState("off"))
    index = HasState("focus") ? looks_.offFocus : looks_.off;
  else
    return;
  if (index != -1) ShowCell(index);
}

VeskSpritePatternEx::VeskSpritePatternEx(IGBg* sheet, std::int32_t part, const PatternCells& cells,
                                         bool cellRectMode)
    : VeskSpritePattern(sheet, part, cells, FrameMode{}), cellRectMode_(cellRectMode) {
  if (!cellRectMode_) {
    VeskBgInfo info(sheet);
    for (std::int32_t i = 0, n = info.GetLayerCount("%zoom"); i < n; ++i) {
      BgRect zoom{};
      if (FAILED(info.GetLayerRect("%zoom", i, &zoom)) || !Inside(zoom, parts_)) continue;
      ParseFrameOption(info.GetLayerOption("%zoom", i), &stretchEdges_, &stretchMiddle_);
      // Part {4,2,60,30} with zoom {12,10,52,22} gives 8 on each side.
      borders_ = FrameBorders{zoom.left - parts_.left, zoom.top - parts_.top, parts_.right - zoom.right,
                              parts_.bottom - zoom.bottom};
      break;
    }
  }
  Build();
}

VeskSpritePatternEx::~VeskSpritePatternEx() = default;

void VeskSpritePatternEx::ShowCell(std::int32_t index) {
  if (cellRectMode_) {
    VeskSpritePattern::ShowCell(index);
    if (index >= 0 && static_cast<std::size_t>(index) < cells_.size()) current_ = index;
    return;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= cells_.size() || !image_) return;
  const BgSize own = *GetSizePtr();
  // The same cell at an unchanged size keeps the frame; any other cell or size, or no frame yet,
  // rebuilds it.
  if (index == current_ && frame_) {
    const BgSize* size = frame_->GetSizeRef();
    if (size->width == own.width && size->height == own.height) return;
  }
  frame_ = MakeFrameImage(sheet_.get(), &cells_[static_cast<std::size_t>(index)], own.width, own.height,
                          borders_, stretchEdges_, stretchMiddle_);
  // A frame that cannot be made (no size) shows nothing.
  if (frame_)
    image_->SetImage(frame_.get());
  else
    image_->SetImage(nullptr);
  // Set even when no frame was made; frame_ is then null, so the same index rebuilds on the next
  // call.
  current_ = index;
}
