#include "presentation/sprite/string.h"

#include <cstdarg>
#include <cstdio>

void VeskString::SetLength(std::int32_t n) {
  // A length the 32-bit capacity cannot hold keeps what fits.
  constexpr std::int32_t kMost = (1 << 30) - 2;
  n = n < 0 ? 0 : (n > kMost ? kMost : n);
  std::int32_t wanted = 2;
  while (wanted <= n + 1) wanted <<= 1;
  // The base's own allocation: Alloc is routed back here.
  if (!data)
    VeskData::Alloc(wanted);
  else if (wanted != capacity)
    VeskData::Resize(wanted);
  length = n;
  data[n] = 0;
}

void VeskString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  SetLength(n > 0 ? n : 0);
  if (n > 0 && n == length)
    std::vsnprintf(reinterpret_cast<char*>(data), static_cast<std::size_t>(n) + 1, format, args);
  va_end(args);
}
