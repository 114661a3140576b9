#include "platform/backed_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Whether or not the pages are backed ahead, the block reads as zero and takes every write, at
// sizes on both sides of the size from which it is backed and of a page.
TEST(BackedMemory, ZeroedBlocksOfEverySizeReadZeroAndTakeWrites) {
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{65535}, std::size_t{65536},
                            std::size_t{3} << 20 | 5}) {
    platform::Block<std::uint8_t> block = platform::NewZeroedBlock<std::uint8_t>(count);
    ASSERT_NE(block, nullptr) << count;
    EXPECT_TRUE(std::all_of(block.get(), block.get() + count, [](std::uint8_t b) { return b == 0; })) << count;
    std::fill(block.get(), block.get() + count, 0xA5);
    if (count > 0) EXPECT_EQ(block[count - 1], 0xA5);
  }
}

// Backing a block with memory keeps what it holds, for blocks at any offset in their pages and
// of any size, small ones (left alone) too.
TEST(BackedMemory, PopulatedMemoryKeepsItsBytes) {
  for (std::size_t bytes : {std::size_t{100}, std::size_t{64} << 10, (std::size_t{1} << 20) + 4099}) {
    std::vector<std::uint8_t> block(bytes + 3);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    platform::PopulateMemory(block.data() + 3, bytes);
    platform::PopulateMemory(nullptr, bytes);
    for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], static_cast<std::uint8_t>(i * 7)) << bytes << " at " << i;
  }
}

}  // namespace
