// The font service: font sets (a font and a decoration) under 16-byte font ids, finished
// (decorated) glyph images per character code and font set with a least-recently-used cache of
// 1000 glyphs, and the list of installed Japanese faces in a state-database node
// ("fontlist/<face>" with "isfixed", "height", "width_ave", "width_max").
#pragma once
#include <cstdint>
#include <unordered_map>

#include "core/guid.h"
#include "core/ref_ptr.h"
#include "presentation/text/decoration.h"
#include "presentation/text/font.h"
#include "raster/bg.h"
#include "storage/cache.h"

struct IGCDBNode;

struct IGFontMaker : IUnknown {
  // Files the font and a copy of the decoration under the id with the next font number; an
  // entry already there is replaced. Returns 0.
  virtual HRESULT RegisterFont(const GUID& id, IGFont* font, const FontDecoration* decoration) = 0;
  virtual HRESULT UnregisterFont(const GUID& id) = 0;
  // The font (with a reference) and the decoration of the id, either out optional; E_FAIL for
  // an id not registered.
  virtual HRESULT GetFontInfo(const GUID& id, IGFont** font, FontDecoration* decoration) = 0;
  virtual HRESULT ClearCache() = 0;
  virtual HRESULT SetCacheLimit(std::uint32_t limit) = 0;
  virtual std::uint32_t GetCacheLimit() = 0;
  // Renders and decorates without the cache. Without an image wanted, rect gets the margins of
  // the decoration around the glyph's cell (see GetDecorationMargins).
  virtual HRESULT RenderGlyph(std::uint16_t code, IGFont* font, const FontDecoration* decoration,
                              IGBg** image, BgRect* rect, VeskGlyphMetrics* metrics) = 0;
  // The cached glyph of the font set; E_FAIL for an unregistered id or a glyph the font lacks.
  virtual HRESULT GetFont(std::uint16_t code, const GUID& id, IGBg** image, BgRect* rect,
                          VeskGlyphMetrics* metrics) = 0;
  // A new image of the glyph with the decoration's layers; rect gets the glyph's cell in it.
  virtual HRESULT DecorateGlyph(IGBg* glyph, const FontDecoration* decoration, IGBg** out,
                                BgRect* rect) = 0;
  // The node holding "fontlist/"; no reference added.
  virtual IGCDBNode* GetFontList() = 0;
  // (left, top, width + right, height + bottom) of the margins shadows and edge add around a
  // cell of that size.
  virtual HRESULT GetDecorationMargins(BgSize size, const FontDecoration* decoration,
                                       BgRect* rect) = 0;
};

// A finished glyph as the cache keeps it.
class VeskFontMakerCashData : public VeskUnknown<IUnknown> {
 public:
  void Set(IGBg* image, const BgRect& rect, const VeskGlyphMetrics& metrics);
  // The image with a reference added (when asked) and the values.
  void Get(IGBg** image, BgRect* rect, VeskGlyphMetrics* metrics);

 private:
  ref_ptr<IGBg> image_;
  BgRect rect_{0, 0, 0, 0};
  VeskGlyphMetrics metrics_;
};

class VeskFontMaker : public VeskUnknown<IGFontMaker> {
 public:
  static constexpr std::uint32_t kCacheLimit = 1000;
  static constexpr std::int32_t kCacheTag = 5;

  VeskFontMaker();
  ~VeskFontMaker() override;
  VeskFontMaker(const VeskFontMaker&) = delete;
  VeskFontMaker& operator=(const VeskFontMaker&) = delete;

  HRESULT RegisterFont(const GUID& id, IGFont* font, const FontDecoration* decoration) override;
  HRESULT UnregisterFont(const GUID& id) override;
  HRESULT GetFontInfo(const GUID& id, IGFont** font, FontDecoration* decoration) override;
  HRESULT ClearCache() override;
  HRESULT SetCacheLimit(std::uint32_t limit) override;
  std::uint32_t GetCacheLimit() override;
  HRESULT RenderGlyph(std::uint16_t code, IGFont* font, const FontDecoration* decoration,
                      IGBg** image, BgRect* rect, VeskGlyphMetrics* metrics) override;
  HRESULT GetFont(std::uint16_t code, const GUID& id, IGBg** image, BgRect* rect,
                  VeskGlyphMetrics* metrics) override;
  HRESULT DecorateGlyph(IGBg* glyph, const FontDecoration* decoration, IGBg** out,
                        BgRect* rect) override;
  IGCDBNode* GetFontList() override;
  HRESULT GetDecorationMargins(BgSize size, const FontDecoration* decoration,
                               BgRect* rect) override;

  // The cache itself, for tests.
  IGIfCash2* Cache() { return cache_.get(); }

 private:
  struct FontEntry {
    std::uint16_t number = 0;
    FontDecoration decoration;
    ref_ptr<IGFont> font;
  };
  void BuildFontList();

  ref_ptr<IGIfCash2> cache_;
  std::unordered_map<VeskGUID, FontEntry> fonts_;
  std::uint16_t nextNumber_ = 0;
  ref_ptr<IGCDBNode> fontList_;
};

// The colour-and-coverage blend of every decoration layer: source-over of straight colours, the
// colour running from top to bottom as a vertical gradient over the layer's rows. coverage is
// one byte per pixel (stride bytes a row) or null for full coverage; with alphaOfSource the
// bytes are the alpha bytes of 32-bit pixels (stride in bytes too), whose zero-alpha rows of the
// colour are skipped. Parts of the layer outside the destination are left out.
void BlendCoverage(IGBg* dst, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, const std::uint8_t* coverage, std::int32_t step,
                   std::int32_t stride, bool alphaOfSource, std::uint32_t topArgb,
                   std::uint32_t bottomArgb);

// The edge's coverage: the glyph's alpha (a 32-bit image, 4-byte steps) grown by a square of
// reach e into (w + 2e) x (h + 2e) bytes.
std::vector<std::uint8_t> DilateCoverage(const std::uint32_t* const* rows, std::int32_t w,
                                         std::int32_t h, std::int32_t e);

// Fills the engine-class slots of the font, the font maker and the image effector.
void InstallTextClasses();
