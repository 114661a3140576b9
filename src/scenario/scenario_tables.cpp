// The nine data tables of "scenario/", written into the table database, where page building,
// the commands and the gallery read them.
#include <map>
#include <string>

#include "core/data.h"
#include "platform/sjis.h"
#include "scenario/header_columns.h"
#include "scenario/scenario.h"

namespace {

// Data-table headers are looked for in the first hundred columns only.
constexpr int kMaxTableColumns = 100;

// A data table with its columns found; absent columns are -1 and read as "" or 0.
class DataTable {
 public:
  // Each name starts at column -1, so a table that never loads, or lacks a header, reports every
  // column as absent.
  DataTable(std::initializer_list<const char*> names) : names_(names), columns_(names.size(), -1) {}

  // False when the table has neither file.
  bool Load(const char* name) {
    // The tests show that a table is read from its .csv, or from its compiled .bcs when there is
    // no .csv; a null stream means neither file exists.
    ref_ptr<IGStream> stream = OpenScenarioFile(name);
    if (!stream) return false;
    table_.Load(stream.get());
    // Fills columns_ in the order of names_, looking only at the first kMaxTableColumns columns.
    // The tests show that headers match in any letter case and that a header in column 100 is not
    // found.
    FindHeaderColumns(table_, names_.data(), static_cast<int>(names_.size()), kMaxTableColumns, columns_.data());
    return true;
  }

  // The column of the i-th name.
  int Column(int i) const { return i >= 0 && i < static_cast<int>(columns_.size()) ? columns_[static_cast<std::size_t>(i)] : -1; }
  bool Has(int i) const { return Column(i) >= 0; }
  // True when the first count names were all found.
  bool HasFirst(int count) const {
    for (int i = 0; i < count; ++i)
      if (!Has(i)) return false;
    return true;
  }
  std::int32_t Rows() const { return table_.RowCount(); }
  // These readers pass the column straight to the table, so an absent column (-1) reads as "" or
  // 0, as the class comment states.
  std::string Text(int i, std::int32_t row) const { return table_.GetString(Column(i), row); }
  std::int32_t Int(int i, std::int32_t row) const { return table_.GetInt(Column(i), row); }
  float Real(int i, std::int32_t row) const { return table_.GetFloat(Column(i), row); }
  int Type(int i, std::int32_t row) const { return table_.GetType(Column(i), row); }
  const VeskCsvRead& Table() const { return table_; }

 private:
  std::vector<const char*> names_;
  std::vector<int> columns_;
  VeskCsvRead table_;
};

// Gets or creates the item at the slash path, then sets it, so "cg/1/filename" also creates the
// nodes above it.
void PutString(IGCDBNode* node, const std::string& path, const std::string& value) {
  node->GetString(path.c_str())->Set(value.c_str());
}
void PutLong(IGCDBNode* node, const std::string& path, std::int32_t value) {
  node->GetLong(path.c_str())->Set(value);
}

// Compares only the first character, in either case, so `lower` must be a lowercase ASCII letter:
// 'f' minus 32 is 'F', so both "false" and "FALSE" match. An empty text never matches.
bool StartsWithEither(const std::string& text, char lower) {
  return !text.empty() && (text[0] == lower || text[0] == lower - ('a' - 'A'));
}

}  // namespace

// Replaces table_db_ and loads the tables in a fixed order: cg, bg, stand, music, event, variable,
// define, project, chapter. A missing table is skipped. The first table with bad columns reports
// its message and returns E_FAIL, so items from earlier tables stay in the database and later
// tables are never read.
HRESULT VeskScenario::LoadDataTables() {
  table_db_ = CreateCDBNode();
  // Falls back to a plain VeskCDBNode when the factory returns null, so db is never null below.
  if (!table_db_) table_db_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
  IGCDBNode* db = table_db_.get();
  // Reports the message and yields E_FAIL, which each table's check returns directly.
  auto column_error = [this](const char* message) {
    Report("%s", message);
    return E_FAIL;
  };

  // Event pictures and backgrounds: rows whose number is an integer cell.
  for (const bool cg : {true, false}) {
    enum { NO, FILENAME, INFO, DEFZOOM, THUMBNAIL, TYPE };
    // The enum values follow the order of the names. bg lists only the first four, so THUMBNAIL
    // and TYPE are past its list and Column() gives -1 for them.
    DataTable t = cg ? DataTable{"%no%", "%filename%", "%info%", "%defzoom%", "%thumbnail%", "%type%"}
                     : DataTable{"%no%", "%filename%", "%info%", "%defzoom%"};
    if (!t.Load(cg ? "_cg" : "_bg")) continue;
    // cg requires %no%, %filename% and %thumbnail%; bg requires only %no% and %filename%.
    if (!t.HasFirst(2) || (cg && !t.Has(THUMBNAIL)))
      return column_error(cg ? SJ("列定義が異常です（cg table)") : SJ("列定義が異常です（bg table)"));
    // Row 0 is the header row, so data starts at row 1.
    for (std::int32_t row = 1; row < t.Rows(); ++row) {
      // Rows whose number cell is text or empty are skipped, so no "cg/0" entry comes from them.
      if (t.Type(NO, row) != CSV_CELL_INT) continue;
      const std::string node = FormatString(cg ? "cg/%d/" : "bg/%d/", t.Int(NO, row));
      PutString(db, node + "filename", t.Text(FILENAME, row));
      if (cg) PutString(db, node + "thumbnail", t.Text(THUMBNAIL, row));
      if (t.Has(INFO)) PutString(db, node + "info", t.Text(INFO, row));
      // When the column exists, the value goes through "%f": 1.5 becomes "1.500000" and an empty
      // cell becomes "0.000000". Without the column, the value is "1.0".
      PutString(db, node + "defzoom", t.Has(DEFZOOM) ? FormatString("%f", t.Real(DEFZOOM, row)) : "1.0");
      if (cg && t.Has(TYPE)) PutString(db, node + "type", t.Text(TYPE, row));
    }
  }

  // Stand pictures: a face-number row and a block of definition rows marked in %sys%.
  {
    enum { SYS, CHAR_ID, STX, CLOTH_ID, FB, FE };
    DataTable t{"%sys%", "%char_id%", "%stx%", "%cloth_id%", "%fb%", "%fe%"};
    if (t.Load("_stand")) {
      // The whole table is scanned before any definition row is read, and for each marker the last
      // row that carries it wins.
      std::int32_t face_row = -1, begin = -1, end = -1;
      for (std::int32_t row = 1; row < t.Rows(); ++row) {
        const std::string mark = t.Text(SYS, row);
        if (platform::SjisEqualNoCase(mark, "%face_no%")) face_row = row;
        if (platform::SjisEqualNoCase(mark, "%def_begin%")) begin = row;
        if (platform::SjisEqualNoCase(mark, "%def_end%")) end = row;
      }
      struct Character {
        std::string stx;
        std::string default_cloth;
        std::map<std::string, std::map<std::int32_t, std::int32_t>> cloths;
      };
      std::map<std::string, Character> characters;
      Character* current = nullptr;
      bool cloth_seen = false;
      // Runs only when %def_begin% sits at row 1 or later, and covers begin through end inclusive,
      // marker rows included. If %def_end% is missing or comes before the beginning, no rows are
      // read.
      for (std::int32_t row = begin; begin >= 1 && row <= end; ++row) {
        const std::string id = t.Text(CHAR_ID, row);
        // A non-empty id starts a character and resets cloth_seen, so that character's first cloth
        // becomes its default. A repeated id reuses its entry and overwrites stx and
        // default_cloth.
        if (!id.empty()) {
          cloth_seen = false;
          const std::string stx = t.Text(STX, row);
          // Nothing for stand has been written yet at this point, so this failure leaves no stand
          // items. Tables loaded before stand stay.
          if (stx.empty()) {
            Report(SJ("stx:キャラクター定義にファイル名がありません(%s)"), id.c_str());
            return E_FAIL;
          }
          current = &characters[id];
          current->stx = stx;
        }
        const std::string cloth = t.Text(CLOTH_ID, row);
        // Rows before the first character, or rows without a cloth, add nothing.
        if (!current || cloth.empty()) continue;
        if (!cloth_seen) {
          current->default_cloth = cloth;
          cloth_seen = true;
        }
        // Creates the cloth's entry even if it gets no faces, so that cloth still gets a face_map
        // node.
        auto& faces = current->cloths[cloth];
        if (!t.Has(FB) || !t.Has(FE)) continue;
        // The face columns run from %fb% through %fe% inclusive. The face number of each column is
        // read from the %face_no% row.
        for (int column = t.Column(FB); column <= t.Column(FE); ++column) {
          // Without a face-number row, or where that row's cell is empty, the column is ignored.
          if (face_row < 0 || t.Table().GetString(column, face_row).empty()) continue;
          const std::int32_t face = t.Table().GetInt(column, face_row);
          const std::string cell = t.Table().GetString(column, row);
          if (cell.empty()) continue;
          // "@" maps a face to itself: under face 2, "@" stores 2. Any other cell stores its
          // integer, such as face 1 → 10. A later duplicate face number overwrites the earlier
          // one.
          faces[face] = cell == "@" ? face : t.Table().GetInt(column, row);
        }
      }
      // std::map writes the characters sorted by id and their cloths sorted by name.
      for (const auto& [id, c] : characters) {
        const std::string node = "stand/" + id + "/";
        PutString(db, node + "stx", c.stx);
        for (const auto& [cloth, faces] : c.cloths) {
          // Each face becomes an integer item named by its decimal number under
          // "stand/<id>/face_map/<cloth>".
          IGCDBNode* map = db->GetNode((node + "face_map/" + cloth).c_str());
          for (const auto& [face, picture] : faces) PutLong(map, FormatString("%d", face), picture);
        }
        PutString(db, node + "default_cloth", c.default_cloth);
      }
    }
  }

  // Music.
  {
    enum { NO, FILENAME, VOLUME, POS, LOOP, INFO, TITLE };
    DataTable t{"%no%", "%filename%", "%volume%", "%pos%", "%loop%", "%info%", "%title%"};
    if (t.Load("_music")) {
      if (!t.HasFirst(2)) return column_error(SJ("列定義が異常です（mu table)"));
      for (std::int32_t row = 1; row < t.Rows(); ++row) {
        // As with cg and bg, only rows with an integer number are kept.
        if (t.Type(NO, row) != CSV_CELL_INT) continue;
        const std::string node = FormatString("music/%d/", t.Int(NO, row));
        PutString(db, node + "filename", t.Text(FILENAME, row));
        // Without a %volume% column the volume reads as 0.
        PutLong(db, node + "volume", t.Int(VOLUME, row));
        // Loop is 0 only when the column exists and its cell starts with f or F. An empty cell or
        // a missing column gives 1.
        PutLong(db, node + "loop", t.Has(LOOP) && StartsWithEither(t.Text(LOOP, row), 'f') ? 0 : 1);
        PutLong(db, node + "start_pos", t.Int(POS, row));
        if (t.Has(INFO)) PutString(db, node + "info", t.Text(INFO, row));
        if (t.Has(TITLE)) PutString(db, node + "title", t.Text(TITLE, row));
      }
    }
  }

  // Replayable events: every row with a number (a text number reads as 0).
  {
    enum { NO, LABEL, CG, TN, COMMENT, TYPE };
    DataTable t{"%no%", "%label%", "%cg%", "%tn%", "%comment%", "%type%"};
    if (t.Load("_event")) {
      if (!t.HasFirst(2)) return column_error(SJ("列定義が異常です（event table)"));
      for (std::int32_t row = 1; row < t.Rows(); ++row) {
        // Any non-empty number cell counts here, so a text number reads as 0 and several such rows
        // share "event/0".
        if (t.Text(NO, row).empty()) continue;
        const std::string node = FormatString("event/%d/", t.Int(NO, row));
        PutString(db, node + "label", t.Text(LABEL, row));
        if (t.Has(CG)) PutLong(db, node + "cg", t.Int(CG, row));
        if (t.Has(TN)) PutString(db, node + "tn", t.Text(TN, row));
        if (t.Has(COMMENT)) PutString(db, node + "comment", t.Text(COMMENT, row));
        if (t.Has(TYPE)) PutString(db, node + "type", t.Text(TYPE, row));
      }
    }
  }

  // Variables: the initial values of the local and global flags.
  {
    enum { NAME, TYPE, DEFAULT };
    DataTable t{"%name%", "%type%", "%default%"};
    if (t.Load("_variable")) {
      if (!t.HasFirst(2)) return column_error(SJ("列定義が異常です（va table)"));
      for (std::int32_t row = 1; row < t.Rows(); ++row) {
        const std::string name = t.Text(NAME, row);
        if (name.empty()) continue;
        const std::string type = t.Text(TYPE, row);
        // An empty type or one starting with l/L is local, and g/G is global. Any other type, such
        // as "bad", is skipped. %type% is required even though an empty cell means local.
        const char* scope = type.empty() || StartsWithEither(type, 'l') ? "/variable/local/"
                            : StartsWithEither(type, 'g')                ? "/variable/global/"
                                                                         : nullptr;
        // Paths here start with "/". Without a %default% column the value is 0.
        if (scope) PutLong(db, scope + name, t.Int(DEFAULT, row));
      }
    }
  }

  // Text replacements.
  {
    enum { NAME, REPLACE };
    DataTable t{"%name%", "%replace%"};
    if (t.Load("_define")) {
      if (!t.HasFirst(2)) return column_error(SJ("列定義が異常です（def table)"));
      for (std::int32_t row = 1; row < t.Rows(); ++row) {
        const std::string name = t.Text(NAME, row);
        // A name that contains slashes makes nested nodes, as in "define/face/smile".
        if (!name.empty()) PutString(db, "define/" + name, t.Text(REPLACE, row));
      }
    }
  }

  // The project's scenario files, and among them the macro files.
  {
    enum { FILENAME, MACRO };
    DataTable t{"%filename%", "%macro%"};
    if (t.Load("_project")) {
      // Only %filename% is required here; %macro% is optional.
      if (!t.HasFirst(1)) return column_error(SJ("列定義が異常です（pj table)"));
      IGCDBDataStringArray* files = db->GetStringArray("project/files");
      IGCDBDataStringArray* macros = db->GetStringArray("project/macrofiles");
      for (std::int32_t row = 1; row < t.Rows(); ++row) {
        const std::string name = t.Text(FILENAME, row);
        if (name.empty()) continue;
        // Writing at index GetCount() appends, so both arrays keep table order and repeated names
        // are added again.
        files->Set(name.c_str(), files->GetCount());
        // A macro cell starting with t/T puts the file in both arrays.
        if (t.Has(MACRO) && StartsWithEither(t.Text(MACRO, row), 't')) macros->Set(name.c_str(), macros->GetCount());
      }
    }
  }

  // Chapters.
  {
    enum { LABEL, TITLE, INFO };
    DataTable t{"%label%", "%title%", "%info%"};
    if (t.Load("_chapter")) {
      if (!t.HasFirst(1)) return column_error(SJ("列定義が異常です (cp table)"));
      // Labels are keys under "chapter"; a dot in a label stays part of the key, as in
      // "chapter1.start".
      IGCDBNode* chapters = db->GetNode("chapter");
      for (std::int32_t row = 1; row < t.Rows(); ++row) {
        const std::string label = t.Text(LABEL, row);
        if (label.empty()) continue;
        // Title and info are written even when their columns are absent, and then read as "".
        PutString(chapters, label + "/title", t.Text(TITLE, row));
        PutString(chapters, label + "/info", t.Text(INFO, row));
      }
    }
  }
  // Also reached when every table is missing; the database is then left without table items.
  return S_OK;
}
