// Arbitrary bytes as text sprite markup, laid out in a box the first bytes choose, typed out,
// shown at once and rendered into a picture. Every character cell must land in exactly one line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/diagnostics.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "presentation/sprite/sprite_classes.h"
#include "presentation/text/startup_fonts.h"
#include "presentation/text/text_sprite.h"
#include "storage/storage_classes.h"

namespace {

// Box glyphs for ASCII, the full-width space and the hiragana row; anything else is missing.
ref_ptr<IGFont> BoxFont(std::int16_t full, std::int16_t height) {
  // Each glyph is a solid white box, so any drawn character shows as a filled rectangle.
  ref_ptr<IGFont> font(new VeskFont);
  std::vector<std::uint16_t> codes;
  for (unsigned c = 0x20; c < 0x7F; ++c) codes.push_back(static_cast<std::uint16_t>(c));
  for (unsigned c = 0x8140; c <= 0x8150; ++c) codes.push_back(static_cast<std::uint16_t>(c));
  for (unsigned c = 0x829F; c <= 0x82F1; ++c) codes.push_back(static_cast<std::uint16_t>(c));
  for (std::uint16_t code : codes) {
    // Codes above 0xFF get the full width and single-byte codes half of it: with full 20, ASCII
    // glyphs are 10 wide and the double-byte ones 20.
    const std::int16_t w = code > 0xFF ? full : static_cast<std::int16_t>(full / 2);
    ref_ptr<IGBg> bg = CreateBlankBg(w, height, true, false);
    bg->Fill(0xFFFFFFFFu, nullptr);
    const VeskGlyphMetrics m{w, height, static_cast<std::int16_t>(height - 3), 1,
                             static_cast<std::int16_t>(w - 2)};
    font->SetGlyphImage(code, bg.get(), &m);
  }
  return font;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The static lambda runs the setup once per process; if it fails, every later input aborts below
  // instead of running on a half-built state.
  static const bool ready = [] {
    InstallStorageClasses();
    InstallRasterClasses();
    InstallTextClasses();
    InstallSpriteClasses();
    if (CreateInterfaceMng() != S_OK) return false;
    g_WarningBox.enabled = false;
    auto* clock = new VeskCounter;
    clock->Init(0);
    VeskIfSingleton<IGCounter>::Set(SID_Counter, clock);
    ref_ptr<IGFontMaker> maker;
    if (FAILED(CreateByClassId(CLSID_VeskFontMaker, maker))) return false;
    GetInterfaceMng()->RegisterInstance(SID_FontMaker2, maker.get());
    FontDecoration white;
    white.flags = FONTDECO_FACE;
    white.face_color = white.face_color2 = DecorationColor::FromRgba(0xFFFFFFFF);
    // Two sizes of the same box font are registered, 20 and 10 pixels, under the two system font
    // ids.
    maker->RegisterFont(FONTID_System16, BoxFont(20, 20).get(), &white);
    maker->RegisterFont(FONTID_System10, BoxFont(10, 10).get(), &white);
    return true;
  }();
  if (!ready) std::abort();
  if (size < 8) return 0;
  // Width is doubled, giving even values 0 to 510; height takes 0 to 255.
  const std::int32_t width = data[0] * 2, height = data[1];
  // Each margin is one nibble, 0 to 15: data[2] = 0x3A gives left 10 and top 3.
  const std::int32_t left = data[2] & 15, top = data[2] >> 4, right = data[3] & 15, bottom = data[3] >> 4;
  // Mode bits: 0 justify, 1 and 2 auto size, 3 and 4 alignment, 6 a font set with a fixed pitch of
  // 24, 7 split the text in two.
  const std::uint8_t mode = data[4];
  const std::int32_t interval = data[5], duration = data[6];
  const std::size_t split = data[7];
  const std::string rest(reinterpret_cast<const char*>(data + 8), size - 8);

  ref_ptr<VeskTextSprite> t(new VeskTextSprite);
  t->SetSize(width, height);
  t->SetMargin(left, top, right, bottom);
  t->SetJustify(mode & 1);
  t->SetAutoSize(mode & 2, mode & 4);
  // Alignment is always 1 to 4: mode 0x18 gives 1 + 3 = 4.
  t->SetAlignment(1 + (mode >> 3) % 4);
  if (mode & 0x40) {
    VeskTextFontSet fonts = VeskTextFontSet::Default();
    fonts.fixedPitch = 24;
    t->SetFontSet(fonts);
  }
  t->SetCharInterval(interval);
  t->SetCharEffector(nullptr, duration);
  // The split is used only inside the text, so the second part is never empty; the first is empty
  // when split is 0.
  if (mode & 0x80 && split < rest.size()) {
    t->AddText(rest.substr(0, split).c_str(), rest.substr(split).c_str());
  } else {
    t->AddMarkupText(rest.c_str());
  }
  // Each line covers cells first..last inclusive; break and ruby cells are not counted, and every
  // other cell must be covered exactly once.
  if (SUCCEEDED(t->Layout())) {
    std::vector<int> seen(t->Cells().size(), 0);
    for (const VeskTextLine& l : t->Lines())
      for (std::size_t i = l.first; i <= l.last && i < seen.size(); ++i)
        if (!(t->Cells()[i].flags & (VESK_CELL_BREAK | VESK_CELL_RUBY))) ++seen[i];
    for (std::size_t i = 0; i < seen.size(); ++i)
      if (!(t->Cells()[i].flags & (VESK_CELL_BREAK | VESK_CELL_RUBY)) && seen[i] != 1) std::abort();
  }
  t->UpdateCells();
  t->ShowAll();
  // Whatever the interval and duration, showing everything must finish at once.
  if (!t->IsShowComplete()) std::abort();
  std::int32_t w = 0, h = 0;
  t->GetSize(&w, &h);
  // Only pictures up to 1024 by 1024 are rendered, which bounds the memory one input can take.
  if (w <= 1024 && h <= 1024) {
    IGBg* image = nullptr;
    if (SUCCEEDED(t->RenderToBg(&image)) && image) image->Release();
  }
  t->ClearText();
  return 0;
}
