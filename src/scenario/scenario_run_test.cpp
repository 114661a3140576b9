/*
 * Tests the scenario player by running CSV rows loaded as the file "main" against a recording
 * director. The tests then check the director's calls, flags, databases, save points, menus and
 * the reports the player gives. RunTest builds on ScenarioPlayerTest: RunRows restarts the player,
 * defines flags, goes to label A and runs, and Calls strips the Init and Shutdown that frame each
 * run. Table-driven tests reset the indexes, the global "labels" node and the director before each
 * case, so read marks and recorded calls do not carry over between cases. The random sequence is
 * checked in a child process.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "core/callback.h"
#include "core/data.h"
#include "scenario/db_read.h"
#include "scenario/sc_random.h"
#include "test_support/recording_director.h"
#include "test_support/scenario_test_env.h"

namespace {

// Column header put before every rows string, so each row reads as line number, sequence cell (a
// label or a command) and page text.
const char* const kHeader = "%line%,%seq%,%text%\n";

// A request handler from a function.
class Handler {
 public:
  // Lets a lambda serve as a request proc; the proc made by Proc calls On on this object, so a
  // Handler must stay alive as long as its registration is used.
  explicit Handler(std::function<VESK_SC_SEQ_RESULT(const char*, const char*, IGScPlayer*)> fn) : fn_(std::move(fn)) {}
  // Forwards every request unchanged; the returned result decides the run, as the tests show:
  // SC_SEQ_END stops it and SC_SEQ_CONTINUE lets it go on.
  VESK_SC_SEQ_RESULT On(const char* name, const char* parameter, IGScPlayer* player) {
    return fn_(name, parameter, player);
  }
  ref_ptr<IGScRequestProc> Proc() { return MakeCallbackProc(&Handler::On, this); }

 private:
  std::function<VESK_SC_SEQ_RESULT(const char*, const char*, IGScPlayer*)> fn_;
};

// Fixture whose director_ is replaced before each repeated run, so that every run's recorded calls
// and pages start empty.
class RunTest : public ScenarioPlayerTest {
 protected:
  void SetUp() override {
    ScenarioPlayerTest::SetUp();
    // A fresh recording director for each test; tests that run more than once replace it again
    // before the later runs.
    director_ = ref_ptr<VeskRecordingDirector>(new VeskRecordingDirector());
  }
  // Loads the rows (UTF-8, after the header "%line%,%seq%,%text%") as the file "main", defines
  // the local flags, and runs from label A.
  void RunRows(const std::string& rows, const std::vector<std::pair<const char*, std::int32_t>>& flags = {}) {
    // ASSERT inside a void helper returns only from the helper, so a failed load skips the run but
    // the calling test carries on to its own checks.
    ASSERT_EQ(AddFile("main", kHeader + rows), S_OK);
    ASSERT_EQ(player_->Restart(nullptr), S_OK);
    // Each flag is defined after the restart and before Go, with the value the case gives.
    for (const auto& [name, value] : flags) player_->DefineFlag(Sj(name).c_str(), true, value, true);
    ASSERT_EQ(player_->Go("A"), S_OK);
    ASSERT_EQ(player_->Run(director_.get()), S_OK);
    // After Run returns, the player must be back at depth 0 and hold no director, whatever way the
    // run ended.
    EXPECT_EQ(player_->GetRunDepth(), 0);
    EXPECT_EQ(player_->GetDirector(), nullptr);
  }
  // The director's calls between Init and Shutdown, in UTF-8.
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const std::string& c : director_->calls) out.push_back(platform::ToUtf8(c));
    EXPECT_GE(out.size(), 2u);
    // With fewer than two calls there is nothing to strip, so the list goes back unchanged and the
    // caller's comparison fails and shows it.
    if (out.size() < 2) return out;
    EXPECT_EQ(out.front(), "Init");
    EXPECT_EQ(out.back(), "Shutdown");
    return std::vector<std::string>(out.begin() + 1, out.end() - 1);
  }
  std::int32_t Flag(const char* name) { return player_->GetFlag(Sj(name).c_str()); }

  ref_ptr<VeskRecordingDirector> director_;
};

// Each case gives rows, the director calls expected between Init and Shutdown, the system
// "exit/code" after the run and the reports. In the second case, @A runs into *b, shown as "A.b",
// then into @B, and stops before &S, so "s" never plays.
TEST_F(RunTest, RowsLabelsAndCalls) {
  const struct Case {
    const char* what;
    std::string rows;
    std::vector<std::string> calls;
    const char* exit_code;
    std::vector<std::string> reports = {};
  } cases[] = {
      {"text rows", "1,@A,\n2,,one\n3,,two\n", {"ShowChapterTitle A", "PlayTextPage one", "PlayTextPage two"}, ""},
      {"an @ label runs into the next @ and * labels and stops before &",
       "1,@A,\n2,,a\n3,*b,\n4,,ab\n5,@B,\n6,,b\n7,&S,\n8,,s\n",
       {"ShowChapterTitle A", "PlayTextPage a", "ShowChapterTitle A.b", "PlayTextPage ab", "ShowChapterTitle B",
        "PlayTextPage b"}, ""},
      {"an empty line cell ends the label", "1,@A,\n2,,a\n,,\n3,,never\n", {"ShowChapterTitle A", "PlayTextPage a"}, ""},
      {"comments are passed over", "1,@A,\n↓,#,x\n2,,a\n", {"ShowChapterTitle A", "PlayTextPage a"}, ""},
      {"gosub and return", "1,@A,\n2,\"$gosub S,r\",\n3,*r,\n4,,back\n5,&S,\n6,,in sub\n7,$return,\n",
       {"ShowChapterTitle A", "ShowChapterTitle S", "PlayTextPage in sub", "ShowChapterTitle A.r", "PlayTextPage back"}, ""},
      {"an & label that runs off its end returns", "1,@A,\n2,\"$gosub S,r\",\n3,*r,\n4,,back\n5,&S,\n6,,in sub\n",
       {"ShowChapterTitle A", "ShowChapterTitle S", "PlayTextPage in sub", "ShowChapterTitle A.r", "PlayTextPage back"}, ""},
      {"an & label stops before an @ row", "1,@A,\n2,\"$gosub S,r\",\n3,*r,\n4,,back\n5,&S,\n6,,in sub\n7,@B,\n8,,b\n",
       {"ShowChapterTitle A", "ShowChapterTitle S", "PlayTextPage in sub", "ShowChapterTitle A.r", "PlayTextPage back"}, ""},
      {"go jumps; a jump is not advanced past", "1,@A,\n2,$go B,\n3,,skipped\n4,@B,\n5,,b\n",
       {"ShowChapterTitle A", "ShowChapterTitle B", "PlayTextPage b"}, ""},
      {"a failed go runs on", "1,@A,\n2,$go Q,\n3,,after\n", {"ShowChapterTitle A", "PlayTextPage after"}, "",
       {"[main(2):2] go:指定ラベルが見つからない:(Q);"}},
      {"exit with a code", "1,@A,\n2,$exit bye,\n3,,never\n", {"ShowChapterTitle A"}, "bye"},
      {"$EXIT in capitals", "1,@A,\n2,$EXIT up,\n", {"ShowChapterTitle A"}, "up"},
      {"other commands go to the director", "1,@A,\n2,\"$bgm 3,4\",\n3,$,\n4,$CMP a,\n",
       {"ShowChapterTitle A", "ExecCommand $bgm 3,4", "ExecCommand $ ", "ExecCommand $CMP a"}, ""},
      {"a macro passes its arguments", "1,@A,\n2,\"$macro M,r,x,y\",\n3,*r,\n4,,<!arg1><!arg2>[<!arg3>]\n5,&M,\n6,,<!arg1>/<!arg2>\n",
       {"ShowChapterTitle A", "ShowChapterTitle M", "PlayTextPage x/y", "ShowChapterTitle A.r", "PlayTextPage xy[]"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The global "labels" node holds the read marks, so removing it keeps pages from being marked
    // read by earlier cases.
    player_->ClearIndexes();
    player_->GetGlobalDB()->RemoveNode("labels");
    director_ = ref_ptr<VeskRecordingDirector>(new VeskRecordingDirector());
    // Cleared so that a case without $exit expects "", not the code left by an earlier case.
    system_->GetString("exit/code")->Set("");
    RunRows(c.rows);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(ReadDbString(system_.get(), "exit/code"), c.exit_code);
    // The call stack is empty after every case, including the & label that runs off its end
    // without $return.
    EXPECT_TRUE(player_->IsCallStackEmpty());
    EXPECT_EQ(TakeReports(), c.reports);
  }
}

// A director whose command result is SC_SEQ_END stops the run at $title, so row 3 never plays. The
// "exit/code" set beforehand stays "title".
TEST_F(RunTest, ADirectorThatEndsTheRun) {
  director_->command_result = SC_SEQ_END;
  system_->GetString("exit/code")->Set("title");
  RunRows("1,@A,\n2,$title,\n3,,never\n");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ShowChapterTitle A", "ExecCommand $title "}));
  EXPECT_EQ(ReadDbString(system_.get(), "exit/code"), "title");
  EXPECT_TRUE(player_->IsCallStackEmpty());
}

TEST_F(RunTest, APageThatEndsTheRun) {
  // The handler always ends the run.
  Handler quit([](const char*, const char*, IGScPlayer*) { return SC_SEQ_END; });
  player_->RegisterRequest("quit", quit.Proc().get());
  // The request is posted from the director's frame step while page "one" plays. It ends the run
  // before "two", and "exit/code" ends empty, replacing "old".
  director_->frame_step = [&](int) { player_->PostRequest("quit", ""); };
  director_->wait_passes = 2;
  system_->GetString("exit/code")->Set("old");
  RunRows("1,@A,\n2,,one\n3,,two\n");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ShowChapterTitle A", "PlayTextPage one"}));
  EXPECT_EQ(ReadDbString(system_.get(), "exit/code"), "");
}

// Each save point's call stack is the stack of its own row, through a call and its return.
TEST_F(RunTest, SavePointCallStacksFollowCallsAndReturns) {
  std::vector<std::string> stacks;
  // Records the save point's call stack on every frame, as a compact dump.
  director_->frame_step = [&](int) { stacks.push_back(CompactDump(DumpUtf8(player_->SavePoint().call_stack.get()))); };
  RunRows("1,@A,\n2,,one\n3,\"$gosub S,r\",\n4,*r,\n5,,back\n6,,again\n7,&S,\n8,,in sub\n9,$return,\n");
  EXPECT_EQ(stacks, (std::vector<std::string>{
                        "+/|+/0|- label=\"A\"|- lineno=2",
                        "+/|+/0|- label=\"A.r\"|- lineno=4|+/1|- label=\"S\"|- lineno=8",
                        "+/|+/0|- label=\"A.r\"|- lineno=5",
                        "+/|+/0|- label=\"A.r\"|- lineno=6",
                    }));
}

TEST_F(RunTest, PagesReadMarksAndSavePoints) {
  const std::string rows = "1,@A,\n2,,one\n↓,,one more\n3,,two\n";
  RunRows(rows);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ShowChapterTitle A", "PlayTextPage one", "PlayTextPage one more [read]",
                                               "PlayTextPage two"}));
  EXPECT_EQ(ReadDbLong(player_->GetGlobalDB(), "labels/A"), 3);
  // The save point is the last line's start; the previous page is the one before.
  EXPECT_EQ(CompactDump(DumpUtf8(player_->SavePoint().call_stack.get())), "+/|+/0|- label=\"A\"|- lineno=3");
  EXPECT_EQ(ReadDbString(player_->SavePoint().page.get(), "text/text"), "one more");
  EXPECT_EQ(ReadDbString(player_->GetPrevPageNode(), "text/text"), "one more");
  EXPECT_EQ(ReadDbLong(player_->GetPageNode(), "exec_ptr/lineno"), 3);

  // Only the indexes are cleared this time, not "labels", so the second run finds every page
  // already read.
  director_ = ref_ptr<VeskRecordingDirector>(new VeskRecordingDirector());
  player_->ClearIndexes();
  RunRows(rows);  // read marks live in the global database
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ShowChapterTitle A", "PlayTextPage one [read]",
                                               "PlayTextPage one more [read]", "PlayTextPage two [read]"}));
}

// Two pages, where the second leaves bg, cg and music empty and names only the stand. bg 5 and
// music 7 carry over to it, cg does not, the cloth "制服" is kept for the same name, and the first
// page's stand appears under "last_stand".
TEST_F(RunTest, TheRollOverKeepsWhatLastsFromPageToPage) {
  ASSERT_EQ(AddFile("main",
                    "%line%,%seq%,%text%,%bg%,%cg%,%music%,%st0_name%\n"
                    "1,@A,,,,,\n2,,a,5,6,7,\"花子,制服\"\n3,,b,,,,花子\n"),
            S_OK);
  ASSERT_EQ(player_->Go("A"), S_OK);
  // Registered before the run, so the second page shows the effect "e" with a lifetime of 1.
  player_->AddContinualEffect("e", nullptr);
  ASSERT_EQ(player_->Run(director_.get()), S_OK);
  ASSERT_EQ(director_->pages.size(), 2u);
  // The second of the two pages handed to the director, as a tree.
  IGCDBNode* second = director_->pages[1].get();
  EXPECT_EQ(ReadDbLong(second, "plane/bg/no"), 5);
  EXPECT_EQ(second->FindData("plane/cg/no"), nullptr);
  EXPECT_EQ(ReadDbLong(second, "music/no"), 7);
  EXPECT_EQ(ReadDbString(second, "plane/stand/0/cloth"), Sj("制服"));
  EXPECT_EQ(ReadDbString(second, "plane/last_stand/0/name"), Sj("花子"));
  // The fade-out time reads 700 on the second page.
  EXPECT_EQ(ReadDbLong(second, "page_setting/music_fade/fadeout_time"), 700);
  EXPECT_EQ(ReadDbLong(second, "effect/continual/e/sys/lifetime"), 1);
  // The first page of a run is compared with an empty previous page.
  EXPECT_EQ(ReadDbLong(director_->pages[0].get(), "plane/bg/no"), 5);
}

// Each case defines the local flag "a" and compares the text of the pages played with the reports.
TEST_F(RunTest, Conditions) {
  // Line form: $true covers the rows of its line up to $false, and $false covers the rest of the
  // line. With a=0 the comparison fails, so "A" is skipped, "B" plays, then "next".
  const std::string line =
      "1,@A,\n2,\"$cmp a,==,1\",\n↓,$true,\n↓,,A\n↓,$false,\n↓,,B\n3,,next\n";
  // Block form with a nested false block inside the true block. With a=0 the whole true block,
  // nested block included, is skipped.
  const std::string blocks =
      "1,@A,\n2,\"$cmp a,==,1\",\n↓,$true_begin,\n↓,,in true\n↓,$false_begin,\n↓,,nested\n↓,$false_end,\n"
      "↓,$true_end,\n↓,$false_begin,\n↓,,in false\n↓,$false_end,\n3,,next\n";
  const struct Case {
    const char* what;
    std::string rows;
    std::int32_t a;
    std::vector<std::string> pages;
    std::vector<std::string> reports;
  } cases[] = {
      {"if, true", line, 1, {"A", "next"}, {}},
      {"if, false", line, 0, {"B", "next"}, {}},
      {"$true without $false skips the line", "1,@A,\n2,\"$cmp a,==,1\",\n↓,$true,\n↓,,A\n↓,,A2\n3,,next\n", 0,
       {"next"}, {}},
      {"a $false with a parameter is not the else", "1,@A,\n2,\"$cmp a,==,1\",\n↓,$true,\n↓,,A\n↓,$false x,\n↓,,B\n3,,next\n",
       0, {"next"}, {}},
      {"blocks, true", blocks, 1, {"in true", "next"}, {}},
      {"blocks, false: the nested block is skipped too", blocks, 0, {"in false", "next"}, {}},
      {"$and_cmp after a false $cmp", "1,@A,\n2,\"$cmp a,==,1\",\n↓,\"$and_cmp 1,==,1\",\n↓,$true,\n↓,,A\n3,,next\n", 0,
       {"next"}, {}},
      {"$or_cmp after a true $cmp", "1,@A,\n2,\"$cmp a,==,1\",\n↓,\"$or_cmp 1,==,2\",\n↓,$true,\n↓,,A\n3,,next\n", 1,
       {"A", "next"}, {}},
      {"operators", "1,@A,\n2,\"$cmp a,<,-1\",\n↓,$true,\n↓,,lt\n3,\"$cmp a,&&,5\",\n↓,$true,\n↓,,and\n4,\"$cmp 0,||,a\",\n↓,$false,\n↓,,or\n5,,end\n", -3,
       {"lt", "and", "end"}, {}},
      {"a wrong operator", "1,@A,\n2,\"$cmp a,=,1\",\n↓,$true,\n↓,,A\n3,,next\n", 1, {"next"},
       {"[main(2):2] $cmp:演算子が異常です"}},
      {"a wrong parameter count", "1,@A,\n2,\"$cmp a,==\",\n", 1, {}, {"[main(2):2] $cmp:パラメータが異常です"}},
      {"$true_end without a block", "1,@A,\n2,$true_end,\n3,,next\n", 1, {"next"},
       {"[main(2):2] $true_end:スコープ対応が異常です"}},
      {"a block that leaves its line", "1,@A,\n2,\"$cmp a,==,1\",\n↓,$true_begin,\n↓,,in\n3,,next\n", 0, {"next"},
       {"[main(5):2] $true_begin:スコープ対応が異常です"}},
      {"a skip that runs off the end of the scenario", "1,@A,\n2,\"$cmp a,==,1\",\n↓,$true_begin,\n↓,,in\n", 0, {},
       {"[main(4):2] $true_begin:スコープの途中でシナリオが終わりました"}},
      {"$true with parameters", "1,@A,\n2,$true x,\n", 1, {},
       {"[main(2):2] $true:パラメータの数が多すぎます(1/0)"}},
  };
  // Reports are taken before each run so that each case sees only its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_->ClearIndexes();
    player_->GetGlobalDB()->RemoveNode("labels");
    director_ = ref_ptr<VeskRecordingDirector>(new VeskRecordingDirector());
    TakeReports();
    RunRows(c.rows, {{"a", c.a}});
    std::vector<std::string> pages;
    for (auto& page : director_->pages) pages.push_back(platform::ToUtf8(ReadDbString(page.get(), "text/text")));
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(TakeReports(), c.reports);
  }
}

// One command row per case, run with x set to "before" and y to 9. "after" is x's value when the
// run ends.
TEST_F(RunTest, FlagArithmetic) {
  // Worked results: "$fdiv x,2" on -7 gives -3, truncating toward zero. "$fmod x,17" on 5 gives 2,
  // that is 17 mod 5, so the flag is the divisor; x=0 is therefore reported as a division by zero.
  // INT_MAX+1, INT_MIN*2 and INT_MIN/-1 wrap to INT_MIN, 0 and INT_MIN.
  const struct Case {
    const char* command;
    std::int32_t before;
    std::int32_t after;
    std::vector<std::string> reports;
  } cases[] = {
      {"$fset x,007", 1, 7, {}},
      {"$fset x,-3", 1, -3, {}},
      {"$fset x,y", 1, 9, {}},
      {"$fset x,nothing", 1, 0, {"[main(2):2] 定義されていない変数が参照されました(nothing)"}},
      {"$fadd x,5", 2, 7, {}},
      {"$fadd x,nothing", 2, 2, {}},
      {"$fadd x,y", 2, 11, {}},
      {"$fadd x,1", INT_MAX, INT_MIN, {}},
      {"$fsub x,5", 2, -3, {}},
      {"$fmul x,-4", 3, -12, {}},
      {"$fmul x,2", INT_MIN, 0, {}},
      {"$fdiv x,2", -7, -3, {}},
      {"$fdiv x,-1", INT_MIN, INT_MIN, {}},
      {"$fdiv x,0", 5, 5, {"[main(2):2] $fdiv:0で割ることはできません(x)"}},
      {"$fmod x,17", 5, 2, {}},
      {"$fmod x,-17", 5, -2, {}},
      {"$fmod x,-2147483648", -1, 0, {}},
      {"$fmod x,3", 0, 0, {"[main(2):2] $fmod:0で割ることはできません(x)"}},
      {"$frand x,0", 5, 0, {}},
      {"$frand x,1", 5, 0, {}},
      {"$fset x", 5, 5, {"[main(2):2] $fset:パラメータの数が不足しています"}},
      {"$FSET x,1,2", 5, 5, {"[main(2):2] $fset:パラメータの数が多すぎます(3/2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    player_->ClearIndexes();
    TakeReports();
    // The command is quoted because it holds a comma; y is defined so that a flag name can stand
    // as an operand.
    RunRows(std::string("1,@A,\n2,\"") + c.command + "\",\n", {{"x", c.before}, {"y", 9}});
    EXPECT_EQ(Flag("x"), c.after);
    EXPECT_EQ(TakeReports(), c.reports);
  }
}

// True only when the first five values drawn all match the list, in order.
bool DrawsTheFirstNumbers() {
  for (std::int32_t want : {41, 18467, 6334, 26500, 19169})
    if (VeskRandom() != want) return false;
  return true;
}

// The first numbers after program start: checked in a fresh run of this program, since other
// tests draw from the same generator.
TEST(Random, TheSequenceIsFixedFromTheStart) {
  // The threadsafe style runs the check in a re-executed copy of the test program, so the
  // generator there has drawn nothing yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's exit code is 0 only when every number matched.
  EXPECT_EXIT(std::exit(DrawsTheFirstNumbers() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// Rows 2 to 7 copy between flags and the global, local and table databases.
TEST_F(RunTest, StateDatabaseCommands) {
  IGCDBNode* global = player_->GetGlobalDB();
  global->GetLong("config/volume/bgm")->Set(-4);
  global->GetString("config/screen/screen")->Set("window");
  player_->GetTableDB()->GetLong("t/v")->Set(1);
  // x gets -4 from the global config, and y keeps 3 because the local key is absent. The global
  // string stays "window", and the table value becomes -1. z gets x's -4 through "flags/z", and no
  // node is created for the missing keys. None of this gives a report.
  RunRows("1,@A,\n2,\"$fcdb_get_global x,config/volume/bgm\",\n3,\"$fcdb_get_local y,no/such\",\n"
          "4,\"$fcdb_set_global config/screen/screen,1\",\n5,\"$fcdb_set_table t/v,-1\",\n"
          "6,\"$fcdb_set_local flags/z,x\",\n7,\"$fcdb_set_global no/such,1\",\n",
          {{"x", 0}, {"y", 3}, {"z", 0}});
  EXPECT_EQ(Flag("x"), -4);
  EXPECT_EQ(Flag("y"), 3);
  EXPECT_EQ(player_->GetLocalDB()->FindNode("no"), nullptr);
  EXPECT_STREQ(global->GetString("config/screen/screen")->Get(), "window");
  EXPECT_EQ(ReadDbLong(player_->GetTableDB(), "t/v"), -1);
  EXPECT_EQ(Flag("z"), -4);
  EXPECT_EQ(global->FindNode("no"), nullptr);
  EXPECT_EQ(TakeReports(), std::vector<std::string>{});
}

TEST_F(RunTest, StandAndRequestCommands) {
  int handled = 0;
  // Adds 10 for the parameter "now" and 1 for anything else, so the total shows which requests
  // reached the handler.
  Handler save([&handled](const char*, const char* p, IGScPlayer*) {
    handled += std::string(p) == "now" ? 10 : 1;
    return SC_SEQ_CONTINUE;
  });
  player_->RegisterRequest("save", save.Proc().get());
  // The first "save" request is posted while requests are disabled. A total of 10 means only the
  // "now" request, posted after $request_enable, was handled.
  RunRows("1,@A,\n2,$stand 花子,\n3,\"$stand 太郎,制服\",\n"
          "4,$request_disable,\n5,$request save,\n6,$request_proc,\n"
          "7,$request_enable,\n8,\"$request save,now\",\n9,$request_proc,\n");
  // A $stand without a cloth records "default".
  EXPECT_EQ(ReadDbString(player_->GetPageNode(), Sj("cloth_info/花子").c_str()), "default");
  EXPECT_EQ(ReadDbString(player_->GetPageNode(), Sj("cloth_info/太郎").c_str()), Sj("制服"));
  EXPECT_EQ(handled, 10);

  player_->ClearIndexes();
  // $stand_reset removes the "cloth_info" node altogether.
  RunRows("1,@A,\n2,$stand 花子,\n3,$stand_reset,\n");
  EXPECT_EQ(player_->GetPageNode()->FindNode("cloth_info"), nullptr);

  // A name that cannot be a key changes nothing and says why.
  player_->ClearIndexes();
  TakeReports();
  // Neither a name with "/" nor an empty name is stored, and each gives a report naming its row.
  RunRows("1,@A,\n2,\"$stand a/b,制服\",\n3,\"$stand ,制服\",\n");
  EXPECT_EQ(player_->GetPageNode()->FindNode("cloth_info"), nullptr);
  EXPECT_EQ(TakeReports(), (std::vector<std::string>{"[main(2):2] $stand:キャラクター名が不正です(a/b)",
                                                     "[main(3):3] $stand:キャラクター名が不正です()"}));

  // A handler that ends the run: the run ends with the code in the system database.
  Handler quit([](const char*, const char*, IGScPlayer* p) {
    p->GetSystemDB()->GetString("exit/code")->Set("quit");
    return SC_SEQ_END;
  });
  player_->RegisterRequest("quit", quit.Proc().get());
  player_->ClearIndexes();
  director_ = ref_ptr<VeskRecordingDirector>(new VeskRecordingDirector());
  // The run ends at $request_proc, so the row "never" is not shown and no text page is played.
  RunRows("1,@A,\n2,$request quit,\n3,$request_proc,\n4,,never\n");
  EXPECT_EQ(ReadDbString(system_.get(), "exit/code"), "quit");
  EXPECT_EQ(Calls(), std::vector<std::string>{"ShowChapterTitle A"});
}

}  // namespace

namespace {

// Menus: every case reads "menu" rows of label A with labels X, Y and Z after them.
TEST_F(RunTest, MenusAndJumpLists) {
  // Targets follow each other, so a jump to X also runs into Y and Z.
  const std::string targets = "10,@X,\n11,,at X\n12,@Y,\n13,,at Y\n14,@Z,\n15,,at Z\n";
  // The menu starts the line, and item 3 has a fourth parameter of 0. Item 2 is then disabled.
  const std::string menu =
      "1,@A,\n2,\"$menu_begin 題,\",\n↓,\"$menu_item 1,一,X\",\n↓,\"$menu_item 2,二,Y\",\n↓,\"$menu_item 3,三,Z,0\",\n"
      "↓,$menu_disable 2,\n↓,$menu_end,\n3,,after\n";
  const struct Case {
    const char* what;
    std::string rows;
    std::int32_t choice;
    std::int32_t memory;  // "%memory%" while it runs
    std::vector<std::string> calls;
    const char* menu;  // the menu node handed over, as a compact dump; "" for none
    std::vector<std::string> reports;
  } cases[] = {
      {"a choice jumps", menu + targets, 2, 0,
       {"ShowChapterTitle A", "PlayTextPage ", "PlayMenuPage", "ShowChapterTitle Y", "PlayTextPage at Y", "ShowChapterTitle Z",
        "PlayTextPage at Z"},
       "+/|+/menu_info|- order=1,2,3|- param=\"\"|- title=\"題\"|+/menu_item|+/1|- jump=\"X\"|- jumpflag=0|- show=1|- text=\"一\"|"
       "+/2|- jump=\"Y\"|- jumpflag=0|- show=2|- text=\"二\"|+/3|- jump=\"Z\"|- jumpflag=0|- show=0|- text=\"三\"",
       {}},
      {"a menu after a page shows no empty page first", "1,@A,\n2,,before\n3,$menu_begin,\n↓,\"$menu_item 1,一,X\",\n↓,$menu_end,\n" + targets,
       1, 0,
       {"ShowChapterTitle A", "PlayTextPage before", "PlayMenuPage", "ShowChapterTitle X", "PlayTextPage at X",
        "ShowChapterTitle Y", "PlayTextPage at Y", "ShowChapterTitle Z", "PlayTextPage at Z"},
       "+/|+/menu_info|- order=1|+/menu_item|+/1|- jump=\"X\"|- jumpflag=0|- show=1|- text=\"一\"", {}},
      {"a mem_only menu in normal play is not shown",
       "1,@A,\n2,\"$menu_begin t,MEM_ONLY\",\n↓,\"$menu_item 1,一,X\",\n↓,$menu_end,\n3,,after\n", 1, 0,
       {"ShowChapterTitle A", "PlayTextPage after"}, "", {}},
      {"a block that leaves its line", "1,@A,\n2,$menu_begin,\n↓,\"$menu_item 1,一,X\",\n3,,after\n", 1, 0,
       {"ShowChapterTitle A", "PlayTextPage after"}, "", {"[main(4):2] $menu_begin:同一の行番号である必要があります"}},
      {"a block not at the top of a line", "1,@A,\n2,,x\n↓,$menu_begin,\n↓,\"$menu_item 1,一,X\",\n↓,$menu_end,\n" + targets, 1, 0,
       {"ShowChapterTitle A", "PlayTextPage x", "PlayMenuPage", "ShowChapterTitle X", "PlayTextPage at X",
        "ShowChapterTitle Y", "PlayTextPage at Y", "ShowChapterTitle Z", "PlayTextPage at Z"},
       "+/|+/menu_info|- order=1|+/menu_item|+/1|- jump=\"X\"|- jumpflag=0|- show=1|- text=\"一\"",
       {"[main(3):2] $menu_begin:このコマンドはライントップである必要があります"}},
      {"a jump list follows %jump%", "1,@A,\n2,$jump_begin,\n↓,\"$jump_item 1,一,X\",\n↓,\"$jump_item 2,二,Y\",\n↓,$jump_end,\n3,,after\n" + targets,
       2, 0, {"ShowChapterTitle A", "ShowChapterTitle Y", "PlayTextPage at Y", "ShowChapterTitle Z", "PlayTextPage at Z"}, "", {}},
      {"a jump list without the chosen id goes on", "1,@A,\n2,$jump_begin,\n↓,\"$jump_item 1,一,X\",\n↓,$jump_end,\n3,,after\n",
       2, 0, {"ShowChapterTitle A", "PlayTextPage after"}, "", {}},
  };
  // The director answers every menu with the case's choice, and "%jump%" is set to the same value
  // so that jump lists pick the same id.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_->ClearIndexes();
    player_->GetGlobalDB()->RemoveNode("labels");
    director_ = ref_ptr<VeskRecordingDirector>(new VeskRecordingDirector());
    director_->menu_choice = c.choice;
    TakeReports();
    RunRows(c.rows, {{"%jump%", c.choice}});
    EXPECT_EQ(Calls(), c.calls);
    // When no menu was handed over, the case must expect "".
    if (director_->menus.empty()) {
      EXPECT_STREQ(c.menu, "");
    } else {
      EXPECT_EQ(CompactDump(DumpUtf8(director_->menus[0].get())), c.menu);
    }
    EXPECT_EQ(TakeReports(), c.reports);
  }
}

// With the global flag "%debug%" at 1, a jump list is shown as a menu. Its first item, 99999,
// stands for following the flag, and choosing it goes to X because "%jump%" is 1.
TEST_F(RunTest, DebugJumpListsAsk) {
  player_->GetGlobalDB()->GetLong("flags/%debug%")->Set(1);
  director_->menu_choice = 99999;
  RunRows("1,@A,\n2,$jump_begin,\n↓,\"$jump_item 1,一,X\",\n↓,$jump_end,\n3,,after\n10,@X,\n11,,at X\n", {{"%jump%", 1}});
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ShowChapterTitle A", "PlayMenuPage", "ShowChapterTitle X", "PlayTextPage at X"}));
  EXPECT_EQ(CompactDump(DumpUtf8(director_->menus[0].get())),
            "+/|+/menu_info|- order=99999,1|+/menu_item|+/1|- jump=\"X\"|- show=1|- text=\"一\"|"
            "+/99999|- show=1|- text=\"フラグの状態に従う(1)\"");
}

// Replays: a mem_only menu stores its choice, the normal menu after it follows the stored
// choice; with "%memory%" 2 only read targets are offered.
TEST_F(RunTest, ReplayMenus) {
  ASSERT_EQ(AddFile("main", std::string(kHeader) +
                                "1,@A,\n2,,a\n3,$exit,\n"
                                "20,@X,\n21,,at X\n22,$event_return,\n30,@Y,\n31,,at Y\n32,$event_return,\n33,,after\n"
                                "10,@R,\n11,\"$menu_begin ,mem_only\",\n↓,\"$menu_item 1,一,X\",\n↓,\"$menu_item 2,二,Y\",\n↓,$menu_end,\n"
                                "12,\"$menu_begin ,mem_no\",\n↓,\"$menu_item 1,一,X\",\n↓,\"$menu_item 2,二,Y\",\n↓,$menu_end,\n"),
            S_OK);
  ASSERT_EQ(player_->Go("A"), S_OK);
  ASSERT_EQ(player_->Run(director_.get()), S_OK);
  director_->menu_choice = 2;
  director_->calls.clear();
  // The mem_only menu is shown and answered with 2, and the answer is stored in the local
  // "pre_select". The mem_no menu after it then goes straight to Y without a second PlayMenuPage,
  // and $event_return ends the run after "at Y".
  ASSERT_EQ(player_->RunFrom(director_.get(), "R", true), S_OK);
  // "%memory%" is back to 0 once the replay is over.
  EXPECT_EQ(player_->GetFlag("%memory%"), 0);
  for (std::string& call : director_->calls) call = platform::ToUtf8(call);
  EXPECT_EQ(director_->calls, (std::vector<std::string>{"Init", "ShowChapterTitle R", "PlayTextPage ", "PlayMenuPage",
                                                        "ShowChapterTitle Y", "PlayTextPage at Y", "Shutdown"}));
  EXPECT_EQ(ReadDbLong(player_->GetLocalDB(), "system/menu/memory/pre_select"), 2);

  // With "%memory%" 2 only targets read before are offered; none read ends the run.
  player_->GetGlobalDB()->RemoveNode("labels");
  director_->calls.clear();
  ASSERT_EQ(player_->RunFrom(director_.get(), "R", false), S_OK);
  for (std::string& call : director_->calls) call = platform::ToUtf8(call);
  EXPECT_EQ(director_->calls, (std::vector<std::string>{"Init", "ShowChapterTitle R", "Shutdown"}));
  EXPECT_EQ(player_->GetFlag("%memory%"), 0);
}

// Call runs M with nine argument slots. A nullptr argument reads as empty, so
// "<!arg1>-<!arg3>-<!arg4>" gives "one-three-".
TEST_F(RunTest, CallRunsALabelWithArguments) {
  ASSERT_EQ(AddFile("main", std::string(kHeader) + "1,@A,\n2,,a\n10,&M,\n11,,<!arg1>-<!arg3>-<!arg4>\n12,\"$fset x,1\"\n"), S_OK);
  player_->DefineFlag("x", true, 0, true);
  ASSERT_EQ(player_->Go("A"), S_OK);
  // The call stack as it stood before the call, to show that Call leaves it as it was.
  const std::string stack_before = Stack();
  ASSERT_EQ(player_->Call(director_.get(), "M", "one", nullptr, "three", nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
            S_OK);
  for (std::string& call : director_->calls) call = platform::ToUtf8(call);
  EXPECT_EQ(director_->calls,
            (std::vector<std::string>{"Init", "ShowChapterTitle M", "PlayTextPage one-three-", "Shutdown"}));
  EXPECT_EQ(Stack(), stack_before);
  EXPECT_EQ(player_->GetRunDepth(), 0);
  // The $fset in M still ran, even though the call left no trace on the stack.
  EXPECT_EQ(player_->GetFlag("x"), 1);
  // Every argument slot is empty again after the call.
  for (int i = 1; i <= 9; ++i)
    EXPECT_EQ(ReadDbString(player_->GetLocalDB(), FormatString("define/arg%d", i).c_str()), "") << i;
  EXPECT_EQ(player_->SavePoint().page.GetRaw(), nullptr);  // no save points in a nested run
  // A label that does not exist runs nothing.
  director_->calls.clear();
  // A missing label gives S_OK but no calls at all, not even Init.
  EXPECT_EQ(player_->Call(director_.get(), "none", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
            S_OK);
  EXPECT_TRUE(director_->calls.empty());
  EXPECT_EQ(Stack(), stack_before);
}

TEST_F(RunTest, ShowBacklogHandsTheHistoryOver) {
  // Director that, on each text page, adds the current page to the history and asks for the
  // backlog. The history tree handed to RunHistory is recorded as a compact dump.
  class Backlog : public VeskRecordingDirector {
   public:
    VESK_SC_SEQ_RESULT PlayTextPage() override {
      player->AddHistoryPage(player->GetPageNode(), 1);
      player->ShowBacklog();
      return VeskRecordingDirector::PlayTextPage();
    }
    HRESULT RunHistory(IGCDBNode* node, std::int32_t) override {
      dumps.push_back(CompactDump(DumpUtf8(node)));
      return S_OK;
    }
    std::vector<std::string> dumps;
  };
  ref_ptr<Backlog> director(new Backlog());
  ASSERT_EQ(AddFile("main", "%line%,%seq%,%text%\n1,@A,\n2,,a\n"), S_OK);
  ASSERT_EQ(player_->Go("A"), S_OK);
  ASSERT_EQ(player_->Run(director.get()), S_OK);
  // One page, so exactly one backlog request was made.
  ASSERT_EQ(director->dumps.size(), 1u);
  // The history holds one page, "a", under index 0.
  EXPECT_NE(director->dumps[0].find("+/info|- max=1|- num=1"), std::string::npos) << director->dumps[0];
  EXPECT_NE(director->dumps[0].find("+/history|+/0|"), std::string::npos);
  EXPECT_NE(director->dumps[0].find("- text=\"a\""), std::string::npos);
}

}  // namespace
