/*
 * Tests the player's debug dump and table packing. DumpTest asks DebugDump for sections chosen by
 * flag bits and reads the stream back as UTF-8. The expected bodies come from DumpUtf8 on the same
 * nodes, so the checks cover which sections appear, their order and their headings. PackTest
 * writes a project folder and packs its tables with PackTables. It then reopens the archive
 * through its index and checks each member against the player's table database or the source CSV.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "storage/archive.h"
#include "storage/file_stream.h"
#include "test_support/scenario_test_env.h"

namespace {

// Seeks to the start first so every written byte is read, wherever the writer left the position.
std::string Text(VeskMemStream* s) {
  std::string bytes(static_cast<std::size_t>(s->GetSize()), '\0');
  s->Seek(0);
  s->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return platform::ToUtf8(bytes);
}

std::string Dump(VeskScenario* player, std::uint32_t flags) {
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  EXPECT_EQ(player->DebugDump(out.get(), flags), S_OK);
  return Text(out.get());
}

class DumpTest : public ScenarioPlayerTest {};

TEST_F(DumpTest, TheCallStackOutermostFirstWithTheCurrentLevelStarred) {
  EXPECT_EQ(Dump(player_.get(), 0x1), "\n[シーケンス情報]\n");  // an empty stack: the heading only
  ASSERT_EQ(AddFile("main", "%line%,%seq%\n1,@top\n2,*back\n3,&sub\n"), S_OK);
  player_->GetLocalDB()->GetString("system/chaptor/title")->Set(Sj("序章").c_str());
  ASSERT_EQ(player_->Go("top"), S_OK);
  ASSERT_EQ(player_->Gosub("sub", "back"), S_OK);
  EXPECT_EQ(Dump(player_.get(), 0x1),
            "\n[シーケンス情報]\n"
            "[  00] ラベル:top.back 行番号:2 （章タイトル:\"序章\"） \n"
            "[★01] ラベル:sub 行番号:3 （章タイトル:\"序章\"） \n");
}

// These four flags give four sections in the order current page, previous page, local database,
// table database. Flags 0x80 and 0x20 each give one section, and 0 writes nothing.
TEST_F(DumpTest, SectionsInTheirOrderOnlyWhenAsked) {
  player_->GetPageNode()->GetString("text/text")->Set("now");
  player_->GetPrevPageNode()->GetString("text/text")->Set("before");
  player_->GetLocalDB()->GetLong("mark")->Set(7);
  const std::string page = DumpUtf8(player_->GetPageNode());
  const std::string prev = DumpUtf8(player_->GetPrevPageNode());
  const std::string local = DumpUtf8(player_->GetLocalDB());
  const std::string table = DumpUtf8(player_->GetTableDB());
  EXPECT_EQ(Dump(player_.get(), 0x40 | 0x4 | 0x2 | 0x10),
            "\n[現在のページ情報]\n" + page + "\n[一つ前のページ情報]\n" + prev + "\n[ローカルCDB]\n" + local +
                "\n[テーブルCDB]\n" + table);
  EXPECT_EQ(Dump(player_.get(), 0x80), "\n[システムCDB]\n" + DumpUtf8(player_->GetSystemDB()));
  EXPECT_EQ(Dump(player_.get(), 0x20), "\n[グローバルCDB]\n" + DumpUtf8(player_->GetGlobalDB()));
  EXPECT_EQ(Dump(player_.get(), 0), "");
}

TEST_F(DumpTest, TheHistorySummaryNewestFirstAndAtMostTenPages) {
  for (int i = 0; i < 12; ++i) {
    ref_ptr<IGCDBNode> page(new VeskCDBNode());
    page->GetString("text/name")->Set(("n" + std::to_string(i)).c_str());
    page->GetString("text/text")->Set(("t" + std::to_string(i)).c_str());
    player_->AddHistoryPage(page.get(), 1);
  }
  ASSERT_EQ(player_->GetHistoryCount(), 12);
  std::string want = "\n[ヒストリー要約]\n";
  for (int i = 0; i < 10; ++i) {
    char line[64];
    // For i = 0 the line shows page 11 and for i = 9 it shows page 2, so the two oldest pages are
    // left out. Name and text are joined by a full-width space.
    std::snprintf(line, sizeof line, "[%02d]n%d　t%d\n", i, 11 - i, 11 - i);
    want += line;
  }
  EXPECT_EQ(Dump(player_.get(), 0x100), want);
}

// The file holds exactly the Shift-JIS heading of the empty stack. A file that cannot be opened
// still gives S_OK, and the missing folder is not created.
TEST_F(DumpTest, ToAFileAndNothingWhenItCannotBeOpened) {
  ASSERT_EQ(player_->DebugDumpToFile("dump.txt", 0x1), S_OK);
  VeskFileStream file;
  ASSERT_TRUE(file.Open("dump.txt", "rb"));
  EXPECT_EQ(file.GetSize(), static_cast<std::int32_t>(Sj("\n[シーケンス情報]\n").size()));
  EXPECT_EQ(player_->DebugDumpToFile("no_such_folder/dump.txt", 0x1), S_OK);
  EXPECT_FALSE(std::filesystem::exists("no_such_folder"));
}

class PackTest : public ScenarioTest {
 protected:
  // The test project listing the given scenario files.
  ref_ptr<VeskScenario> Player(const std::string& project_utf8) {
    // Puts the given CSV in place of _project.csv, writes the project under data and initializes a
    // new player from a system database that points there.
    Files files = ProjectFiles();
    files["_project.csv"] = CsvText(project_utf8);
    WriteFiles("data", files);
    ref_ptr<VeskScenario> player = NewPlayer();
    system_ = SystemDb("data");
    EXPECT_EQ(player->Initialize(system_.get(), false), S_OK);
    return player;
  }
  // The archive's members by name (Shift-JIS) with their bytes.
  static std::map<std::string, std::string> Members(const char* path) {
    std::map<std::string, std::string> out;
    ref_ptr<VeskFileStream> file(new VeskFileStream());
    if (!file->Open(path, "rb")) return out;
    ref_ptr<IGArchive> archive;
    EXPECT_EQ(CreateByClassId(CLSID_VeskArchive2, archive), S_OK);
    EXPECT_EQ(archive->Open(file.get()), S_OK);
    IGCDBNode* raw = nullptr;
    EXPECT_EQ(archive->GetIndex(&raw), S_OK);
    ref_ptr<IGCDBNode> index(raw);
    raw->Release();
    CDBEnum* pos = index->BeginData();
    while (IGCDBData* item = index->NextData(pos)) {
      if (item->GetType() != CDB_TYPE_BINARY) continue;
      IGStream* member = nullptr;
      EXPECT_EQ(archive->OpenMember(item->GetName(), &member), S_OK);
      std::string bytes(static_cast<std::size_t>(member->GetSize()), '\0');
      member->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
      member->Release();
      out[item->GetName()] = bytes;
    }
    index->EndData(pos);
    return out;
  }
  ref_ptr<IGCDBNode> system_;
};

TEST_F(PackTest, PackedTablesLoadBackTheSame) {
  ref_ptr<VeskScenario> player = Player("%filename%,%macro%\nprologue,\nmacro,TRUE\nchapter1,\n");
  ASSERT_EQ(player->PackTables("tables.v2"), S_OK);
  const auto members = Members("tables.v2");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : members) names.push_back(name);
  // Member names are kept in capitals; a macro file is packed as any listed file.
  EXPECT_EQ(names, (std::vector<std::string>{"CHAPTER1", "MACRO", "PROLOGUE", "TABLEDATA"}));

  // TABLEDATA is the packed table database: loaded into an empty node, it must dump the same as
  // the player's.
  ref_ptr<IGCDBNode> tables(new VeskCDBNode());
  ref_ptr<IGStream> block = StreamOf(members.at("TABLEDATA"));
  ASSERT_NE(tables->Load(block.get()), 0);
  EXPECT_EQ(DumpUtf8(tables.get()), DumpUtf8(player->GetTableDB()));

  for (const char* name : {"prologue", "chapter1", "macro"}) {
    VeskCsvRead packed, source;
    std::string member = name;
    // Members are named in capitals, so the listed name is upper-cased to find it.
    for (char& c : member) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string& bytes = members.at(member);
    ASSERT_TRUE(packed.LoadCompiled(bytes.data(), bytes.size())) << name;
    ASSERT_TRUE(source.LoadFile((std::string("scenario/") + name + ".csv").c_str()));
    // The compiled form counts its closing row-table entry as one more, empty, row.
    ASSERT_EQ(packed.RowCount(), source.RowCount() + 1);
    EXPECT_EQ(packed.GetColumnCount(source.RowCount()), 0);
    // Each source row must match cell by cell, in both type and text.
    for (std::int32_t row = 0; row < source.RowCount(); ++row) {
      ASSERT_EQ(packed.GetColumnCount(row), source.GetColumnCount(row));
      for (std::int32_t column = 0; column < source.GetColumnCount(row); ++column) {
        EXPECT_EQ(packed.GetType(column, row), source.GetType(column, row));
        EXPECT_EQ(packed.GetString(column, row), source.GetString(column, row));
      }
    }
  }
}

// With no files listed, the table database is the archive's only member.
TEST_F(PackTest, WithoutAFileListOnlyTheTableDatabase) {
  ref_ptr<VeskScenario> player = Player("%filename%,%macro%\n");
  ASSERT_EQ(player->PackTables("tables.v2"), S_OK);
  const auto members = Members("tables.v2");
  ASSERT_EQ(members.size(), 1u);
  EXPECT_TRUE(members.count("TABLEDATA"));
}

// An unreadable listed file fails with one report before any archive is written. A target in a
// missing folder fails with its own report.
TEST_F(PackTest, AMissingTableOrAnUnwritableArchiveFailsAndLeavesNoArchive) {
  ref_ptr<VeskScenario> player = Player("%filename%,%macro%\nprologue,\nmissing,\n");
  EXPECT_EQ(player->PackTables("tables.v2"), E_FAIL);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"テーブルが読めません(scenario/missing.csv)"});
  EXPECT_FALSE(std::filesystem::exists("tables.v2"));

  ref_ptr<VeskScenario> good = Player("%filename%,%macro%\nprologue,\n");
  EXPECT_EQ(good->PackTables("no_such_folder/tables.v2"), E_FAIL);
  EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"アーカイブを作成できません(no_such_folder/tables.v2)"});
}

}  // namespace
