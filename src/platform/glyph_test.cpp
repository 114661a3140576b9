#include "platform/glyph.h"

#include <gtest/gtest.h>

#include "platform/sjis.h"

namespace platform {
namespace {

TEST(SjisCode, ConvertsSingleAndDoubleByteCodes) {
  EXPECT_EQ(SjisCodeToUnicode('A'), U'A');
  EXPECT_EQ(SjisCodeToUnicode(0xB1), U'ｱ');    // half-width katakana
  EXPECT_EQ(SjisCodeToUnicode(0x82A0), U'あ');
  EXPECT_EQ(SjisCodeToUnicode(0x8140), U'　');  // full-width space
  EXPECT_EQ(SjisCodeToUnicode(0x889F), U'亜');
  EXPECT_EQ(SjisCodeToUnicode(0x8100), 0u);     // trail byte out of range
  EXPECT_EQ(SjisCodeToUnicode(0x82), 0u);       // a lead byte alone
}

TEST(GlyphFace, SystemFaceNamesMapToTheIpaFonts) {
  struct Case {
    const char* name;
    const char* file_part;
  } cases[] = {
      {"ＭＳ ゴシック", "ipag"},  {"ＭＳ Ｐゴシック", "ipagp"}, {"ＭＳ 明朝", "ipam"},
      {"ＭＳ Ｐ明朝", "ipamp"},   {"IPAPMincho", "ipamp"},      {"no such face", "ipag"},
      {"", "ipag"},
  };
  for (const Case& c : cases) {
    std::string file = FindFaceFile(ToSjis(c.name).c_str());
    ASSERT_FALSE(file.empty()) << c.name;
    std::string base = file.substr(file.rfind('/') + 1);
    base = base.substr(0, base.find('.'));
    // Debian also installs the gothic and mincho files under alias names.
    if (base.rfind("fonts-japanese", 0) == 0) continue;
    EXPECT_EQ(base, c.file_part) << c.name;
  }
}

TEST(GlyphFace, RendersFullAndHalfWidthGlyphsAtTheEm) {
  auto face = GlyphFace::Open(SJ("ＭＳ ゴシック"), 64);
  ASSERT_NE(face, nullptr);
  EXPECT_GE(face->Metrics().ascent, 48);
  EXPECT_LE(face->Metrics().ascent, 64);
  EXPECT_TRUE(face->Metrics().fixed_pitch);
  MonoGlyph g;
  ASSERT_TRUE(face->Render(U'漢', true, &g));
  EXPECT_EQ(g.advance, 64);
  EXPECT_GT(g.black_box_x, 32);
  EXPECT_LE(g.black_box_x, 64);
  EXPECT_EQ(g.bits.size(), static_cast<std::size_t>(g.pitch * g.black_box_y));
  ASSERT_TRUE(face->Render(U'A', false, &g));
  EXPECT_EQ(g.advance, 32);
  EXPECT_TRUE(g.bits.empty());
  ASSERT_TRUE(face->Render(U' ', true, &g));
  EXPECT_EQ(g.advance, 32);
  EXPECT_EQ(g.black_box_x, 0);
  EXPECT_FALSE(face->Render(U'\U0001F600', true, &g));  // no such glyph in the face
}

// "――" is one line two characters long in print: the bars fill their cells edge to edge, in
// every system face and with or without the bits.
TEST(GlyphFace, HorizontalBarsJoinTheirNeighbours) {
  for (const char* name : {"ＭＳ ゴシック", "ＭＳ 明朝", "ＭＳ Ｐゴシック"}) {
    auto face = GlyphFace::Open(ToSjis(name).c_str(), 24);
    ASSERT_NE(face, nullptr);
    for (char32_t bar : {U'\u2015', U'\u2014'}) {
      SCOPED_TRACE(std::string(name) + (bar == U'\u2015' ? " U+2015" : " U+2014"));
      MonoGlyph g;
      ASSERT_TRUE(face->Render(bar, false, &g));
      EXPECT_EQ(g.origin_x, 0);
      EXPECT_EQ(g.black_box_x, g.advance);
      EXPECT_TRUE(g.bits.empty());
      ASSERT_TRUE(face->Render(bar, true, &g));
      EXPECT_EQ(g.origin_x, 0);
      ASSERT_EQ(g.black_box_x, g.advance);
      ASSERT_GT(g.black_box_y, 0);
      // A thin line: every inked row is inked from the first column to the last.
      int inked = 0;
      for (int r = 0; r < g.black_box_y; ++r) {
        const std::uint8_t* row = g.bits.data() + static_cast<std::size_t>(r) * g.pitch;
        int count = 0;
        for (int x = 0; x < g.advance; ++x) count += (row[x / 8] >> (7 - x % 8)) & 1;
        if (count == 0) continue;
        ++inked;
        EXPECT_EQ(count, g.advance) << "row " << r;
      }
      EXPECT_GT(inked, 0);
      EXPECT_LT(inked, 6);
    }
  }
}

TEST(GlyphFace, ListsTheJapaneseFacesAndTheSystemNames) {
  std::vector<FaceInfo> faces = ListJapaneseFaces(16);
  auto has = [&](const std::string& name) {
    for (const FaceInfo& f : faces)
      if (f.name == name) return f.metrics.max_advance > 0;
    return false;
  };
  EXPECT_TRUE(has("IPAGothic"));
  EXPECT_TRUE(has(SJ("ＭＳ Ｐゴシック")));
  EXPECT_TRUE(has(SJ("ＭＳ 明朝")));
  for (const FaceInfo& f : faces) EXPECT_NE(f.name[0], '@');
}

}  // namespace
}  // namespace platform
