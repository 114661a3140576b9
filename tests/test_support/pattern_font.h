// A font class for frames that must not depend on the installed fonts: every face at every size
// is a generated font file ("GFNT") whose glyphs are patterns made from their codes, so that no
// system font's outlines change the pixels, while different texts still draw differently.
//
// Each glyph of size s: full-width cells s wide, half-width cells s / 2, s high with the
// baseline at s - s / 8; the ink is a frame around the box [1, w - 1) x [s / 8, s - s / 8) and,
// inside it, a 3 x 3 grid of cells lit by the bits of a hash of the code. Every code a Shift-JIS
// text can hold is present: ASCII, half-width katakana and the double-byte rows.
//
// Usage: SetEngineFactoryMaker(CLSID_VeskFont, &MakeEngineFactory<PatternFont>) after the
// engine classes are installed and before the registry is created.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "platform/sjis.h"
#include "presentation/text/font.h"
#include "raster/bg.h"

inline std::vector<std::uint16_t> PatternFontCodes() {
  std::vector<std::uint16_t> codes;
  for (unsigned c = 0x20; c < 0x7F; ++c) codes.push_back(static_cast<std::uint16_t>(c));
  for (unsigned c = 0xA1; c <= 0xDF; ++c) codes.push_back(static_cast<std::uint16_t>(c));
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead < 0xE0) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
      if (trail != 0x7F && platform::SjisCodeToUnicode(code)) codes.push_back(code);
    }
  }
  return codes;
}

// The font file of every code at size s, made once per size.
inline const std::vector<std::uint8_t>& PatternFontFile(std::int32_t s) {
  static std::map<std::int32_t, std::vector<std::uint8_t>> files;
  std::vector<std::uint8_t>& file = files[s];
  if (!file.empty()) return file;
  VeskFont maker;
  const std::int32_t top = s / 8, bottom = s - s / 8;
  for (std::uint16_t code : PatternFontCodes()) {
    const std::int32_t w = code > 0xFF ? s : s / 2;
    if (w < 3 || bottom - top < 3) continue;
    ref_ptr<IGBg> glyph = CreateBlankBg(w, s, true, false);
    if (!glyph || !glyph->GetPixels()) continue;
    std::uint32_t* const* rows = glyph->GetRowTable();
    const std::uint32_t bits = (code * 2654435761u) >> 23;
    for (std::int32_t y = top; y < bottom; ++y)
      for (std::int32_t x = 1; x < w - 1; ++x) {
        const bool edge = y == top || y == bottom - 1 || x == 1 || x == w - 2;
        const std::int32_t cell = (y - top) * 3 / (bottom - top) * 3 + (x - 1) * 3 / (w - 2);
        if (edge || (bits >> cell & 1)) rows[y][x] = 0xFFFFFFFFu;
      }
    const VeskGlyphMetrics metrics{static_cast<std::int16_t>(w), static_cast<std::int16_t>(s),
                                   static_cast<std::int16_t>(bottom), 1, static_cast<std::int16_t>(w - 2)};
    maker.SetGlyphImage(code, glyph.get(), &metrics);
  }
  file = maker.BuildFile();
  return file;
}

class PatternFont : public VeskFont {
 public:
  // Whatever the face: the generated file of that size.
  HRESULT Create(std::int32_t size, const VeskLogFont*, std::int32_t) override {
    if (size < 1 || size > 256) return E_FAIL;
    const std::vector<std::uint8_t>& file = PatternFontFile(size);
    return LoadFileBytes(file.data(), file.size());
  }
};
