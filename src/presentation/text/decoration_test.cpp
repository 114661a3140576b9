/*
 * Checks the tag reader and the decoration record built from its elements. ParseAttributeList
 * turns text into named elements with attribute maps, DecorationFromElements folds them into one
 * FontDecoration, and RegisterDecoratedFont hands the result to the font maker registered under
 * SID_FontMaker. The register test installs that maker first and clears it again at its end, so
 * the service is left unset afterwards.
 */
#include "presentation/text/decoration.h"

#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "test_support/text_test_env.h"

namespace {

// Expected colours as red, green, blue, alpha. kShadowBlack is the half-transparent black the
// expected records give shadows and edges whose tag names no colour.
constexpr DecorationColor kWhite{255, 255, 255, 255};
constexpr DecorationColor kShadowBlack{0, 0, 0, 127};

TEST(AttributeList, ReadsTagsUpToTheFirstThingItCannotRead) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> elements;
  } cases[] = {
      {"<font color=FF0000FF>", {{"font", {{"color", "FF0000FF"}}}}},
      {" \t\r\n< edge size=2\tcolor = 1D3663FF >\n<blur x=1>",
       {{"edge", {{"size", "2"}, {"color", "1D3663FF"}}}, {"blur", {{"x", "1"}}}}},
      {"<font color=\"FF0000FF\">", {{"font", {{"color", "FF0000FF"}}}}},
      {"<a v=\"x > y\" w='it''s'>", {{"a", {{"v", "x > y"}, {"w", "it"}, {"'s'", "true"}}}}},
      {"<a v=\"say \\\"hi\\\"\" w=b\\>c>", {{"a", {{"v", "say \"hi\""}, {"w", "b>c"}}}}},
      {"<a bold x=1 x=2>", {{"a", {{"bold", "true"}, {"x", "2"}}}}},
      {"<a=b c>", {{"a=b", {{"c", "true"}}}}},
      {"<font><edge size=1", {{"font", {}}}},    // the cut-off tag is dropped
      {"<font><edge v=\"open", {{"font", {}}}},
      {"<font><edge v=ab\\", {{"font", {}}}},
      {"<font><><edge>", {{"font", {}}}},        // an empty tag stops the reading
      {"x<font color=FF0000FF>", {}},
      {"<font> x <edge>", {{"font", {}}}},
      {"", {}},
  };
  // Each case lists every expected element in order. A bare attribute reads as "true" and a
  // repeated one keeps its last value. A name runs up to whitespace, so "a=b" is a tag name. Text
  // right after a closing single quote starts a new bare name, as "'s'" shows.
  for (const Case& c : cases) {
    std::vector<AttributeElement> got = ParseAttributeList(c.text);
    ASSERT_EQ(got.size(), c.elements.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.elements[i].first) << c.text;
      EXPECT_EQ(got[i].attributes, c.elements[i].second) << c.text;
    }
  }
  // A null text reads as no elements, the same as an empty one.
  EXPECT_TRUE(ParseAttributeList(nullptr).empty());
}

TEST(AttributeList, TrailByteOfABackslashIsPartOfItsCharacter) {
  // "ソ" is 0x83 0x5C in Shift-JIS: its trail byte must not escape the quote after it.
  const std::string text = "<name v=\"" + std::string(SJ("ソ")) + "\" w=1>";
  std::vector<AttributeElement> got = ParseAttributeList(text.c_str());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_STREQ(got[0].GetValue("v"), SJ("ソ"));
  EXPECT_STREQ(got[0].GetValue("w"), "1");
  // Attribute names are looked up case-sensitively: "W" finds nothing.
  EXPECT_EQ(got[0].GetValue("W"), nullptr);
}

// Parses the text and folds all its elements into one record.
FontDecoration Described(const char* text) { return DecorationFromElements(ParseAttributeList(text)); }

TEST(Decoration, DescriptionsGiveTheirRecords) {
  auto rgba = DecorationColor::FromRgba;
  struct Case {
    const char* text;
    FontDecoration want;
  } cases[] = {
      {"<font color=FF0000FF>", [] {
         FontDecoration d;
         // A face colour alone is copied into both colour slots and sets one flag bit; naming a
         // different color2 sets a further bit.
         d.flags = 0x1;
         d.face_color = d.face_color2 = {255, 0, 0, 255};
         return d;
       }()},
      {"<font color=FF0000FF color2=0000FFFF>", [&] {
         FontDecoration d;
         d.flags = 0x3;
         d.face_color = rgba(0xFF0000FF);
         d.face_color2 = rgba(0x0000FFFF);
         return d;
       }()},
      {"<font color2=0000FFFF>", [&] {
         FontDecoration d;
         d.flags = 0x3;
         d.face_color = kWhite;
         d.face_color2 = rgba(0x0000FFFF);
         return d;
       }()},
      {"<shadow dx=2 dy=2>", [] {
         FontDecoration d;
         d.flags = 0x10;
         d.shadow_dx = d.shadow_dy = 2;
         // A shadow with offsets but no colour gets kShadowBlack in both colour slots.
         d.shadow_color = d.shadow_color2 = kShadowBlack;
         return d;
       }()},
      {"<shadow2 dx=-1 dy=x color=10203040 color2=10203041>", [&] {
         FontDecoration d;
         d.flags = 0x300;
         d.shadow2_dx = -1;
         d.shadow2_color = rgba(0x10203040);
         d.shadow2_color2 = rgba(0x10203041);
         return d;
       }()},
      {"<edge size=2><edge size=1>", [] {
         FontDecoration d;
         d.flags = 0x1000;
         d.edge_size = 1;
         d.edge_color = d.edge_color2 = kShadowBlack;
         return d;
       }()},
      {"<edge size=2 color=1D3663FF>", [] {
         FontDecoration d;
         d.flags = 0x1000;
         d.edge_size = 2;
         d.edge_color = d.edge_color2 = {0x1D, 0x36, 0x63, 0xFF};
         return d;
       }()},
      {"<font color=zz><blur x=15 y=4><unknown a=1>", [] {
         FontDecoration d;
         d.flags = 0x10001;
         d.face_color = d.face_color2 = kWhite;
         d.blur_x = 15;
         d.blur_y = 4;
         return d;
       }()},
      {"<FONT color=FF0000FF>", FontDecoration{}},
      {"<font color=FFFFFFFF color2=FFFFFFFF><shadow color=000000FF color2=000000FF dx=1 dy=1>"
       "<edge color=000000FF color2=000000FF size=1><edge color=00000000 color2=00000000 size=0>"
       "<blur x=0 y=0>",
       [] {
         FontDecoration d;
         // The final edge and blur tags carry only zeros, yet their flags stay set; the expected
         // edge fields are just the record's defaults.
         d.flags = 0x11011;
         d.face_color = d.face_color2 = kWhite;
         d.shadow_dx = d.shadow_dy = 1;
         d.shadow_color = d.shadow_color2 = {0, 0, 0, 255};
         return d;
       }()},
  };
  // A later tag of the same name replaces the earlier one, so the second edge leaves size 1. An
  // unreadable number or colour keeps the default but still sets the tag's flag. Unknown or
  // upper-case tags add nothing. A second colour equal to the first sets no more flag bits than
  // the first colour alone.
  for (const Case& c : cases) EXPECT_EQ(Described(c.text), c.want) << c.text;
  EXPECT_EQ(Described("<font color=\"FF0000FF\">"), Described("<font color=FF0000FF>"));
  // Colours reach the blends as 0xAARRGGBB words.
  EXPECT_EQ(Described("<edge size=2 color=1D3663FF>").edge_color.ToArgb(), 0xFF1D3663u);
  EXPECT_EQ(DecorationColor::FromArgb(0x7F000000u), kShadowBlack);
}

using RegisterTest = TextTest;

TEST_F(RegisterTest, RegistersWithTheFontMakerOnlyWhatDescribesSomething) {
  ref_ptr<IGFont> font = NewFont();
  const GUID id = MakeGuid("{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(RegisterDecoratedFont(id, font.get(), "<font>"), E_FAIL);  // no font maker yet
  ref_ptr<IGFontMaker> maker;
  ASSERT_EQ(CreateByClassId(CLSID_VeskFontMaker, maker), S_OK);
  GetInterfaceMng()->RegisterInstance(SID_FontMaker, maker.get());
  // Text that yields no element is refused and registers nothing, and so is empty text; the lookup
  // just after confirms it.
  EXPECT_EQ(RegisterDecoratedFont(id, font.get(), "x<font color=FF0000FF>"), E_FAIL);
  EXPECT_EQ(RegisterDecoratedFont(id, font.get(), ""), E_FAIL);
  EXPECT_EQ(maker->GetFontInfo(id, nullptr, nullptr), E_FAIL);
  ASSERT_EQ(RegisterDecoratedFont(id, font.get(), "<font color=F2F8F9FF><edge size=1 color=1D3663FF>"),
            S_OK);
  FontDecoration d;
  IGFont* got = nullptr;
  ASSERT_EQ(maker->GetFontInfo(id, &got, &d), S_OK);
  EXPECT_EQ(got, font.get());
  // GetFontInfo handed out a reference of its own, released here.
  got->Release();
  EXPECT_EQ(d.flags, 0x1001);
  EXPECT_EQ(d.face_color, DecorationColor::FromRgba(0xF2F8F9FF));
  GetInterfaceMng()->RegisterInstance(SID_FontMaker, nullptr);
}

}  // namespace
