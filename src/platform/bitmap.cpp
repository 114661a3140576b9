/*
 * Keeps each bitmap as a 64-byte-aligned, zeroed heap block together with its width and height,
 * and each memory context as a record of the one bitmap selected into it. A context owns nothing,
 * so DeleteContext leaves its selected bitmap alive and every bitmap must still be passed to
 * DeleteBitmap. Atomic counters follow how many bitmaps and contexts are alive, and an atomic flag
 * lets tests make creation fail.
 */
#include "platform/bitmap.h"

#include "platform/backed_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

struct BitmapObject {
  std::uint32_t* bits;
  std::int32_t width;
  std::int32_t height;
};

struct DrawContextObject {
  BitmapHandle selected = nullptr;
};

namespace {
std::atomic<bool> g_failCreation{false};
std::atomic<std::int32_t> g_liveBitmaps{0};
std::atomic<std::int32_t> g_liveContexts{0};
// Caps one pixel block at 2^31 bytes: 65536 x 8192 pixels is exactly the cap, while 65536 x 8193
// is 2,147,745,792 bytes and is refused.
constexpr std::uint64_t kMaxBitmapBytes = std::uint64_t{1} << 31;
}  // namespace

BitmapHandle CreateBitmap32(std::int32_t width, std::int32_t height, std::uint32_t** bits) {
  *bits = nullptr;
  if (g_failCreation.load() || width < 1 || height < 1) return nullptr;
  // Computed in 64 bits so that even 0x7FFFFFFF x 0x7FFFFFFF x 4 fits without wrapping and can
  // then be compared with the cap.
  std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4;
  if (bytes > kMaxBitmapBytes) return nullptr;
  // aligned_alloc wants a size that is a multiple of the alignment.
  std::size_t rounded = static_cast<std::size_t>((bytes + 63) & ~std::uint64_t{63});
  // For 5 x 3 pixels the 60 bytes are rounded up to 64, so a few bytes past the last pixel may be
  // padding.
  void* block = std::aligned_alloc(64, rounded);
  if (!block) return nullptr;
  PopulateMemory(block, rounded);
  // Zeroes the whole rounded block, padding included.
  std::memset(block, 0, rounded);
  // The nothrow new reports failure as null, so the pixel block can be freed and null returned
  // instead of an exception escaping.
  auto* bitmap = new (std::nothrow) BitmapObject{static_cast<std::uint32_t*>(block), width, height};
  if (!bitmap) {
    std::free(block);
    return nullptr;
  }
  // Counted only once creation has fully succeeded, so a failed call leaves the live count
  // unchanged.
  ++g_liveBitmaps;
  *bits = bitmap->bits;
  return bitmap;
}

void DeleteBitmap(BitmapHandle bitmap) {
  if (!bitmap) return;
  std::free(bitmap->bits);
  delete bitmap;
  --g_liveBitmaps;
}

DrawContextHandle CreateMemoryContext() {
  ++g_liveContexts;
  return new DrawContextObject();
}

BitmapHandle SelectBitmap(DrawContextHandle context, BitmapHandle bitmap) {
  BitmapHandle old = context->selected;
  context->selected = bitmap;
  return old;
}

BitmapHandle SelectedBitmap(DrawContextHandle context) { return context->selected; }

void DeleteContext(DrawContextHandle context) {
  if (!context) return;
  delete context;
  --g_liveContexts;
}

std::uint32_t* BitmapBits(BitmapHandle bitmap) { return bitmap->bits; }
std::int32_t BitmapWidth(BitmapHandle bitmap) { return bitmap->width; }
std::int32_t BitmapHeight(BitmapHandle bitmap) { return bitmap->height; }

// The exchange hands back the old setting so a test can restore it.
bool InjectBitmapCreationFailure(bool fail) { return g_failCreation.exchange(fail); }
std::int32_t LiveBitmapCount() { return g_liveBitmaps.load(); }
std::int32_t LiveContextCount() { return g_liveContexts.load(); }

}  // namespace platform
