/*
 * A byte FIFO of fixed capacity: read_ is the oldest byte and fill_ the count held. Writes go at
 * (read_ + fill_) % capacity_, and each copy splits in two where the storage ends.
 */
#include "sound/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/diagnostics.h"

// A negative capacity becomes 0; AddData then warns and GetData returns 0 before any modulo by
// zero.
VeskRingBuffer::VeskRingBuffer(std::int32_t capacity)
    : capacity_(std::max(0, capacity)), data_(static_cast<std::size_t>(capacity_)) {}

std::int32_t VeskRingBuffer::AddData(const void* bytes, std::int32_t n) {
  if (n <= 0) return 0;
  if (fill_ == capacity_) {
    g_WarningBox.Printf("%s", "VeskRingBuffer::AddData :Buffer Overflow");
    return 0;
  }
  n = std::min(n, capacity_ - fill_);
  const auto* in = static_cast<const std::uint8_t*>(bytes);
  const std::int32_t at = (read_ + fill_) % capacity_;
  // With capacity 8, read 6 and fill 1, adding 4 gives at 7: one byte goes at 7 and three at 0.
  const std::int32_t first = std::min(n, capacity_ - at);
  std::memcpy(data_.data() + at, in, static_cast<std::size_t>(first));
  std::memcpy(data_.data(), in + first, static_cast<std::size_t>(n - first));
  fill_ += n;
  return n;
}

std::int32_t VeskRingBuffer::GetData(void* buffer, std::int32_t n) {
  n = std::clamp(n, 0, fill_);
  if (n == 0) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::int32_t first = std::min(n, capacity_ - read_);
  std::memcpy(out, data_.data() + read_, static_cast<std::size_t>(first));
  std::memcpy(out + first, data_.data(), static_cast<std::size_t>(n - first));
  read_ = (read_ + n) % capacity_;
  fill_ -= n;
  return n;
}

void VeskRingBuffer::Reset() {
  read_ = fill_ = 0;
  std::fill(data_.begin(), data_.end(), 0);
}
