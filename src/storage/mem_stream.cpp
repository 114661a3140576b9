/*
 * Keeps stream bytes in fixed-size blocks held by reference pointers in a vector. Read and Write
 * first clamp the count against the size or limit, then call EnsureBlocks, then have CopyBlocks
 * move the bytes one block piece at a time from the current position. The fixed form wraps the
 * caller's memory in non-owning blocks and never allocates. The growable form allocates
 * zero-filled owned blocks lazily, so a gap that no write covers gets its blocks only when a read
 * first reaches them.
 */
#include "storage/mem_stream.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint32_t kMaxSize = 0x7FFFFFFFu;  // sizes and positions are int32 to callers
}

VeskMemStream::MemBlock::~MemBlock() {
  if (owns) delete[] data;
}

VeskMemStream::VeskMemStream(void* data, std::uint32_t size) : fixed_(true), size_(size) {
  auto* base = static_cast<std::uint8_t*>(data);
  // This is a rounded-up division: 20485 bytes give 2 full blocks plus 1 partial block, 3 in all.
  // The short last block is safe because no copy goes past size_.
  std::uint32_t count = size / kBlockSize + (size % kBlockSize != 0);
  blocks_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i)
    blocks_[i] = MemPtr(new MemBlock(base + std::size_t(i) * kBlockSize, false));
}

void VeskMemStream::EnsureBlocks(std::uint32_t from, std::uint32_t to) {
  if (fixed_) return;
  std::uint32_t last = to / kBlockSize;
  // The vector grows 50 null slots beyond the needed block, so the next writes seldom resize it.
  if (last >= blocks_.size()) blocks_.resize(std::size_t(last) + 50);
  for (std::uint32_t i = from / kBlockSize; i <= last; ++i) {
    if (!blocks_[i]) blocks_[i] = MemPtr(new MemBlock(new std::uint8_t[kBlockSize](), true));
  }
}

void VeskMemStream::CopyBlocks(std::uint8_t* out, const std::uint8_t* in, std::uint32_t count) {
  std::uint32_t done = 0;
  while (done < count) {
    std::uint32_t p = position_ + done;
    std::uint32_t offset = p % kBlockSize;
    // A step never crosses a block edge. At p = 10238 with 5 bytes left, offset 10238 gives a step
    // of 2, and the next pass starts at offset 0 of the next block.
    std::uint32_t step = std::min(count - done, kBlockSize - offset);
    std::uint8_t* block = blocks_[p / kBlockSize]->data + offset;
    if (out)
      std::memcpy(out + done, block, step);
    else
      std::memcpy(block, in + done, step);
    done += step;
  }
}

std::uint32_t VeskMemStream::Read(void* buffer, std::uint32_t count) {
  if (position_ >= size_) return 0;
  count = std::min(count, size_ - position_);
  if (count == 0 || !buffer) return 0;
  // Blocks in a gap left by a seek followed by a write, or by an empty write, may still be null
  // here; this call creates them zero-filled.
  EnsureBlocks(position_, position_ + count);
  CopyBlocks(static_cast<std::uint8_t*>(buffer), nullptr, count);
  position_ += count;
  return count;
}

std::uint32_t VeskMemStream::Write(const void* buffer, std::uint32_t count) {
  // The growable limit keeps the size within what GetSize can return as an int32.
  std::uint32_t limit = fixed_ ? size_ : kMaxSize;
  if (position_ >= limit) return 0;
  count = std::min(count, limit - position_);
  if (count > 0) {
    if (!buffer) return 0;
    EnsureBlocks(position_, position_ + count);
    CopyBlocks(nullptr, static_cast<const std::uint8_t*>(buffer), count);
    position_ += count;
  }
  // Even an empty write past the end makes the gap part of the stream.
  size_ = std::max(size_, position_);
  return count;
}

std::int32_t VeskMemStream::Seek(std::int32_t position) {
  // A negative position becomes 2^31 or more, and both Read and Write turn that down.
  position_ = static_cast<std::uint32_t>(position);
  return 0;
}

std::int32_t VeskMemStream::GetSize() { return static_cast<std::int32_t>(size_); }

std::int32_t VeskMemStream::Tell() { return static_cast<std::int32_t>(position_); }

void VeskMemStream::Clear() {
  blocks_.clear();
  position_ = 0;
  size_ = 0;
  fixed_ = false;
}
