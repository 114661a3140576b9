#include "platform/sjis.h"

#include <gtest/gtest.h>

namespace {

TEST(Sjis, ConvertsBothWays) {
  // エラー in CP932.
  const std::string sjis = "\x83\x47\x83\x89\x81\x5B";
  EXPECT_EQ(platform::ToSjis("エラー"), sjis);
  EXPECT_EQ(platform::ToUtf8(sjis), "エラー");
  EXPECT_EQ(platform::ToSjis("config.cfg"), "config.cfg");
  // 表 has trail byte 0x5C, the backslash: it must survive as part of the character.
  EXPECT_EQ(platform::ToSjis("表"), "\x95\x5C");
  EXPECT_EQ(platform::ToUtf8("\x95\x5C"), "表");
}

TEST(Sjis, BadInputIsReplacedNotFatal) {
  EXPECT_EQ(platform::ToUtf8("a\x81"), "a\xEF\xBF\xBD");        // cut-off lead byte
  EXPECT_EQ(platform::ToSjis("a\xF0\x9F\x98\x80z"), "a?z");     // emoji has no CP932 form
  EXPECT_EQ(platform::ToSjis(std::string_view("\xC3", 1)), "?");  // cut-off UTF-8
  // A broken character gives up only its own bytes, never the text after it.
  EXPECT_EQ(platform::ToSjis("\xE3" "ab"), "?ab");
  EXPECT_EQ(platform::ToSjis("\xE3\x81" "ab"), "?ab");
  EXPECT_EQ(platform::ToUtf8("\x81\n" "b"), "\xEF\xBF\xBD\nb");
}

TEST(Sjis, SystemTextIsConvertedOnceAndKept) {
  const char* a = SJ("システムエラー");
  const char* b = SJ("システムエラー");
  EXPECT_EQ(platform::ToUtf8(a), "システムエラー");
  // Same literal, same storage: the conversion is cached, not repeated.
  static const char* lit = "エラー";
  EXPECT_EQ(&platform::SjisText(lit), &platform::SjisText(lit));
  EXPECT_STREQ(a, b);
}

// The kept conversions follow the text, not where it lies: a buffer reused for another text
// gets that text's conversion, and equal texts anywhere share one.
TEST(Sjis, SystemTextIsKeptByContent) {
  char buffer[] = "\xE3\x82\xA2";  // "ア"
  EXPECT_EQ(platform::SjisText(buffer), "\x83\x41");
  buffer[2] = static_cast<char>(0xA4);  // "イ"
  EXPECT_EQ(platform::SjisText(buffer), "\x83\x43");
  const std::string copy = "イ";
  EXPECT_EQ(&platform::SjisText(copy.c_str()), &platform::SjisText(buffer));
}

TEST(Sjis, LeadBytes) {
  for (int c : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(platform::IsSjisLead(static_cast<unsigned char>(c))) << c;
  for (int c : {0x00, 0x5C, 0x80, 0xA0, 0xDF, 0xFD}) EXPECT_FALSE(platform::IsSjisLead(static_cast<unsigned char>(c))) << c;
}

}  // namespace

TEST(Sjis, OneCharacterFromUnicode) {
  struct Case {
    char32_t code;
    const char* sjis;
  } cases[] = {
      {U'A', "A"}, {U'山', "\x8E\x52"}, {U'＜', "\x81\x83"}, {U'≪', "\x81\xE1"},
      {U'\uFF71', "\xB1"},  // half-width katakana is one byte
      {U'\U0001F600', ""}, {U'\u00E9', ""}, {0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::UnicodeToSjis(c.code), c.sjis) << std::hex << unsigned(c.code);
}
