#include "adv/game/name_check.h"

#include <gtest/gtest.h>

#include "platform/sjis.h"

namespace {

using platform::ToSjis;

TEST(NameCheck, CutsFallOnCharacterBoundariesAndStopAtNul) {
  struct Case {
    std::string name;
    std::size_t max;
    std::string cut;
  } cases[] = {
      {ToSjis("やまだ"), 6, ToSjis("やまだ")},
      {ToSjis("やまだた"), 6, ToSjis("やまだ")},
      {ToSjis("やまだ"), 5, ToSjis("やま")},  // never half of "だ"
      {"a" + ToSjis("やま"), 4, "a" + ToSjis("や")},
      {ToSjis("や") + std::string("\0", 1) + ToSjis("ま"), 15, ToSjis("や")},
      {std::string("\x82\0", 2), 15, "\x82"},  // a lone lead byte stays alone
      {"", 6, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CutName(c.name, c.max), c.cut) << platform::ToUtf8(c.name) << " " << c.max;
}

TEST(NameCheck, EveryProblemOfAName) {
  const auto& given = RefusedGivenNames();
  struct Case {
    std::string name;
    NameProblem problem;
  } cases[] = {
      {"", NameProblem::NONE},
      {ToSjis("あかり"), NameProblem::NONE},
      {ToSjis("あかりa"), NameProblem::HALF_WIDTH},
      {ToSjis("ｱｶﾘ"), NameProblem::HALF_WIDTH},
      {"?" + ToSjis("あ"), NameProblem::HALF_WIDTH},  // what a character without a Shift-JIS form becomes
      {ToSjis("あ") + "\x82", NameProblem::HALF_WIDTH},  // a lead byte at the end
      {ToSjis("あ") + std::string("\x82\0\x82\xA0", 4), NameProblem::HALF_WIDTH},  // the walk stops at NUL
      {ToSjis("あ") + std::string("\0a", 2), NameProblem::NONE},
      {ToSjis("あ＠"), NameProblem::SYMBOL},
      {ToSjis("＝"), NameProblem::SYMBOL},
      {ToSjis("≪あ≫"), NameProblem::SYMBOL},  // not named in the warning, refused all the same
      {ToSjis("ましろ"), NameProblem::REFUSED},
      {ToSjis("こましろう"), NameProblem::REFUSED},  // a part is enough
      {ToSjis("％隋"), NameProblem::NONE},  // its bytes hold "謎" across the two characters
  };
  for (const Case& c : cases) EXPECT_EQ(CheckHeroName(c.name, &given), c.problem) << platform::ToUtf8(c.name);
  EXPECT_EQ(CheckHeroName(ToSjis("ましろ"), nullptr), NameProblem::NONE);
  EXPECT_EQ(CheckHeroName(ToSjis("ななし"), &RefusedFamilyNames()), NameProblem::REFUSED);
}

}  // namespace
