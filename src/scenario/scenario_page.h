// The cell splits of page building.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A stand field (name, clothes, face, mark, position part) holds at most this many bytes; a
// longer one is cut at a character boundary.
inline constexpr std::size_t kStandFieldMax = 127;

// Cuts at every single-byte comma: n commas give n + 1 fields; no quoting, no trimming.
std::vector<std::string> SplitCommaList(const std::string& text);

// The stand split of name and face cells (parts 2: the first field, then the first word after
// the comma) and of position cells (parts 3: two fields, then the first word after the second
// comma). It stops at its first empty field; the parts it does not reach are empty.
std::vector<std::string> SplitStandCell(const std::string& text, int parts);
