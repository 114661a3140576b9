// Labels and the call stack: go, go-ex, gosub, return and exit, label entry, positioning at a
// saved line, and the bookkeeping that ties lasting page effects to the label and call depth
// that started them.
#include <charconv>
#include <vector>

#include "core/data.h"
#include "platform/sjis.h"
#include "scenario/db_read.h"
#include "scenario/scenario.h"

// Returns a copy of the cell's text. The file's columns array maps the slot to a table column, and
// a negative column means the file has no such column. A level without a file or table gives an
// empty string too.
std::string VeskScenario::LevelCell(const CallStackLevel& level, int slot, std::int32_t row) const {
  if (!level.file || !level.file->table) return {};
  const int column = level.file->columns[static_cast<std::size_t>(slot)];
  if (column < 0) return {};
  return level.file->table.GetRaw()->GetString(column, row);
}

// The returned view points either into the table's own string storage or into scratch. It is only
// valid while both outlive it and scratch is left unchanged.
std::string_view VeskScenario::LevelCellView(const CallStackLevel& level, int slot, std::int32_t row,
                                             std::string& scratch) const {
  if (!level.file || !level.file->table) return "";
  const int column = level.file->columns[static_cast<std::size_t>(slot)];
  if (column < 0) return "";
  const VeskCsvRead* table = level.file->table.GetRaw();
  const VeskCsvCell* cell = table->GetCell(column, row);
  if (!cell) return "";
  if (cell->type == CSV_CELL_STRING) return table->GetStringCell(*cell);
  if (cell->type == CSV_CELL_INT) {
    // The decimal text GetString gives, written into scratch without a string of its own.
    char digits[12];
    // Twelve bytes is enough for any int32 in decimal: "-2147483648" is 11 characters.
    char* end = std::to_chars(digits, digits + sizeof digits, static_cast<std::int32_t>(cell->value)).ptr;
    scratch.assign(digits, static_cast<std::size_t>(end - digits));
    return scratch;
  }
  // Any other cell type falls back to GetString's text, held in scratch so the view has storage.
  scratch = table->GetString(column, row);
  return scratch;
}

std::string VeskScenario::CurrentCell(int slot) const {
  return current_level_ ? LevelCell(*current_level_, slot, current_level_->row) : std::string();
}

// Tries the name qualified by the current big label first, then the name as a full label. Example:
// under big label "A", "b" finds "A.b", while "B" misses "A.B" and falls back to "B".
const ScenarioLabel* VeskScenario::FindGoLabel(const std::string& label) {
  if (current_level_) {
    auto it = labels_.find(current_level_->label.big + "." + label);
    if (it != labels_.end()) return &it->second;
  }
  auto it = labels_.find(label);
  return it == labels_.end() ? nullptr : &it->second;
}

// With an empty stack there is no big label to qualify with, so only full names match and "b"
// alone fails.
const ScenarioLabel* VeskScenario::GoTarget(const std::string& label) {
  const ScenarioLabel* target = nullptr;
  if (call_stack_.empty()) {
    auto it = labels_.find(label);
    if (it != labels_.end()) target = &it->second;
  } else {
    target = FindGoLabel(label);
  }
  if (!target) ReportAtLine(SJ("go:指定ラベルが見つからない:(%s);"), label.c_str());
  return target;
}

bool VeskScenario::MarkLineRead() {
  if (!current_level_ || !global_db_) return false;
  const std::string path = "labels/" + current_level_->label.full;
  IGCDBDataLong* mark = global_db_->GetLong(path.c_str());
  if (mark->Get() != 0 && mark->Get() >= current_level_->line) return true;
  mark->Set(current_level_->line);
  return false;
}

// Rewrites only the current level; callers push a level first when they need a new one. An unknown
// file index clears the file, so cell reads then return empty. UpdateSequenceInfo runs after the
// label is set, so lasting effects are compared against the new big label.
void VeskScenario::EnterLabel(const ScenarioLabel& label) {
  if (!current_level_) return;
  CallStackLevel& level = *current_level_;
  level.label = label;
  auto file = files_.find(label.file_index);
  if (file != files_.end()) {
    level.file = file->second;
  } else {
    level.file.reset();
  }
  level.row = label.row;
  level.line = label.line;
  MarkLineRead();
  UpdateSequenceInfo();
}

HRESULT VeskScenario::DoGo(const char* label_text, bool check) {
  const std::string label = label_text ? label_text : "";
  const bool was_empty = call_stack_.empty();
  const ScenarioLabel* target = GoTarget(label);
  if (!target) return E_FAIL;
  // Jumping from an empty stack skips every scope rule below.
  if (!was_empty) {
    // A target with a sub part must belong to the current big label.
    if (!target->sub.empty()) {
      if (target->big != current_level_->label.big) {
        ReportAtLine(SJ("go:飛び先が、他の大ラベルまたはサブラベルに属している(%s)"), label.c_str());
        return E_FAIL;
      }
    } else {
      // A target without a sub part may not be reached from inside an & label, and may not itself
      // be an & label.
      const std::int32_t kind = current_level_->label.kind;
      if (kind == SC_LABEL_BIG_AMP || kind == SC_LABEL_SUB_AMP) {
        ReportAtLine(SJ("go:サブラベル内から、大ラベルへのgoはできません(%s)"), label.c_str());
        return E_FAIL;
      }
      if (target->kind == SC_LABEL_BIG_AMP || target->kind == SC_LABEL_SUB_AMP) {
        ReportAtLine(SJ("go:飛び先が、サブラベルです(%s)"), label.c_str());
        return E_FAIL;
      }
    }
  }
  // Check mode validates and reports but leaves the stack untouched.
  if (check) return S_OK;
  // A fresh level only for a label that exists: a level with no file would have no rows to run.
  if (was_empty) PushLevel(CallStackLevel{});
  EnterLabel(*target);
  return S_OK;
}

// Same lookup as go but with none of its scope rules, so it can land on an & label ("goex S" gives
// "S:7:7").
HRESULT VeskScenario::DoGoEx(const char* label_text, bool check) {
  const std::string label = label_text ? label_text : "";
  const ScenarioLabel* target = GoTarget(label);
  if (!target) return E_FAIL;
  if (check) return S_OK;
  if (call_stack_.empty()) PushLevel(CallStackLevel{});
  EnterLabel(*target);
  return S_OK;
}

// The return label is applied to the current level before the push. On return the caller therefore
// resumes at that label, not at the gosub row.
HRESULT VeskScenario::DoGosub(const char* target_text, const char* return_text, bool check) {
  const std::string target_name = target_text ? target_text : "";
  const std::string return_label = return_text ? return_text : "";
  // Without its return label the caller would stay on the gosub row and call again on return,
  // for ever: the call is not made.
  if (FAILED(DoGo(return_label.c_str(), check))) {
    ReportAtLine(SJ("gosub:戻り先ラベル設定失敗(%s)"), return_label.c_str());
    return E_FAIL;
  }
  // The target is looked up by full name only, with no big-label qualifying as go does.
  auto it = labels_.find(target_name);
  if (it == labels_.end()) {
    ReportAtLine(SJ("gosub:飛び先ラベルが見つからない(%s)"), target_name.c_str());
    return E_FAIL;
  }
  // A copy of the label, not a pointer into labels_.
  const ScenarioLabel target = it->second;
  if (target.kind != SC_LABEL_BIG_AMP && target.kind != SC_LABEL_SUB_AMP) {
    ReportAtLine(SJ("gosub:飛び先ラベルがサブラベルではありません(%s)"), target_name.c_str());
    return E_FAIL;
  }
  if (check) return S_OK;
  // The callee runs in a new level on top, and the caller's level keeps the return label set
  // above.
  PushLevel(CallStackLevel{});
  EnterLabel(target);
  return S_OK;
}

HRESULT VeskScenario::DoReturn(bool check) {
  if (check) return S_OK;
  if (!call_stack_.empty()) call_stack_.pop_back();
  // Returning from the outermost level leaves the stack empty with no current level.
  current_level_ = call_stack_.empty() ? nullptr : &call_stack_.back();
  UpdateSequenceInfo();
  return S_OK;
}

HRESULT VeskScenario::DoExit(const char* code, bool check) {
  if (check) return S_OK;
  EmptyCallStack();
  // A null code is stored as an empty string.
  if (system_db_) system_db_->GetString("exit/code")->Set(code ? code : "");
  UpdateSequenceInfo();
  return S_OK;
}

HRESULT VeskScenario::Go(const char* label) { return DoGo(label, false); }
HRESULT VeskScenario::GoEx(const char* label) { return DoGoEx(label, false); }
HRESULT VeskScenario::Gosub(const char* label, const char* return_label) {
  return DoGosub(label, return_label, false);
}
HRESULT VeskScenario::Return() { return DoReturn(false); }
HRESULT VeskScenario::Exit(const char* code) { return DoExit(code, false); }

// The seq cell names the label: a leading '@' or '&' marks a full big-label name, and any other
// first character marks a sub-label of the current big label. Example: "*b" under "A" gives "A.b".
// It always returns 1, whether the label is found or not.
std::int32_t VeskScenario::EnterLabelLine() {
  if (!current_level_) return 1;
  const std::string seq = CurrentCell(SC_COL_SEQ);
  std::string name;
  if (!seq.empty() && (seq[0] == '@' || seq[0] == '&')) {
    name = seq.substr(1);
  } else if (!seq.empty()) {
    name = current_level_->label.big + "." + seq.substr(1);
  }
  auto it = labels_.find(name);
  if (it == labels_.end()) {
    // Only tables built by other means can hold such a row: say so, and run on past it.
    ReportAtLine(SJ("go:指定ラベルが見つからない:(%s);"), name.c_str());
    return 1;
  }
  const ScenarioLabel label = it->second;
  EnterLabel(label);
  if (director_) director_->ShowChapterTitle(label.full.c_str());
  return 1;
}

HRESULT VeskScenario::SeekLabelLine(const char* full_name, std::int32_t line) {
  auto it = labels_.find(full_name ? full_name : "");
  if (it == labels_.end()) return E_FAIL;
  // A level is pushed only after the label is known to exist.
  if (call_stack_.empty()) PushLevel(CallStackLevel{});
  const ScenarioLabel label = it->second;
  EnterLabel(label);
  CallStackLevel& level = *current_level_;
  if (!level.file || !level.file->table) return E_FAIL;
  const std::string& arrow = platform::SjisText("↓");
  const std::int32_t rows = level.file->table.GetRaw()->RowCount();
  // The scan does not stop at the label's last row; it runs to the table's end. Rows whose line
  // cell is the arrow are skipped. If nothing matches, the level stays where EnterLabel put it.
  for (std::int32_t row = label.row; row < rows; ++row) {
    const std::string cell = LevelCell(level, SC_COL_LINE, row);
    if (cell == arrow || CsvDecimal(cell.c_str()) != line) continue;
    level.row = row;
    level.line = line;
    return S_OK;
  }
  return E_FAIL;
}

// Visits only effects of the current run (exec_count equal to run_depth_). An effect has left its
// scope when its level is deeper than the current depth, or at the same depth under another big
// label. A marked effect survives once: it is unmarked and re-anchored to the current depth and
// big label. An unmarked one is removed.
void VeskScenario::UpdateSequenceInfo() {
  IGCDBNode* continual = page_ ? page_->FindNode("effect/continual") : nullptr;
  if (!continual) return;
  const std::int32_t depth = CallDepth();
  // With no level (after an exit or the last return) a kept effect is anchored to no label.
  const std::string big = current_level_ ? current_level_->label.big : std::string();
  std::vector<std::string> gone;
  CDBEnum* pos = continual->BeginNodes();
  while (IGCDBNode* effect = continual->NextNode(pos)) {
    const std::int32_t level = ReadDbLong(effect, "sys/stack_level");
    const std::int32_t runs = ReadDbLong(effect, "sys/exec_count");
    if (runs != run_depth_) continue;
    if (!(level > depth || (level == depth && ReadDbString(effect, "sys/label") != big))) continue;
    if (ReadDbLong(effect, "sys/continual") != 0) {
      effect->GetLong("sys/continual")->Set(0);
      effect->GetLong("sys/stack_level")->Set(depth);
      effect->GetLong("sys/exec_count")->Set(run_depth_);
      effect->GetString("sys/label")->Set(big.c_str());
    } else {
      gone.emplace_back(effect->GetName());
    }
  }
  continual->EndNodes(pos);
  // Removal waits until the enumeration has ended, so no child is removed while NextNode is still
  // walking them.
  for (const std::string& name : gone) continual->RemoveChild(name.c_str());
}
