/*
 * Implements the 2D draw target. Resize makes a screen image through CreateBg and lays a fresh 16
 * × 32 dirty grid over that image's rectangle. Clear fills part of the image with the stored clear
 * colour after reordering its bytes. InstallDisplayClasses registers this target, the DX9 display
 * and the dirty-set maker.
 */
#include "presentation/display/draw_target.h"

#include "core/class_ids.h"
#include "core/engine_classes.h"
#include "presentation/display/display.h"
#include "presentation/display/multi_rects.h"
#include "raster/bg.h"

VeskDrawTarget2D::VeskDrawTarget2D() : dirty_(new VeskMultiRects()) {}

HRESULT VeskDrawTarget2D::Resize(const BgSize* size) {
  if (!size) return E_FAIL;
  size_ = *size;
  image_ = CreateBg();
  if (!image_) return E_FAIL;
  // Not CreateBlankBg: the image's own code is the answer.
  const HRESULT made = image_->Create(size->width, size->height, false, true);
  // The grid follows the new image's rectangle, and laying it starts every cell clean, so dirty
  // marks from before the resize do not survive it.
  ResetDirtyGrid(16, 32);
  return made;
}

void VeskDrawTarget2D::ResetDirtyGrid(std::int32_t cellWidth, std::int32_t cellHeight) {
  if (!image_) return;
  const BgSize cell{cellWidth, cellHeight};
  dirty_->SetGrid(image_->GetRect(), &cell);
}

HRESULT VeskDrawTarget2D::Clear(const BgRect* rect) {
  const std::uint32_t alpha = clearColour_ >> 24;
  // Returns success without touching any pixel when the colour is fully transparent or Resize has
  // not yet made an image.
  if (alpha == 0 || !image_) return 0;
  // The word is 0xAABBGGRR; the image takes 0x00RRGGBB.
  const std::uint32_t rgb = (clearColour_ & 0xFF) << 16 | (clearColour_ & 0xFF00) |
                            (clearColour_ >> 16 & 0xFF);
  // Worked: 0xFF332211 gives rgb 0x112233 at alpha 255, the values the test reads back.
  return image_->FillRect(rgb, static_cast<std::int32_t>(alpha), rect, nullptr, BG_BLEND_NORMAL);
}

namespace {
IGMultiRects* NewMultiRects() { return new VeskMultiRects(); }
}  // namespace

void InstallDisplayClasses() {
  SetEngineFactoryMaker(CLSID_VeskDrawTarget2D, &MakeEngineFactory<VeskDrawTarget2D>);
  SetEngineFactoryMaker(CLSID_VeskDisplayDx9, &MakeEngineFactory<VeskDisplayDx9>);
  SetMultiRectsMaker(&NewMultiRects);
}
