// The image: a 32-bit picture (0xAARRGGBB, top row first, pitch width * 4) with a has-alpha
// flag, optionally backed by a platform bitmap selected into a memory drawing context, a word
// for the caller, named byte chunks and the state-database node parsed from the chunk "info".
// Made only through the registry by CLSID_VeskBg (CreateBg, CreateBlankBg below); other folders
// hold it as ref_ptr<IGBg>.
//
// Pixel pointer, row table, context and bitmap change whenever the image is re-created
// (Create, Resize to a new size, CopyFrom with a new size) or freed; fetch them again after.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "core/result.h"
#include "platform/bitmap.h"
#include "raster/geometry.h"
#include "storage/stream.h"  // IGBuffer: an interface only, no link dependency

struct IGCDBNode;

inline constexpr HRESULT VESK_E_BG_SIZE = static_cast<HRESULT>(0x80010001u);
inline constexpr HRESULT VESK_E_BG_BITMAP = static_cast<HRESULT>(0x80010301u);

// Blend types of the image draws.
enum BgBlendType : std::int32_t {
  BG_BLEND_NORMAL = 0,
  BG_BLEND_ADD = 1,
  BG_BLEND_SMOOTH = 2,
  BG_BLEND_OVERLAY = 14,
};

struct IGBg : IUnknown {
  // Frees the pixels, then makes width x height new ones, all 0x00000000. 0x80010001 when a
  // side is below 1 or the image would be too large; 0x80010301 when the bitmap cannot be
  // made. On failure the image has no pixels.
  virtual HRESULT Create(std::int32_t width, std::int32_t height, bool hasAlpha, bool gdi) = 0;
  // Create with the current flags unless the size is already width x height (then 0, kept).
  virtual HRESULT Resize(std::int32_t width, std::int32_t height) = 0;
  // Clears every alpha byte when alpha is dropped, sets it to 255 when alpha is gained. 0.
  virtual HRESULT SetHasAlpha(bool hasAlpha) = 0;
  virtual void SetUserData(std::int32_t value) = 0;
  virtual std::int32_t GetUserData() = 0;
  // Stores the raw value into every pixel of the image, or of rect clipped to the image.
  // E_FAIL without pixels.
  virtual HRESULT Fill(std::uint32_t value, const BgRect* rect) = 0;
  // Takes the source's size (re-created as a heap image without alpha when it differs),
  // pixels and alpha flag. 0.
  virtual HRESULT CopyFrom(IGBg* source) = 0;
  virtual void FreePixels() = 0;
  // The size of the last successful allocation (kept by FreePixels).
  virtual const BgSize* GetSizeRef() = 0;
  // 0, 0 without pixels. Result 0.
  virtual HRESULT GetSize(std::int32_t* width, std::int32_t* height) = 0;
  virtual const BgRect* GetRect() = 0;
  virtual std::uint32_t* GetPixels() = 0;
  virtual const std::uint32_t* GetPixels() const = 0;
  virtual bool HasAlpha() = 0;
  virtual std::int32_t GetPitch() = 0;
  // One entry per row; meaningful only with pixels.
  virtual std::uint32_t* const* GetRowTable() = 0;
  virtual const std::uint32_t* const* GetRowTable() const = 0;
  // The node of the last "info" chunk, no reference added; null when none.
  virtual IGCDBNode* GetInfo() = 0;
  // Copies of the index-th chunk's name (bytes up to the first NUL, plus a NUL) and data, in
  // byte order of the names. E_FAIL out of range or when a buffer cannot be made.
  virtual HRESULT GetChunkAt(std::int32_t index, IGBuffer** name, IGBuffer** data) = 0;
  // A new copy of the named chunk's data. E_FAIL for an unknown name or a chunk stored
  // without a buffer; out is then untouched.
  virtual HRESULT GetChunk(const char* name, IGBuffer** out) = 0;
  // Stores (or with null, empties) the chunk, keeping the caller's buffer itself. The name
  // "info" also makes a new state-database node and loads the buffer into it. 0.
  virtual HRESULT SetChunk(const char* name, IGBuffer* buffer) = 0;
  virtual HRESULT ClearChunks() = 0;
  virtual HRESULT GetChunkCount(std::int32_t* count) = 0;
  virtual platform::DrawContextHandle GetDC() = 0;
  virtual platform::BitmapHandle GetBitmap() = 0;
  // Drawing operations; see their definitions.
  virtual HRESULT Blt(IGBg* source, std::int32_t x, std::int32_t y, std::int32_t opacity,
                      const BgRect* srcRect, const BgSize* dstSize, const BgRect* clip,
                      std::int32_t blend) = 0;
  virtual HRESULT BltQuad(IGBg* source, const BgPoint* srcPoints, const BgPoint* dstCorners,
                          std::int32_t opacity, const BgRect* clip, bool spanEndExclusive,
                          std::int32_t blend) = 0;
  virtual HRESULT BltParallelogram(IGBg* source, const BgRect* srcRect, const BgPoint* dstPoints,
                                   std::int32_t opacity, const BgRect* clip,
                                   std::int32_t blend) = 0;
  virtual HRESULT FillRect(std::uint32_t colour, std::int32_t opacity, const BgRect* rect,
                           const BgRect* clip, std::int32_t blend) = 0;
  virtual HRESULT FillQuad(const BgPoint* corners, std::uint32_t colour, std::int32_t opacity,
                           const BgRect* clip, std::int32_t blend) = 0;
  virtual HRESULT FillAlpha(IGBg* mask, std::int32_t x, std::int32_t y, std::uint32_t colour,
                            std::int32_t weight, const BgRect* srcRect, const BgSize* dstSize,
                            const BgRect* clip) = 0;
  virtual HRESULT Blur(std::int32_t left, std::int32_t up, std::int32_t right, std::int32_t down,
                       const BgRect* rect) = 0;
  // Looks at every pixel: true when each alpha byte is 255, and then remembered until a change
  // made through this interface. Whoever has it remembered and writes through the pixel pointers
  // keeps every alpha byte at 255.
  virtual bool CheckOpaque() = 0;
  // The last CheckOpaque's answer while remembered; false otherwise.
  virtual bool IsKnownOpaque() = 0;
};

// A new image without pixels, made by class id (CLSID_VeskBg); empty when none can be made.
inline ref_ptr<IGBg> CreateBg() { return CreateHandleByClassId<IGBg>(CLSID_VeskBg); }
// CreateBg, then Create with the four arguments when an image was made. Create's code is
// dropped: an image it refused comes back without pixels.
inline ref_ptr<IGBg> CreateBlankBg(std::int32_t width, std::int32_t height, bool hasAlpha, bool gdi) {
  ref_ptr<IGBg> bg = CreateBg();
  if (bg) bg->Create(width, height, hasAlpha, gdi);
  return bg;
}

// Chunk names order as unsigned bytes, a prefix first.
struct ChunkNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class VeskBg : public VeskUnknown<IGBg> {
 public:
  // The first construction in the process runs InitPixelLibrary.
  VeskBg();
  ~VeskBg() override;
  VeskBg(const VeskBg&) = delete;
  VeskBg& operator=(const VeskBg&) = delete;

  HRESULT Create(std::int32_t width, std::int32_t height, bool hasAlpha, bool gdi) override;
  HRESULT Resize(std::int32_t width, std::int32_t height) override;
  HRESULT SetHasAlpha(bool hasAlpha) override;
  void SetUserData(std::int32_t value) override { userData_ = value; }
  std::int32_t GetUserData() override { return userData_; }
  HRESULT Fill(std::uint32_t value, const BgRect* rect) override;
  HRESULT CopyFrom(IGBg* source) override;
  void FreePixels() override;
  const BgSize* GetSizeRef() override { return &size_; }
  HRESULT GetSize(std::int32_t* width, std::int32_t* height) override;
  const BgRect* GetRect() override { return &rect_; }
  std::uint32_t* GetPixels() override { return pixels_; }
  const std::uint32_t* GetPixels() const override { return pixels_; }
  bool HasAlpha() override { return hasAlpha_ != 0; }
  std::int32_t GetPitch() override { return pitch_; }
  std::uint32_t* const* GetRowTable() override { return rows_.data(); }
  const std::uint32_t* const* GetRowTable() const override { return rows_.data(); }
  IGCDBNode* GetInfo() override;
  HRESULT GetChunkAt(std::int32_t index, IGBuffer** name, IGBuffer** data) override;
  HRESULT GetChunk(const char* name, IGBuffer** out) override;
  HRESULT SetChunk(const char* name, IGBuffer* buffer) override;
  HRESULT ClearChunks() override;
  HRESULT GetChunkCount(std::int32_t* count) override;
  platform::DrawContextHandle GetDC() override {
    opaque_ = 0;  // drawn into through the context
    return dc_;
  }
  platform::BitmapHandle GetBitmap() override { return bitmap_; }

  // Defined with the blits, fills, quads and blur.
  HRESULT Blt(IGBg* source, std::int32_t x, std::int32_t y, std::int32_t opacity,
              const BgRect* srcRect, const BgSize* dstSize, const BgRect* clip,
              std::int32_t blend) override;
  HRESULT BltQuad(IGBg* source, const BgPoint* srcPoints, const BgPoint* dstCorners,
                  std::int32_t opacity, const BgRect* clip, bool spanEndExclusive,
                  std::int32_t blend) override;
  HRESULT BltParallelogram(IGBg* source, const BgRect* srcRect, const BgPoint* dstPoints,
                           std::int32_t opacity, const BgRect* clip, std::int32_t blend) override;
  HRESULT FillRect(std::uint32_t colour, std::int32_t opacity, const BgRect* rect,
                   const BgRect* clip, std::int32_t blend) override;
  HRESULT FillQuad(const BgPoint* corners, std::uint32_t colour, std::int32_t opacity,
                   const BgRect* clip, std::int32_t blend) override;
  HRESULT FillAlpha(IGBg* mask, std::int32_t x, std::int32_t y, std::uint32_t colour,
                    std::int32_t weight, const BgRect* srcRect, const BgSize* dstSize,
                    const BgRect* clip) override;
  HRESULT Blur(std::int32_t left, std::int32_t up, std::int32_t right, std::int32_t down,
               const BgRect* rect) override;
  bool CheckOpaque() override;
  bool IsKnownOpaque() override { return opaque_ != 0; }

  // Raw has-alpha flag byte (the destination of a draw has alpha only when it is exactly 1).
  std::uint8_t HasAlphaByte() const { return hasAlpha_; }
  // Geometry record of the loops that keep theirs in the destination image.
  BlitGeometry& Geometry() { return geometry_; }

  // Heap images above this many bytes of pixels are refused as a bad size.
  static constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{1} << 31;

 private:
  std::uint8_t gdi_ = 0;
  std::uint8_t hasAlpha_ = 0;
  std::uint8_t opaque_ = 0;  // CheckOpaque's answer, forgotten by every change
  platform::BitmapHandle bitmap_ = nullptr;
  platform::DrawContextHandle dc_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
  void* allocation_ = nullptr;
  BgRect rect_{0, 0, 0, 0};
  BgSize size_{0, 0};
  std::int32_t pitch_ = 0;
  std::vector<std::uint32_t*> rows_;
  std::int32_t userData_ = -1;
  BlitGeometry geometry_{};
  std::map<std::string, ref_ptr<IGBuffer>, ChunkNameLess> chunks_;
  ref_ptr<IUnknown> info_;  // an IGCDBNode
};

// Registers the image factory and the alpha-table builder with the engine's class table.
void InstallRasterClasses();
