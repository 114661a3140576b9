/*
 * Starts the font maker, files it under two service ids and registers two system font sets sharing
 * one decoration.
 */
#include "presentation/text/startup_fonts.h"

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "platform/sjis.h"

FontDecoration SystemFontDecoration() {
  FontDecoration d;
  d.Clear();
  d.flags = FONTDECO_FACE | FONTDECO_FACE_GRADIENT | FONTDECO_EDGE | FONTDECO_EDGE_GRADIENT;
  d.face_color = d.face_color2 = DecorationColor::FromArgb(0xFFFFFFFF);
  d.edge_color = d.edge_color2 = DecorationColor::FromArgb(0x7F000000);
  d.edge_size = 1;
  return d;
}

HRESULT CreateStartupFontMaker(ref_ptr<IGFontMaker>& maker) {
  IGInterfaceMng* mng = GetInterfaceMng();
  // Fails before anything is filed.
  if (!mng || FAILED(CreateByClassId(CLSID_VeskFontMaker, maker)) || !maker) return E_FAIL;
  mng->RegisterInstance(SID_FontMaker2, maker.get());
  mng->RegisterInstance(SID_FontMaker, maker.get());
  const FontDecoration decoration = SystemFontDecoration();
  const struct {
    const GUID& id;
    std::int32_t size;
  } sets[] = {{FONTID_System16, 16}, {FONTID_System10, 10}};
  for (const auto& set : sets) {
    ref_ptr<IGFont> font = CreateFontObject();
    // A font object that cannot be created is skipped, and the call still returns S_OK.
    if (!font) continue;
    font->SetFace(set.size, SJ("ＭＳ Ｐゴシック"), 4);
    maker->RegisterFont(set.id, font.get(), &decoration);
  }
  return S_OK;
}
