#include "platform/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kMB = std::size_t{1} << 20;

// Zero-filled, aligned and writable to its last byte.
void ExpectUsable(void* block, std::size_t bytes, std::size_t alignment) {
  ASSERT_NE(block, nullptr) << bytes;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << bytes;
  const auto* p = static_cast<const unsigned char*>(block);
  std::size_t nonzero = 0;
  for (std::size_t i = 0; i < bytes; ++i) nonzero += p[i] != 0;
  EXPECT_EQ(nonzero, 0u) << bytes;
  std::memset(block, 0xA5, bytes);
}

TEST(LargeBlock, SizesAroundTheHugePage) {
  struct Case {
    std::size_t bytes;
    bool mapped;  // outside AddressSanitizer
  };
  const Case cases[] = {
      {1, false},
      {4096, false},
      {1 * kMB, false},
      {2 * kMB - 256 * 1024 - 1, false},  // rounding up would waste too much
      {2 * kMB - 256 * 1024, true},
      {800 * 600 * 4, true},  // a frame of the game's screen
      {2 * kMB, true},
      {2 * kMB + 1, true},  // one huge page and a tail of small ones
      {5 * kMB + 12345, true},
  };
  for (const Case& c : cases) {
    void* block = platform::AllocateLargeBlock(c.bytes);
    ExpectUsable(block, c.bytes, 64);
    platform::FreeLargeBlock(block, c.bytes);
    if (platform::LargeBlockIsMapped(c.bytes)) EXPECT_TRUE(c.mapped) << c.bytes;
  }
  EXPECT_EQ(platform::AllocateLargeBlock(0), nullptr);
  platform::FreeLargeBlock(nullptr, 100);
}

// The mapping itself, which sanitizer builds never use for pictures: blocks start on a huge page
// boundary, and freeing one leaves its neighbours whole.
TEST(LargeBlock, MappedBlocks) {
  EXPECT_EQ(platform::MapLargeBlock(1 * kMB), nullptr);
  const std::size_t sizes[] = {2 * kMB - 100 * 1024, 2 * kMB, 2 * kMB + 4097, 6 * kMB};
  std::vector<void*> blocks;
  for (std::size_t bytes : sizes) {
    void* block = platform::MapLargeBlock(bytes);
    ExpectUsable(block, bytes, 2 * kMB);
    blocks.push_back(block);
  }
  platform::UnmapLargeBlock(blocks[1], sizes[1]);
  for (std::size_t i : {0, 2, 3}) {
    const auto* p = static_cast<const unsigned char*>(blocks[i]);
    EXPECT_EQ(p[0], 0xA5);
    EXPECT_EQ(p[sizes[i] - 1], 0xA5);
    platform::UnmapLargeBlock(blocks[i], sizes[i]);
  }
}

TEST(LargeBlock, AllocatorServesVectors) {
  std::vector<std::uint32_t, platform::LargeBlockAllocator<std::uint32_t>> frame;
  frame.assign(800 * 600, 7);
  frame.assign(640 * 480, 9);
  EXPECT_EQ(frame.front(), 9u);
  EXPECT_EQ(frame.back(), 9u);
  frame.assign(0, 0);
  EXPECT_TRUE(frame.empty());
}

}  // namespace
