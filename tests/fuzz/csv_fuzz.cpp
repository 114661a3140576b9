// Feeds arbitrary bytes to the CSV parser as table text, then checks that every cell is
// readable and that the table survives its compiled form unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "storage/csv_read.h"
#include "storage/mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 16)) return 0;
  std::vector<std::uint8_t> bytes(data, data + size);
  ref_ptr<VeskMemStream> in(new VeskMemStream(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  VeskCsvRead table;
  table.Load(in.get());
  for (int r = 0; r < table.RowCount(); ++r) {
    if (table.GetColumnCount(r) > table.MaxColumnCount()) std::abort();
    for (int c = 0; c < table.GetColumnCount(r); ++c) (void)table.GetString(c, r);
  }

  ref_ptr<VeskMemStream> out(new VeskMemStream());
  if (!table.SaveCompiled(out.get())) std::abort();
  std::vector<std::uint8_t> compiled(static_cast<std::size_t>(out->GetSize()));
  out->Seek(0);
  out->Read(compiled.data(), static_cast<std::uint32_t>(compiled.size()));
  VeskCsvRead back;
  if (!back.LoadCompiled(compiled.data(), compiled.size())) std::abort();
  if (back.CellCount() != table.CellCount() || back.MaxColumnCount() != table.MaxColumnCount()) std::abort();
  for (int r = 0; r < table.RowCount(); ++r) {
    if (back.GetColumnCount(r) != table.GetColumnCount(r)) std::abort();
    for (int c = 0; c < table.GetColumnCount(r); ++c)
      if (back.GetType(c, r) != table.GetType(c, r) || back.GetString(c, r) != table.GetString(c, r)) std::abort();
  }
  return 0;
}
