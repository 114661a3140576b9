// One table of typed cells, read from Shift-JIS CSV text as a spreadsheet saves it or from its
// compiled binary form (".bcs"), and written back in that compiled form.
//
// Text: cells end at ',' and rows at CR or CR LF (a bare LF is an ordinary character); a cell
// that begins with a quote runs to its matching quote, commas and line ends included, and a
// doubled quote stands for one quote. The second byte of a double-byte character is never
// syntax, whatever its value. Cells are typed by their content: empty, integer (digits with one
// optional leading sign), real (the same with one point) or string.
//
// Compiled file, little-endian:
//   0  "BCS\0"
//   4  u32 size of the body after unpacking
//   8  i32 row-table entries      12 i32 largest column count
//   16 i32 cell count             20 i32 string-pool size
//   24 the body, LZSS-packed: row table (entries x {i32 cell count, i32 first cell}), cell table
//      (cells x {u8 type, 3 ignored bytes, 32-bit value}), then the string pool in a sealed
//      container.
// A table compiled from parsed text keeps the row table's closing entry {0, cell count}, so it
// loads with one more row than the text gave, a row without cells.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/object.h"
#include "storage/stream.h"

enum VESK_CSV_CELL_TYPE : std::uint8_t {
  CSV_CELL_EMPTY = 0,
  CSV_CELL_INT = 1,
  CSV_CELL_REAL = 2,
  CSV_CELL_STRING = 3,
};

// value: the int32 of an integer, the bits of a 32-bit float for a real, the string pool offset
// of a string, 0 for an empty cell.
struct VeskCsvCell {
  std::uint8_t type = CSV_CELL_EMPTY;
  std::uint32_t value = 0;
};

struct VeskCsvRow {
  std::int32_t cell_count = 0;
  std::int32_t first_cell = 0;
};

// The text read as the C library's atoi reads it (blanks, an optional sign, digits; 0 when none),
// saturating at 32 bits where atoi would be undefined.
std::int32_t CsvDecimal(const char* text);

class VeskCsvRead : public VeskObject {
 public:
  VeskCsvRead() = default;
  VeskCsvRead(const VeskCsvRead&) = delete;
  VeskCsvRead& operator=(const VeskCsvRead&) = delete;
  ~VeskCsvRead() override = default;

  // Reads the whole stream: the compiled form when it loads, otherwise text up to the first NUL.
  // A text that does not parse leaves the table empty. Always true.
  bool Load(IGStream* stream);
  // Opens path through the stream manager. False, with the table as it was, when there is no
  // such file; otherwise Load and true.
  bool LoadFile(const char* path);

  // One pass over NUL-terminated text. Without fill only counts and, at the end, sizes the
  // tables; with fill stores the cells (after a counting pass over the same text). False for an
  // open quote at the end of the text, a quoted cell without its closing quote, or a single
  // quote inside a cell's text; the table is then empty.
  bool ParseText(const char* text, bool fill);

  // False, with the table empty, for anything but a whole, consistent compiled table.
  bool LoadCompiled(const void* bytes, std::size_t length);
  // Writes the compiled form at the stream's position. True unless the stream takes fewer
  // bytes than written.
  bool SaveCompiled(IGStream* stream) const;

  void Clear();

  std::int32_t RowCount() const { return row_count_; }
  // The greatest number of cells in any row.
  std::int32_t MaxColumnCount() const { return max_columns_; }
  std::int32_t CellCount() const { return cell_count_; }

  // The row's cell count; 0 outside the table.
  std::int32_t GetColumnCount(std::int32_t row) const;
  // Null outside the table or past the row's last cell.
  const VeskCsvCell* GetCell(std::int32_t column, std::int32_t row) const;
  // CSV_CELL_EMPTY when absent.
  std::int32_t GetType(std::int32_t column, std::int32_t row) const;
  // Integer as "%d", real as "%f", string as stored; empty or absent: "".
  std::string GetString(std::int32_t column, std::int32_t row) const;
  // Real truncated toward zero (saturating); string by the C library's decimal conversion
  // (leading sign and digits, saturating; 0 when none); empty or absent: 0.
  std::int32_t GetInt(std::int32_t column, std::int32_t row) const;
  // String by the C library's real conversion in the C locale; empty or absent: 0.
  float GetFloat(std::int32_t column, std::int32_t row) const;
  // The pool text of a string cell; "" for any other cell.
  const char* GetStringCell(const VeskCsvCell& cell) const;

 private:
  std::int32_t max_columns_ = 0;
  std::int32_t row_count_ = 0;
  std::int32_t cell_count_ = 0;
  std::vector<char> pool_;
  std::vector<VeskCsvRow> rows_;
  std::vector<VeskCsvCell> cells_;
};
