// A heap byte buffer with a length and one spare word for derived classes, and the two string
// operations every subsystem shares. Strings are narrow Shift-JIS byte strings.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

class VeskData {
 public:
  VeskData() = default;
  VeskData(const VeskData&) = delete;
  VeskData& operator=(const VeskData&) = delete;
  // Not virtual: derived classes that own memory free it in their own destructor.
  ~VeskData() { Release(); }

  // Drops the buffer and allocates size bytes (contents undefined); length and extra unchanged.
  virtual void Alloc(std::int32_t size);
  // Reallocates to size, keeping the first min(capacity, size) bytes.
  virtual void Resize(std::int32_t size);
  // Drops the buffer; every field becomes zero.
  virtual void Free();
  // Copies other's capacity worth of bytes, its length and extra.
  virtual void CopyFrom(const VeskData& other);

  std::uint8_t* data = nullptr;
  std::int32_t capacity = 0;
  std::int32_t length = 0;
  std::uint32_t extra = 0;

 protected:
  void Release();
};

// printf-style formatting into a new string of exactly the needed length.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same over arguments the caller has started (and ends); "" for a null format.
std::string VFormatString(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Copy without leading and trailing space, tab, line feed, form feed and carriage return.
// Vertical tab and every other byte are kept.
std::string TrimString(std::string_view text);
