// Line breaking, alignment, ruby placement, timing, overflow and auto size on the generated box
// font: double-byte characters 20 wide, single-byte 10, 20 high with the baseline at 16; ruby
// characters 10 (double-byte) wide, 10 high with the baseline at 8.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "presentation/text/text_sprite.h"
#include "test_support/text_sprite_test_env.h"

namespace {

std::string S(const char* utf8) { return platform::ToSjis(utf8); }

std::string CellText(const VeskTextCell& c) {
  std::string sjis;
  if (c.code > 0xFF) sjis += static_cast<char>(c.code >> 8);
  sjis += static_cast<char>(c.code & 0xFF);
  return platform::ToUtf8(sjis);
}

// The characters of each line, ruby cells left out.
std::vector<std::string> LineTexts(const VeskTextSprite& t) {
  std::vector<std::string> out;
  for (const VeskTextLine& l : t.Lines()) {
    std::string s;
    for (std::size_t i = l.first; i <= l.last; ++i) {
      const VeskTextCell& c = t.Cells()[i];
      if (!(c.flags & (VESK_CELL_BREAK | VESK_CELL_RUBY))) s += CellText(c);
    }
    out.push_back(s);
  }
  return out;
}

std::vector<std::int32_t> Lefts(const VeskTextSprite& t) {
  std::vector<std::int32_t> out;
  for (const VeskTextCell& c : t.Cells())
    if (!(c.flags & VESK_CELL_BREAK)) out.push_back(c.rect.left);
  return out;
}

class TextLayoutTest : public TextSpriteTestEnv {};

TEST_F(TextLayoutTest, LineBreakingTable) {
  struct Case {
    const char* name;
    std::int32_t width;
    const char* markup;
    std::vector<std::string> lines;
  } cases[] = {
      {"eleven of ten in 100", 100, "abcdefghijk", {"abcdefghi", "jk"}},
      {"a full stop never starts a line", 80, "あいう。", {"あい", "う。"}},
      {"an opening bracket never ends a line", 80, "あい「う", {"あい", "「う"}},
      {"a closing bracket after an opening one", 100, "あいう「え」。", {"あいう", "「え」。"}},
      {"forbidden starts longer than a line wrap by characters", 80, "あ。。。。。",
       {"あ。。", "。。。"}},
      {"forbidden ends longer than a line wrap by characters", 80, "「「「「「あ",
       {"「「「", "「「あ"}},
      {"half-width comma stays with its word", 70, "abcdef,g", {"abcde", "f,g"}},
      {"half-width prolonged mark", 40, "ｱｲｳｰｴ",
       {"ｱｲ", "ｳｰｴ"}},
      {"half and full width mixed", 60, "aあbいc", {"aあb", "いc"}},
      {"a ruby base is never split", 80, "あい<漢字=かんじ>う", {"あい", "漢字う"}},
      {"a base longer than a line wraps by characters", 60,
       "あ<東京文章=とうきょうぶんしょう>", {"あ東", "京文", "章"}},
      {"explicit line breaks", 400, "あ\nい\n\nう", {"あ", "い", "", "う"}},
      {"a break inside a long line keeps both parts", 60, "あいう\nえおかき", {"あい", "う", "えお", "かき"}},
      // The first character does not fit at all: a line of its own, then the rest.
      {"wider than the line", 15, "あいa", {"あ", "い", "a"}},
  };
  for (const Case& c : cases) {
    ref_ptr<VeskTextSprite> t = NewText(c.width, 400);
    ASSERT_EQ(t->AddMarkupText(S(c.markup).c_str()), S_OK) << c.name;
    ASSERT_EQ(t->Layout(), S_OK) << c.name;
    EXPECT_EQ(LineTexts(*t), c.lines) << c.name;
    for (const VeskTextCell& cell : t->Cells())
      if (!(cell.flags & VESK_CELL_BREAK)) EXPECT_EQ(cell.placed, 1) << c.name;
  }
}

TEST_F(TextLayoutTest, RectanglesOfLinesAndRubyWiderThanItsBase) {
  ref_ptr<VeskTextSprite> t = NewText(200, 200);
  t->SetMargin(5, 12, 0, 0);
  t->SetJustify(0);
  ASSERT_EQ(t->AddMarkupText(S("あ<漢=かんじかん>い\nabc").c_str()), S_OK);
  ASSERT_EQ(t->Layout(), S_OK);
  const auto& c = t->Cells();
  // あ at x 5; 漢 at 25..45; the five ruby characters (50 wide) centred over 漢: (45 + 25) / 2
  // − 25 = 10, 10 pixels apart, their baseline on the line's top (12 − 8 = 4).
  EXPECT_EQ(Lefts(*t), (std::vector<std::int32_t>{5, 25, 10, 20, 30, 40, 50, 45, 5, 15, 25}));
  EXPECT_EQ(std::tuple(c[0].rect.top, c[0].rect.bottom), std::tuple(12, 32));
  EXPECT_EQ(std::tuple(c[2].rect.top, c[2].rect.bottom), std::tuple(4, 14));
  // The second line is 30 lower: line height 20 plus the line gap of 10.
  EXPECT_EQ(std::tuple(c[9].rect.top, c[9].rect.bottom), std::tuple(42, 62));
  EXPECT_EQ(t->Lines().size(), 2u);
  EXPECT_FALSE(t->IsOverflow());
}

TEST_F(TextLayoutTest, CentreRightAndJustify) {
  {  // A 60-pixel line in 101: moved by 20; the ruby stays centred over its moved base.
    ref_ptr<VeskTextSprite> t = NewText(101, 100);
    t->SetAlignment(2);
    ASSERT_EQ(t->AddMarkupText(S("あ<漢=かな>い").c_str()), S_OK);
    ASSERT_EQ(t->Layout(), S_OK);
    EXPECT_EQ(Lefts(*t), (std::vector<std::int32_t>{20, 40, 40, 50, 60}));
  }
  {
    ref_ptr<VeskTextSprite> t = NewText(101, 100);
    t->SetAlignment(3);
    t->AddText(S("あい").c_str(), nullptr);
    ASSERT_EQ(t->Layout(), S_OK);
    EXPECT_EQ(Lefts(*t), (std::vector<std::int32_t>{61, 81}));
  }
  const struct {
    const char* text;
    std::vector<std::int32_t> lefts;
    std::int32_t right;  // of the rightmost cell
  } justified[] = {
      // n = 4 and s = 7: 0, 2, 4, 6; the last cell ends 1 short of the edge.
      {"あいうab", {0, 22, 44, 66, 0}, 76},
      // Justified only where wrapped: the last line and lines ended by a break stay left.
      {"あ\nいう", {0, 0, 20}, 40},
      // A wrapped line that starts after a break: the break is no character, so the first one
      // stays at the left edge and the last ends 1 short, as on any other wrapped line.
      {"あ\nいうえab", {0, 0, 22, 44, 66, 0}, 76},
  };
  for (const auto& c : justified) {
    ref_ptr<VeskTextSprite> t = NewText(77, 100);
    t->AddText(S(c.text).c_str(), nullptr);
    ASSERT_EQ(t->Layout(), S_OK);
    EXPECT_EQ(Lefts(*t), c.lefts) << c.text;
    std::int32_t right = 0;
    for (const VeskTextCell& cell : t->Cells()) right = std::max(right, cell.rect.right);
    EXPECT_EQ(right, c.right) << c.text;
  }
}

TEST_F(TextLayoutTest, StartTimesFollowTheAdvance) {
  struct Case {
    const char* markup;
    std::int32_t width, interval, duration;
    std::vector<std::int32_t> starts;  // every cell but line breaks, ruby included
  } cases[] = {
      {"あいう", 300, 50, 250, {0, 50, 100}},
      {"aあb", 300, 50, 250, {0, 25, 75}},
      {"<漢字=かんじ>う", 300, 50, 250, {0, 50, 25, 25, 25, 100}},
      // Too wide for the line: each character on a line of its own, each timed once.
      {"あいう", 15, 40, 100, {0, 40, 80}},
  };
  for (const Case& c : cases) {
    ref_ptr<VeskTextSprite> t = NewText(c.width, 200);
    t->SetCharInterval(c.interval);
    t->SetCharEffector(nullptr, c.duration);
    ASSERT_EQ(t->AddMarkupText(S(c.markup).c_str()), S_OK);
    ASSERT_EQ(t->Layout(), S_OK);
    std::vector<std::int32_t> starts;
    for (const VeskTextCell& cell : t->Cells()) {
      starts.push_back(cell.startTime);
      EXPECT_EQ(cell.finished, 0);
      EXPECT_EQ(cell.effectDuration, c.duration);
    }
    EXPECT_EQ(starts, c.starts) << c.markup;
  }
  ref_ptr<VeskTextSprite> t = NewText(300, 200);
  t->AddText(S("あい").c_str(), nullptr);  // interval and duration 0: shown at once
  ASSERT_EQ(t->Layout(), S_OK);
  for (const VeskTextCell& cell : t->Cells()) EXPECT_EQ(cell.finished, 1);
}

TEST_F(TextLayoutTest, OverflowAutoSizeAndEndPosition) {
  {  // Lines at 0, 30 and 60 in a box 50 high.
    ref_ptr<VeskTextSprite> t = NewText(100, 50);
    t->AddText(S("あ\nい\nう").c_str(), nullptr);
    ASSERT_EQ(t->Layout(), S_OK);
    EXPECT_TRUE(t->IsOverflow());
    EXPECT_EQ(t->Cells()[4].rect.top, 60);  // still placed
    std::int32_t w = 0, h = 0;
    t->GetSize(&w, &h);
    EXPECT_EQ(std::tuple(w, h), std::tuple(100, 50));
  }
  {  // Auto height grows the box to the last line, margins included.
    ref_ptr<VeskTextSprite> t = NewText(100, 50);
    t->SetMargin(1, 2, 3, 4);
    t->SetAutoSize(false, true);
    t->AddText(S("あ\nい\nう").c_str(), nullptr);
    ASSERT_EQ(t->Layout(), S_OK);
    std::int32_t w = 0, h = 0;
    t->GetSize(&w, &h);
    EXPECT_EQ(std::tuple(w, h), std::tuple(100, 80 + 2 + 4));
  }
  {  // Auto width: no wrapping; the widest line plus the margins.
    ref_ptr<VeskTextSprite> t = NewText(10, 100);
    t->SetMargin(1, 0, 3, 0);
    t->SetAutoSize(true, false);
    t->AddText(S("あいうえお\nかき").c_str(), nullptr);
    ASSERT_EQ(t->Layout(), S_OK);
    EXPECT_EQ(t->Lines().size(), 2u);
    std::int32_t w = 0, h = 0;
    t->GetSize(&w, &h);
    EXPECT_EQ(w, 100 + 1 + 3);
  }
  struct EndCase {
    const char* text;
    std::int32_t width;
    BgPoint end;
  } ends[] = {
      // Margins 5 left, 7 top, 9 right: after い of a 40-wide line.
      {"あい", 100, {45, 7}},
      // 80 + 20 > 86 available: the start of the next line, below the last cell and its gap.
      {"あいうえ", 100, {5, 37}},
      // After a trailing break: the start of the empty line.
      {"あい\n", 100, {5, 37}},
      // A line ending in ruby: after its base, at the base's top, not the ruby's (−1).
      {"<漢=かんじ>", 100, {25, 7}},
      // 80 + 20 > 86: the next line starts below the base and its gap, not the ruby's (19).
      {"あいう<漢=かんじ>", 100, {5, 37}},
  };
  for (const EndCase& e : ends) {
    ref_ptr<VeskTextSprite> t = NewText(e.width, 100);
    t->SetMargin(5, 7, 9, 0);
    ASSERT_EQ(t->AddMarkupText(S(e.text).c_str()), S_OK);
    ASSERT_EQ(t->Layout(), S_OK);
    EXPECT_EQ(std::tuple(t->GetEndPosition().x, t->GetEndPosition().y), std::tuple(e.end.x, e.end.y))
        << e.text;
  }
}

TEST_F(TextLayoutTest, NoWidthIsReportedAndPlacesNothing) {
  platform::headless::ClearMessageBoxes();
  ref_ptr<VeskTextSprite> t = NewText(10, 100);
  t->SetMargin(6, 0, 4, 0);
  t->AddText("ab", nullptr);
  EXPECT_EQ(t->Layout(), E_FAIL);
  ASSERT_EQ(platform::headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(platform::ToUtf8(platform::headless::MessageBoxes()[0].text),
            "テキストスプライトの幅が設定されていません");
  for (const VeskTextCell& c : t->Cells()) EXPECT_EQ(c.placed, 0);
  ref_ptr<VeskTextSprite> empty = NewText(0, 0);
  EXPECT_EQ(empty->Layout(), S_OK);  // no cells: nothing to do
}

}  // namespace
