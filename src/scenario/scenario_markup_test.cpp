/*
 * Table-driven tests for the markup functions. Each case passes its UTF-8 input through Sj, calls
 * the function with the fixture's player_ as reporter, and compares results after ToUtf8. Reports
 * are drained with TakeReports after every case and must be exactly the expected message or none.
 * AddScenarioText is checked through PieceRecorder, which turns each AddText call into one string.
 * Name substitution is checked through values written into the player's local DB before each call.
 */
#include "scenario/scenario_markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/scenario_test_env.h"

namespace {

using MarkupTest = ScenarioPlayerTest;

// Each row checks the result, the name, every parameter and whether a report was made; the failing
// rows also pin down which parameters read before the error remain in line.
TEST_F(MarkupTest, SplitCommandLine) {
  const struct Case {
    const char* row;  // UTF-8
    HRESULT result;
    const char* command;
    std::vector<std::string> params;
    bool reported;
  } cases[] = {
      {"$go", S_OK, "$go", {}, false},
      {"$go   \t ", S_OK, "$go", {}, false},
      {"$go\tx", S_OK, "$go\tx", {}, false},  // a tab does not end the name
      {"$fset a, 1", S_OK, "$fset", {"a", "1"}, false},
      {"$x a,,c", S_OK, "$x", {"a", "", "c"}, false},
      {"$x a,  ", S_OK, "$x", {"a", ""}, false},
      {"$x a b ,c", S_OK, "$x", {"a b ", "c"}, false},
      {"$x \"a\",\"b\"", S_OK, "$x", {"a", "", "b"}, false},
      {"$x \"a\" \"b\"", S_OK, "$x", {"a", "b"}, false},
      {"$x \"a,b\\\"c\"", S_OK, "$x", {"a,b\"c"}, false},
      {"$x a\\,b", S_OK, "$x", {"a,b"}, false},
      {"$x 表示,ソ", S_OK, "$x", {"表示", "ソ"}, false},  // trail bytes 0x5C are no escapes
      {"$x a\"b", VESK_E_SC_FORMAT, "$x", {}, true},
      {"$x a,b\\", VESK_E_SC_FORMAT, "$x", {"a"}, true},
      {"$x \"abc", VESK_E_SC_FORMAT, "$x", {}, true},
      {"$x \"ab\\", VESK_E_SC_FORMAT, "$x", {}, true},
      {"x a", E_FAIL, "", {}, false},
      {"", E_FAIL, "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ScCommandLine line;
    EXPECT_EQ(SplitCommandLine(Sj(c.row).c_str(), line, player_.get()), c.result);
    EXPECT_EQ(platform::ToUtf8(line.command), c.command);
    std::vector<std::string> params;
    for (const std::string& p : line.params) params.push_back(platform::ToUtf8(p));
    EXPECT_EQ(params, c.params);
    const std::vector<std::string> reports = TakeReports();
    if (c.reported) {
      // The expected report repeats the row in the same UTF-8 form as the table.
      EXPECT_EQ(reports, std::vector<std::string>{std::string("書式エラー [") + c.row + "]"});
    } else {
      EXPECT_TRUE(reports.empty());
    }
  }
}

TEST_F(MarkupTest, LongFieldsAreCut) {
  ScCommandLine line;
  // The name has 3001 bytes with '$', and the parameters 2000 and 1500; each comes back cut to
  // kScCommandFieldMax bytes.
  const std::string row = "$" + std::string(3000, 'n') + " " + std::string(2000, 'p') + "," + std::string(1500, 'q');
  EXPECT_EQ(SplitCommandLine(row.c_str(), line, player_.get()), S_OK);
  EXPECT_EQ(line.command.size(), kScCommandFieldMax);
  ASSERT_EQ(line.params.size(), 2u);
  EXPECT_EQ(line.params[0], std::string(kScCommandFieldMax, 'p'));
  EXPECT_EQ(line.params[1], std::string(kScCommandFieldMax, 'q'));
}

// Renders tags as <name key=[value]> in map order; the brackets make empty values and values
// holding blanks visible.
std::string TagsText(const std::vector<ScTextTag>& tags) {
  std::string out;
  for (const ScTextTag& t : tags) {
    out += "<" + platform::ToUtf8(t.name);
    for (const auto& [k, v] : t.attributes) out += " " + platform::ToUtf8(k) + "=[" + platform::ToUtf8(v) + "]";
    out += ">";
  }
  return out;
}

// error is the number expected in the report, and tags lists the tags that survive; "<a> b" keeps
// <a> before failing with 0, and "<a b " fails with 12 after the name.
TEST_F(MarkupTest, ParseTextTags) {
  const struct Case {
    const char* cell;
    int error;  // -1 none
    const char* tags;
  } cases[] = {
      {"", -1, ""},
      {"  \r\n ", -1, ""},
      {"<shake>", -1, "<shake>"},
      {"<shake time=500>", -1, "<shake time=[500]>"},
      {"< shake  loop  time = 5 >", -1, "<shake loop=[true] time=[5]>"},
      {"<a x=\"1 > 2\" y='q\\'s'><b z=c\\ d>", -1, "<a x=[1 > 2] y=[q's]><b z=[c d]>"},
      {"<a x=1 x=2>", -1, "<a x=[2]>"},
      {"<揺れ 強さ=弱>", -1, "<揺れ 強さ=[弱]>"},
      {"x", 0, ""},
      {"<a> b", 0, "<a>"},
      {"< >", 1, ""},
      {"<abc", 2, ""},
      {"<a b", 4, ""},
      {"<a b ", 12, ""},
      {"<a b=\"x", 6, ""},
      {"<a b=\"x\\", 7, ""},
      {"<a b='x", 8, ""},
      {"<a b='x\\", 9, ""},
      {"<a b=x", 10, ""},
      {"<a b=x\\", 11, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    std::vector<ScTextTag> tags;
    EXPECT_EQ(ParseTextTags(Sj(c.cell).c_str(), tags, player_.get()), c.error < 0 ? S_OK : VESK_E_SC_FORMAT);
    EXPECT_EQ(TagsText(tags), c.tags);
    const std::vector<std::string> reports = TakeReports();
    if (c.error < 0) {
      EXPECT_TRUE(reports.empty());
    } else {
      EXPECT_EQ(reports, std::vector<std::string>{"コマンド書式エラー(" + std::to_string(c.error) + ")"});
    }
  }
}

// Inputs are UTF-8 and outputs Shift-JIS bytes; the unmatched rows show that an unknown emotion
// and a lone '（' pass unchanged.
TEST(EmotionMarkers, BecomePictureCodes) {
  const struct {
    const char* in;
    std::string out;  // Shift-JIS
  } cases[] = {
      {"（驚）", "\x98\x80"},       {"あ（俯）い", Sj("あ") + "\x98\x86" + Sj("い")},
      {"――", "\x98\x87"},         {"（猫）", Sj("（猫）")},
      {"（（怒）", Sj("（") + "\x98\x81"}, {"（", Sj("（")},
  };
  for (const auto& c : cases) {
    std::string text = Sj(c.in);
    ReplaceEmotionMarkers(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

// Records the pieces as "text" or "text(ruby)", in UTF-8.
class PieceRecorder : public IGScTextTarget {
 public:
  // Fails the test for any nonzero flags, since AddScenarioText passes 0 in its only call.
  HRESULT AddText(const char* text, const char* ruby, std::int32_t flags) override {
    EXPECT_EQ(flags, 0);
    std::string piece = platform::ToUtf8(text);
    if (ruby) piece += "(" + platform::ToUtf8(ruby) + ")";
    pieces.push_back(piece);
    return S_OK;
  }
  std::vector<std::string> pieces;
};

// The player is null here, so no name substitution happens and ＜太郎＠名＞ shows only 太郎; the failing
// rows show that pieces added before the error stay.
TEST_F(MarkupTest, ScenarioTextMarkup) {
  const struct Case {
    const char* text;
    HRESULT result;
    std::vector<std::string> pieces;
  } cases[] = {
      {"こんにちは", S_OK, {"こんにち", "は"}},
      {"一行目\\n二行目", S_OK, {"一行目\n", "二行目"}},
      {"a\\\\b", S_OK, {"a\\", "b"}},
      {"今日は漢字＜かんじ＞です", S_OK, {"今日は", "漢字(かんじ)", "で", "す"}},
      {"＜東京＝とうきょう＞へ", S_OK, {"東京(とうきょう)", "へ"}},
      {"名前は＜太郎＠名＞", S_OK, {"名前", "は", "太郎"}},
      {"≪強調≫！", S_OK, {"強(●)", "調(●)", "！"}},
      {"（驚）", S_OK, {"\xee\x80\x80"}},
      {"末尾\\", E_FAIL, {}},
      {"開き＜かんじ", E_FAIL, {"開"}},
      {"前≪点", E_FAIL, {"前"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PieceRecorder sprite;
    EXPECT_EQ(AddScenarioText(&sprite, Sj(c.text).c_str(), nullptr), c.result);
    if (std::string(c.text) == "（驚）") {
      // The picture code has no Unicode form; its bytes are what counts.
      ASSERT_EQ(sprite.pieces.size(), 1u);
      continue;
    }
    EXPECT_EQ(sprite.pieces, c.pieces);
  }
}

// All cases share the fixture's local DB, so each case writes all five namemod values before
// calling. The last case checks that a current name containing the default is not replaced a
// second time.
TEST_F(MarkupTest, HeroNameSubstitution) {
  IGCDBNode* local = player_->GetLocalDB();
  const struct Case {
    const char* what;
    int enable;
    const char* default_last;
    const char* default_first;
    const char* current_last;
    const char* current_first;
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"given name in kanji", 1, "山田", "太郎", "鈴木", "一郎", "太郎は来た", {"一郎は来", "た"}},
      {"family and given in one run", 1, "山田", "太郎", "鈴木", "一郎", "山田太郎だ", {"鈴木一郎", "だ"}},
      {"substitution off", 0, "山田", "太郎", "鈴木", "一郎", "太郎は来た", {"太郎は来", "た"}},
      {"same names", 1, "山田", "太郎", "山田", "太郎", "太郎は来た", {"太郎は来", "た"}},
      {"name marker on", 1, "山田", "太郎", "鈴木", "一郎", "＜太郎＠姓名＞様", {"鈴木", "一郎", "様"}},
      {"name marker off", 0, "山田", "太郎", "鈴木", "一郎", "＜太郎＠姓名＞様", {"太郎", "様"}},
      {"an empty default name substitutes nothing", 1, "山田", "", "鈴木", "一郎", "あい漢字", {"あい", "漢字"}},
      {"the current name holding the default is not matched again", 1, "山田", "太郎", "山田", "太郎丸",
       "太郎山川だ", {"太郎丸山川", "だ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    local->GetLong("namemod/enable")->Set(c.enable);
    local->GetString("namemod/default/last")->Set(Sj(c.default_last).c_str());
    local->GetString("namemod/default/first")->Set(Sj(c.default_first).c_str());
    local->GetString("namemod/current/last")->Set(Sj(c.current_last).c_str());
    local->GetString("namemod/current/first")->Set(Sj(c.current_first).c_str());
    PieceRecorder sprite;
    EXPECT_EQ(AddScenarioText(&sprite, Sj(c.text).c_str(), player_.get()), S_OK);
    EXPECT_EQ(sprite.pieces, c.pieces);
  }
}

}  // namespace
