/*
 * Tests the font maker through its interface: the margins and image sizes that decorations give,
 * the white-face and empty-decoration cases, edge dilation, layer blending with gradients and
 * offsets, the glyph cache keyed by code and font number, the installed face list, and start-up
 * registration. SetUp creates a fresh maker from its class id for each test, and TearDown drops it
 * before the base environment's own teardown. Decorate wraps DecorateGlyph and returns the new
 * image as a ref_ptr. At and SizeOf read a pixel or the size straight from an image.
 */
#include "presentation/text/font_maker.h"

#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "presentation/text/startup_fonts.h"
#include "test_support/text_test_env.h"
#include "storage/cdb_node.h"

namespace {

class FontMakerTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    ASSERT_EQ(CreateByClassId(CLSID_VeskFontMaker, maker_), S_OK);
  }
  void TearDown() override {
    // Released before the base teardown, so the test holds no reference to the maker past it.
    maker_ = {};
    TextTest::TearDown();
  }
  ref_ptr<IGBg> Decorate(IGBg* glyph, const FontDecoration& d, BgRect* rect = nullptr) {
    ref_ptr<IGBg> out;
    // The slot lets DecorateGlyph write straight into the ref_ptr, which then owns the reference
    // the call returns.
    IUnknown** slot = out.MakeOutSlot();
    EXPECT_EQ(maker_->DecorateGlyph(glyph, &d, reinterpret_cast<IGBg**>(slot), rect), S_OK);
    return out;
  }
  // Rows come first in the row table, so this reads the 32-bit pixel at column x of row y.
  static std::uint32_t At(IGBg* bg, int x, int y) { return bg->GetRowTable()[y][x]; }
  static BgSize SizeOf(IGBg* bg) {
    BgSize s{0, 0};
    bg->GetSize(&s.width, &s.height);
    return s;
  }

  ref_ptr<IGFontMaker> maker_;
};

// The decorated image is left + right wide and top + bottom high. For "<shadow dx=-3 dy=2>" the
// shadow reaches 3 to the left and 2 down: margins (3, 0, 10, 18), image 3 + 10 = 13 by 0 + 18 =
// 18. Blur widens only the image. "<edge size=2><blur x=15 y=4>" has margins of 2 + 12 = 14 by 20,
// and the image adds 2 × 15 and 2 × 4 to reach 44 by 28.
TEST_F(FontMakerTest, MarginsOfShadowsEdgeAndBlur) {
  struct Case {
    const char* description;
    BgRect margins;  // (left, top, width + right, height + bottom) for a 10 x 16 cell
    BgSize decorated;
  } cases[] = {
      {"<font>", {0, 0, 10, 16}, {10, 16}},
      {"<shadow dx=1 dy=1><edge size=1>", {1, 1, 12, 18}, {13, 19}},
      {"<shadow dx=-3 dy=2>", {3, 0, 10, 18}, {13, 18}},
      {"<shadow2 dx=-2 dy=5><edge size=1>", {2, 1, 11, 21}, {13, 22}},
      {"<edge size=2><blur x=15 y=4>", {2, 2, 12, 18}, {44, 28}},
      {"<edge size=-3><blur x=-2 y=-1>", {0, 0, 10, 16}, {10, 16}},  // negatives count as none
  };
  // A fully opaque 10 x 16 glyph, so every layer has full coverage.
  ref_ptr<IGBg> glyph = Glyph(10, 16, std::vector<std::uint8_t>(160, 255));
  for (const Case& c : cases) {
    const FontDecoration d = DecorationFromElements(ParseAttributeList(c.description));
    BgRect r{};
    ASSERT_EQ(maker_->GetDecorationMargins({10, 16}, &d, &r), S_OK);
    EXPECT_EQ(std::tuple(r.left, r.top, r.right, r.bottom),
              std::tuple(c.margins.left, c.margins.top, c.margins.right, c.margins.bottom))
        << c.description;
    BgRect cell{};
    ref_ptr<IGBg> out = Decorate(glyph.get(), d, &cell);
    EXPECT_EQ(SizeOf(out.get()).width, c.decorated.width) << c.description;
    EXPECT_EQ(SizeOf(out.get()).height, c.decorated.height) << c.description;
    // The cell keeps the glyph's own size, wherever the margins put it.
    EXPECT_EQ(cell.right - cell.left, 10);
    EXPECT_EQ(cell.bottom - cell.top, 16);
  }
}

TEST_F(FontMakerTest, WhiteFaceGivesTheGlyphBack) {
  std::vector<std::uint8_t> alpha(256);
  // An alpha ramp: pixel i has alpha i, so each alpha level from 0 to 255 is tested once.
  for (int i = 0; i < 256; ++i) alpha[i] = static_cast<std::uint8_t>(i);
  ref_ptr<IGBg> glyph = Glyph(16, 16, alpha);
  FontDecoration d;
  d.flags = FONTDECO_FACE;
  d.face_color = d.face_color2 = DecorationColor::FromRgba(0xFFFFFFFF);
  BgRect cell{};
  ref_ptr<IGBg> out = Decorate(glyph.get(), d, &cell);
  EXPECT_EQ(std::tuple(cell.left, cell.top, cell.right, cell.bottom), std::tuple(0, 0, 16, 16));
  for (int i = 1; i < 256; ++i) EXPECT_EQ(At(out.get(), i % 16, i / 16), 0x00FFFFFFu | i << 24) << i;
  EXPECT_EQ(At(out.get(), 0, 0), 0u);
  d.flags = 0;  // nothing drawn at all
  out = Decorate(glyph.get(), d);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(At(out.get(), i % 16, i / 16), 0u);
}

// One covered pixel in a 3 x 3 glyph with reach 1 gives a (3 + 2) x (3 + 2) mask. The pixel moves
// to (2, 2), and only the 3 x 3 square around it gets coverage. The expected values fall by one
// across the listed places, and places outside the square, such as (0, 0) and (4, 4), stay 0.
TEST_F(FontMakerTest, EdgeMaskDecaysAfterTheCoveredPixel) {
  ref_ptr<IGBg> glyph = Glyph(3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0});
  std::vector<std::uint8_t> m = DilateCoverage(glyph->GetRowTable(), 3, 3, 1);
  ASSERT_EQ(m.size(), 25u);
  auto at = [&](int x, int y) { return int(m[y * 5 + x]); };
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(1, 1), 255);  // the covered pixel is the last one visited
  EXPECT_EQ(at(3, 1), 254);
  EXPECT_EQ(at(1, 3), 253);
  EXPECT_EQ(at(3, 3), 252);
  EXPECT_EQ(at(2, 2), 251);
  EXPECT_EQ(at(4, 4), 0);
  // A two-pixel edge around one opaque pixel covers the whole 5 x 5 square with its colour,
  // given as RRGGBBAA and drawn as 0xAARRGGBB.
  ref_ptr<IGBg> dot = Glyph(1, 1, {255});
  const FontDecoration d = DecorationFromElements(ParseAttributeList("<edge size=2 color=1D3663FF>"));
  // A 1 x 1 dot with an edge of 2 gives an image of 1 + 2 × 2 = 5 pixels a side.
  ref_ptr<IGBg> out = Decorate(dot.get(), d);
  ASSERT_EQ(SizeOf(out.get()).width, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(At(out.get(), x, y), 0xFF1D3663u);
}

TEST_F(FontMakerTest, LayersBlendSourceOverWithTheirGradients) {
  // White face over the start-up edge (black at alpha 127): opaque where the glyph is full,
  // the packed blend's own numbers where it is half covered.
  ref_ptr<IGBg> glyph = Glyph(2, 1, {255, 128});
  // The start-up decoration adds a one-pixel edge, so the 2 x 1 glyph becomes 4 x 3 and its pixels
  // sit at (1, 1) and (2, 1).
  FontDecoration d = SystemFontDecoration();
  ref_ptr<IGBg> out = Decorate(glyph.get(), d);
  ASSERT_EQ(SizeOf(out.get()).width, 4);
  EXPECT_EQ(At(out.get(), 1, 1), 0xFFFFFFFFu);
  // The face at coverage 128 lies over the edge at alpha 127. Alpha comes to about 128 + 127 × 127
  // / 255 ≈ 191, and white weighted 128 / 191 gives about 171. After the blend's own rounding
  // these are 0xC0 and 0xAA.
  EXPECT_EQ(At(out.get(), 2, 1), 0xC0AAAAAAu);
  // A corner of the image is reached only by the edge, so it shows the edge's black at alpha 127.
  EXPECT_EQ(At(out.get(), 0, 0), 0x7F000000u);
  // A face gradient from white to transparent black over four rows stops a step short.
  glyph = Glyph(1, 4, {255, 255, 255, 255});
  d = DecorationFromElements(ParseAttributeList("<font color=FFFFFFFF color2=000000FF>"));
  out = Decorate(glyph.get(), d);
  // The colour moves 64 a row (0xFF, 0xBF, 0x7F, 0x3F), so the fourth row stays one step from the
  // bottom colour.
  const std::uint32_t rows[] = {0xFFFFFFFF, 0xFFBFBFBF, 0xFF7F7F7F, 0xFF3F3F3F};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(At(out.get(), 0, y), rows[y]) << y;
  // A shadow goes under the face at its offset.
  glyph = Glyph(1, 1, {255});
  // The red shadow at (1, 1) makes a 2 x 2 image. The face stays at (0, 0), and (1, 0) is reached
  // by neither layer.
  d = DecorationFromElements(ParseAttributeList("<font><shadow dx=1 dy=1 color=FF0000FF>"));
  out = Decorate(glyph.get(), d);
  EXPECT_EQ(At(out.get(), 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(At(out.get(), 1, 1), 0xFFFF0000u);
  EXPECT_EQ(At(out.get(), 1, 0), 0u);
}

// Cache keys are the code shifted left 16 bits, ORed with the font number. 1u << 16 is code 1 of
// font number 0, and 2u << 16 | 1 is code 2 of font number 1.
TEST_F(FontMakerTest, CachedGlyphsByFontSetAndCode) {
  ref_ptr<IGFont> font = NewFont();
  for (std::uint16_t code = 1; code <= 1001; ++code)
    font->SetGlyphImage(code, Glyph(1, 1, {255}).get(), nullptr);
  const GUID id = MakeGuid("{00000000-0000-0000-0000-000000000002}");
  const FontDecoration d = SystemFontDecoration();
  IGIfCash2* cache = static_cast<VeskFontMaker*>(maker_.get())->Cache();
  EXPECT_EQ(maker_->GetCacheLimit(), 1000u);

  EXPECT_EQ(maker_->GetFont(1, id, nullptr, nullptr, nullptr), E_FAIL);  // not registered
  EXPECT_FALSE(cache->Has(1u << 16));
  ASSERT_EQ(maker_->RegisterFont(id, font.get(), &d), S_OK);  // font number 0

  BgRect rect{};
  VeskGlyphMetrics m;
  ASSERT_EQ(maker_->GetFont(1, id, nullptr, &rect, &m), S_OK);  // no image: nothing cached
  EXPECT_FALSE(cache->Has(1u << 16));
  // The start-up decoration's one-pixel edge puts the 1 x 1 cell at (1, 1) inside a 3 x 3 image.
  EXPECT_EQ(std::tuple(rect.left, rect.top, rect.right, rect.bottom), std::tuple(1, 1, 2, 2));

  IGBg* first = nullptr;
  IGBg* again = nullptr;
  ASSERT_EQ(maker_->GetFont(1, id, &first, &rect, &m), S_OK);
  ASSERT_EQ(maker_->GetFont(1, id, &again, nullptr, nullptr), S_OK);
  // The second call is served from the cache, so it returns the same image object.
  EXPECT_EQ(first, again);
  EXPECT_EQ(std::tuple(rect.left, rect.top, rect.right, rect.bottom), std::tuple(1, 1, 2, 2));
  EXPECT_EQ(m.advance, 1);
  // Each image GetFont returns comes with its own reference.
  first->Release();
  again->Release();

  for (std::uint16_t code = 2; code <= 1001; ++code) {
    IGBg* image = nullptr;
    ASSERT_EQ(maker_->GetFont(code, id, &image, nullptr, nullptr), S_OK);
    image->Release();
  }
  // Code 1 was the first glyph cached, so it is the least recently used when code 1001 goes over
  // the limit.
  EXPECT_FALSE(cache->Has(1u << 16));  // the 1001st glyph pushed out the oldest
  EXPECT_TRUE(cache->Has(2u << 16));
  EXPECT_TRUE(cache->Has(1001u << 16));

  // Registered again: a new number, so the old glyphs are never hit.
  ASSERT_EQ(maker_->RegisterFont(id, font.get(), &d), S_OK);
  IGBg* image = nullptr;
  ASSERT_EQ(maker_->GetFont(2, id, &image, nullptr, nullptr), S_OK);
  image->Release();
  // The second registration gave font number 1, so code 2 is cached again under a new key.
  EXPECT_TRUE(cache->Has(2u << 16 | 1));
  EXPECT_EQ(maker_->UnregisterFont(id), S_OK);
  EXPECT_EQ(maker_->GetFontInfo(id, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(maker_->ClearCache(), S_OK);
  // ClearCache also drops the entries of the new font number.
  EXPECT_FALSE(cache->Has(2u << 16 | 1));
}

// "isfixed" is 1 for the fixed-pitch IPAGothic and 0 for the proportional IPAPGothic. The same
// node also has children named by the SJ-wrapped face names.
TEST_F(FontMakerTest, FontListHoldsTheJapaneseFaces) {
  IGCDBNode* list = maker_->GetFontList();
  ASSERT_NE(list, nullptr);
  for (const char* name : {"fontlist/IPAGothic", "fontlist/IPAPMincho"}) {
    IGCDBNode* node = list->FindNode(name);
    ASSERT_NE(node, nullptr) << name;
    EXPECT_GT(node->GetLong("height")->Get(), 0);
    EXPECT_GT(node->GetLong("width_max")->Get(), 0);
    EXPECT_GT(node->GetLong("width_ave")->Get(), 0);
  }
  EXPECT_EQ(list->FindNode("fontlist/IPAGothic")->GetLong("isfixed")->Get(), 1);
  EXPECT_EQ(list->FindNode("fontlist/IPAPGothic")->GetLong("isfixed")->Get(), 0);
  IGCDBNode* fontlist = list->FindNode("fontlist");
  ASSERT_NE(fontlist, nullptr);
  EXPECT_NE(fontlist->FindChild(SJ("ＭＳ Ｐゴシック")), nullptr);
  EXPECT_NE(fontlist->FindChild(SJ("ＭＳ 明朝")), nullptr);
}

TEST_F(FontMakerTest, StartUpRegistersTheServiceAndItsTwoSets) {
  // The maker from SetUp is dropped so that only the start-up maker is registered.
  maker_ = {};
  ASSERT_EQ(CreateStartupFontMaker(maker_), S_OK);
  for (const GUID& sid : {SID_FontMaker, SID_FontMaker2}) {
    ref_ptr<IUnknown> found;
    ASSERT_EQ(GetInterfaceMng()->GetInstance(sid, found.MakeOutSlot()), S_OK);
    EXPECT_EQ(found.get(), static_cast<IUnknown*>(maker_.get()));
  }
  struct Case {
    GUID id;
    std::int32_t size;
  } cases[] = {{FONTID_System16, 16}, {FONTID_System10, 10}};
  for (const Case& c : cases) {
    IGFont* font = nullptr;
    FontDecoration d;
    ASSERT_EQ(maker_->GetFontInfo(c.id, &font, &d), S_OK);
    std::int32_t w = 0, h = 0;
    font->GetCellSize(&w, &h);
    EXPECT_EQ(h, c.size);
    EXPECT_STREQ(font->GetFaceName(), SJ("ＭＳ Ｐゴシック"));
    font->Release();
    // The flags value is compared whole, as the start-up code sets it.
    EXPECT_EQ(d.flags, 0x3003);
    EXPECT_EQ(d.edge_size, 1);
    EXPECT_EQ(d.edge_color, (DecorationColor{0, 0, 0, 127}));
    EXPECT_EQ(d.face_color2, (DecorationColor{255, 255, 255, 255}));
    IGBg* image = nullptr;
    BgRect rect{};
    VeskGlyphMetrics m;
    ASSERT_EQ(maker_->GetFont(0x8ABF, c.id, &image, &rect, &m), S_OK);  // 漢
    EXPECT_EQ(m.advance, c.size);
    // The one-pixel edge adds 2 to each side of the cell, so a 16 cell gives an 18 x 18 image with
    // the cell at (1, 1) to (17, 17).
    EXPECT_EQ(SizeOf(image).width, c.size + 2);
    EXPECT_EQ(SizeOf(image).height, c.size + 2);
    EXPECT_EQ(std::tuple(rect.left, rect.top, rect.right, rect.bottom),
              std::tuple(1, 1, 1 + c.size, 1 + c.size));
    image->Release();
  }
  // The service ids are set back to null so later tests do not find this test's maker.
  GetInterfaceMng()->RegisterInstance(SID_FontMaker, nullptr);
  GetInterfaceMng()->RegisterInstance(SID_FontMaker2, nullptr);
}

}  // namespace
