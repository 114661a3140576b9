/*
 * Implements the image. Create allocates either a platform bitmap, selected into a new memory
 * context, or an 8-byte-aligned heap block; it then builds the row table and zero-fills the
 * pixels. FreePixels releases whichever backing was made, and both every re-creation and the
 * destructor run it. Methods that write pixels first clear the opaque answer that CheckOpaque
 * remembers. Named chunks live in a map sorted by name bytes: reads hand out fresh registry
 * buffers, while SetChunk keeps the caller's buffer and, for "info", also rebuilds the
 * state-database node.
 */
#include "raster/bg.h"

#include <cstring>
#include <new>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "platform/backed_memory.h"
#include "raster/pixel_kernels.h"
// The node is only called through its interface: no link dependency on storage.
#include "storage/cdb_node.h"

namespace {

// Set by the first construction, so InitPixelLibrary runs once per process.
bool g_pixelLibraryStarted = false;

// A new registry buffer holding a copy of size bytes; empty handle when none can be made.
ref_ptr<IGBuffer> NewBufferCopy(const void* data, std::uint32_t size) {
  ref_ptr<IGBuffer> buffer;
  if (FAILED(CreateByClassId(CLSID_VeskBuffer, buffer)) || !buffer) return {};
  buffer->Alloc(size);
  // The size is checked after Alloc, so a missing or short block gives an empty handle instead of
  // a copy past its end; a zero size skips the check and the copy.
  if (size && (!buffer->GetData() || buffer->GetSize() < size)) return {};
  if (size) std::memcpy(buffer->GetData(), data, size);
  return buffer;
}

}  // namespace

bool ChunkNameLess::operator()(const std::string& a, const std::string& b) const {
  // std::string compares its chars as unsigned through char_traits<char>::compare (memcmp).
  return a < b;
}

VeskBg::VeskBg() {
  if (!g_pixelLibraryStarted) {
    g_pixelLibraryStarted = true;
    InitPixelLibrary();
  }
  geometry_.unstretched = 1;
}

VeskBg::~VeskBg() { FreePixels(); }

HRESULT VeskBg::Create(std::int32_t width, std::int32_t height, bool hasAlpha, bool gdi) {
  opaque_ = 0;
  hasAlpha_ = hasAlpha ? 1 : 0;
  gdi_ = gdi ? 1 : 0;
  // The flags are stored before freeing, so a refused size still leaves the new flags, with rect_
  // zeroed and no pixels.
  FreePixels();
  if (width < 1 || height < 1) return VESK_E_BG_SIZE;
  // Picture headers pass sizes straight through: refuse what cannot be addressed, before
  // allocating anything.
  const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4 + 7;
  // The +7 leaves room to round the heap start up to 8 bytes, and the limit applies to both
  // backings. 1000 x 1000 needs 4,000,007 bytes and passes; 30000 x 20000 needs 2,400,000,007,
  // above 2^31, and is refused.
  if (bytes > kMaxPixelBytes) return VESK_E_BG_SIZE;
  if (gdi_) {
    std::uint32_t* bits = nullptr;
    platform::BitmapHandle bitmap = platform::CreateBitmap32(width, height, &bits);
    if (!bitmap) return VESK_E_BG_BITMAP;
    bitmap_ = bitmap;
    pixels_ = bits;
    // allocation_ is set only so that FreePixels sees a backing; with bitmap_ set, FreePixels
    // deletes the bitmap and never frees this pointer itself.
    allocation_ = bits;
    dc_ = platform::CreateMemoryContext();
    platform::SelectBitmap(dc_, bitmap_);
  } else {
    allocation_ = ::operator new(static_cast<std::size_t>(bytes));
    platform::PopulateMemory(allocation_, static_cast<std::size_t>(bytes));
    auto address = reinterpret_cast<std::uintptr_t>(allocation_);
    // Rounds up to a multiple of 8, moving at most 7 bytes, which the +7 covers; an address ending
    // in 0x1004 becomes 0x1008.
    pixels_ = reinterpret_cast<std::uint32_t*>((address + 7) & ~std::uintptr_t{7});
  }
  rect_ = BgRect{0, 0, width, height};
  size_ = BgSize{width, height};
  pitch_ = width * 4;
  // Rows are packed without padding, so row y starts y * width pixels in.
  rows_.resize(static_cast<std::size_t>(height));
  for (std::int32_t y = 0; y < height; ++y)
    rows_[y] = pixels_ + static_cast<std::size_t>(y) * width;
  // A null rectangle fills every pixel with 0, so a new image is transparent black; Fill's code
  // becomes Create's.
  return Fill(0, nullptr);
}

HRESULT VeskBg::Resize(std::int32_t width, std::int32_t height) {
  // Compares against rect_, which FreePixels zeroes, so an image without pixels asked for 0 x 0
  // returns S_OK and stays without pixels.
  if (width == rect_.right && height == rect_.bottom) return S_OK;
  return Create(width, height, hasAlpha_ != 0, gdi_ != 0);
}

HRESULT VeskBg::SetHasAlpha(bool hasAlpha) {
  opaque_ = 0;
  const std::uint8_t flag = hasAlpha ? 1 : 0;
  const std::size_t count = std::size_t(rect_.right) * std::size_t(rect_.bottom);
  // Pixels change only when the flag really changes; dropping alpha clears each top byte, and
  // gaining it sets each one to 0xFF.
  if (pixels_ && hasAlpha_ == 1 && flag != 1) {
    for (std::size_t i = 0; i < count; ++i) pixels_[i] &= 0x00FFFFFFu;
  } else if (pixels_ && hasAlpha_ != 1 && flag == 1) {
    for (std::size_t i = 0; i < count; ++i) pixels_[i] |= 0xFF000000u;
  }
  hasAlpha_ = flag;
  return S_OK;
}

HRESULT VeskBg::Fill(std::uint32_t value, const BgRect* rect) {
  opaque_ = 0;
  if (!pixels_) return E_FAIL;
  if (!rect) {
    const std::size_t count = std::size_t(rect_.right) * std::size_t(rect_.bottom);
    for (std::size_t i = 0; i < count; ++i) pixels_[i] = value;
    return S_OK;
  }
  // Callers are told the fill clips; an outside or reversed rectangle fills what overlaps.
  BgRect r;
  // No overlap, including a reversed rectangle, fills nothing and still returns S_OK.
  if (!IntersectRect(&r, *rect, rect_)) return S_OK;
  for (std::int32_t y = r.top; y < r.bottom; ++y)
    for (std::int32_t x = r.left; x < r.right; ++x) rows_[y][x] = value;
  return S_OK;
}

HRESULT VeskBg::CopyFrom(IGBg* source) {
  opaque_ = 0;
  std::int32_t sw = 0, sh = 0, w = 0, h = 0;
  source->GetSize(&sw, &sh);
  GetSize(&w, &h);
  // Create's result is ignored; if it fails, pixels_ is null and no copy is made, yet the alpha
  // flag is still taken from the source.
  if (sw != w || sh != h) Create(sw, sh, false, false);
  if (pixels_ && sw > 0 && sh > 0)
    std::memmove(pixels_, source->GetPixels(), std::size_t(sw) * std::size_t(sh) * 4);
  hasAlpha_ = source->HasAlpha() ? 1 : 0;
  return S_OK;
}

void VeskBg::FreePixels() {
  opaque_ = 0;
  if (dc_) {
    platform::DeleteContext(dc_);
    dc_ = nullptr;
  }
  if (bitmap_) {
    platform::DeleteBitmap(bitmap_);
    bitmap_ = nullptr;
    allocation_ = nullptr;
  } else if (allocation_) {
    ::operator delete(allocation_);
    allocation_ = nullptr;
  }
  pixels_ = nullptr;
  rows_.clear();
  // size_ is left alone, so GetSizeRef still reports the last allocation.
  rect_ = BgRect{0, 0, 0, 0};
}

bool VeskBg::CheckOpaque() {
  opaque_ = 0;
  if (!pixels_) return false;
  std::uint32_t all = 0xFF000000u;
  const std::size_t count = std::size_t(rect_.right) * std::size_t(rect_.bottom);
  // ANDing into 0xFF000000 keeps that value only when every alpha byte is 255; a single pixel with
  // alpha 0xFE leaves 0xFE000000, and the answer is false.
  for (std::size_t i = 0; i < count; ++i) all &= pixels_[i];
  opaque_ = all == 0xFF000000u ? 1 : 0;
  return opaque_ != 0;
}

HRESULT VeskBg::GetSize(std::int32_t* width, std::int32_t* height) {
  *width = pixels_ ? rect_.right : 0;
  *height = pixels_ ? rect_.bottom : 0;
  return S_OK;
}

// SetChunk stores only CreateCDBNode's result in info_, which is what makes this cast hold.
IGCDBNode* VeskBg::GetInfo() { return static_cast<IGCDBNode*>(info_.get()); }

HRESULT VeskBg::GetChunkAt(std::int32_t index, IGBuffer** name, IGBuffer** data) {
  if (index < 0 || static_cast<std::size_t>(index) >= chunks_.size()) return E_FAIL;
  auto it = chunks_.begin();
  // The map iterates in ChunkNameLess order, so index i is the i-th name in byte order, reached
  // one step at a time.
  std::advance(it, index);
  IGBuffer* stored = it->second.get();
  if (!stored) return E_FAIL;
  const std::string& n = it->first;
  ref_ptr<IGBuffer> nameCopy = NewBufferCopy(n.c_str(), static_cast<std::uint32_t>(n.size() + 1));
  ref_ptr<IGBuffer> dataCopy = NewBufferCopy(stored->GetData(), stored->GetSize());
  // Both copies are made before either is handed out, so on failure neither out pointer is
  // written.
  if (!nameCopy || !dataCopy) return E_FAIL;
  nameCopy.CopyTo(name);
  dataCopy.CopyTo(data);
  return S_OK;
}

HRESULT VeskBg::GetChunk(const char* name, IGBuffer** out) {
  auto it = chunks_.find(name);
  if (it == chunks_.end() || !it->second) return E_FAIL;
  IGBuffer* stored = it->second.get();
  ref_ptr<IGBuffer> copy = NewBufferCopy(stored->GetData(), stored->GetSize());
  if (!copy) return E_FAIL;
  return copy.CopyTo(out);
}

HRESULT VeskBg::SetChunk(const char* name, IGBuffer* buffer) {
  if (std::strcmp(name, "info") == 0) {
    // The old node is released first; an empty CreateCDBNode result leaves info_ empty, and a null
    // buffer attaches the new node unloaded.
    info_.Reset();
    ref_ptr<IGCDBNode> info = CreateCDBNode();
    // A block that does not load leaves the node attached as it is.
    if (info && buffer) info->LoadFromBuffer(buffer);
    info_ = info;
  }
  // operator[] inserts an entry for a new name, so a null buffer still adds a chunk: GetChunkCount
  // counts it and GetChunk refuses it.
  ref_ptr<IGBuffer>& entry = chunks_[name];
  entry.Reset();
  if (buffer) entry = ref_ptr<IGBuffer>(buffer);
  return S_OK;
}

HRESULT VeskBg::ClearChunks() {
  // info_ is kept, so GetInfo still returns the last "info" node after the chunks are gone.
  chunks_.clear();
  return S_OK;
}

HRESULT VeskBg::GetChunkCount(std::int32_t* count) {
  *count = static_cast<std::int32_t>(chunks_.size());
  return S_OK;
}
