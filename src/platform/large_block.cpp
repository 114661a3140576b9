#include "platform/large_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/bitmap.h"

#if defined(__SANITIZE_ADDRESS__)
#define VESK_HEAP_BLOCKS_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_HEAP_BLOCKS_ONLY 1
#endif
#endif

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// A block is rounded up to whole huge pages only when that wastes at most this much of them.
constexpr std::size_t kMostWaste = std::size_t{256} << 10;

std::size_t RoundUpTo(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

std::size_t PageSize() {
  static const std::size_t size = [] {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
  }();
  return size;
}

// The part of a block of this size mapped in huge pages (0: the block lives on the heap), and
// the whole mapping's length.
struct BlockMapping {
  std::size_t huge = 0;
  std::size_t length = 0;
};

BlockMapping BlockMappingFor(std::size_t bytes) {
  if (bytes == 0 || bytes > static_cast<std::size_t>(-1) / 2) return {};
  const std::size_t rest = bytes % kHugePage;
  if (rest != 0 && kHugePage - rest <= kMostWaste) return {RoundUpTo(bytes, kHugePage), RoundUpTo(bytes, kHugePage)};
  const std::size_t huge = bytes - rest;
  if (huge == 0) return {};
  return {huge, RoundUpTo(bytes, PageSize())};
}

bool IsMappedSize(std::size_t bytes) {
#if defined(VESK_HEAP_BLOCKS_ONLY)
  (void)bytes;
  return false;
#else
  return BlockMappingFor(bytes).huge != 0;
#endif
}

}  // namespace

bool LargeBlockIsMapped(std::size_t bytes) { return IsMappedSize(bytes); }

void* MapLargeBlock(std::size_t bytes) {
  const BlockMapping m = BlockMappingFor(bytes);
  if (m.huge == 0) return nullptr;
  // Mapped with room to start on a huge page boundary; the slack on both sides goes back.
  void* raw = mmap(nullptr, m.length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = RoundUpTo(start, kHugePage);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t end = start + m.length + kHugePage;
  if (end > aligned + m.length) munmap(reinterpret_cast<void*>(aligned + m.length), end - (aligned + m.length));
  auto* block = reinterpret_cast<void*>(aligned);
  // Only advice: without huge pages the block is mapped in small pages, zero-filled all the same.
  madvise(block, m.huge, MADV_HUGEPAGE);
  return block;
}

void UnmapLargeBlock(void* block, std::size_t bytes) {
  if (block) munmap(block, BlockMappingFor(bytes).length);
}

void* AllocateLargeBlock(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  if (IsMappedSize(bytes)) return MapLargeBlock(bytes);
  if (bytes > static_cast<std::size_t>(-1) - 63) return nullptr;
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = RoundUpTo(bytes, 64);
  void* block = std::aligned_alloc(64, rounded);
  if (!block) return nullptr;
  PopulatePixelMemory(block, rounded);
  std::memset(block, 0, rounded);
  return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) {
  if (!block) return;
  if (IsMappedSize(bytes))
    UnmapLargeBlock(block, bytes);
  else
    std::free(block);
}

}  // namespace platform
