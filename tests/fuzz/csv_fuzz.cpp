// Feeds arbitrary bytes to the CSV parser as table text, then checks that every cell is
// readable and that the table survives its compiled form unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/ref_ptr.h"
#include "csv_round_trip.h"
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
  VeskCsvRead back;
  CheckCompiledRoundTrip(table, back);
  return 0;
}
