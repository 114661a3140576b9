// Feeds arbitrary bytes to the compiled-table loader. A table it accepts must be readable in
// every cell and compile to a table that loads again with the same shape.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/ref_ptr.h"
#include "storage/csv_read.h"
#include "storage/mem_stream.h"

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

  ref_ptr<VeskMemStream> out(new VeskMemStream());
  if (!table.SaveCompiled(out.get())) std::abort();
  std::vector<std::uint8_t> compiled(static_cast<std::size_t>(out->GetSize()));
  out->Seek(0);
  out->Read(compiled.data(), static_cast<std::uint32_t>(compiled.size()));
  VeskCsvRead back;
  if (!back.LoadCompiled(compiled.data(), compiled.size())) std::abort();
  if (back.RowCount() != table.RowCount() || back.CellCount() != table.CellCount()) std::abort();
  return 0;
}
