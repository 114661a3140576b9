/*
 * Implements the byte buffer's memory handling and the shared string helpers. Alloc, Resize and
 * CopyFrom all free the old block through Release. Release zeroes capacity but leaves length and
 * extra to the caller. Formatting first measures the text with vsnprintf, then writes it into a
 * string of exactly that size.
 */
#include "core/data.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void VeskData::Release() {
  delete[] data;
  data = nullptr;
  capacity = 0;
}

void VeskData::Alloc(std::int32_t size) {
  Release();
  if (size > 0) data = new std::uint8_t[static_cast<std::size_t>(size)];
  capacity = size > 0 ? size : 0;
}

void VeskData::Resize(std::int32_t size) {
  if (!data) {
    Alloc(size);
    return;
  }
  // A size of 0 or less frees the buffer and leaves data null; capacity 8 resized to 4 keeps the
  // first 4 bytes.
  std::uint8_t* fresh = size > 0 ? new std::uint8_t[static_cast<std::size_t>(size)] : nullptr;
  std::int32_t keep = capacity < size ? capacity : size;
  if (keep > 0) std::memcpy(fresh, data, static_cast<std::size_t>(keep));
  delete[] data;
  data = fresh;
  capacity = size > 0 ? size : 0;
}

void VeskData::Free() {
  Release();
  length = 0;
  extra = 0;
}

void VeskData::CopyFrom(const VeskData& other) {
  // Copying into itself would free the source before reading it.
  if (&other == this) return;
  if (other.capacity > 0) {
    Alloc(other.capacity);
    std::memcpy(data, other.data, static_cast<std::size_t>(other.capacity));
  } else {
    Release();
  }
  length = other.length;
  extra = other.extra;
}

std::string VFormatString(const char* format, va_list args) {
  if (!format) return {};
  va_list measure;
  // vsnprintf uses up a va_list, so the measuring pass needs its own copy.
  va_copy(measure, args);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // n is negative on an encoding error; both that case and an empty result give an empty string.
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format, args);
  return out;
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = VFormatString(format, args);
  va_end(args);
  return out;
}

std::string TrimString(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}
