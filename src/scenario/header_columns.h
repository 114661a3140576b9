// Finding named columns in the header row (row 0) of a table.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "storage/csv_read.h"
#include "storage/stream.h"

// For each header cell in columns 0 to max_columns - 1: when its text equals one of names
// (ignoring case), columns[that name's index] becomes the cell's column; a later column with
// the same name wins. Entries of names not found are left as they were.
void FindHeaderColumns(const VeskCsvRead& table, const char* const* names, int name_count,
                       int max_columns, int* columns);

// A stream over "scenario/<name>.csv", else "scenario/<name>.bcs", through the stream manager;
// empty when neither exists.
ref_ptr<IGStream> OpenScenarioFile(const char* name);
