// Scenario files and the label index. Each file's header row names its columns; each later row
// is a text line, a label ("@", "&", "*"), a command ("$") or a comment ("#").
#include <string>
#include <vector>

#include "core/data.h"
#include "core/dev_trace.h"
#include "platform/sjis.h"
#include "scenario/header_columns.h"
#include "scenario/scenario.h"

namespace {

// Header names in the order of the column slots.
class ColumnNameTable {
 public:
  // Builds 45 names: the 8 fixed ones, then each stand format for stands 0 to 9, then the 7 tail
  // names. The stand names come grouped as all names, then all faces, then all positions. For
  // example, "%%st%d_name%%" with stand 3 gives "%st3_name%".
  ColumnNameTable() {
    const char* fixed[] = {"%line%", "%seq%", "%effect%", "%music%", "%voice%", "%cg%", "%bg%", "%ov%"};
    const char* stands[] = {"%%st%d_name%%", "%%st%d_face%%", "%%st%d_pos%%"};
    const char* tail[] = {"%time%", "%layer%", "%truename%", "%name%", "%pageflag%", "%text%", "%comment%"};
    for (const char* n : fixed) texts_.emplace_back(n);
    for (const char* format : stands)
      for (int stand = 0; stand < 10; ++stand) texts_.push_back(FormatString(format, stand));
    for (const char* n : tail) texts_.emplace_back(n);
    // names_ points into texts_, so it is filled only once texts_ has stopped growing. A
    // reallocation during the pushes would move the strings and leave the pointers dangling.
    for (const std::string& t : texts_) names_.push_back(t.c_str());
  }
  const char* const* Names() const { return names_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> names_;
};

// Built once, on the first call; the returned array lives until the program ends.
const char* const* ColumnNames() {
  static const ColumnNameTable table;
  return table.Names();
}

// Column numbers are kept as signed bytes: a header past column 127 would name another column,
// so it counts as absent.
constexpr int kMaxScenarioColumns = 128;

}  // namespace

// next_file_index_ is not reset here, so indexes keep counting after a clear.
HRESULT VeskScenario::ClearIndexes() {
  files_.clear();
  labels_.clear();
  return S_OK;
}

HRESULT VeskScenario::AppendFile(IGStream* stream, const char* name) {
  if (!stream) {
    Report("%s", SJ("VeskScenario::AppendFile　ストリームが異常です"));
    return E_FAIL;
  }
  ScenarioFileRecord record;
  record.name = name ? name : "";
  record.table = ref_ptr<VeskCsvRead>(new VeskCsvRead());
  record.table->Load(stream);
  // The index is taken before the header check, so a file that fails still uses one up.
  record.index = next_file_index_++;

  int columns[SC_COLUMN_COUNT];
  std::fill(std::begin(columns), std::end(columns), -1);
  FindHeaderColumns(*record.table, ColumnNames(), SC_COLUMN_COUNT, kMaxScenarioColumns, columns);
  for (int i = 0; i < SC_COLUMN_COUNT; ++i) record.columns[i] = static_cast<std::int8_t>(columns[i]);

  const bool no_seq = record.columns[SC_COL_SEQ] < 0;
  const bool no_line = record.columns[SC_COL_LINE] < 0;
  if (no_seq) Report("%s", SJ("seqは必須です"));
  if (no_line) Report("%s", SJ("lineは必須です"));
  if (no_seq || no_line) return E_FAIL;

  // The record is stored before its rows are indexed. If indexing fails, the record and any labels
  // added before the failing row stay.
  files_[record.index] = record;
  return IndexRows(record);
}

HRESULT VeskScenario::IndexRows(const ScenarioFileRecord& record) {
  const VeskCsvRead& table = *record.table.GetRaw();
  const int seq_column = record.columns[SC_COL_SEQ];
  const int line_column = record.columns[SC_COL_LINE];

  ScenarioLabel implicit;
  implicit.big = implicit.full = FormatString("__label_%d__", record.index);
  implicit.row = 1;
  implicit.line = 0;
  implicit.file_index = record.index;
  implicit.kind = SC_LABEL_BIG;
  labels_.emplace(implicit.full, implicit);
  std::string current_big = implicit.full;
  bool amp = false;

  const std::string arrow = SJ("↓");
  for (std::int32_t row = 1; row < table.RowCount(); ++row) {
    const std::string seq = table.GetString(seq_column, row);
    const std::string line = table.GetString(line_column, row);
    const char first = seq.empty() ? '\0' : seq[0];

    if (first == '@' || first == '&' || first == '*') {
      // Only reported: the label is still added.
      if (line.empty() || line == arrow) Report(SJ("行番号行以外でのラベルは不正です [%d]"), row);
      ScenarioLabel label;
      if (first == '*') {
        // current_big starts as the implicit name, so it is empty only after a big label with no
        // name, such as "@".
        if (current_big.empty()) {
          Report(SJ("不正な小ラベルです [%s]"), seq.c_str());
          return E_FAIL;
        }
        label.big = current_big;
        label.sub = seq.substr(1);
        label.full = label.big + "." + label.sub;
        label.kind = amp ? SC_LABEL_SUB_AMP : SC_LABEL_SUB;
      } else {
        label.big = label.full = seq.substr(1);
        amp = first == '&';
        label.kind = amp ? SC_LABEL_BIG_AMP : SC_LABEL_BIG;
        current_big = label.big;
      }
      label.row = row;
      label.line = table.GetInt(line_column, row);
      label.file_index = record.index;
      // labels_ spans all appended files, so a name used in another file is refused too; labels
      // already added stay.
      if (labels_.count(label.full)) {
        Report(SJ("同名のラベルが存在します[%s]"), seq.c_str());
        return E_FAIL;
      }
      labels_.emplace(label.full, label);
    } else if (first == '#') {
      continue;
    } else if (first != '$' && first != '\0') {
      Report(SJ("シーケンス行に不正な文字列があります。[%s]"), seq.c_str());
      return E_FAIL;
    }

    // Every row that is not a comment needs its line number, unless it is wholly empty.
    if (table.GetType(line_column, row) == CSV_CELL_EMPTY) {
      for (std::int32_t column = 0; column < table.GetColumnCount(row); ++column) {
        if (table.GetType(column, row) != CSV_CELL_EMPTY) {
          Report(SJ("行番号が指定されていません At #%d (%d)"), record.index, row);
          return E_FAIL;
        }
      }
    }
  }
  return S_OK;
}

// Removes the first file whose name matches, ignoring case, and every label indexed from it, its
// implicit label included. It returns at once because the erased iterator is no longer valid.
HRESULT VeskScenario::RemoveFile(const char* name) {
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (!platform::SjisEqualNoCase(it->second.name, name ? name : "")) continue;
    const std::int32_t index = it->first;
    files_.erase(it);
    std::erase_if(labels_, [index](const auto& entry) { return entry.second.file_index == index; });
    return S_OK;
  }
  return E_FAIL;
}

// Clears both indexes first; without a table database it returns S_OK with nothing loaded. Files
// that cannot be opened are skipped. The first failing file stops the loop, and the files loaded
// before it are kept.
HRESULT VeskScenario::LoadProjectFiles(bool macro_files) {
  ClearIndexes();
  if (!table_db_) return S_OK;
  IGCDBDataStringArray* list = table_db_->GetStringArray(macro_files ? "project/macrofiles" : "project/files");
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < list->GetCount(); ++i) names.emplace_back(list->Get(i));
  for (const std::string& name : names) {
    ref_ptr<IGStream> stream = OpenScenarioFile(name.c_str());
    if (!stream) continue;
    DevTrace("Opening Scenario : %s", name.c_str());
    const HRESULT r = AppendFile(stream.get(), name.c_str());
    if (FAILED(r)) return r;
  }
  return S_OK;
}
