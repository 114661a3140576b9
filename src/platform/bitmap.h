// Pixel memory that the platform's 2-D drawing can address: a bitmap (a 32 bpp top-down block
// of pixels) and a memory drawing context that selects one. Images that other parts of the
// system draw into, or present from, keep their pixels in such a bitmap instead of the heap.
//
// Handles are opaque and never null while alive. A bitmap's pixel block is 64-byte aligned,
// zero-filled, width * 4 bytes per row, row 0 at the lowest address; it is released by
// DeleteBitmap. A context names at most one selected bitmap and owns nothing.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

struct BitmapObject;
struct DrawContextObject;
using BitmapHandle = BitmapObject*;
using DrawContextHandle = DrawContextObject*;

// A new bitmap of width x height pixels (both >= 1) and its pixel block in *bits; null with
// *bits null when the block cannot be had (size overflow, no memory, or failure injected).
BitmapHandle CreateBitmap32(std::int32_t width, std::int32_t height, std::uint32_t** bits);
// Releases the bitmap and its pixels; null is ignored.
void DeleteBitmap(BitmapHandle bitmap);

// A new memory drawing context with no bitmap selected.
DrawContextHandle CreateMemoryContext();
// Selects the bitmap into the context; returns the bitmap selected before (may be null).
BitmapHandle SelectBitmap(DrawContextHandle context, BitmapHandle bitmap);
// The bitmap selected into the context, or null.
BitmapHandle SelectedBitmap(DrawContextHandle context);
// Releases the context (not its bitmap); null is ignored.
void DeleteContext(DrawContextHandle context);

// Pixels and size of a live bitmap.
std::uint32_t* BitmapBits(BitmapHandle bitmap);
std::int32_t BitmapWidth(BitmapHandle bitmap);
std::int32_t BitmapHeight(BitmapHandle bitmap);

// Tests: while set, CreateBitmap32 fails. Returns the previous setting.
bool InjectBitmapCreationFailure(bool fail);
// Bitmaps and contexts alive in the process, for leak checks in tests.
std::int32_t LiveBitmapCount();
std::int32_t LiveContextCount();

}  // namespace platform
