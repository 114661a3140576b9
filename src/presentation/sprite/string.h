// VeskString: a growable NUL-terminated byte string over the engine's byte buffer, whose capacity
// is always a power of two; the sprites build their metadata paths with it.
#pragma once
#include <cstdint>

#include "core/data.h"

class VeskString : public VeskData {
 public:
  VeskString() = default;

  // length := n; the capacity becomes the smallest power of two above n + 1 (the buffer is
  // resized, keeping its first bytes, only when that differs); byte n := 0.
  void SetLength(std::int32_t n);
  // The buffer's allocation goes through SetLength.
  void Alloc(std::int32_t size) override { SetLength(size); }
  // printf formatting; the buffer is sized from the formatted length first.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const char* c_str() const { return data ? reinterpret_cast<const char*>(data) : ""; }
};
