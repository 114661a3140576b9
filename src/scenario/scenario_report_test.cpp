/*
 * Tests the prefix of positioned reports and where each kind of report goes. With no running level
 * the text stands alone; with one it starts with [file(row):line], or with [memory(row):line] when
 * the level has no file. While a stream is set, positioned reports are written to it with CRLF,
 * and the flag decides whether they also reach the box. The plain Report uses only the box.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "test_support/scenario_test_env.h"

namespace {

using ReportTest = ScenarioTest;

// The size is read before seeking to 0, so the whole stream is returned whatever its current
// position.
std::string Contents(IGStream* s) {
  std::string b(static_cast<std::size_t>(s->GetSize()), '\0');
  s->Seek(0);
  s->Read(b.data(), static_cast<std::uint32_t>(b.size()));
  return b;
}

TEST_F(ReportTest, ThePositionPrefix) {
  ref_ptr<VeskScenario> player = NewPlayer();
  ref_ptr<IGStream> file = StreamOf(CsvText("%line%,%seq%\n1,@A\n"));
  ASSERT_EQ(player->AppendFile(file.get(), "prologue"), S_OK);

  // No current level: the text alone.
  player->ReportAtLine(SJ("定義されていない変数が参照されました(%s)"), "x");
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"定義されていない変数が参照されました(x)"});

  CallStackLevel level;
  level.file = player->Files().at(0);
  level.row = 12;
  level.line = 7;
  CallStackLevel& running = player->PushLevel(level);
  player->ReportError("bad");
  // Clearing the pushed level's file switches the prefix to the memory form while row and line
  // stay.
  running.file.reset();  // rows sent in from memory
  player->ReportError("bad");
  EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"[prologue(12):7] bad", "[memory(12):7] bad"}));
}

TEST_F(ReportTest, StreamAndBox) {
  ref_ptr<VeskScenario> player = NewPlayer();
  ref_ptr<IGStream> out(new VeskMemStream());
  player->SetReportTarget(out.get(), false);
  player->ReportError("100% wrong");
  // "50%d" is an argument, not the format, so it reaches the stream unchanged.
  player->ReportAtLine("%s", "50%d");
  EXPECT_EQ(Contents(out.get()), "100% wrong\r\n50%d\r\n");
  EXPECT_TRUE(TakeBoxes().empty());

  // The plain report ignores the target and the flag; percent signs pass unchanged.
  EXPECT_EQ(player->Report("%s", "5%s"), platform::IDOK);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"5%s"});
  EXPECT_EQ(Contents(out.get()), "100% wrong\r\n50%d\r\n");

  player->SetReportTarget(nullptr, true);
  player->ReportError("box");
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"box"});
  EXPECT_EQ(Contents(out.get()), "100% wrong\r\n50%d\r\n");
}

}  // namespace
