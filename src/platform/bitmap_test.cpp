/*
 * Checks that a new bitmap is aligned, zeroed and reports its own size, that a context selects it,
 * that the live count rises and falls with it, that bad or oversized dimensions are refused, and
 * that injected failure is switched on and off.
 */
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
namespace {

TEST(Bitmap, BlockIsAlignedZeroedAndNamed) {
  // Counts are compared with the value read here, since other tests in the process may leave
  // bitmaps alive.
  const std::int32_t live = LiveBitmapCount();
  std::uint32_t* bits = nullptr;
  BitmapHandle b = CreateBitmap32(5, 3, &bits);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bits) % 64, 0u);
  // 5 x 3 is 15 pixels, all zero.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(bits[i], 0u);
  EXPECT_EQ(BitmapBits(b), bits);
  EXPECT_EQ(BitmapWidth(b), 5);
  EXPECT_EQ(BitmapHeight(b), 3);
  EXPECT_EQ(LiveBitmapCount(), live + 1);

  DrawContextHandle dc = CreateMemoryContext();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(SelectBitmap(dc, b), nullptr);
  EXPECT_EQ(SelectedBitmap(dc), b);
  DeleteContext(dc);
  DeleteBitmap(b);
  EXPECT_EQ(LiveBitmapCount(), live);
  DeleteBitmap(nullptr);
  DeleteContext(nullptr);
}

TEST(Bitmap, RefusedSizes) {
  struct Case {
    std::int32_t w, h;
  } cases[] = {{0, 1}, {1, 0}, {-1, 4}, {0x7FFFFFFF, 0x7FFFFFFF}, {65536, 8193}};
  for (const Case& c : cases) {
    // Starts non-null so the test sees CreateBitmap32 clear it on refusal.
    std::uint32_t* bits = reinterpret_cast<std::uint32_t*>(0x10);
    EXPECT_EQ(CreateBitmap32(c.w, c.h, &bits), nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(bits, nullptr);
  }
}

TEST(Bitmap, InjectedFailure) {
  EXPECT_FALSE(InjectBitmapCreationFailure(true));
  std::uint32_t* bits = nullptr;
  EXPECT_EQ(CreateBitmap32(2, 2, &bits), nullptr);
  // Returning true shows the flag was still set, and clearing it keeps later tests unaffected.
  EXPECT_TRUE(InjectBitmapCreationFailure(false));
  BitmapHandle b = CreateBitmap32(2, 2, &bits);
  EXPECT_NE(b, nullptr);
  DeleteBitmap(b);
}

}  // namespace
}  // namespace platform
