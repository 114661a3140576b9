// The text sprite's input: markup, ruby, attributes shared between cells, the line-breaking
// classes and glyph metrics, on the generated box font.
#include "presentation/text/text_sprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "test_support/text_sprite_test_env.h"

namespace {

// Test literals are written in UTF-8 and converted here, because every text sprite entry point
// takes Shift-JIS.
std::string S(const char* utf8) { return platform::ToSjis(utf8); }

// Packs a character's Shift-JIS bytes into the code a cell holds: a single byte stays as it is,
// and a double-byte pair puts the lead byte in the high half.
std::uint16_t Code(const char* utf8) {
  const std::string s = S(utf8);
  return s.size() == 1 ? static_cast<unsigned char>(s[0])
                       : static_cast<std::uint16_t>(static_cast<unsigned char>(s[0]) << 8 |
                                                    static_cast<unsigned char>(s[1]));
}

// The characters of the cells in UTF-8 ("\n" for a line break).
std::string Text(const VeskTextSprite& t) {
  // Rebuilds Shift-JIS from the cells, splitting codes above 0xFF back into lead and trail bytes.
  // Break cells become "\n" whatever code they hold.
  std::string sjis;
  for (const VeskTextCell& c : t.Cells()) {
    if (c.flags & VESK_CELL_BREAK) {
      sjis += '\n';
    } else if (c.code > 0xFF) {
      sjis += static_cast<char>(c.code >> 8);
      sjis += static_cast<char>(c.code & 0xFF);
    } else {
      sjis += static_cast<char>(c.code);
    }
  }
  return platform::ToUtf8(sjis);
}

// Collects the texts of the message boxes the headless platform recorded, in UTF-8, so they can be
// compared with the Japanese warnings in the tables.
std::vector<std::string> Warnings() {
  std::vector<std::string> out;
  for (const auto& b : platform::headless::MessageBoxes()) out.push_back(platform::ToUtf8(b.text));
  return out;
}

class TextSpriteTest : public TextSpriteTestEnv {
 protected:
  // Clears the recorded boxes so that warnings from an earlier test cannot satisfy or break this
  // one.
  void SetUp() override {
    TextSpriteTestEnv::SetUp();
    platform::headless::ClearMessageBoxes();
  }
};

// Each case gets a fresh sprite and cleared boxes. "<#fff>" shows the short form: 0xfff followed
// by an opaque alpha gives 0x000FFFFF, the same way six digits ff0000 give 0xFF0000FF. The 7- and
// 9-digit tags leave the first tag's red on the last cell.
TEST_F(TextSpriteTest, MarkupAppendsTheCellsAndColoursOfTheTable) {
  struct Case {
    const char* markup;
    HRESULT result;
    const char* text;
    const char* warning;  // empty: none
    std::uint32_t colour;  // RRGGBBAA of the last cell; 0: no colour set
  } cases[] = {
      {"abc\\<def", S_OK, "abc<def", "", 0},
      {"abc\\", E_FAIL, "", "タグの閉じ忘れです", 0},
      {"<#ff0000>A", S_OK, "A", "", 0xFF0000FF},
      {"<#00ff0080>A", S_OK, "A", "", 0x00FF0080},
      {"<#fff>A", S_OK, "A", "", 0x000FFFFF},
      {"<#>A", S_OK, "A", "", 0xFFFFFFFF},
      {"<#zz>A", S_OK, "A", "", 0xFFFFFFFF},
      {"<#ff0000>A<#abcdefa>B", S_OK, "AB", "", 0xFF0000FF},
      {"<#ff0000>A<#123456789>B", S_OK, "AB", "", 0xFF0000FF},
      {"＜＃0000ff＞A", S_OK, "A", "", 0x0000FFFF},
      {"<ab>c", S_OK, "c", "ルビ指定が異常です", 0},
      {"x<abc", E_FAIL, "x", "タグの閉じ忘れです", 0},
      {"x＜abc>", E_FAIL, "x", "タグの閉じ忘れです", 0},
      {"a\r\tb\nc", S_OK, "ab\nc", "", 0},
      {"<=かな>x", S_OK, "x", "", 0},  // ruby without a base adds nothing
  };
  for (const Case& c : cases) {
    platform::headless::ClearMessageBoxes();
    ref_ptr<VeskTextSprite> t = NewText(400, 100);
    EXPECT_EQ(t->AddMarkupText(S(c.markup).c_str()), c.result) << c.markup;
    EXPECT_EQ(Text(*t), c.text) << c.markup;
    const std::vector<std::string> w = Warnings();
    if (*c.warning) {
      ASSERT_EQ(w.size(), 1u) << c.markup;
      EXPECT_EQ(w[0], c.warning);
    } else {
      EXPECT_TRUE(w.empty()) << c.markup;
    }
    // A case that leaves no cell has no attribute to check.
    if (t->Cells().empty()) continue;
    const VeskTextAttrib& a = *t->Cells().back().attrib.GetRaw();
    // A zero colour in the table means the attribute must carry no colour flags at all.
    if (!c.colour) {
      EXPECT_EQ(a.flags, 0) << c.markup;
      continue;
    }
    // A colour tag switches on both the main and ruby colour flags and sets all four colours to
    // the same value.
    EXPECT_EQ(a.flags, VESK_TEXT_MAIN_COLOR | VESK_TEXT_RUBY_COLOR) << c.markup;
    const DecorationColor want = DecorationColor::FromRgba(c.colour);
    EXPECT_TRUE(a.mainColor == want && a.mainColor2 == want && a.rubyColor == want &&
                a.rubyColor2 == want)
        << c.markup;
  }
}

// The expected flags read as follows: the first base cell forbids a break after it, the last
// forbids one before it, and the ruby cells follow with first and last marks. For example, 0x2300
// is BASE_FIRST, BASE and NO_BREAK_AFTER.
TEST_F(TextSpriteTest, RubyMarkupInBothBracketFormsGivesBaseAndRubyFlags) {
  for (const char* markup : {"<漢字=かんじ>", "＜漢字＝かんじ＞", "<漢字＝かんじ>", "＜漢字=かんじ＞"}) {
    ref_ptr<VeskTextSprite> t = NewText(400, 100);
    ASSERT_EQ(t->AddMarkupText(S(markup).c_str()), S_OK);
    std::vector<std::int32_t> flags;
    for (const VeskTextCell& c : t->Cells()) flags.push_back(c.flags);
    EXPECT_EQ(flags, (std::vector<std::int32_t>{0x2300, 0x1600, 0x0030, 0x0010, 0x0050})) << markup;
    EXPECT_EQ(Text(*t), "漢字かんじ");
  }
  struct Case {
    const char* markup;
    std::vector<std::int32_t> flags;
  } cases[] = {
      {"<漢=かん>", {0x0700, 0x0030, 0x0050}},
      {"<東京文章=とうきょうぶんしょう>", {0x2300, 0x3200, 0x3200, 0x1600}},
      // An empty ruby leaves plain text with the characters' own classes.
      {"<漢。=>", {0, 0x1000}},
  };
  // Only the listed leading cells are checked. A single base character gets 0x0700 with no
  // no-break flags, and the middle bases of a longer base get both no-break flags (0x3200).
  for (const Case& c : cases) {
    ref_ptr<VeskTextSprite> t = NewText(400, 100);
    ASSERT_EQ(t->AddMarkupText(S(c.markup).c_str()), S_OK);
    for (std::size_t i = 0; i < c.flags.size(); ++i) {
      ASSERT_LT(i, t->Cells().size()) << c.markup;
      EXPECT_EQ(t->Cells()[i].flags, c.flags[i]) << c.markup << " cell " << i;
    }
  }
}

// A new attribute is shared only when the attribute's comparison sees a difference, so setting the
// same colour twice keeps C and D on one attribute.
TEST_F(TextSpriteTest, CellsShareAnAttributeUntilItChanges) {
  ref_ptr<VeskTextSprite> t = NewText(400, 100);
  t->AddText("A", nullptr);
  t->AddText("B", nullptr);
  t->SetColor(0x11223344);
  t->AddText("C", nullptr);
  t->SetColor(0x11223344);  // the same colour again: no new attribute
  t->AddText("D", nullptr);
  const auto& c = t->Cells();
  EXPECT_EQ(c[0].attrib.GetRaw(), c[1].attrib.GetRaw());
  EXPECT_NE(c[1].attrib.GetRaw(), c[2].attrib.GetRaw());
  EXPECT_EQ(c[2].attrib.GetRaw(), c[3].attrib.GetRaw());
  t->ClearText();  // back to the default attribute, no colour
  t->AddText("E", nullptr);
  EXPECT_EQ(t->Cells()[0].attrib.GetRaw()->flags, 0);
}

// Class 0x1000 forbids starting a line and 0x2000 forbids ending one. The full 16-bit sweep pins
// the exact size of each built-in list; a code with both flags would count in neither.
TEST_F(TextSpriteTest, BuiltInClassesAndReplacedLists) {
  ref_ptr<VeskTextSprite> t = NewText(400, 100);
  for (const char* c : {"。", "ー", "ｧ", "ﾟ", ")", "?", "っ", "℃"})
    EXPECT_EQ(t->GetCharClass(Code(c)), 0x1000) << c;
  for (const char* c : {"「", "（", "￥", "$", "\\", "{", "｢", "\""})
    EXPECT_EQ(t->GetCharClass(Code(c)), 0x2000) << c;
  for (const char* c : {"あ", "a", "漢"}) EXPECT_EQ(t->GetCharClass(Code(c)), 0) << c;
  std::size_t starts = 0, ends = 0;
  for (std::uint32_t code = 0; code < 0x10000; ++code) {
    starts += t->GetCharClass(static_cast<std::int32_t>(code)) == 0x1000;
    ends += t->GetCharClass(static_cast<std::int32_t>(code)) == 0x2000;
  }
  EXPECT_EQ(starts, 85u);
  EXPECT_EQ(ends, 20u);
  // The list applied last wins: the first (start) list over the others.
  t->SetKinsokuChars(S("あい").c_str(), S("いう").c_str(), S("うえ").c_str());
  EXPECT_EQ(t->GetCharClass(Code("あ")), 0x1000);
  EXPECT_EQ(t->GetCharClass(Code("い")), 0x1000);
  EXPECT_EQ(t->GetCharClass(Code("う")), 0x2000);
  // A character only in the "both" list gets both flags, 0x3000.
  EXPECT_EQ(t->GetCharClass(Code("え")), 0x3000);
  EXPECT_EQ(t->GetCharClass(Code("。")), 0);
}

// With pitch 30, a double-byte cell advances 30 and a single-byte cell advances half that, 15. The
// shift is (natural advance − cell advance) / 2, truncated toward zero. For 'a' this is (10−15)/2
// = −2, and for "あ" it is (20−30)/2 = −5.
TEST_F(TextSpriteTest, MetricsFixedPitchAndMissingGlyphs) {
  ref_ptr<VeskTextSprite> t = NewText(400, 100);
  VeskTextFontSet fonts = VeskTextFontSet::Default();
  fonts.fixedPitch = 30;
  t->SetFontSet(fonts);
  t->AddText(S("aあ").c_str(), nullptr);
  // A code the font lacks (a lone lead byte at the end) becomes the full-width space.
  t->AddText("\x82", nullptr);
  const auto& c = t->Cells();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].metrics.advance, 15);
  EXPECT_EQ(c[0].xShift, (10 - 15) / 2);
  EXPECT_EQ(c[0].metrics.origin_x, 1 + (10 - 15) / 2);
  EXPECT_EQ(c[1].metrics.advance, 30);
  EXPECT_EQ(c[1].xShift, -5);
  EXPECT_EQ(c[2].code, 0x8140);
  EXPECT_EQ(c[2].metrics.advance, 30);
  EXPECT_EQ(c[1].metrics.height, 20);
  EXPECT_EQ(c[1].metrics.ascent, 16);
  // With a colour set the override path renders without the cache and ignores the pitch.
  t->SetColor(0xFF0000FF);
  t->AddText(S("あ").c_str(), nullptr);
  EXPECT_EQ(t->Cells().back().metrics.advance, 20);
  EXPECT_EQ(t->Cells().back().xShift, 0);
}

// The handler receives each tag with its brackets before the built-in handling runs. "<wait>" is
// taken, so it appends nothing and raises no warning. The colour tag is declined and applied as
// usual, giving flags 3, the main and ruby colour bits.
TEST_F(TextSpriteTest, TagCallbackSeesEveryTagFirst) {
  std::vector<std::string> seen;
  struct Handler {
    std::vector<std::string>* seen;
    bool Take(VeskTextSprite*, const char* tag) {
      seen->push_back(tag);
      return std::string(tag) == "<wait>";
    }
  } handler{&seen};
  ref_ptr<VeskTextSprite> t = NewText(400, 100);
  auto proc = MakeCallbackProc(&Handler::Take, &handler);
  t->SetTagCallback(proc.get());
  EXPECT_EQ(t->AddMarkupText("a<wait>b<#ff0000>c"), S_OK);
  EXPECT_EQ(seen, (std::vector<std::string>{"<wait>", "<#ff0000>"}));
  EXPECT_EQ(Text(*t), "abc");
  EXPECT_EQ(t->Cells()[2].attrib.GetRaw()->flags, 3);  // not taken by the handler: applied
  EXPECT_TRUE(Warnings().empty());
}

// The format is expanded before parsing, so %06x produces the tag "<#00ff00>". That tag adds no
// cell, which leaves "n=42".
TEST_F(TextSpriteTest, FormattedMarkup) {
  ref_ptr<VeskTextSprite> t = NewText(400, 100);
  EXPECT_EQ(t->AddMarkupTextF("%s%d<#%06x>", "n=", 42, 0x00ff00), S_OK);
  EXPECT_EQ(Text(*t), "n=42");
}

// Either size setter lays the text out again at the next frame: four characters of 20 pixels
// fill one line of 100 and wrap into two at 50.
TEST_F(TextSpriteTest, EitherSizeSetterLaysTheTextOutAgain) {
  // Captureless lambdas convert to the plain function pointers this table stores.
  const struct {
    const char* setter;
    void (*resize)(VeskTextSprite&, std::int32_t, std::int32_t);
  } cases[] = {
      {"SetSize", [](VeskTextSprite& t, std::int32_t w, std::int32_t h) { t.SetSize(w, h); }},
      {"SetSizeFromPoint",
       [](VeskTextSprite& t, std::int32_t w, std::int32_t h) {
         const BgSize size{w, h};
         t.SetSizeFromPoint(&size);
       }},
  };
  // One clock runs across both cases, so each frame time is later than the last even though the
  // sprite changes.
  std::int32_t time = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setter);
    ref_ptr<VeskTextSprite> t = NewText(100, 100);
    t->AddText(S("あいうえ").c_str(), nullptr);
    // Layout runs only in the per-frame update, so the sprite must be in the tree and a frame must
    // pass before Lines() changes.
    root_->AddChild(t.get(), 0);
    FrameAt(time += 16);
    EXPECT_EQ(t->Lines().size(), 1u);
    c.resize(*t, 50, 100);
    FrameAt(time += 16);
    EXPECT_EQ(t->Lines().size(), 2u);
    EXPECT_EQ(Text(*t), "あいうえ");
    // Detaching leaves the shared root empty for the next case.
    t->Detach();
  }
}

}  // namespace
