/*
 * Tests label jumps, calls, returns, exits, read marks, seeking to a saved line and the scoping of
 * lasting effects. The fixture loads two tables: "main" holds big label A with sub-label b, big
 * label B with sub-label c, and & label S with sub-label X; "other" holds big label C and & label
 * T. Op turns a short text command into one Do* call. Stack() and TakeReports() then show the
 * resulting call stack as "label:row:line" levels joined by " / " and the messages reported. A
 * report is prefixed "[file(row):line]" only while a level exists.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "scenario/db_read.h"
#include "test_support/scenario_test_env.h"

namespace {

// Line numbers match row numbers here, so every expected stack entry shows the same number twice.
const char* const kMain =
    "%line%,%seq%,%text%\n"
    "1,@A,\n"
    "2,,テキストA\n"
    "3,*b,\n"
    "4,,テキストAb\n"
    "5,@B,\n"
    "6,*c,\n"
    "7,&S,\n"
    "8,,サブS\n"
    "9,*X,\n"
    "10,,サブSX\n";
// C can only be reached by go through the full-name fallback, because no "A.C" label exists.
const char* const kOther =
    "%line%,%seq%\n"
    "1,@C\n"
    "2,$return\n"
    "3,&T\n";

class LabelsTest : public ScenarioPlayerTest {
 protected:
  void SetUp() override {
    ScenarioPlayerTest::SetUp();
    ASSERT_EQ(AddFile("main", kMain), S_OK);
    ASSERT_EQ(AddFile("other", kOther), S_OK);
  }
  // Runs one operation: "go X", "goex X", "gosub T R", "return", "exit [code]"; a leading
  // "check " sets the check flag. Names are UTF-8.
  HRESULT Op(const std::string& text) {
    std::istringstream in(text);
    std::string word, a, b;
    in >> word;
    bool check = false;
    if (word == "check") {
      check = true;
      in >> word;
    }
    in >> a >> b;
    const std::string sa = Sj(a), sb = Sj(b);
    if (word == "go") return player_->DoGo(sa.c_str(), check);
    if (word == "goex") return player_->DoGoEx(sa.c_str(), check);
    if (word == "gosub") return player_->DoGosub(sa.c_str(), sb.c_str(), check);
    if (word == "return") return player_->DoReturn(check);
    if (word == "exit") return player_->DoExit(a.empty() ? nullptr : sa.c_str(), check);
    ADD_FAILURE() << "unknown operation " << text;
    return E_FAIL;
  }
};

// Each case restarts the player, so it starts from an empty stack. Only the result of the last op
// is compared. In the full-name-only case, "go X" inside S resolves to S.X through the big-label
// prefix, while gosub's target "X" finds nothing.
TEST_F(LabelsTest, JumpsCallsAndReturns) {
  const struct Case {
    const char* what;
    std::vector<std::string> ops;  // the first is made from an empty stack
    HRESULT last;
    const char* stack;
    std::vector<std::string> reports;
  } cases[] = {
      {"a sub-label of the current big label", {"go A", "go b"}, S_OK, "A.b:3:3", {}},
      {"a big label", {"go A", "go B"}, S_OK, "B:5:5", {}},
      {"a big label in another file", {"go A", "go C"}, S_OK, "C:1:1", {}},
      {"the full name of a sub-label", {"go A", "go A.b"}, S_OK, "A.b:3:3", {}},
      {"a sub-label of another big label", {"go A", "go B.c"}, E_FAIL, "A:1:1",
       {"[main(1):1] go:飛び先が、他の大ラベルまたはサブラベルに属している(B.c)"}},
      {"an & label by go", {"go A", "go S"}, E_FAIL, "A:1:1", {"[main(1):1] go:飛び先が、サブラベルです(S)"}},
      {"an & label by go-ex", {"go A", "goex S"}, S_OK, "S:7:7", {}},
      {"a missing label", {"go A", "go Z"}, E_FAIL, "A:1:1", {"[main(1):1] go:指定ラベルが見つからない:(Z);"}},
      {"a missing label on an empty stack pushes nothing", {"go Z"}, E_FAIL, "",
       {"go:指定ラベルが見つからない:(Z);"}},
      {"a sub-label name alone on an empty stack", {"go b"}, E_FAIL, "", {"go:指定ラベルが見つからない:(b);"}},
      {"gosub", {"go A", "gosub S b"}, S_OK, "A.b:3:3 / S:7:7", {}},
      {"gosub and return", {"go A", "gosub S b", "return"}, S_OK, "A.b:3:3", {}},
      {"gosub to a sub-label of an & label", {"go A", "gosub S.X b"}, S_OK, "A.b:3:3 / S.X:9:9", {}},
      {"gosub looks the target up by its full name only", {"go A", "gosub S b", "go X", "gosub X X"}, E_FAIL,
       "A.b:3:3 / S.X:9:9", {"[main(9):9] gosub:飛び先ラベルが見つからない(X)"}},
      {"from an & label to a big label", {"go A", "gosub S b", "go B"}, E_FAIL, "A.b:3:3 / S:7:7",
       {"[main(7):7] go:サブラベル内から、大ラベルへのgoはできません(B)"}},
      {"gosub to a big label", {"go A", "gosub B b"}, E_FAIL, "A.b:3:3",
       {"[main(3):3] gosub:飛び先ラベルがサブラベルではありません(B)"}},
      {"gosub without its return label calls nothing", {"go A", "gosub S nowhere"}, E_FAIL, "A:1:1",
       {"[main(1):1] go:指定ラベルが見つからない:(nowhere);", "[main(1):1] gosub:戻り先ラベル設定失敗(nowhere)"}},
      {"return from the outermost level", {"go A", "return"}, S_OK, "", {}},
      {"exit", {"go A", "gosub S b", "exit done"}, S_OK, "", {}},
      {"go in check mode", {"go A", "check go B"}, S_OK, "A:1:1", {}},
      {"a wrong go in check mode", {"go A", "check go S"}, E_FAIL, "A:1:1",
       {"[main(1):1] go:飛び先が、サブラベルです(S)"}},
      {"gosub in check mode", {"go A", "check gosub S b"}, S_OK, "A:1:1", {}},
      {"return and exit in check mode", {"go A", "gosub S b", "check return", "check exit"}, S_OK,
       "A.b:3:3 / S:7:7", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // TakeReports straight after the restart discards messages left by the previous case.
    player_->Restart(nullptr);
    TakeReports();
    HRESULT r = S_OK;
    for (const std::string& op : c.ops) r = Op(op);
    EXPECT_EQ(r, c.last);
    EXPECT_EQ(Stack(), c.stack);
    EXPECT_EQ(TakeReports(), c.reports);
  }
}

TEST_F(LabelsTest, ExitWritesTheCode) {
  const struct {
    const char* op;
    const char* code;
  } cases[] = {{"exit done", "done"}, {"exit", ""}};
  for (const auto& c : cases) {
    system_->GetString("exit/code")->Set("before");
    ASSERT_EQ(Op("go A"), S_OK);
    // Check mode returns before the stack is emptied or the code is written, so "before" survives.
    EXPECT_EQ(Op(std::string("check ") + c.op), S_OK);
    EXPECT_STREQ(system_->GetString("exit/code")->Get(), "before");
    EXPECT_EQ(Op(c.op), S_OK);
    EXPECT_STREQ(system_->GetString("exit/code")->Get(), c.code);
    EXPECT_TRUE(player_->IsCallStackEmpty());
    EXPECT_EQ(player_->CurrentLevel(), nullptr);
  }
}

// A read mark stores the highest line reached under "labels/<full name>".
TEST_F(LabelsTest, EnteringALabelMarksItRead) {
  IGCDBNode* global = player_->GetGlobalDB();
  ASSERT_EQ(Op("go A"), S_OK);
  EXPECT_EQ(ReadDbLong(global, "labels/A"), 1);
  ASSERT_EQ(Op("go b"), S_OK);
  EXPECT_EQ(ReadDbLong(global, "labels/A.b"), 3);
  // The mark is 3 and the line is 2, so MarkLineRead reports the line as already read and leaves
  // the mark alone.
  player_->CurrentLevel()->line = 2;  // an earlier line does not lower the mark
  EXPECT_TRUE(player_->MarkLineRead());
  EXPECT_EQ(ReadDbLong(global, "labels/A.b"), 3);
  player_->CurrentLevel()->line = 4;
  EXPECT_FALSE(player_->MarkLineRead());
  EXPECT_EQ(ReadDbLong(global, "labels/A.b"), 4);
}

TEST_F(LabelsTest, SeekLabelLine) {
  const struct {
    const char* label;
    std::int32_t line;
    HRESULT result;
    const char* stack;
  } cases[] = {
      {"A", 2, S_OK, "A:2:2"},
      {"A", 8, S_OK, "A:8:8"},  // past the label's end, in the same file
      {"A.b", 4, S_OK, "A.b:4:4"},
      {"A", 1, S_OK, "A:1:1"},
      {"A", 99, E_FAIL, "A:1:1"},
      {"nowhere", 1, E_FAIL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.line));
    player_->Restart(nullptr);
    EXPECT_EQ(player_->SeekLabelLine(Sj(c.label).c_str(), c.line), c.result);
    EXPECT_EQ(Stack(), c.stack);
  }
}

// Lasting effects belong to the big label and call depth that started them.
TEST_F(LabelsTest, LastingEffectsFollowTheLabels) {
  // An exec_count of 0 matches the fixture's run depth, so each added effect counts as this run's
  // unless it is changed afterwards.
  auto add = [&](const char* name, std::int32_t level, const char* label, bool keep) {
    ref_ptr<IGCDBNode> effect(new VeskCDBNode());
    effect->GetLong("sys/stack_level")->Set(level);
    effect->GetLong("sys/exec_count")->Set(0);
    effect->GetString("sys/label")->Set(label);
    ASSERT_EQ(player_->AddContinualEffect(name, effect.get()), S_OK);
    if (keep) ASSERT_EQ(player_->MarkContinualEffect(name), S_OK);
  };
  auto names = [&]() {
    std::string out;
    IGCDBNode* continual = player_->GetPageNode()->FindNode("effect/continual");
    for (const char* n : {"a", "s", "kept", "other"})
      if (continual && continual->FindChild(n)) out += std::string(out.empty() ? "" : " ") + n;
    return out;
  };
  // Trace: "return" drops from depth 2 to 1, which removes "s" (level 2, unmarked). It re-anchors
  // "kept" to level 1 and label "A", and clears its mark. "other" is skipped because its count of
  // 5 belongs to another run. "go B" then removes "a" and "kept", which sit at level 1 under "A"
  // while the current big label is now "B".
  ASSERT_EQ(Op("go A"), S_OK);
  add("a", 1, "A", false);
  ASSERT_EQ(Op("go b"), S_OK);  // a sub-label of the same big label
  EXPECT_EQ(names(), "a");
  ASSERT_EQ(Op("gosub S b"), S_OK);  // deeper
  add("s", 2, "S", false);
  add("kept", 2, "S", true);
  add("other", 1, "A", false);
  player_->GetPageNode()->GetLong("effect/continual/other/sys/exec_count")->Set(5);  // another run's
  EXPECT_EQ(names(), "a s kept other");
  ASSERT_EQ(Op("return"), S_OK);
  EXPECT_EQ(names(), "a kept other");
  IGCDBNode* kept = player_->GetPageNode()->FindNode("effect/continual/kept");
  EXPECT_EQ(ReadDbLong(kept, "sys/continual"), 0);
  EXPECT_EQ(ReadDbLong(kept, "sys/stack_level"), 1);
  EXPECT_EQ(ReadDbString(kept, "sys/label"), "A");
  ASSERT_EQ(Op("go B"), S_OK);  // another big label at the same depth
  EXPECT_EQ(names(), "other");
}

TEST_F(LabelsTest, AnUnknownLabelRowIsReportedAndPassed) {
  ASSERT_EQ(Op("go A"), S_OK);
  player_->CurrentLevel()->label.big = "Q";
  player_->CurrentLevel()->row = 3;  // "*b" read under a big label that has no such sub-label
  EXPECT_EQ(player_->EnterLabelLine(), 1);
  EXPECT_EQ(TakeReports(), std::vector<std::string>{"[main(3):1] go:指定ラベルが見つからない:(Q.b);"});
}

}  // namespace
