// Shared by the CSV fuzz targets: a table written in compiled form must load again with the
// same cells, every row of the original keeping its width, types and texts.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/ref_ptr.h"
#include "storage/csv_read.h"
#include "storage/mem_stream.h"

// Compiles table and loads the result into back; aborts on any failure or difference.
inline void CheckCompiledRoundTrip(const VeskCsvRead& table, VeskCsvRead& back) {
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  if (!table.SaveCompiled(out.get())) std::abort();
  std::vector<std::uint8_t> compiled(static_cast<std::size_t>(out->GetSize()));
  out->Seek(0);
  out->Read(compiled.data(), static_cast<std::uint32_t>(compiled.size()));
  if (!back.LoadCompiled(compiled.data(), compiled.size())) std::abort();
  if (back.CellCount() != table.CellCount() || back.MaxColumnCount() != table.MaxColumnCount()) std::abort();
  for (int r = 0; r < table.RowCount(); ++r) {
    if (back.GetColumnCount(r) != table.GetColumnCount(r)) std::abort();
    for (int c = 0; c < table.GetColumnCount(r); ++c)
      if (back.GetType(c, r) != table.GetType(c, r) || back.GetString(c, r) != table.GetString(c, r)) std::abort();
  }
}
