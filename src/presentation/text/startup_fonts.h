// The font service as the application starts it: the font maker filed under both its service
// ids, with the two font sets of the system's own text.
#pragma once
#include "core/object.h"
#include "core/ref_ptr.h"
#include "presentation/text/font_maker.h"

// The 16-pixel and the 10-pixel set, both "ＭＳ Ｐゴシック" rendered at 4x, white with a
// one-pixel edge of black at alpha 127.
inline constexpr GUID FONTID_System16 = MakeGuid("{583F21A5-7F69-4ECB-A57D-B6EB6EC4EC6C}");
inline constexpr GUID FONTID_System10 = MakeGuid("{9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}");

// The decoration of the two sets.
FontDecoration SystemFontDecoration();

// Creates the font maker into maker, files it under SID_FontMaker2 and SID_FontMaker and
// registers the two sets. E_FAIL (nothing filed) when the maker cannot be created; a font
// whose face cannot be opened is still registered, and serves no glyph.
HRESULT CreateStartupFontMaker(ref_ptr<IGFontMaker>& maker);
