/*
 * Tests how AppendFile turns a Shift-JIS scenario CSV into a file record and label entries, how
 * header columns are found and how file indexes advance. It also covers RemoveFile, ClearIndexes
 * and project loading from a folder or an archive. Each check feeds a player a stream and compares
 * its label map, in iteration order, with LabelWant entries converted to UTF-8. The reported
 * messages are taken from TakeBoxes in the order they were made.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "test_support/scenario_test_env.h"

namespace {

// An expected label. kind is the raw number: the cases show 1 for a big label, 2 for a sub-label
// under it, and 3 and 4 for the same after "&".
struct LabelWant {
  std::string full;  // UTF-8
  std::int32_t kind;
  std::int32_t row;
  std::int32_t line;
  std::string big;
  std::string sub;
};

// Compares in the map's order, which the expected lists follow: "A" comes before "__label_0__",
// which comes before lower-case and Japanese names. The size is asserted first so the loop cannot
// index past got.
void ExpectLabels(const VeskScenario& player, const std::vector<LabelWant>& want) {
  std::vector<LabelWant> got;
  for (const auto& [full, l] : player.Labels())
    got.push_back({platform::ToUtf8(full), l.kind, l.row, l.line, platform::ToUtf8(l.big), platform::ToUtf8(l.sub)});
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].full);
    EXPECT_EQ(got[i].full, want[i].full);
    EXPECT_EQ(got[i].kind, want[i].kind);
    EXPECT_EQ(got[i].row, want[i].row);
    EXPECT_EQ(got[i].line, want[i].line);
    EXPECT_EQ(got[i].big, want[i].big);
    EXPECT_EQ(got[i].sub, want[i].sub);
  }
}

using FilesTest = ScenarioTest;

// One file appended to a fresh player: the result, the labels it leaves (in map order) and the
// reports, in order.
TEST_F(FilesTest, AppendFileRowsAndLabels) {
  const std::string H = "%line%,%seq%\n";
  // Each case gives the input, the expected result, the labels left afterwards and the reports in
  // order. A failing case still shows the labels added before its bad row.
  struct Case {
    const char* what;
    std::string text;  // Shift-JIS, CR LF
    HRESULT result;
    std::vector<LabelWant> labels;
    std::vector<std::string> reports;
  } cases[] = {
      {"header names ignore case", CsvText("%LINE%,%Seq%\n1,@A\n"), S_OK,
       {{"A", 1, 1, 1, "A", ""}, {"__label_0__", 1, 1, 0, "__label_0__", ""}}, {}},
      {"no labels: the implicit one; a sub-label before any big one hangs under it",
       CsvText(H + "1,*b\n2,\n"), S_OK,
       {{"__label_0__", 1, 1, 0, "__label_0__", ""}, {"__label_0__.b", 2, 1, 1, "__label_0__", "b"}}, {}},
      {"@A *b", CsvText(H + "1,@A\n2,*b\n"), S_OK,
       {{"A", 1, 1, 1, "A", ""}, {"A.b", 2, 2, 2, "A", "b"}, {"__label_0__", 1, 1, 0, "__label_0__", ""}}, {}},
      {"&A *b", CsvText(H + "1,&A\n2,*b\n"), S_OK,
       {{"A", 3, 1, 1, "A", ""}, {"A.b", 4, 2, 2, "A", "b"}, {"__label_0__", 1, 1, 0, "__label_0__", ""}}, {}},
      {"&A @B *c", CsvText(H + "1,&A\n2,@B\n3,*c\n"), S_OK,
       {{"A", 3, 1, 1, "A", ""}, {"B", 1, 2, 2, "B", ""}, {"B.c", 2, 3, 3, "B", "c"},
        {"__label_0__", 1, 1, 0, "__label_0__", ""}}, {}},
      {"one sub name under two big labels", CsvText(H + "1,@A\n2,*s\n3,@B\n4,*s\n"), S_OK,
       {{"A", 1, 1, 1, "A", ""}, {"A.s", 2, 2, 2, "A", "s"}, {"B", 1, 3, 3, "B", ""}, {"B.s", 2, 4, 4, "B", "s"},
        {"__label_0__", 1, 1, 0, "__label_0__", ""}}, {}},
      {"a label twice: the labels before it stay", CsvText(H + "1,@A\n2,@B\n3,@A\n4,@C\n"), E_FAIL,
       {{"A", 1, 1, 1, "A", ""}, {"B", 1, 2, 2, "B", ""}, {"__label_0__", 1, 1, 0, "__label_0__", ""}},
       {"同名のラベルが存在します[@A]"}},
      {"a command row without a line number", CsvText(H + "1,@A\n,$bg 1\n"), E_FAIL,
       {{"A", 1, 1, 1, "A", ""}, {"__label_0__", 1, 1, 0, "__label_0__", ""}},
       {"行番号が指定されていません At #0 (2)"}},
      {"a text row without a line number", CsvText("%line%,%seq%,%text%\n,,こんにちは\n"), E_FAIL,
       {{"__label_0__", 1, 1, 0, "__label_0__", ""}}, {"行番号が指定されていません At #0 (1)"}},
      {"a comment row needs no line number; empty rows pass", CsvText(H + ",#\n,\n,,,\n1,@A\n"), S_OK,
       {{"A", 1, 4, 1, "A", ""}, {"__label_0__", 1, 1, 0, "__label_0__", ""}}, {}},
      {"a label on a continuation row is reported and kept", CsvText(H + "↓,@A\n"), S_OK,
       {{"A", 1, 1, 0, "A", ""}, {"__label_0__", 1, 1, 0, "__label_0__", ""}},
       {"行番号行以外でのラベルは不正です [1]"}},
      {"a label without a line number: reported, then the line check fails", CsvText(H + "1,@A\n,*b\n"), E_FAIL,
       {{"A", 1, 1, 1, "A", ""}, {"A.b", 2, 2, 0, "A", "b"}, {"__label_0__", 1, 1, 0, "__label_0__", ""}},
       {"行番号行以外でのラベルは不正です [2]", "行番号が指定されていません At #0 (2)"}},
      {"a sub-label under an empty big label", CsvText(H + "1,@\n2,*b\n"), E_FAIL,
       {{"", 1, 1, 1, "", ""}, {"__label_0__", 1, 1, 0, "__label_0__", ""}}, {"不正な小ラベルです [*b]"}},
      {"an unknown first character", CsvText(H + "1,x\n"), E_FAIL, {{"__label_0__", 1, 1, 0, "__label_0__", ""}},
       {"シーケンス行に不正な文字列があります。[x]"}},
      {"a percent sign reaches the report unchanged", CsvText(H + "1,%d%s\n"), E_FAIL,
       {{"__label_0__", 1, 1, 0, "__label_0__", ""}}, {"シーケンス行に不正な文字列があります。[%d%s]"}},
      {"a full-width space is no label mark",
       "%line%,%seq%\r\n1,\x81\x40\r\n", E_FAIL, {{"__label_0__", 1, 1, 0, "__label_0__", ""}},
       {"シーケンス行に不正な文字列があります。[　]"}},
      {"a trail byte 0x5C in a label name (表)", "%line%,%seq%\r\n1,@\x95\x5C\r\n2,*\x83\x5C\r\n", S_OK,
       {{"__label_0__", 1, 1, 0, "__label_0__", ""}, {"表", 1, 1, 1, "表", ""}, {"表.ソ", 2, 2, 2, "表", "ソ"}}, {}},
      // UTF-8 read as Shift-JIS: "あ" is E3 81 82; 82 takes the comma after it as its second
      // byte, so the row loses its line cell.
      {"a file in UTF-8", "%seq%,%text%,%line%\r\n,\xE3\x81\x82,5\r\n", E_FAIL,
       {{"__label_0__", 1, 1, 0, "__label_0__", ""}}, {"行番号が指定されていません At #0 (1)"}},
      {"no seq column", CsvText("%line%,%text%\n1,a\n"), E_FAIL, {}, {"seqは必須です"}},
      {"neither column", CsvText("%text%\n"), E_FAIL, {}, {"seqは必須です", "lineは必須です"}},
      {"an empty file", "", E_FAIL, {}, {"seqは必須です", "lineは必須です"}},
  };
  // A fresh player per case, so every case starts at file index 0 and its implicit label is
  // __label_0__.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ref_ptr<VeskScenario> player = NewPlayer();
    ref_ptr<IGStream> s = StreamOf(c.text);
    EXPECT_EQ(player->AppendFile(s.get(), "test"), c.result);
    ExpectLabels(*player.get(), c.labels);
    EXPECT_EQ(TakeBoxes(), c.reports);
    // The index is used up even when the header fails.
    EXPECT_EQ(player->NextFileIndex(), 1);
    // A record is kept exactly when the header has both required columns. Such a file always
    // leaves at least its implicit label, so an empty label list means no record.
    EXPECT_EQ(player->Files().size(), c.labels.empty() ? 0u : 1u);
  }
}

// Header names match without regard to case, an unknown name such as "other" is skipped, and each
// stand column maps to its own slot. The file has only its header row.
TEST_F(FilesTest, ColumnsOfTheHeaderRow) {
  ref_ptr<VeskScenario> player = NewPlayer();
  ref_ptr<IGStream> s = StreamOf(CsvText(
      "%comment%,%seq%,other,%LINE%,%st9_face%,%st0_name%,%text%,%st3_pos%,%text%,%TrueName%\n"));
  ASSERT_EQ(player->AppendFile(s.get(), "cols"), S_OK);
  const ScenarioFileRecord& r = player->Files().at(0);
  // The first file appended to a fresh player gets index 0.
  std::array<std::int8_t, SC_COLUMN_COUNT> want;
  want.fill(-1);
  want[SC_COL_COMMENT] = 0;
  want[SC_COL_SEQ] = 1;
  want[SC_COL_LINE] = 3;
  want[SC_COL_ST_FACE + 9] = 4;
  want[SC_COL_ST_NAME + 0] = 5;
  want[SC_COL_TEXT] = 8;  // the last column of a name wins
  want[SC_COL_ST_POS + 3] = 7;
  want[SC_COL_TRUENAME] = 9;
  EXPECT_EQ(r.columns, want);
  EXPECT_EQ(r.name, "cols");

  // Only %seq% and %line%: everything else reads as absent.
  s = StreamOf(CsvText("%seq%,%line%\n"));
  ASSERT_EQ(player->AppendFile(s.get(), "min"), S_OK);
  want.fill(-1);
  want[SC_COL_SEQ] = 0;
  want[SC_COL_LINE] = 1;
  EXPECT_EQ(player->Files().at(1).columns, want);

  // A header past column 127 cannot be kept in a signed byte: it is absent.
  std::string wide = "%seq%";
  for (int i = 1; i < 130; ++i) wide += ",x";
  wide += ",%line%\r\n";
  s = StreamOf(wide);
  EXPECT_EQ(player->AppendFile(s.get(), "wide"), E_FAIL);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"lineは必須です"});
}

// A null stream is refused before an index is taken. A file with a bad header takes index 0, so
// the next good file gets 1 and the implicit label __label_1__.
TEST_F(FilesTest, NoStreamAndFailedFilesStillCount) {
  ref_ptr<VeskScenario> player = NewPlayer();
  EXPECT_EQ(player->AppendFile(nullptr, "x"), E_FAIL);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"VeskScenario::AppendFile　ストリームが異常です"});
  EXPECT_EQ(player->NextFileIndex(), 0);

  ref_ptr<IGStream> bad = StreamOf(CsvText("%text%\n"));
  EXPECT_EQ(player->AppendFile(bad.get(), "bad"), E_FAIL);
  TakeBoxes();
  ref_ptr<IGStream> good = StreamOf(CsvText("%line%,%seq%\n1,@A\n"));
  EXPECT_EQ(player->AppendFile(good.get(), "good"), S_OK);
  EXPECT_EQ(player->Files().begin()->first, 1);
  EXPECT_EQ(player->Labels().at("A").file_index, 1);
  EXPECT_TRUE(player->Labels().count("__label_1__"));
}

TEST_F(FilesTest, RemoveFileAndLabelsAcrossFiles) {
  ref_ptr<VeskScenario> player = NewPlayer();
  ref_ptr<IGStream> a = StreamOf(CsvText("%line%,%seq%\n1,@A\n2,*s\n"));
  ref_ptr<IGStream> b = StreamOf(CsvText("%line%,%seq%\n1,@B\n2,*s\n"));
  // again holds C, then a repeat of A from the first file.
  ref_ptr<IGStream> again = StreamOf(CsvText("%line%,%seq%\n1,@C\n2,@A\n"));
  ASSERT_EQ(player->AppendFile(a.get(), "First"), S_OK);
  ASSERT_EQ(player->AppendFile(b.get(), "second"), S_OK);
  // The same big label in another file is refused; C, before it, stays.
  EXPECT_EQ(player->AppendFile(again.get(), "third"), E_FAIL);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"同名のラベルが存在します[@A]"});
  EXPECT_TRUE(player->Labels().count("C"));

  // The name match ignores case. A, A.s and the first file's implicit label go, while B's labels
  // stay. Two records remain: second's, and the failed third's, kept because it was stored before
  // its rows were indexed.
  EXPECT_EQ(player->RemoveFile("FIRST"), S_OK);
  EXPECT_EQ(player->Files().size(), 2u);
  EXPECT_FALSE(player->Labels().count("A"));
  EXPECT_FALSE(player->Labels().count("A.s"));
  EXPECT_FALSE(player->Labels().count("__label_0__"));
  EXPECT_TRUE(player->Labels().count("B.s"));
  // Nothing named first remains, so the second removal fails.
  EXPECT_EQ(player->RemoveFile("first"), E_FAIL);

  // Indexes are not reused after removal or clearing.
  EXPECT_EQ(player->ClearIndexes(), S_OK);
  EXPECT_TRUE(player->Files().empty());
  EXPECT_TRUE(player->Labels().empty());
  ASSERT_EQ(player->AppendFile(a.get(), "First"), S_OK);  // the stream is read from its position
  // Indexes 0, 1 and 2 were used, so the next file gets 3.
  EXPECT_EQ(player->Files().begin()->first, 3);
}

// The project loads from a folder (one file compiled) and from an archive the same way.
class ProjectTest : public ScenarioTest, public testing::WithParamInterface<bool> {};

TEST_P(ProjectTest, LoadsTablesAndScenarioFiles) {
  const bool archive = GetParam();
  const Files files = ProjectFiles({"chapter1"});
  if (archive) {
    PackArchive("data.arc", files);
  } else {
    WriteFiles("data", files);
  }
  ref_ptr<VeskScenario> player = NewPlayer();
  // SystemDb points the player at the folder or the archive; both must give the same files and
  // labels.
  ref_ptr<IGCDBNode> system = SystemDb(archive ? "data.arc" : "data");
  ASSERT_EQ(player->Initialize(system.get(), true), S_OK);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});

  // prologue (csv), chapter1 (bcs); macro is a project file too; missing is skipped.
  ASSERT_EQ(player->Files().size(), 3u);
  EXPECT_EQ(player->Files().at(0).name, "prologue");
  EXPECT_EQ(player->Files().at(1).name, "chapter1");
  EXPECT_EQ(player->Files().at(2).name, "macro");
  ExpectLabels(*player.get(),
               {{"__label_0__", 1, 1, 0, "__label_0__", ""},
                {"__label_1__", 1, 1, 0, "__label_1__", ""},
                {"__label_2__", 1, 1, 0, "__label_2__", ""},
                {"chapter1", 3, 1, 1, "chapter1", ""},
                {"chapter1.start", 4, 2, 2, "chapter1", "start"},
                {"chapter1_end", 1, 4, 4, "chapter1_end", ""},
                {"chapter1_end.start", 2, 5, 5, "chapter1_end", "start"},
                {"macro_fade", 1, 1, 1, "macro_fade", ""},
                {"prologue", 1, 2, 1, "prologue", ""},
                {"prologue.start", 2, 5, 4, "prologue", "start"}});
  ScenarioFileRecord prologue = player->Files().at(0);
  EXPECT_EQ(platform::ToUtf8(prologue.table->GetString(prologue.columns[SC_COL_TEXT], 3)), "おはよう。");
  EXPECT_EQ(std::string(player->GetTableDB()->GetString("bg/10/filename")->Get()), "bg_room");

  // The macro files alone.
  ASSERT_EQ(player->LoadProjectFiles(true), S_OK);
  ASSERT_EQ(player->Files().size(), 1u);
  EXPECT_EQ(player->Files().begin()->first, 3);
  EXPECT_TRUE(player->Labels().count("macro_fade"));
  EXPECT_FALSE(player->Labels().count("prologue"));
}

INSTANTIATE_TEST_SUITE_P(FolderAndArchive, ProjectTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Archive" : "Folder"; });

// Initialize with false loads no scenario files. chapter1 repeats prologue's big label, so the
// loop stops there. Prologue and chapter1's record remain, and macro, listed after it, never
// loads.
TEST_F(FilesTest, LoadProjectFilesStopsAtTheFirstFailure) {
  Files files = ProjectFiles();
  files["chapter1.csv"] = CsvText("%line%,%seq%\n1,@prologue\n");  // a label of prologue again
  WriteFiles("data", files);
  ref_ptr<VeskScenario> player = NewPlayer();
  ref_ptr<IGCDBNode> system = SystemDb("data");
  ASSERT_EQ(player->Initialize(system.get(), false), S_OK);
  EXPECT_TRUE(player->Files().empty());
  EXPECT_EQ(player->LoadProjectFiles(false), E_FAIL);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"同名のラベルが存在します[@prologue]"});
  EXPECT_EQ(player->Files().size(), 2u);  // prologue, and the failed file's record
  EXPECT_FALSE(player->Labels().count("macro_fade"));
}

}  // namespace
