// The debug dump, a readable snapshot of the interpreter for scenario writers, and the table
// packer, which puts the table database and every scenario table of the project into one
// archive in their compiled forms.
#include <string>
#include <utility>
#include <vector>

#include "core/class_ids.h"
#include "core/data.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/scenario.h"
#include "storage/archive.h"
#include "storage/file_stream.h"
#include "storage/mem_stream.h"

namespace {

void Put(IGStream* stream, const std::string& text) {
  stream->Write(text.data(), static_cast<std::uint32_t>(text.size()));
}

// Sections in the order they are written: flag, heading, and the database they show (null for
// the sections that are not a database).
enum : std::uint32_t {
  DUMP_SEQUENCE = 0x1,
  DUMP_PAGE = 0x2,
  DUMP_PREV_PAGE = 0x4,
  DUMP_LOCAL = 0x10,
  DUMP_GLOBAL = 0x20,
  DUMP_TABLE = 0x40,
  DUMP_SYSTEM = 0x80,
  DUMP_HISTORY = 0x100,
};

constexpr std::int32_t kDumpHistoryPages = 10;

}  // namespace

HRESULT VeskScenario::DebugDumpToFile(const char* path, std::uint32_t flags) {
  ref_ptr<VeskFileStream> file(new VeskFileStream());
  if (!path || !file->Open(path, "wb")) return S_OK;
  return DebugDump(file.get(), flags);
}

HRESULT VeskScenario::DebugDump(IGStream* stream, std::uint32_t flags) {
  if (!stream) return E_FAIL;
  if (flags & DUMP_SEQUENCE) {
    Put(stream, SJ("\n[シーケンス情報]\n"));
    const std::string title = ReadDbString(local_db_.GetRaw(), "system/chaptor/title");
    std::int32_t number = 0;
    for (const CallStackLevel& level : call_stack_) {
      const bool innermost = &level == &call_stack_.back();
      std::string line = FormatString(innermost ? SJ("[★%02d] ラベル:") : SJ("[  %02d] ラベル:"), number++);
      line += level.label.full;
      line += FormatString(SJ(" 行番号:%d"), level.line);
      line += FormatString(SJ(" （章タイトル:\"%s\"） \n"), title.c_str());
      Put(stream, line);
    }
  }
  if ((flags & DUMP_PAGE) && page_) {
    Put(stream, SJ("\n[現在のページ情報]\n"));
    page_->DumpText(stream, 0);
  }
  if ((flags & DUMP_PREV_PAGE) && prev_page_) {
    Put(stream, SJ("\n[一つ前のページ情報]\n"));
    prev_page_->DumpText(stream, 0);
  }
  if (flags & DUMP_HISTORY) {
    Put(stream, SJ("\n[ヒストリー要約]\n"));
    for (std::int32_t i = 0; i < GetHistoryCount() && i < kDumpHistoryPages; ++i) {
      IGCDBNode* page = GetHistoryPage(i);
      Put(stream, FormatString("[%02d]", i) + ReadDbString(page, "text/name") + SJ("　") +
                      ReadDbString(page, "text/text") + "\n");
    }
  }
  const std::pair<std::uint32_t, std::pair<const char*, IGCDBNode*>> databases[] = {
      {DUMP_LOCAL, {SJ("\n[ローカルCDB]\n"), local_db_.GetRaw()}},
      {DUMP_GLOBAL, {SJ("\n[グローバルCDB]\n"), global_db_.GetRaw()}},
      {DUMP_TABLE, {SJ("\n[テーブルCDB]\n"), table_db_.GetRaw()}},
      {DUMP_SYSTEM, {SJ("\n[システムCDB]\n"), system_db_.GetRaw()}},
  };
  for (const auto& [flag, section] : databases) {
    if (!(flags & flag) || !section.second) continue;
    Put(stream, section.first);
    section.second->DumpText(stream, 0);
  }
  return S_OK;
}

// The tables are read from "scenario/", where the project loader finds them too. A listed table
// that cannot be read, or an archive that cannot be written, fails the whole packing after a
// report: a release archive with an empty table in place of a missing one would run a story
// with a hole in it.
HRESULT VeskScenario::PackTables(const char* archive_path) {
  if (!table_db_ || !archive_path) return E_FAIL;
  ref_ptr<VeskMemStream> tables(new VeskMemStream());
  table_db_->Save(tables.get());

  std::vector<std::pair<std::string, ref_ptr<VeskMemStream>>> members;
  IGCDBData* list = table_db_->FindData("project/files");
  if (list && list->GetType() == CDB_TYPE_STRING_ARRAY) {
    auto* names = static_cast<IGCDBDataStringArray*>(list);
    for (std::int32_t i = 0; i < names->GetCount(); ++i) {
      const std::string name = names->Get(i);
      VeskCsvRead table;
      const std::string path = "scenario/" + name + ".csv";
      if (!table.LoadFile(path.c_str())) {
        Report(SJ("テーブルが読めません(%s)"), path.c_str());
        return E_FAIL;
      }
      ref_ptr<VeskMemStream> compiled(new VeskMemStream());
      if (!table.SaveCompiled(compiled.get())) return E_FAIL;
      members.emplace_back(name, compiled);
    }
  }

  ref_ptr<IGArchive> archive;
  if (FAILED(CreateByClassId(CLSID_VeskArchive2, archive)) || !archive) return E_FAIL;
  bool ok = SUCCEEDED(archive->CreateFile(archive_path));
  if (ok) {
    tables->Seek(0);
    ok = SUCCEEDED(archive->AddStream("tabledata", tables.get(), 0));
  }
  for (auto& [name, stream] : members) {
    if (!ok) break;
    stream->Seek(0);
    ok = SUCCEEDED(archive->AddStream(name.c_str(), stream.get(), 0));
  }
  if (ok) ok = SUCCEEDED(archive->EndCreate());
  if (!ok) {
    Report(SJ("アーカイブを作成できません(%s)"), archive_path);
    return E_FAIL;
  }
  return S_OK;
}
