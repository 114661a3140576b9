/*
 * Finds named columns in row 0 of a table and opens a scenario file by trying its .csv name before
 * its .bcs name through the stream manager.
 */
#include "scenario/header_columns.h"

#include <algorithm>
#include <string>

#include "platform/sjis.h"
#include "storage/stream_mng.h"

void FindHeaderColumns(const VeskCsvRead& table, const char* const* names, int name_count,
                       int max_columns, int* columns) {
  // Only the cells row 0 reports are read, and none past max_columns; a max_columns of 0 leaves
  // every entry of columns as it was.
  const int count = std::min(table.GetColumnCount(0), max_columns);
  for (int column = 0; column < count; ++column) {
    const std::string text = table.GetString(column, 0);
    for (int i = 0; i < name_count; ++i) {
      if (platform::SjisEqualNoCase(text, names[i])) {
        columns[i] = column;
        // A cell matching several names sets only the first of them.
        break;
      }
    }
  }
}

ref_ptr<IGStream> OpenScenarioFile(const char* name) {
  ref_ptr<IGStream> stream;
  IGStreamMng* streams = GetStreamMng();
  if (!streams) return stream;
  const std::string base = std::string("scenario/") + name;
  for (const char* extension : {".csv", ".bcs"}) {
    IGStream* raw = nullptr;
    if (SUCCEEDED(streams->Open((base + extension).c_str(), &raw)) && raw) {
      stream = ref_ptr<IGStream>(raw);
      // stream now holds its own reference, so the one Open handed back is let go here.
      raw->Release();
      break;
    }
  }
  return stream;
}
