#include "platform/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/files.h"
#include "test_support/scratch_dir.h"

namespace {

using platform::FindIniValue;
using platform::ReadIniString;
using platform::SetIniValue;
using platform::WriteIniString;

// Written by hand: odd case, blanks, quotes, comments, duplicates, a line without '=' and mixed
// line ends.
constexpr std::string_view kHandWritten =
    "; settings\r\n"
    "top=before any section\r\n"
    "[Setting]\r\n"
    "  Screen =  \"Full16\"  \r\n"
    "pos=-20,35\n"
    "screen=window\r\n"
    "just some words\r\n"
    "\r\n"
    "[setting]\r\n"
    "pos=1,2\r\n"
    "extra=only in the second\r\n"
    "[ System ]\r\n"
    "module = 'plugins'\r\n"
    "empty=\r\n"
    "inner=\"a\"b\"\r\n"
    "mixed='x\"\r\n"
    "eq=a=b\r\n"
    "[config]\r\n"
    ";use_d3d=true\r\n"
    "  ; use_sse=false\r\n"
    "use_d3d=TRUE";

TEST(Ini, ReadsAHandWrittenFile) {
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> want;
  } cases[] = {
      {"setting", "screen", "Full16"},  // case, blanks and quotes; the first duplicate wins
      {"SETTING", "POS", "-20,35"},
      {"setting", "extra", std::nullopt},  // only the first of two like-named sections counts
      {"system", "module", "plugins"},
      {"system", "empty", ""},
      {"system", "inner", "a\"b"},
      {"system", "mixed", "'x\""},  // quotes that do not match stay
      {"system", "eq", "a=b"},
      {"config", "use_d3d", "TRUE"},  // last line without a line end
      {"config", "use_sse", std::nullopt},
      {"config", ";use_d3d", std::nullopt},
      {"", "top", std::nullopt},
      {"setting", "just some words", std::nullopt},
      {"missing", "pos", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(FindIniValue(kHandWritten, c.section, c.key), c.want);
  }
}

TEST(Ini, ShiftJisNamesCompareExactlyWhileAsciiFolds) {
  // 0x83 0x41 is a double-byte character whose second byte is 'A'; with 'a' it is another one.
  std::string text = "[\x83\x41]\r\nk=upper\r\n[\x83\x61]\r\nk=lower\r\n";
  EXPECT_EQ(FindIniValue(text, "\x83\x41", "K"), "upper");
  EXPECT_EQ(FindIniValue(text, "\x83\x61", "k"), "lower");
  // "ゾーン": its first character ends in the byte of ']', which does not close the section.
  const std::string zone = "\x83]\x81[\x83\x93";
  EXPECT_EQ(FindIniValue("[" + zone + "]\r\nk=v\r\n", zone, "k"), "v");
  EXPECT_EQ(FindIniValue(SetIniValue("", zone, "k", "w"), zone, "k"), "w");
}

TEST(Ini, SettingValues) {
  struct Case {
    const char* name;
    std::string_view before;
    const char *section, *key, *value;
    std::string_view after;
  } cases[] = {
      {"replaces in place, keeping the key's spelling", "[Setting]\nScreen = full16 \n[x]\na=1\n",
       "setting", "SCREEN", "window", "[Setting]\r\nScreen=window\r\n[x]\r\na=1\r\n"},
      {"only the first duplicate", "[s]\nk=1\nk=2\n", "s", "k", "3", "[s]\r\nk=3\r\nk=2\r\n"},
      {"adds to the section after its last line", "[s]\na=1\n\n[t]\nb=2", "s", "c", "3",
       "[s]\r\na=1\r\nc=3\r\n\r\n[t]\r\nb=2\r\n"},
      {"adds to an empty section", "[s]\n[t]\n", "s", "c", "3", "[s]\r\nc=3\r\n[t]\r\n"},
      {"adds a section at the end", "; hi\r\n[s]\r\na=1\r\n", "setting", "pos", "-20,35",
       "; hi\r\n[s]\r\na=1\r\n[setting]\r\npos=-20,35\r\n"},
      {"empty text", "", "setting", "screen", "full32", "[setting]\r\nscreen=full32\r\n"},
      {"ignores a commented key", "[s]\n;k=1\n", "s", "k", "2", "[s]\r\n;k=1\r\nk=2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string after = SetIniValue(c.before, c.section, c.key, c.value);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(FindIniValue(after, c.section, c.key), c.value);
  }
}

class IniFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scratch_.Ready()); }
  void Put(std::string_view text) { ASSERT_TRUE(platform::WriteFileAtomically(path_, text.data(), text.size())); }
  std::string Get() { return platform::FileText(path_); }
  platform::ScratchDir scratch_;
  std::string path_ = scratch_.Path("config.cfg");
};

TEST_F(IniFileTest, RoundTripThroughTheFile) {
  EXPECT_EQ(ReadIniString(path_, "setting", "pos", "dflt"), "dflt");  // missing file
  ASSERT_TRUE(WriteIniString(path_, "setting", "pos", "10,20"));   // creates it
  ASSERT_TRUE(WriteIniString(path_, "setting", "screen", "full16"));
  ASSERT_TRUE(WriteIniString(path_, "setting", "POS", "-5,7"));
  EXPECT_EQ(Get(), "[setting]\r\npos=-5,7\r\nscreen=full16\r\n");
  EXPECT_EQ(ReadIniString(path_, "Setting", "Screen"), "full16");

  Put(kHandWritten);
  ASSERT_TRUE(WriteIniString(path_, "setting", "screen", "full32"));
  EXPECT_EQ(ReadIniString(path_, "setting", "screen"), "full32");
  EXPECT_EQ(ReadIniString(path_, "system", "module"), "plugins");  // the rest is kept
  EXPECT_EQ(ReadIniString(path_, "config", "use_d3d"), "TRUE");
  std::string text = Get();
  for (std::size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
    ASSERT_EQ(text[i - 1], '\r') << "bare line feed at " << i;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("just some words\r\n"), std::string::npos);
}

TEST_F(IniFileTest, LongValuesAreCutOnACharacterBoundary) {
  std::string a(1500, 'a');
  std::string sjis = std::string(1022, 'b') + "\x82\xA0" + "c";  // a double-byte character at 1022
  Put("[s]\r\na=" + a + "\r\nj=" + sjis + "\r\n");
  EXPECT_EQ(ReadIniString(path_, "s", "a"), a.substr(0, 1023));
  EXPECT_EQ(ReadIniString(path_, "s", "j"), sjis.substr(0, 1022));
  EXPECT_EQ(ReadIniString(path_, "s", "a", "", 4), "aaa");
}

TEST_F(IniFileTest, BadFilesGiveTheFallbackAndAreNotClobbered) {
  // A binary file reads without harm.
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  Put(binary);
  EXPECT_EQ(ReadIniString(path_, "setting", "pos", "x"), "x");

  // An enormous file is not a settings file: it reads as missing and is left alone.
  std::string huge = "[setting]\r\npos=1,2\r\n" + std::string(platform::kMaxIniFileSize, ';');
  Put(huge);
  EXPECT_EQ(ReadIniString(path_, "setting", "pos", "x"), "x");
  EXPECT_FALSE(WriteIniString(path_, "setting", "pos", "3,4"));
  EXPECT_EQ(Get().size(), huge.size());

  // A folder in its place is no file.
  std::string folder = scratch_.Path("sub");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  EXPECT_EQ(ReadIniString(folder, "s", "k", "x"), "x");
  EXPECT_FALSE(WriteIniString(folder, "s", "k", "v"));
}

TEST_F(IniFileTest, RefusesTextsThatWouldBreakTheFile) {
  Put("[s]\r\nk=1\r\n");
  const char* bad[][3] = {{"s", "k", "1\r\n[t]"}, {"s", "k\n", "1"}, {"s\r", "k", "1"},
                          {"s", "a=b", "1"},       {"s]", "k", "1"},  {"s\x83", "k", "1"}};
  for (auto& b : bad) EXPECT_FALSE(WriteIniString(path_, b[0], b[1], b[2])) << b[0] << "/" << b[1];
  EXPECT_EQ(Get(), "[s]\r\nk=1\r\n");
  // A double-byte character ending in the byte of ']' is no ']'.
  EXPECT_TRUE(WriteIniString(path_, "\x83]", "k", "2"));
  EXPECT_EQ(ReadIniString(path_, "\x83]", "k"), "2");
}

}  // namespace
