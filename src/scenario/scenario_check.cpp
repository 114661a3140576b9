// The script check: every row of every loaded scenario file goes through the interpreter's own
// row handling with checking on, and what the player and the director report is written per row
// into "debug.txt"; then the picture and music files the tables name are looked for, and the
// pictures and music no text row uses are listed. Nothing is played, and the player's position
// and pages are put back afterwards.
#include <algorithm>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "core/data.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/scenario.h"
#include "storage/file_stream.h"
#include "storage/mem_stream.h"
#include "storage/stream_mng.h"

namespace {

constexpr std::uint32_t kCopyPiece = 102400;

void Put(IGStream* stream, const std::string& text) {
  stream->Write(text.data(), static_cast<std::uint32_t>(text.size()));
}

bool StreamExists(const std::string& path) {
  IGStreamMng* streams = GetStreamMng();
  IGStream* raw = nullptr;
  if (!streams || FAILED(streams->Open(path.c_str(), &raw)) || !raw) return false;
  raw->Release();
  return true;
}

std::string Summary(std::int32_t problems, std::int32_t checked) {
  if (problems == 0) return SJ("・・・・OK!");
  return FormatString(SJ("・・・・エラー件数 %d/%d"), problems, checked);
}

// The child nodes of a table-database node, in node order; none when it is absent.
std::vector<IGCDBNode*> Children(IGCDBNode* db, const char* path) {
  std::vector<IGCDBNode*> out;
  IGCDBNode* node = db ? db->FindNode(path) : nullptr;
  if (!node) return out;
  CDBEnum* pos = node->BeginNodes();
  while (IGCDBNode* child = node->NextNode(pos)) out.push_back(child);
  node->EndNodes(pos);
  return out;
}

struct UsedName {
  std::string name;
  bool used = false;
};

void MarkUsed(std::vector<UsedName>& names, const std::string& cell) {
  if (cell.empty()) return;
  for (UsedName& n : names) {
    if (n.name == cell) {
      n.used = true;
      return;
    }
  }
}

}  // namespace

HRESULT VeskScenario::ScriptCheck(IGScDirector* director) {
  IGScFrameHost* host = FrameHost();
  ref_ptr<IGScTextPanel> panel;
  if (host) host->CreateTextPanel(100000, 640, 480, panel);
  auto show = [&](const std::string& text) {
    if (panel) panel->AddText(text.c_str());
  };

  ref_ptr<VeskFileStream> report(new VeskFileStream());
  for (bool told = false; !report->Open("debug.txt", "wb");) {
    if (!told) Report("%s", SJ("debug.txtがオープンできません。開いている場合は閉じてください。\n"));
    told = true;
    if (host) host->WaitTime(1000);
  }

  // The check moves the call stack and replaces the pages; all of it goes back at the end, also
  // when quitting unwinds the check.
  ref_ptr<IGCDBNode> kept_page = page_, kept_prev = prev_page_, kept_defaults = page_defaults_;
  std::list<CallStackLevel> kept_stack = std::move(call_stack_);
  struct Restore {
    VeskScenario& player;
    ref_ptr<IGCDBNode>& page;
    ref_ptr<IGCDBNode>& prev;
    ref_ptr<IGCDBNode>& defaults;
    std::list<CallStackLevel>& stack;
    ~Restore() {
      player.page_ = page;
      player.prev_page_ = prev;
      player.page_defaults_ = defaults;
      player.call_stack_ = std::move(stack);
      player.current_level_ = player.call_stack_.empty() ? nullptr : &player.call_stack_.back();
      player.SetReportTarget(nullptr, true);
    }
  } restore{*this, kept_page, kept_prev, kept_defaults, kept_stack};
  call_stack_.clear();
  PushLevel(CallStackLevel{});

  // Every row of every file with the level on it, in file and row order: fn(report stream) runs
  // with reports going to the stream (no boxes) and a fresh page.
  auto each_row = [&](auto fn) {
    for (const auto& [index, file] : files_) {
      DoGoEx(FormatString("__label_%d__", index).c_str(), false);
      const std::int32_t rows = file.table ? file.table.GetRaw()->RowCount() : 0;
      for (std::int32_t row = 1; row < rows; ++row) {
        current_level_->row = row;
        ref_ptr<VeskMemStream> found(new VeskMemStream());
        SetReportTarget(found.get(), false);
        InitPageState();
        fn(row, found.get());
        SetReportTarget(nullptr, false);
      }
    }
    SetReportTarget(nullptr, true);
  };

  // Script errors.
  show(SJ("スクリプトエラーチェック"));
  Put(report.get(), SJ("§スクリプトエラーチェック\r\n"));
  StepFrame();
  std::int32_t error_rows = 0, rows_checked = 0;
  bool checking = true;
  each_row([&](std::int32_t row, VeskMemStream* found) {
    if (row == 1) checking = true;  // a macro left open at the end of a file ends with it
    const std::string line = CurrentCell(SC_COL_LINE);
    const std::int32_t kind = ClassifyLine();
    if (kind == SC_ROW_LABEL) {
      EnterLabelLine();
      MarkLineRead();
    } else if (kind == SC_ROW_COMMAND) {
      if (checking) ExecCommand(true);
    } else if (kind == SC_ROW_TEXT) {
      if (checking) {
        PreparePage();
        if (director) director->CheckPage(this, page_.get(), found);
      }
    } else {
      const std::string comment = TrimString(CurrentCell(SC_COL_SEQ));
      if (comment == "#macro_begin") checking = false;
      if (comment == "#macro_end") checking = true;
    }
    if (found->GetSize() > 0) {
      ++error_rows;
      Put(report.get(), FormatString(SJ("■[エラー発生:%8d行目(%s)]\r\n"), row, line.c_str()));
      std::vector<char> piece(kCopyPiece);
      found->Seek(0);
      while (const std::uint32_t n = found->Read(piece.data(), kCopyPiece)) report->Write(piece.data(), n);
    }
    if (++rows_checked % 1000 == 1) StepFrame();
  });
  show(Summary(error_rows, rows_checked) + "\n");
  StepFrame();

  // Files the tables name.
  IGCDBNode* tables = table_db_.GetRaw();
  if (ReadDbLong(system_db_.GetRaw(), "check_avg/behavior/check_fileexist") == 1) {
    Put(report.get(), SJ("\r\n\r\n§ファイル存在チェック\r\n"));
    show(SJ("ファイル存在チェック\n"));
    StepFrame();
    struct Group {
      const char* caption;
      const char* node;
      std::vector<std::pair<const char*, const char*>> files;  // item, report kind
      const char* folder;
    };
    const Group groups[] = {
        {SJ("　　ＢＧ"), "bg", {{"filename", "BG"}}, "pic/"},
        {SJ("　　ＣＧ"), "cg", {{"filename", "CG"}, {"thumbnail", "Thumbnail"}}, "pic/"},
        {SJ("　　ＳＴ"), "stand", {{"stx", "STAND"}}, "pic/"},
        {SJ("　　音楽"), "music", {{"filename", "MUSIC"}}, "music/"},
    };
    for (const Group& group : groups) {
      show(group.caption);
      StepFrame();
      std::int32_t missing = 0, entries = 0;
      for (IGCDBNode* entry : Children(tables, group.node)) {
        const std::string name = entry->GetName();
        if (std::string(group.node) == "music" && CsvDecimal(name.c_str()) == 0) continue;
        ++entries;
        for (const auto& [item, kind] : group.files) {
          const std::string file = ReadDbString(entry, item);
          if (StreamExists(group.folder + file)) continue;
          ++missing;
          Put(report.get(), FormatString(SJ("[ファイルが存在しない]:%s %s:%s:%s\n"), kind, name.c_str(), file.c_str(),
                                         ReadDbString(entry, "info").c_str()));
        }
      }
      show(Summary(missing, entries) + "\n");
      StepFrame();
    }
  }

  // Pictures and music no text row uses.
  Put(report.get(), SJ("\r\n\r\n§ファイル未使用チェック\r\n"));
  show(SJ("ファイル未使用チェック\n"));
  StepFrame();
  StepFrame();
  std::vector<UsedName> lists[3];
  const char* list_nodes[3] = {"cg", "bg", "music"};
  for (int i = 0; i < 3; ++i) {
    for (IGCDBNode* entry : Children(tables, list_nodes[i])) {
      lists[i].push_back({entry->GetName()});
      StepFrame();
    }
  }
  each_row([&](std::int32_t, VeskMemStream*) {
    const std::int32_t kind = ClassifyLine();
    if (kind == SC_ROW_LABEL) {
      EnterLabelLine();
      MarkLineRead();
    } else if (kind == SC_ROW_TEXT) {
      MarkUsed(lists[0], CurrentCell(SC_COL_CG));
      MarkUsed(lists[1], CurrentCell(SC_COL_BG));
      const std::string music = CurrentCell(SC_COL_MUSIC);
      MarkUsed(lists[2], music.substr(0, music.find(',')));
      StepFrame();
    }
  });
  const struct {
    const char* caption;
    const char* kind;
  } unused_groups[3] = {{SJ("　　ＣＧ"), "CG"}, {SJ("　　ＢＧ"), "BG"}, {SJ("　　ＢＧＭ"), "BGM"}};
  for (int i = 0; i < 3; ++i) {
    show(unused_groups[i].caption);
    std::int32_t unused = 0;
    for (const UsedName& n : lists[i]) {
      if (n.used) continue;
      ++unused;
      Put(report.get(), FormatString(SJ("[ファイル未使用]:%s %s\n"), unused_groups[i].kind, n.name.c_str()));
    }
    Put(report.get(), "\n");
    show(Summary(unused, static_cast<std::int32_t>(lists[i].size())) + "\n");
  }

  report->Close();
  show(SJ("終了\n"));
  StepFrame();
  if (host) {
    while (host->IsAnyKeyDown()) StepFrame();
    while (!host->IsAnyKeyPressed()) StepFrame();
  }
  return S_OK;
}
