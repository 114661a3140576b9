// Small picture and caption helpers the popup menus share.
#pragma once
#include <cstdint>
#include <string>

#include "core/geometry.h"
#include "core/ref_ptr.h"
#include "presentation/image/bg_info.h"
#include "presentation/text/text_sprite.h"
#include "raster/bg.h"

namespace menu_parts {

inline BgSize SizeOf(IGBg* picture) {
  BgSize size{0, 0};
  if (picture) picture->GetSize(&size.width, &size.height);
  return size;
}

// Rectangle 0 of the picture's layer, else the fallback.
inline BgRect LayerOr(IGBg* picture, const char* layer, const BgRect& fallback) {
  BgRect r{0, 0, 0, 0};
  return picture && SUCCEEDED(GetImageLayerRect(picture, layer, 0, &r)) ? r : fallback;
}

// The picture's first cell, or the whole picture when it has no cells.
inline BgRect CellOf(IGBg* picture) {
  const BgSize size = SizeOf(picture);
  BgRect r{0, 0, size.width, size.height};
  if (picture) VeskBgInfo(picture).GetCellRect(0, &r);
  return r;
}

// A caption (markup) drawn to a picture of its own size with a small margin; null on failure.
inline ref_ptr<IGBg> RenderCaption(const std::string& caption, const GUID& font, const GUID& ruby) {
  ref_ptr<VeskTextSprite> text(new VeskTextSprite());
  VeskTextFontSet fonts;
  fonts.Set(font, ruby, 0, 10);
  text->SetFontSet(fonts);
  text->SetAutoSize(true, true);
  text->SetMargin(5, 3, 5, 3);
  text->AddMarkupText(caption.c_str());
  ref_ptr<IGBg> picture;
  IUnknown** slot = picture.MakeOutSlot();
  if (FAILED(text->RenderToBg(reinterpret_cast<IGBg**>(slot)))) return ref_ptr<IGBg>();
  return picture;
}

// ceil(n / 4) for any sign.
inline std::int32_t CeilQuarter(std::int32_t n) { return n >= 0 ? (n + 3) / 4 : -((-n) / 4); }

}  // namespace menu_parts
