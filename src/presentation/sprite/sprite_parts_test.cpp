/*
 * Checks how VeskSpriteParts parses state lists and looks names up, reading the set back through
 * GetState in ascending order.
 */
#include "presentation/sprite/sprite_parts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> States(VeskSpriteParts& s) {
  std::vector<std::string> out;
  // GetState returns null past the last name, which ends the loop.
  for (std::int32_t i = 0; const char* name = s.GetState(i); ++i) out.push_back(name);
  return out;
}

using Names = std::vector<std::string>;

TEST(SpriteParts, StateListsAreKeptInAscendingOrder) {
  struct Case {
    const char* set;
    const char* add;
    const char* remove;
    Names expected;
  } cases[] = {
      {"on|focus", "", "", {"focus", "on"}},
      {"", "", "", {}},
      {"on|on|focus", "focus", "", {"focus", "on"}},
      {"||on|", "|", "", {"on"}},
      {"on |focus", "", "", {"focus", "on "}},       // blanks belong to the name
      {"on|focus", "disable", "focus|select", {"disable", "on"}},
      {"on", "", "On", {"on"}},                       // case-sensitive
      // "\x83\x7C" is a double-byte character whose trail byte is "|": not a separator.
      {"\x83\x7C|on", "", "", {"on", "\x83\x7C"}},
  };
  // Each case uses a fresh sprite: it sets, adds and removes, then compares the names in set
  // order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    VeskSpriteParts s;
    EXPECT_EQ(s.GetFlags(), 1u);
    // The preset "old" must be gone afterwards, which shows that SetStates empties the set before
    // adding.
    s.SetStates("old");
    EXPECT_EQ(s.SetStates(c.set), 0);
    EXPECT_EQ(s.AddStates(c.add), 0);
    EXPECT_EQ(s.RemoveStates(c.remove), 0);
    EXPECT_EQ(States(s), c.expected);
  }
}

TEST(SpriteParts, LookUps) {
  VeskSpriteParts s;
  s.SetStates("on|focus");
  EXPECT_STREQ(s.GetState(0), "focus");
  EXPECT_STREQ(s.GetState(1), "on");
  EXPECT_EQ(s.GetState(-1), nullptr);
  EXPECT_EQ(s.GetState(2), nullptr);
  EXPECT_TRUE(s.HasState("on"));
  EXPECT_FALSE(s.HasState("ON"));
  EXPECT_FALSE(s.HasState(nullptr));
  // Both are constant answers of every parts sprite.
  EXPECT_EQ(s.GetPendingCount(), 0);
  EXPECT_EQ(s.GetReserved(), 0);
}

}  // namespace
