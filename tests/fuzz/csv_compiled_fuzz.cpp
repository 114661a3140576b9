// Feeds arbitrary bytes to the compiled-table loader. A table it accepts must be readable in
// every cell and compile to a table that loads again with the same rows and cells.
#include <cstdint>
#include <cstdlib>

#include "csv_round_trip.h"
#include "storage/csv_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  VeskCsvRead table;
  if (!table.LoadCompiled(data, size)) {
    if (table.RowCount() != 0 || table.CellCount() != 0) std::abort();
    return 0;
  }
  for (int r = -1; r <= table.RowCount(); ++r)
    for (int c = -1; c <= table.GetColumnCount(r); ++c) {
      (void)table.GetString(c, r);
      (void)table.GetInt(c, r);
      (void)table.GetFloat(c, r);
    }

  VeskCsvRead back;
  CheckCompiledRoundTrip(table, back);
  if (back.RowCount() != table.RowCount()) std::abort();
  return 0;
}
