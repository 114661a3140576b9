// Reading the texts of effect parameters. A number is the leading part of its text: white space,
// an optional sign, decimal digits; anything else ends it (so "12ms" is 12 and "+" is 0).
// Values beyond 32 bits are held at the nearest limit.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scenario/db_read.h"

inline std::int32_t ParamNumber(const std::string& text) {
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// The number of a string item at path (0 when absent).
inline std::int32_t ReadParamNumber(IGCDBNode* node, const char* path) { return ParamNumber(ReadDbString(node, path)); }
