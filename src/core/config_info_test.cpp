/*
 * Tests the settings file code against real files in a fresh scratch current folder. It covers
 * what LoadConfig reads from each key form, what SaveConfig writes into an existing or missing
 * file, how key texts split at the first slash, and how EnsureTrailingSlash treats folder endings.
 */
#include "core/config_info.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>

#include "platform/files.h"
#include "test_support/scratch_dir.h"

namespace {

// Runs each test in a fresh current folder.
class ConfigTest : public testing::Test {
 protected:
  // A scratch folder that failed to come up stops the test before any file is touched.
  void SetUp() override { ASSERT_TRUE(scratch_.Ready()); }
  void Put(std::string_view text) {
    ASSERT_TRUE(platform::WriteFileAtomically(kFile, text.data(), text.size()));
  }
  static std::string Slurp() { return platform::FileText(kFile); }
  // Unlikely to lie beside the test executable, so the current folder is searched.
  static constexpr const char* kFile = "vesk_test_config.cfg";
  platform::ScratchDir scratch_{true};
};

TEST_F(ConfigTest, MissingFileGivesTheDefaultsOfTheKeys) {
  StartupSettings s;
  // Seeded to 99 to show that a missing pos resets both coordinates to 0.
  s.window_x = s.window_y = 99;
  ASSERT_EQ(LoadConfig(kFile, s), S_OK);
  EXPECT_EQ(s.module_folder, "");  // replaced even by nothing
  EXPECT_EQ(s.window_x, 0);
  EXPECT_EQ(s.window_y, 0);
  EXPECT_FALSE(s.full_screen);
  EXPECT_EQ(s.depth, 32);
  EXPECT_TRUE(s.use_sse);
  EXPECT_FALSE(s.use_d3d);
  EXPECT_FALSE(s.no_resolution_change);
}

TEST_F(ConfigTest, ReadsTheEngineKeys) {
  struct Case {
    const char* file;
    bool full_screen;
    int depth, x, y;
    bool sse, d3d, no_res;
  } cases[] = {
      {"[setting]\nscreen=FULL16\npos=-20,35\n", true, 16, -20, 35, true, false, false},
      {"[setting]\nscreen=full24\npos=7\n", false, 24, 7, 0, true, false, false},  // mode left alone
      {"[setting]\nscreen=Window\npos= 5,6\n", false, 32, 5, 6, true, false, false},
      {"[setting]\nscreen=full32\npos=5 ,6\n", true, 32, 5, 0, true, false, false},
      {"[setting]\npos=99999999999,-99999999999\n", false, 24, INT_MAX, INT_MIN, true, false, false},
      {"[setting]\npos=x,3\n", false, 24, 0, 0, true, false, false},
      {"[config]\nuse_sse=0\nuse_d3d=yes\nno_resolution_change_fullscreen=True\n", false, 24, 0, 0, true,
       false, true},
      {"[config]\nuse_sse=FALSE\nuse_d3d=TRUE\n", false, 24, 0, 0, false, true, false},
      {"\x01\x02[\xff\xfe\n=\n\n\n", false, 24, 0, 0, true, false, false},  // binary noise
      {"", false, 24, 0, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Put(c.file);
    StartupSettings s;
    // LoadConfig never sets depth 24, so a 24 in the results means the mode was left alone. "pos=5
    // ,6" gives y 0 because the comma must follow x directly.
    s.depth = 24;
    ASSERT_EQ(LoadConfig(kFile, s), S_OK);
    EXPECT_EQ(s.full_screen, c.full_screen);
    EXPECT_EQ(s.depth, c.depth);
    EXPECT_EQ(s.window_x, c.x);
    EXPECT_EQ(s.window_y, c.y);
    EXPECT_EQ(s.use_sse, c.sse);
    EXPECT_EQ(s.use_d3d, c.d3d);
    EXPECT_EQ(s.no_resolution_change, c.no_res);
  }
}

TEST_F(ConfigTest, SavesPositionAndModeBesideTheOtherKeys) {
  Put("; mine\r\n[system]\r\nmodule=plugins\r\n[Setting]\r\nScreen=window\r\n");
  StartupSettings s;
  s.window_x = -3;
  s.window_y = 40;
  s.full_screen = true;
  s.depth = 16;
  ASSERT_EQ(SaveConfig(kFile, s), S_OK);
  // The existing Screen key is rewritten in place under its own spelling, pos joins the same
  // section, and the comment and CRLF endings survive.
  EXPECT_EQ(Slurp(), "; mine\r\n[system]\r\nmodule=plugins\r\n[Setting]\r\nScreen=full16\r\npos=-3,40\r\n");

  StartupSettings back;
  LoadConfig(kFile, back);
  // module comes back from the untouched [system] section.
  EXPECT_EQ(back.module_folder, "plugins");
  EXPECT_EQ(back.window_x, -3);
  EXPECT_EQ(back.window_y, 40);
  EXPECT_TRUE(back.full_screen);
  EXPECT_EQ(back.depth, 16);

  // Depth 8 in full screen also saves as "full32"; windowed saves "window" whatever the depth.
  for (auto [full, depth, want] : {std::tuple{false, 16, "window"}, {true, 32, "full32"}, {true, 8, "full32"}}) {
    s.full_screen = full;
    s.depth = depth;
    SaveConfig(kFile, s);
    EXPECT_EQ(ConfigInfo(kFile).Read("setting/screen"), want);
  }
}

TEST_F(ConfigTest, SaveCreatesAMissingFileInTheCurrentFolder) {
  StartupSettings s;
  SaveConfig(kFile, s);
  // A new file gets the section header, then pos and screen in the order SaveConfig writes them.
  EXPECT_EQ(Slurp(), "[setting]\r\npos=0,0\r\nscreen=window\r\n");
}

TEST_F(ConfigTest, KeyTextsAreSplitAtTheFirstSlash) {
  Put("[a]\nb/c=deep\nb=plain\n[a b]\nc=spaced\n");
  ConfigInfo config(kFile);
  // The search finds the file in the current folder, so the full path is kept.
  EXPECT_EQ(config.Path(), scratch_.Path(kFile));  // found: the full path
  struct Case {
    const char* key;
    const char* want;
  } cases[] = {{"a/b", "plain"}, {"A/B", "plain"}, {"a/b/c", "deep"}, {"a/b tail", "plain"},
               {"a b/c", "spaced"}, {"a", ""}, {"/b", ""}, {"a/", ""}, {"", ""}};
  // "A/B" matches case-insensitively, "a/b/c" reads key "b/c", and "a b/c" reads section "a b".
  // Keys with no slash, an empty side or nothing read "".
  for (const Case& c : cases) EXPECT_EQ(config.Read(c.key), c.want) << c.key;
  // No slash and an empty name both write nothing, so the file stays byte for byte the same.
  config.Write("nokey", "x");  // nothing to write to
  config.Write("a/", "x");
  EXPECT_EQ(Slurp(), "[a]\nb/c=deep\nb=plain\n[a b]\nc=spaced\n");
}

TEST(ConfigInfo, EnsureTrailingSlash) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"plugins", "plugins/"}, {"plugins/", "plugins/"}, {"plugins\\", "plugins\\"}, {"", ""}};
  for (const Case& c : cases) {
    std::string s = c.in;
    EnsureTrailingSlash(s);
    EXPECT_EQ(s, c.out);
  }
}

}  // namespace
