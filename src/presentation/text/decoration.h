// Font decorations and the tag-form descriptions game code writes them in, for example
//   <font color=F2F8F9FF><edge size=1 color=1D3663FF>
// A decoration is a face colour or vertical gradient, up to two drop shadows, an edge and a blur.
// Colours are kept as the bytes red, green, blue, alpha (written RRGGBBAA in descriptions); the
// glyph blends take them as 0xAARRGGBB words through DecorationColor::ToArgb, the one place the
// two orders meet.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/object.h"

struct IGFont;

struct DecorationColor {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  // From the number a description writes, 0xRRGGBBAA.
  static constexpr DecorationColor FromRgba(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  }
  // As a pixel word, 0xAARRGGBB.
  static constexpr DecorationColor FromArgb(std::uint32_t v) {
    return FromRgba(v << 8 | v >> 24);
  }
  constexpr std::uint32_t ToArgb() const {
    return std::uint32_t{a} << 24 | std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
  }
  friend constexpr bool operator==(const DecorationColor&, const DecorationColor&) = default;
};

enum FontDecorationFlags : std::int32_t {
  FONTDECO_FACE = 0x1,
  FONTDECO_FACE_GRADIENT = 0x2,
  FONTDECO_SHADOW = 0x10,
  FONTDECO_SHADOW_GRADIENT = 0x20,
  FONTDECO_SHADOW2 = 0x100,
  FONTDECO_SHADOW2_GRADIENT = 0x200,
  FONTDECO_EDGE = 0x1000,
  FONTDECO_EDGE_GRADIENT = 0x2000,
  FONTDECO_BLUR = 0x10000,
};

// What the font maker stores per font set and applies to each glyph. Flags 0 give a transparent
// glyph: the letter itself is drawn only with FONTDECO_FACE.
struct FontDecoration {
  std::int32_t flags = 0;
  DecorationColor face_color, face_color2;
  std::int32_t shadow_dx = 0, shadow_dy = 0;
  DecorationColor shadow_color, shadow_color2;
  std::int32_t shadow2_dx = 0, shadow2_dy = 0;
  DecorationColor shadow2_color, shadow2_color2;
  std::int32_t edge_size = 0;
  DecorationColor edge_color, edge_color2;
  std::int32_t blur_x = 0, blur_y = 0;

  void Clear() { *this = FontDecoration{}; }
  friend bool operator==(const FontDecoration&, const FontDecoration&) = default;
};

// One tag of a description: its name and its attributes by name.
struct AttributeElement {
  std::string name;
  std::map<std::string, std::string> attributes;

  // The value of the attribute (exact name), or null.
  const char* GetValue(const char* attribute) const;
};

// The tags of a Shift-JIS text, in order. Never fails: reading stops at the first thing that is
// not a tag, and a tag cut off by the end of the text is dropped.
std::vector<AttributeElement> ParseAttributeList(const char* text);

// The decoration the elements describe ("font", "shadow", "shadow2", "edge", "blur"; other
// names are ignored, a later element of a kind replaces the earlier one's fields).
FontDecoration DecorationFromElements(const std::vector<AttributeElement>& elements);

// Registers the font with the described decoration under the font id with the font maker
// service. E_FAIL when the description holds no tag or there is no font maker.
HRESULT RegisterDecoratedFont(const GUID& fontId, IGFont* font, const char* description);
