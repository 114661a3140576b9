/*
 * Checks the script parser and the key-name lookup against exact expectations. One script mixes
 * every event kind with CRLF and LF ends, blank lines, comments, leading blanks and tabs. Text
 * lines check decoding and the trimming of the rest of the line. Table cases pin each error
 * message and its line number. The last test checks VkKeyScanA and KeyFromName, including their
 * edge cases.
 */
#include "platform/input_script.h"

#include <gtest/gtest.h>

#include "platform/virtual_keys.h"

namespace {

using platform::ParseInputScript;
using platform::ScriptEvent;

TEST(InputScript, ReadsEveryKindOfEvent) {
  std::vector<ScriptEvent> ev;
  std::string error;
  // Eleven lines yield nine events, because the comment and blank lines are skipped.
  ASSERT_TRUE(ParseInputScript("# replay\r\n"
                               "0 key down Return\r\n"
                               "\n"
                               "  16\tkey up keypad8\n"
                               "20 key down vk189\n"
                               "100 move -5 600\n"
                               "120 press left\n"
                               "120 release right\n"
                               "130 double middle\n"
                               "200 wheel -2\n"
                               "5000 quit",
                               &ev, &error))
      << error;
  ASSERT_EQ(ev.size(), 9u);
  EXPECT_EQ(ev[0].kind, ScriptEvent::KEY_DOWN);
  EXPECT_EQ(ev[0].a, VK_RETURN);
  EXPECT_EQ(ev[1].time, 16u);
  // The lower-case "keypad8" is accepted and maps to the eighth keypad digit.
  EXPECT_EQ(ev[1].a, VK_NUMPAD0 + 8);
  // "vk189" names a key by its number, which is VK_OEM_MINUS.
  EXPECT_EQ(ev[2].a, VK_OEM_MINUS);
  EXPECT_EQ(ev[3].kind, ScriptEvent::MOVE);
  EXPECT_EQ(ev[3].a, -5);
  EXPECT_EQ(ev[3].b, 600);
  EXPECT_EQ(ev[4].kind, ScriptEvent::PRESS);
  EXPECT_EQ(ev[5].kind, ScriptEvent::RELEASE);
  // A release of a button other than the one pressed is accepted, because the parser does not pair
  // presses with releases.
  EXPECT_EQ(ev[5].a, 1);
  EXPECT_EQ(ev[6].kind, ScriptEvent::DOUBLE);
  EXPECT_EQ(ev[6].a, 2);
  EXPECT_EQ(ev[7].a, -2);
  EXPECT_EQ(ev[8].kind, ScriptEvent::QUIT);
  EXPECT_EQ(ev[8].time, 5000u);
}

TEST(InputScript, TextIsTheRestOfTheLineAsCharacters) {
  std::vector<ScriptEvent> ev;
  std::string error;
  // The blanks after "text" and the trailing tab and CR are dropped while the inner space stays.
  // The last line, without a line end, is a bare compose.
  ASSERT_TRUE(ParseInputScript("5 text  山田 太郎\t\r\n6 text \xF0\x9F\x98\x80x\n7 compose やま\n8 compose", &ev, &error))
      << error;
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[2].kind, ScriptEvent::COMPOSE);
  EXPECT_EQ(ev[2].text, U"やま");
  EXPECT_EQ(ev[3].text, U"");
  EXPECT_EQ(ev[0].kind, ScriptEvent::TEXT);
  EXPECT_EQ(ev[0].text, U"山田 太郎");
  // The four-byte UTF-8 sequence becomes a single char32_t.
  EXPECT_EQ(ev[1].text, U"\U0001F600x");
}

TEST(InputScript, BadLinesAreNamedWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"x key down A", "line 1: bad time 'x'"},
      {"-1 quit", "line 1: bad time '-1'"},
      {"99999999999 quit", "line 1: bad time '99999999999'"},
      {"0 quit\n\n5", "line 3: missing event"},
      {"0 key down Nope", "line 1: unknown key 'Nope'"},
      {"0 key press A", "line 1: expected 'key down|up <name>'"},
      {"0 move 1", "line 1: expected 'move <x> <y>' within +-32767"},
      {"0 move 1 40000", "line 1: expected 'move <x> <y>' within +-32767"},
      {"0 press thumb", "line 1: expected 'press left|right|middle'"},
      {"0 wheel 0", "line 1: expected 'wheel <notches>', not 0, within +-273"},
      {"0 wheel 274", "line 1: expected 'wheel <notches>', not 0, within +-273"},
      {"0 quit now", "line 1: expected 'quit' alone"},
      {"0 jump", "line 1: unknown event 'jump'"},
      {"0 text", "line 1: expected 'text <characters>'"},
      {"0 text \t ", "line 1: expected 'text <characters>'"},
      {"0 text \xE5\xB1", "line 1: text is not UTF-8"},
      {"0 text \xC0\xAF", "line 1: text is not UTF-8"},
      {"0 text \xED\xA0\x80", "line 1: text is not UTF-8"},
      {"0 compose \xFF", "line 1: compose is not UTF-8"},
      {"10 quit\n9 quit", "line 2: time goes back"},
      {"0 wait", "line 1: expected 'wait <what>'"},
      {"0 click  ", "line 1: expected 'click <what>'"},
      {"0 dump", "line 1: expected 'dump <label>'"},
  };
  // Each case gets fresh vectors; error text is compared exactly, so a wording change in ParseLine
  // must be made here too.
  for (const Case& c : cases) {
    std::vector<ScriptEvent> ev;
    std::string error;
    EXPECT_FALSE(ParseInputScript(c.text, &ev, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(VirtualKeys, NamesAndTheMinusKey) {
  // The low byte of VkKeyScanA is the key code and the high byte the shift state, so 'A' carries
  // the 0x100 shift bit.
  EXPECT_EQ(platform::VkKeyScanA('-') & 0xFF, 189);
  EXPECT_EQ(platform::VkKeyScanA('a'), 'A');
  EXPECT_EQ(platform::VkKeyScanA('A'), 'A' | 0x100);
  EXPECT_EQ(platform::KeyFromName("escape"), VK_ESCAPE);
  EXPECT_EQ(platform::KeyFromName("F10"), VK_F10);
  EXPECT_EQ(platform::KeyFromName("f24"), VK_F1 + 23);
  EXPECT_EQ(platform::KeyFromName("z"), 'Z');
  EXPECT_EQ(platform::KeyFromName("7"), '7');
  // Each name here is one past a range (F1 to F24, vk0 to vk255, Keypad0 to Keypad9) or is empty.
  EXPECT_FALSE(platform::KeyFromName("F25"));
  EXPECT_FALSE(platform::KeyFromName("vk256"));
  EXPECT_FALSE(platform::KeyFromName("Keypad10"));
  EXPECT_FALSE(platform::KeyFromName(""));
}

}  // namespace
