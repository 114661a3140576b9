#include "storage/text_scanner.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// "表" (second byte a backslash) and "、" (second byte a comma) in Shift-JIS.
const std::string kHyo = "\x95\x5c";
const std::string kComma = "\x81\x41";
const std::string kWideSpace = "\x81\x40";

TEST(TextScanner, StepsOverWholeCharactersAndStopsAtTheEnd) {
  const std::string text = "ab" + kHyo + "c";
  VeskTextScanner s(text.c_str(), true);
  EXPECT_EQ(s.PeekChar(), 'a');
  s.Advance();
  s.Advance();
  EXPECT_EQ(s.PeekChar(), 0x955cu);
  EXPECT_EQ(s.GetChar(), kHyo);
  s.Advance();
  EXPECT_EQ(s.GetChar(), "c");
  VeskTextScanner before = s.TakeAndAdvance();
  EXPECT_EQ(before.PeekChar(), 'c');
  EXPECT_TRUE(s.IsEnd());
  s.Advance();
  EXPECT_TRUE(s.IsEnd());
  EXPECT_EQ(s.PeekChar(), 0u);
  EXPECT_EQ(s.GetChar(), "");

  // A lead byte right before the NUL stands alone.
  VeskTextScanner cut("x\x95", false);
  cut.Advance();
  EXPECT_EQ(cut.PeekChar(), 0x95u);
  EXPECT_EQ(cut.GetChar(), "\x95");
  cut.Advance();
  EXPECT_TRUE(cut.IsEnd());

  VeskTextScanner none(nullptr, false);
  EXPECT_TRUE(none.IsEnd());
  EXPECT_EQ(none.GetChar(), "");
  EXPECT_EQ(none.SkipSpace(), E_FAIL);
  std::string out = "x";
  EXPECT_EQ(none.ReadUntil(",", out, true), E_FAIL);
  EXPECT_EQ(out, "");
}

TEST(TextScanner, OwnCopyOutlivesTheCallersText) {
  auto* text = new std::string("abc");
  VeskTextScanner s(text->c_str(), true);
  delete text;
  s.Advance();
  EXPECT_EQ(s.GetChar(), "b");
  s.SetText("zz", true);  // replaces the old copy
  EXPECT_EQ(s.GetChar(), "z");
}

// Parsers keep a copy as a mark and assign it back to return there: the scanner that owns the
// text must keep it, and a scanner assigned from elsewhere gives its own up.
TEST(TextScanner, AssigningAMarkBackKeepsTheOwnText) {
  auto* text = new std::string("a,b");
  VeskTextScanner s(text->c_str(), true);
  delete text;
  const VeskTextScanner mark = s.TakeAndAdvance();
  s.Advance();
  s = mark;
  EXPECT_EQ(s.GetChar(), "a");
  s.Advance();
  EXPECT_EQ(s.ReadUntilString("b", true), ",");

  VeskTextScanner other("xy", false);
  other.Advance();
  s = other;
  EXPECT_EQ(s.GetChar(), "y");
}

// Two return paths defeat copy elision: the scanner leaves through a move or a copy, and either
// way the text it owns must go with it. A mark keeps the text alive after its scanner is gone.
VeskTextScanner ScannerOver(const std::string& text, bool skip_first) {
  VeskTextScanner a(text.c_str(), true);
  VeskTextScanner b(text.c_str(), true);
  if (skip_first) {
    b.Advance();
    return b;
  }
  return a;
}

TEST(TextScanner, OwnTextTravelsWithMovesAndCopies) {
  for (bool skip : {false, true}) {
    auto* text = new std::string("pq");
    VeskTextScanner s = ScannerOver(*text, skip);
    delete text;
    EXPECT_EQ(s.GetChar(), skip ? "q" : "p");
  }

  VeskTextScanner mark;
  {
    VeskTextScanner s(std::string("mn").c_str(), true);
    s.Advance();
    mark = s;
    VeskTextScanner moved(std::move(s));
    EXPECT_EQ(moved.GetChar(), "n");
  }
  EXPECT_EQ(mark.GetChar(), "n");

  VeskTextScanner target("unused", true);
  target = ScannerOver("rs", true);
  EXPECT_EQ(target.GetChar(), "s");
  target = std::move(mark);
  EXPECT_EQ(target.GetChar(), "n");
}

TEST(TextScanner, SkipSpaceFollowsTheSingleLineFlag) {
  struct Case {
    std::string text;
    bool single_line;
    HRESULT result;
    std::string at;
  } cases[] = {
      {" \t x", false, S_OK, "x"},
      {" \r\n x", false, S_OK, "x"},
      {" \r\n x", true, S_OK, "\r"},
      {kWideSpace + "x", false, S_OK, kWideSpace},  // the full-width space is not blank
      {" \t\r\n", false, E_FAIL, ""},
      {"", false, E_FAIL, ""},
  };
  for (const auto& c : cases) {
    VeskTextScanner s(c.text.c_str(), false);
    s.single_line = c.single_line;
    EXPECT_EQ(s.SkipSpace(), c.result) << c.text;
    EXPECT_EQ(s.GetChar(), c.at) << c.text;
    const char* p = c.text.c_str();
    EXPECT_EQ(SkipBlanks(p, c.single_line), c.result) << c.text;
    EXPECT_EQ(std::string(p, c.at.size()), c.at) << c.text;
  }
  VeskTextScanner s("\r\n\nx", false);
  EXPECT_TRUE(s.SkipLineBreaks());
  EXPECT_EQ(s.GetChar(), "x");
  EXPECT_FALSE(s.SkipLineBreaks());
}

TEST(TextScanner, ReadInt) {
  struct Case {
    std::string text;
    HRESULT result;
    std::int32_t value;
    std::string at;
  } cases[] = {
      {"  -42x", S_OK, -42, "x"},
      {"+7", S_OK, 7, ""},
      {"\n12 3", S_OK, 12, " "},
      {"-x", E_FAIL, 0, "x"},  // the sign stays consumed
      {"x", E_FAIL, 0, "x"},
      {"4294967297", S_OK, 1, ""},  // wraps at 32 bits
      {"-2147483648", S_OK, INT32_MIN, ""},
  };
  for (const auto& c : cases) {
    VeskTextScanner s(c.text.c_str(), false);
    std::int32_t v = 99;
    EXPECT_EQ(s.ReadInt(v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(s.GetChar(), c.at) << c.text;
  }
  VeskTextScanner blank("   ", false);
  std::int32_t v = 99;
  EXPECT_EQ(blank.ReadInt(v), E_FAIL);
  EXPECT_EQ(v, 99);  // untouched when the text ends
}

TEST(TextScanner, Match) {
  std::setlocale(LC_ALL, "");  // the comparison must not depend on the process locale
  struct Case {
    std::string text, word;
    bool case_sensitive, matches;
  } cases[] = {
      {"end;", "END", false, true},
      {"end;", "END", true, false},
      {"END", "end", false, true},
      {"en", "end", false, false},  // the text ends first
      {kHyo + "x", kHyo, true, true},
      {"\x95\x7c", kHyo, false, false},  // double-byte characters compare exactly
      {"\xe0\x61", "\xe0\x41", false, false},
      {"abc", "", true, true},
  };
  for (const auto& c : cases) {
    VeskTextScanner s(c.text.c_str(), false);
    EXPECT_EQ(s.Match(c.word.c_str(), c.case_sensitive), c.matches) << c.text << " " << c.word;
    // The cursor moves past a match and stays otherwise.
    std::string left;
    while (!s.IsEnd()) left += s.TakeAndAdvance().GetChar();
    EXPECT_EQ(left, c.matches ? c.text.substr(c.word.size()) : c.text) << c.text << " " << c.word;
  }
  std::setlocale(LC_ALL, "C");
}

TEST(TextScanner, ReadUntil) {
  struct Case {
    std::string text, delimiter;
    bool case_sensitive;
    HRESULT result;
    std::string out, at;
  } cases[] = {
      {"a,b", ",", true, S_OK, "a", ","},
      {"ab", ",", true, E_FAIL, "", "a"},
      {kHyo + "\\x", "\\", true, S_OK, kHyo, "\\"},  // the second byte of 表 is not the delimiter
      {kComma + ",", ",", true, S_OK, kComma, ","},
      {"xxENDyy", "end", false, S_OK, "xx", "E"},
      {"xxENDyy", "end", true, E_FAIL, "", "x"},
      {",", ",", true, S_OK, "", ","},
  };
  for (const auto& c : cases) {
    VeskTextScanner s(c.text.c_str(), false);
    std::string out = "junk";
    EXPECT_EQ(s.ReadUntil(c.delimiter.c_str(), out, c.case_sensitive), c.result) << c.text;
    EXPECT_EQ(out, c.out) << c.text;
    EXPECT_EQ(s.GetChar(), c.at) << c.text;
    VeskTextScanner t(c.text.c_str(), false);
    EXPECT_EQ(t.ReadUntilString(c.delimiter.c_str(), c.case_sensitive), c.out) << c.text;
  }
}

}  // namespace
