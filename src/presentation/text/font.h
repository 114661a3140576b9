// Single glyphs of one face at one size: an 8-bit coverage mask, or a 32-bit white image whose
// alpha is the coverage, with the glyph's cell metrics. Glyphs come, in this order, from images
// set by hand, from a pre-rendered font file ("GFNT", below) or from the platform's glyph layer,
// which renders 1-bit outlines at scale times the size; each scale x scale block is averaged into
// one mask byte (17 levels at scale 4). Character codes are Shift-JIS: a single byte as its
// value, a double-byte character as lead byte * 256 + trail byte.
//
// Font file, little-endian:
//   header  28 bytes: "GFNT", the 16-byte format id (CLSID_VeskFont in memory order),
//           entry count N (u32), data size D (u32)
//   index   N entries of 20 bytes in ascending code order: code (u16, never 0), metrics
//           (5 x i16: advance, height, ascent, origin x, black-box width), data offset (u32,
//           from the start of the data part), stored size (u16), flags (u16, bit 0 = LZSS)
//   data    D bytes: each glyph's advance x height mask, LZSS-packed when that saves a fifth
// A file whose entries point outside the data, whose plain mask is short of advance x height,
// or whose packed mask does not unpack to exactly that size is refused whole.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/object.h"
#include "core/ref_ptr.h"
#include "raster/bg.h"
#include "storage/stream.h"

namespace platform {
class GlyphFace;
}

// The cell values of one glyph, in whole pixels.
struct VeskGlyphMetrics {
  std::int16_t advance = 0;  // also the width of the glyph's mask and image
  std::int16_t height = 0;   // the font's size; also the height of mask and image
  std::int16_t ascent = 0;   // top of the cell to the baseline
  std::int16_t origin_x = 0; // left of the cell to the left of the inked part
  std::int16_t black_box_width = 0;

  friend bool operator==(const VeskGlyphMetrics&, const VeskGlyphMetrics&) = default;
};

// The font choice in the shape of the Windows logical font record that data and callers are
// written against; only height, character set and face name reach the glyph layer.
struct VeskLogFont {
  static constexpr int kFaceSize = 32;  // bytes of the face name, NUL included
  std::int32_t height = 1;
  std::int32_t width = 1;
  std::int32_t escapement = 0;
  std::int32_t orientation = 0;
  std::int32_t weight = 400;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  std::uint8_t strike_out = 0;
  std::uint8_t char_set = 128;          // Shift-JIS
  std::uint8_t out_precision = 7;       // outline fonts only
  std::uint8_t clip_precision = 0;
  std::uint8_t quality = 2;             // proof
  std::uint8_t pitch_and_family = 0x31; // fixed pitch, modern family
  char face_name[kFaceSize] = {};       // Shift-JIS
};

inline constexpr std::uint8_t kShiftJisCharSet = 128;

// The private code scenario text gives "――" (a code Shift-JIS leaves unassigned). Games bind a
// picture to it; a font without one draws two horizontal bars in its place, one line two
// characters long.
inline constexpr std::uint16_t kDashPairCode = 0x9887;

struct IGFont : IUnknown {
  // Reset, then the face of that name ("ＭＳ ゴシック" when null) at size pixels: Create's result.
  virtual HRESULT SetFace(std::int32_t size, const char* face, std::int32_t scale) = 0;
  // Reset, then opens the face of the record (the defaults when null) at size pixels, rendered
  // at scale times that. E_FAIL for a size or scale below 1 or when no font file can be opened.
  virtual HRESULT Create(std::int32_t size, const VeskLogFont* logFont, std::int32_t scale) = 0;
  // Reset, then reads a font file from the stream: 0, or E_FAIL leaving the font reset.
  virtual HRESULT LoadFile(IGStream* stream) = 0;
  // LoadFile on the stream the stream manager opens for the path; E_FAIL when it cannot.
  virtual HRESULT LoadFileByName(const char* path) = 0;
  // Back to the defaults: no face, no file, no glyphs set by hand, scale 4.
  virtual void Reset() = 0;
  // The widest advance (rounded up) and the size.
  virtual void GetCellSize(std::int32_t* width, std::int32_t* height) = 0;
  // False for a font read from a file, and for a double-byte code unless the character set is
  // Shift-JIS.
  virtual bool HasGlyph(std::uint16_t code) = 0;
  // True unless the font was read from a file.
  virtual bool IsGdi() = 0;
  virtual const char* GetFaceName() = 0;
  // Stores the image (a reference is taken) and metrics for the code; null image removes it.
  // Without metrics: {width, height, height - 2, 1, width - 2}. Returns 0.
  virtual HRESULT SetGlyphImage(std::uint16_t code, IGBg* image,
                                const VeskGlyphMetrics* metrics) = 0;
  // Writes a font file of every glyph the font can give; the selector must be 0. 1 when
  // written, E_FAIL when there is no glyph, the selector is unknown or the file cannot be made.
  virtual HRESULT WriteFile(const char* path, std::int32_t selector) = 0;
  // Either out may be null. 0, or E_FAIL when the font has no such glyph.
  virtual HRESULT GetGlyphImage(std::uint16_t code, IGBg** image, VeskGlyphMetrics* metrics) = 0;
  virtual HRESULT GetGlyphCoverage(std::uint16_t code, IGBuffer** mask,
                                   VeskGlyphMetrics* metrics) = 0;
};

// A new font made by class id (CLSID_VeskFont); empty when none can be made.
inline ref_ptr<IGFont> CreateFontObject() {
  return CreateHandleByClassId<IGFont>(CLSID_VeskFont);
}

class VeskFont : public VeskUnknown<IGFont> {
 public:
  VeskFont();
  ~VeskFont() override;
  VeskFont(const VeskFont&) = delete;
  VeskFont& operator=(const VeskFont&) = delete;

  HRESULT SetFace(std::int32_t size, const char* face, std::int32_t scale) override;
  HRESULT Create(std::int32_t size, const VeskLogFont* logFont, std::int32_t scale) override;
  HRESULT LoadFile(IGStream* stream) override;
  HRESULT LoadFileByName(const char* path) override;
  void Reset() override;
  void GetCellSize(std::int32_t* width, std::int32_t* height) override;
  bool HasGlyph(std::uint16_t code) override;
  bool IsGdi() override { return !fromFile_; }
  const char* GetFaceName() override { return logFont_.face_name; }
  HRESULT SetGlyphImage(std::uint16_t code, IGBg* image, const VeskGlyphMetrics* metrics) override;
  HRESULT WriteFile(const char* path, std::int32_t selector) override;
  HRESULT GetGlyphImage(std::uint16_t code, IGBg** image, VeskGlyphMetrics* metrics) override;
  HRESULT GetGlyphCoverage(std::uint16_t code, IGBuffer** mask,
                           VeskGlyphMetrics* metrics) override;

  // The whole font file the glyphs would be written as (see WriteFile); empty when there is none.
  std::vector<std::uint8_t> BuildFile();
  // Reads a font file held in memory; LoadFile's result.
  HRESULT LoadFileBytes(const std::uint8_t* data, std::size_t size);

  static constexpr std::uint32_t kHeaderSize = 28;
  static constexpr std::uint32_t kEntrySize = 20;

 private:
  struct HandGlyph {
    VeskGlyphMetrics metrics;
    ref_ptr<IGBg> image;
  };
  struct FileEntry {
    std::uint16_t code = 0;
    VeskGlyphMetrics metrics;
    std::uint32_t offset = 0;
    std::uint16_t stored = 0;
    std::uint16_t flags = 0;
  };

  // The glyph's mask into a new block of advance x height bytes (when wanted) and its metrics.
  HRESULT GetMask(std::uint16_t code, std::vector<std::uint8_t>* mask, VeskGlyphMetrics* metrics);
  HRESULT RenderMask(std::uint16_t code, std::vector<std::uint8_t>* mask,
                     VeskGlyphMetrics* metrics);

  bool fromFile_ = false;
  std::int32_t cellWidth_ = 0;
  std::int32_t size_ = 0;
  std::map<std::uint16_t, HandGlyph> glyphs_;
  VeskLogFont logFont_;
  std::unique_ptr<platform::GlyphFace> face_;
  std::int32_t scaledAscent_ = 0;
  std::vector<std::uint8_t> fileData_;
  std::vector<FileEntry> fileEntries_;
  std::vector<std::int32_t> fileLookup_;  // 65536 slots: index into fileEntries_, or -1
  std::int32_t scale_ = 4;
};
