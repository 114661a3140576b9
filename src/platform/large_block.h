// Zero-filled memory for whole pictures and frames. A block of a frame's size taken from the heap
// is new pages to the system, and every one of its 4 KB pages costs a page fault the first time
// it is written; hundreds of faults per frame buffer were most of the program's start-up. Where
// the system grants them, such blocks are mapped in 2 MB huge pages instead (one fault each), at
// the price of rounding a block up to whole huge pages when that wastes little. Smaller blocks
// come from the heap, backed with memory in one call (PopulatePixelMemory).
//
// Blocks are 64-byte aligned and zero-filled. Under AddressSanitizer every block comes from the
// heap, so that overruns of pixel buffers are still caught.
#pragma once
#include <cstddef>
#include <new>

namespace platform {

// A zero-filled block of bytes (> 0), or null when memory cannot be had.
void* AllocateLargeBlock(std::size_t bytes);
// Releases a block of AllocateLargeBlock with the size it was asked with; null is ignored.
void FreeLargeBlock(void* block, std::size_t bytes);

// Whether a block of this size is mapped (in huge pages where the system grants them) rather
// than taken from the heap: at least 2 MB less 256 KB, never under AddressSanitizer.
bool LargeBlockIsMapped(std::size_t bytes);
// The mapping itself, whatever the build; for tests. Null for a size too small to map.
void* MapLargeBlock(std::size_t bytes);
void UnmapLargeBlock(void* block, std::size_t bytes);

// For containers of frame buffers.
template <typename T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n == 0) return nullptr;
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* block = AllocateLargeBlock(n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t n) { FreeLargeBlock(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const {
    return true;
  }
};

}  // namespace platform
