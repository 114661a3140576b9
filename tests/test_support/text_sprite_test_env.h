// Text sprites on a deterministic font: a registry with the engine clock on a virtual clock, a
// root job over an 800 × 600 draw target, and a font maker whose two start-up font sets are
// generated font files ("GFNT") of box glyphs, so that no outline of a system font changes the
// widths the layout tables expect.
//
// Main set (FONTID_System16): double-byte characters 20 wide, single-byte ones 10 wide, both 20
// high with the baseline at 16; the ink is the box x in [origin, origin + black-box width),
// y in [2, 18). Ruby set (FONTID_System10): 10 and 5 wide, 10 high, baseline at 8, ink
// y in [1, 9). Both sets draw a white face with no edge, so the pixels are the masks.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "presentation/display/draw_target.h"
#include "presentation/image/picture_packer.h"
#include "presentation/text/font.h"
#include "presentation/text/font_maker.h"
#include "presentation/sprite/sprite_classes.h"
#include "presentation/text/startup_fonts.h"
#include "presentation/text/text_sprite.h"
#include "storage/storage_classes.h"

// The box glyph of a font whose double-byte cell is full × height.
inline ref_ptr<IGBg> BoxGlyph(std::int32_t w, std::int32_t h, std::int32_t inkLeft,
                              std::int32_t inkWidth, std::int32_t inkTop, std::int32_t inkBottom) {
  ref_ptr<IGBg> bg = CreateBlankBg(w, h, true, false);
  for (std::int32_t y = inkTop; y < inkBottom; ++y)
    for (std::int32_t x = inkLeft; x < inkLeft + inkWidth; ++x) bg->GetRowTable()[y][x] = 0xFFFFFFFFu;
  return bg;
}

// Every code the generated fonts carry: printable ASCII, half-width katakana, the symbols,
// kana and Latin rows of the first level, and a few kanji.
inline std::vector<std::uint16_t> GridFontCodes() {
  std::vector<std::uint16_t> codes;
  for (unsigned c = 0x20; c < 0x7F; ++c) codes.push_back(static_cast<std::uint16_t>(c));
  for (unsigned c = 0xA1; c <= 0xDF; ++c) codes.push_back(static_cast<std::uint16_t>(c));
  for (unsigned lead : {0x81u, 0x82u, 0x83u})
    for (unsigned t = 0x40; t <= 0xFC; ++t)
      if (t != 0x7F && platform::SjisCodeToUnicode(static_cast<std::uint16_t>(lead << 8 | t)))
        codes.push_back(static_cast<std::uint16_t>(lead << 8 | t));
  for (const char* k : {"漢", "字", "文", "章", "東", "京"}) {
    const std::string s = platform::ToSjis(k);
    codes.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(s[0]) << 8 |
                                               static_cast<unsigned char>(s[1])));
  }
  return codes;
}

// A font read from a generated font file: full-width cells full × height, half-width cells
// half of that, baseline at ascent, ink rows [inkTop, height − inkTop).
inline ref_ptr<IGFont> GridFont(std::int16_t full, std::int16_t height, std::int16_t ascent,
                                std::int16_t inkTop) {
  VeskFont maker;
  for (std::uint16_t code : GridFontCodes()) {
    const std::int16_t w = code > 0xFF ? full : static_cast<std::int16_t>(full / 2);
    const std::int16_t origin = static_cast<std::int16_t>(w / 10 > 0 ? w / 10 : 1);
    const VeskGlyphMetrics m{w, height, ascent, origin, static_cast<std::int16_t>(w - 2 * origin)};
    maker.SetGlyphImage(code, BoxGlyph(w, height, origin, w - 2 * origin, inkTop, height - inkTop).get(), &m);
  }
  const std::vector<std::uint8_t> file = maker.BuildFile();
  ref_ptr<IGFont> font(new VeskFont);
  EXPECT_EQ(static_cast<VeskFont*>(font.get())->LoadFileBytes(file.data(), file.size()), S_OK);
  return font;
}

inline FontDecoration WhiteFace() {
  FontDecoration d;
  d.flags = FONTDECO_FACE;
  d.face_color = d.face_color2 = DecorationColor::FromRgba(0xFFFFFFFF);
  return d;
}

class TextSpriteTestEnv : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kStart = 5000;

  void SetUp() override {
    InstallStorageClasses();
    InstallRasterClasses();
    InstallTextClasses();
    InstallSpriteClasses();
    InstallDisplayClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    clock_ = new VeskCounter;
    clock_->Init(1000);
    VeskIfSingleton<IGCounter>::Set(SID_Counter, clock_);
    clock_->Tick();
    ASSERT_EQ(CreateByClassId(CLSID_VeskFontMaker, maker_), S_OK);
    GetInterfaceMng()->RegisterInstance(SID_FontMaker2, maker_.get());
    GetInterfaceMng()->RegisterInstance(SID_FontMaker, maker_.get());
    const FontDecoration white = WhiteFace();
    maker_->RegisterFont(FONTID_System16, GridFont(20, 20, 16, 2).get(), &white);
    maker_->RegisterFont(FONTID_System10, GridFont(10, 10, 8, 1).get(), &white);
    root_ = ref_ptr<VeskRootJob>(new VeskRootJob);
    const BgSize screen{800, 600};
    ASSERT_EQ(root_->ResizeScreen(&screen), S_OK);
  }
  void TearDown() override {
    root_->FlushPass();
    root_.Reset();
    maker_.Reset();
    ReleaseInterfaceMng();
  }

  // A text sprite of that size, not yet in the tree.
  ref_ptr<VeskTextSprite> NewText(std::int32_t w, std::int32_t h) {
    ref_ptr<VeskTextSprite> t(new VeskTextSprite);
    t->SetSize(w, h);
    return t;
  }
  // Engine time advances to t ms after the start, then one frame pass.
  void FrameAt(std::int32_t t) {
    vc_.clock().Set(kStart + static_cast<std::uint32_t>(t));
    clock_->Tick();
    root_->FramePass();
  }
  std::uint32_t Pixel(std::int32_t x, std::int32_t y) {
    IGBg* image = root_->GetDrawTarget()->GetImage();
    return image->GetRowTable()[y][x];
  }
  // Writes the screen (or an image) as PNG beside the test binary, for looking at.
  static void DumpPng(IGBg* image, const std::string& name) {
    PgxPicture p;
    std::int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    p.width = static_cast<std::uint32_t>(w);
    p.height = static_cast<std::uint32_t>(h);
    p.hasAlpha = image->HasAlpha();
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) {
        std::uint32_t px = image->GetRowTable()[y][x];
        if (!p.hasAlpha) px |= 0xFF000000u;
        p.pixels.push_back(px);
      }
    const std::vector<std::uint8_t> png = EncodePng(p);
    if (FILE* f = std::fopen((name + ".png").c_str(), "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }

  platform::ScopedVirtualClock vc_{kStart};
  VeskCounter* clock_ = nullptr;  // held by the registry
  ref_ptr<IGFontMaker> maker_;
  ref_ptr<VeskRootJob> root_;
};
