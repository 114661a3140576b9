// A byte ring of fixed capacity holding converted sound not yet handed out.
#pragma once
#include <cstdint>
#include <vector>

#include "core/object.h"

class VeskRingBuffer : public VeskObject {
 public:
  explicit VeskRingBuffer(std::int32_t capacity);

  // Stores what fits (min(n, capacity - fill)) and returns that count; a buffer that is full
  // already stores nothing and says so in the warning box.
  std::int32_t AddData(const void* bytes, std::int32_t n);
  // Copies out min(n, fill) bytes from the read position and returns the count.
  std::int32_t GetData(void* buffer, std::int32_t n);
  // Empties and zeroes the buffer.
  void Reset();

  std::int32_t Capacity() const { return capacity_; }
  std::int32_t Fill() const { return fill_; }

 private:
  std::int32_t capacity_;
  std::int32_t read_ = 0;
  std::int32_t fill_ = 0;
  std::vector<std::uint8_t> data_;
};
