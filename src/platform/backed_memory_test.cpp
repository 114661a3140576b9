#include "platform/backed_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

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
  // Unaligned and partly backed already: left as it is.
  platform::Block<std::uint32_t> words = platform::NewZeroedBlock<std::uint32_t>(100000);
  words[7] = 42;
  platform::PopulateMemory(reinterpret_cast<std::uint8_t*>(words.get()) + 3, 100000 * 4 - 3);
  EXPECT_EQ(words[7], 42u);
  EXPECT_EQ(words[99999], 0u);
}

}  // namespace
