/*
 * Keeps fonts registered under GUIDs, each with a decoration record and a number, and turns their
 * glyphs into decorated images. GetFont finds the entry and asks the interface cache under a key
 * built from the code and that number. On a miss, RenderGlyph fetches the glyph image from the
 * IGFont, DecorateGlyph composites it onto a larger canvas, and the result is added to the cache.
 * DecorateGlyph draws shadow, second shadow, edge and face in that order through BlendCoverage,
 * each layer over the ones before. It uses DilateCoverage to grow the glyph's alpha for edge and
 * shadow, then blurs the whole image. InstallTextClasses maps the class ids to their factories.
 */
#include "presentation/text/font_maker.h"

#include <algorithm>

#include "core/class_ids.h"
#include "core/diagnostics.h"
#include "core/engine_classes.h"
#include "core/interface_mng.h"
#include "platform/glyph.h"
#include "platform/sjis.h"
#include "presentation/text/image_effector.h"
#include "storage/cdb_node.h"

// Keeps a reference to the image along with its place and metrics.
void VeskFontMakerCashData::Set(IGBg* image, const BgRect& rect, const VeskGlyphMetrics& metrics) {
  image_ = ref_ptr<IGBg>(image);
  rect_ = rect;
  metrics_ = metrics;
}

void VeskFontMakerCashData::Get(IGBg** image, BgRect* rect, VeskGlyphMetrics* metrics) {
  // Each out may be null; an image handed out carries a reference of the caller's own.
  if (image) {
    *image = image_.get();
    if (*image) (*image)->AddRef();
  }
  if (rect) *rect = rect_;
  if (metrics) *metrics = metrics_;
}

namespace {

// x * y / 256 with x taken as x + 1 above 0: the multiply of the packed blends, where a full
// 255 scales by exactly 1.
inline std::int32_t Mul(std::int32_t x, std::int32_t y) { return ((x > 0 ? x + 1 : 0) * y) >> 8; }

// The four channels of a colour word, blue first, in 7-bit fixed point.
struct Gradient {
  // Each channel is held as value times 128, so the per-row steps keep 7 fraction bits.
  std::int32_t value[4];
  std::int32_t step[4];
  Gradient(std::uint32_t top, std::uint32_t bottom, std::int32_t rows) {
    for (int c = 0; c < 4; ++c) {
      const std::int32_t t = (top >> (8 * c)) & 0xFF, b = (bottom >> (8 * c)) & 0xFF;
      value[c] = t * 128;
      // The step spreads the change over the rows: alpha from 255 to 0 over 10 rows steps by
      // -3264, giving 229 on the second row. With no rows the colour stays constant.
      step[c] = rows > 0 ? (b - t) * 128 / rows : 0;
    }
  }
  std::uint32_t Row() const {
    std::uint32_t w = 0;
    // Shifting out the fraction bits truncates, and the mask keeps each channel to one byte.
    for (int c = 0; c < 4; ++c) w |= std::uint32_t((value[c] >> 7) & 0xFF) << (8 * c);
    return w;
  }
  void Next() {
    for (int c = 0; c < 4; ++c) value[c] += step[c];
  }
};

// Edge and blur reaches; negative amounts would shrink the work areas below the glyph, so they
// count as none.
std::int32_t EdgeOf(const FontDecoration& d) {
  // Zero whenever the edge flag is unset, whatever edge_size holds.
  return (d.flags & FONTDECO_EDGE) ? std::max(d.edge_size, 0) : 0;
}

// 64 bits, so an edge plus a 32-bit offset cannot overflow.
struct Margins {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};

Margins MarginsOf(const FontDecoration& d) {
  const std::int64_t e = EdgeOf(d);
  Margins m;
  if (d.flags & FONTDECO_SHADOW) {
    // A shadow is the edge-grown mask shifted by its offset, so it reaches e - dx past the left
    // and e + dx past the right; a side it does not reach keeps 0. With e 1 and dx 2, left stays 0
    // here and right becomes 3.
    if (e - d.shadow_dx >= 0) m.left = e - d.shadow_dx;
    if (e - d.shadow_dy >= 0) m.top = e - d.shadow_dy;
    if (e + d.shadow_dx >= 0) m.right = e + d.shadow_dx;
    if (e + d.shadow_dy >= 0) m.bottom = e + d.shadow_dy;
  }
  if (d.flags & FONTDECO_SHADOW2) {
    // The second shadow uses the glyph's own coverage, so only its offset counts.
    m.left = std::max<std::int64_t>(m.left, -std::int64_t{d.shadow2_dx});
    m.top = std::max<std::int64_t>(m.top, -std::int64_t{d.shadow2_dy});
    m.right = std::max<std::int64_t>(m.right, d.shadow2_dx);
    m.bottom = std::max<std::int64_t>(m.bottom, d.shadow2_dy);
  }
  // Every side is at least the edge, which surrounds the glyph whatever the shadows do.
  m.left = std::max(m.left, e);
  m.top = std::max(m.top, e);
  m.right = std::max(m.right, e);
  m.bottom = std::max(m.bottom, e);
  return m;
}

}  // namespace

// Composites a width x height area onto dst at (x, y). Each pixel is weighted by its coverage
// byte, or fully when coverage is null, and coloured from a top-to-bottom gradient. step and
// stride let the coverage be a packed mask (step 1) or the alpha bytes of 32-bit pixels (step 4).
// Pixels outside dst and pixels with zero coverage are skipped.
void BlendCoverage(IGBg* dst, std::int32_t x, std::int32_t y, std::int32_t width,
                   std::int32_t height, const std::uint8_t* coverage, std::int32_t step,
                   std::int32_t stride, bool alphaOfSource, std::uint32_t topArgb,
                   std::uint32_t bottomArgb) {
  std::int32_t dw = 0, dh = 0;
  dst->GetSize(&dw, &dh);
  std::uint32_t* const* rows = dst->GetRowTable();
  Gradient colour(topArgb, bottomArgb, height);
  // The gradient advances on every row, clipped rows included, so its colours stay tied to the
  // area rather than to its visible part.
  for (std::int32_t j = 0; j < height; ++j, colour.Next()) {
    const std::int64_t dy = std::int64_t{y} + j;
    if (dy < 0 || dy >= dh) continue;
    const std::uint32_t c = colour.Row();
    const std::int32_t ca = c >> 24;
    // With alphaOfSource, a row whose colour alpha is 0 is left untouched.
    if (alphaOfSource && ca == 0) continue;
    const std::uint8_t* cov = coverage ? coverage + static_cast<std::ptrdiff_t>(j) * stride : nullptr;
    std::uint32_t* out = rows[dy];
    for (std::int32_t i = 0; i < width; ++i) {
      const std::int64_t dx = std::int64_t{x} + i;
      const std::int32_t m = cov ? cov[static_cast<std::ptrdiff_t>(i) * step] : 255;
      if (m == 0 || dx < 0 || dx >= dw) continue;
      const std::uint32_t d = out[dx];
      // sa is the colour alpha times the coverage, da the pixel's alpha and u their product; oa =
      // sa + da - u is the resulting alpha. For sa 255 over da 0, oa is 255 and the inverse 257,
      // so a channel of 200 comes out as 200 * 257 >> 8 = 200.
      const std::int32_t sa = Mul(ca, m);
      const std::int32_t da = d >> 24;
      const std::int32_t u = Mul(sa, da);
      const std::int32_t oa = std::max(sa + da - u, 0);
      if (oa == 0) continue;
      // inverse is 1 / oa in 16-bit fixed point, used to divide the weighted channel sum by oa.
      const std::int32_t inverse = 65536 / oa;
      std::uint32_t result = std::uint32_t(std::min(oa, 255)) << 24;
      for (int ch = 0; ch < 3; ++ch) {
        const std::int32_t dc = (d >> (8 * ch)) & 0xFF, sc = (c >> (8 * ch)) & 0xFF;
        // The pixel's channel is weighted by its alpha less the overlap, the colour's channel by
        // sa, and their sum is divided by the resulting alpha.
        const std::int64_t v = std::int64_t{Mul(da, dc) + Mul(sa, sc) - Mul(u, dc)} * inverse >> 8;
        result |= std::uint32_t(std::clamp<std::int64_t>(v, 0, 255)) << (8 * ch);
      }
      out[dx] = result;
    }
  }
}

// Grows the glyph's alpha by e pixels each way into a new (w + 2e) x (h + 2e) mask. Each byte
// joins the alphas of the glyph pixels within e of it, each adding its share of what is left:
// level = a + (255 - a) * level / 256. Two pixels of 128 give 128, then 191. The work is the
// output size times (2e + 1) squared.
std::vector<std::uint8_t> DilateCoverage(const std::uint32_t* const* rows, std::int32_t w,
                                         std::int32_t h, std::int32_t e) {
  const std::int32_t mw = w + 2 * e, mh = h + 2 * e;
  std::vector<std::uint8_t> m(static_cast<std::size_t>(mw) * mh, 0);
  for (std::int32_t y = 0; y < mh; ++y) {
    // M(x, y) lies over glyph pixel (x - e, y - e); its window reaches e further each way.
    const std::int32_t y0 = std::max(y - 2 * e, 0), y1 = std::min(y, h - 1);
    for (std::int32_t x = 0; x < mw; ++x) {
      const std::int32_t x0 = std::max(x - 2 * e, 0), x1 = std::min(x, w - 1);
      std::int32_t level = 0;
      for (std::int32_t sy = y0; sy <= y1; ++sy) {
        const std::uint32_t* row = rows[sy];
        for (std::int32_t sx = x0; sx <= x1; ++sx) {
          const std::int32_t a = row[sx] >> 24;
          level = a + (255 - a) * level / 256;
        }
      }
      m[static_cast<std::size_t>(y) * mw + x] = static_cast<std::uint8_t>(std::min(level, 255));
    }
  }
  return m;
}

VeskFontMaker::VeskFontMaker() {
  // When the cache cannot be made, cache_ stays empty and a warning is shown; the limit is set
  // only on a cache that exists.
  if (FAILED(CreateByClassId(CLSID_VeskIfCash2, cache_)) || !cache_) {
    cache_ = {};
    g_WarningBox.Printf("%s", SJ("VeskFontMaker::VeskFontMaker　インターフェイスキャッシュの構築失敗"));
  } else {
    cache_->SetLimit(kCacheLimit);
  }
  fontList_ = CreateCDBNode();
  // The face list is filled only when its node could be made.
  if (fontList_) BuildFontList();
}

VeskFontMaker::~VeskFontMaker() {
  fontList_ = {};
  fonts_.clear();
  cache_ = {};
}

void VeskFontMaker::BuildFontList() {
  // The enumeration's metrics are those of a face at a 16-pixel em.
  for (const platform::FaceInfo& f : platform::ListJapaneseFaces(16)) {
    // The fontlist node is looked up for each face, and without it no face is added. An existing
    // child of the same name is refreshed rather than duplicated.
    IGCDBNode* list = fontList_->GetNode("fontlist");
    IGCDBNode* node = list ? list->FindChild(f.name.c_str()) : nullptr;
    if (!node && list) node = list->CreateChild(f.name.c_str());
    if (!node) continue;
    node->GetLong("isfixed")->Set(f.metrics.fixed_pitch ? 1 : 0);
    node->GetLong("height")->Set(f.metrics.ascent + f.metrics.descent);
    node->GetLong("width_ave")->Set(f.metrics.average_advance);
    node->GetLong("width_max")->Set(f.metrics.max_advance);
  }
}

IGCDBNode* VeskFontMaker::GetFontList() { return fontList_.get(); }

HRESULT VeskFontMaker::RegisterFont(const GUID& id, IGFont* font, const FontDecoration* decoration) {
  FontEntry entry;
  // Every registration gets a new number, even for an id already present. The cache key uses this
  // number, so glyphs cached for a replaced entry are no longer found.
  entry.number = nextNumber_++;
  // Without a decoration the entry keeps the default record.
  if (decoration) entry.decoration = *decoration;
  entry.font = ref_ptr<IGFont>(font);
  fonts_[VeskGUID(id)] = std::move(entry);
  return S_OK;
}

HRESULT VeskFontMaker::UnregisterFont(const GUID& id) {
  // An unknown id is not an error.
  fonts_.erase(VeskGUID(id));
  return S_OK;
}

HRESULT VeskFontMaker::GetFontInfo(const GUID& id, IGFont** font, FontDecoration* decoration) {
  auto it = fonts_.find(VeskGUID(id));
  if (it == fonts_.end()) return E_FAIL;
  if (decoration) *decoration = it->second.decoration;
  if (font) {
    *font = it->second.font.get();
    // The caller receives its own reference and must release it.
    if (*font) (*font)->AddRef();
  }
  return S_OK;
}

HRESULT VeskFontMaker::ClearCache() { return cache_ ? cache_->Clear() : E_FAIL; }

HRESULT VeskFontMaker::SetCacheLimit(std::uint32_t limit) {
  return cache_ ? cache_->SetLimit(limit) : E_FAIL;
}

std::uint32_t VeskFontMaker::GetCacheLimit() { return cache_ ? cache_->GetLimit() : 0; }

HRESULT VeskFontMaker::GetDecorationMargins(BgSize size, const FontDecoration* decoration,
                                            BgRect* rect) {
  // With no decoration all margins are zero.
  const Margins m = decoration ? MarginsOf(*decoration) : Margins{};
  // left and top give the glyph's offset in the decorated image, and the other two its size plus
  // the right and bottom margins; blur is not counted. A 16 x 16 glyph with a shadow at 2, 2 and
  // no edge gives {0, 0, 18, 18}.
  if (rect)
    *rect = {Clamp32(m.left), Clamp32(m.top), Clamp32(size.width + m.right),
             Clamp32(size.height + m.bottom)};
  return S_OK;
}

HRESULT VeskFontMaker::DecorateGlyph(IGBg* glyph, const FontDecoration* decoration, IGBg** out,
                                     BgRect* rect) {
  if (!glyph || !decoration) return E_FAIL;
  const FontDecoration& d = *decoration;
  std::int32_t w = 0, h = 0;
  glyph->GetSize(&w, &h);
  // Only images with pixel storage can be decorated.
  if (!glyph->GetPixels()) return E_FAIL;
  const std::int32_t e = EdgeOf(d);
  Margins m = MarginsOf(d);
  const bool blur = d.flags & FONTDECO_BLUR;
  // Blur amounts below zero count as none, and a blur widens every side by its amount.
  const std::int32_t bx = blur ? std::max(d.blur_x, 0) : 0, by = blur ? std::max(d.blur_y, 0) : 0;
  m.left += bx;
  m.right += bx;
  m.top += by;
  m.bottom += by;
  const std::int64_t ow = m.left + w + m.right, oh = m.top + h + m.bottom;
  // Each side of the canvas must fit in 0x7FFF. A 16 x 16 glyph with edge 1 and shadow 1, 1 gets
  // margins 1, 1, 2, 2 and a 19 x 19 canvas.
  if (ow > 0x7FFF || oh > 0x7FFF) return E_FAIL;
  ref_ptr<IGBg> image = CreateBlankBg(static_cast<std::int32_t>(ow), static_cast<std::int32_t>(oh), true, false);
  if (!image || !image->GetPixels()) return E_FAIL;
  const auto left = static_cast<std::int32_t>(m.left), top = static_cast<std::int32_t>(m.top);
  const std::uint32_t* const* glyphRows = glyph->GetRowTable();
  const bool alpha = glyph->HasAlpha();
  // The glyph's own coverage: its alpha bytes, or full coverage for an image without alpha.
  const std::uint8_t* own = alpha ? reinterpret_cast<const std::uint8_t*>(glyph->GetPixels()) + 3 : nullptr;
  const std::int32_t ownStride = glyph->GetPitch();

  std::vector<std::uint8_t> grown;
  const std::uint8_t* mask = nullptr;
  std::int32_t maskStep = 4, maskStride = ownStride;
  // Shadow and edge share one mask: the glyph grown by the edge when there is one, otherwise the
  // glyph's own coverage.
  if (d.flags & (FONTDECO_SHADOW | FONTDECO_EDGE)) {
    if (e > 0) {
      grown = DilateCoverage(glyphRows, w, h, e);
      mask = grown.data();
      maskStep = 1;
      maskStride = w + 2 * e;
    } else {
      mask = own;
    }
  }
  auto colours = [](DecorationColor top, DecorationColor bottom, bool gradient) {
    return std::pair{top.ToArgb(), (gradient ? bottom : top).ToArgb()};
  };
  if (d.flags & FONTDECO_SHADOW) {
    auto [c1, c2] = colours(d.shadow_color, d.shadow_color2, d.flags & FONTDECO_SHADOW_GRADIENT);
    // The shadow covers the grown area shifted by its offset, starting e pixels up and left of the
    // glyph plus dx, dy; Clamp32 keeps the 64-bit sums in range.
    BlendCoverage(image.get(), Clamp32(std::int64_t{left} + d.shadow_dx - e),
                  Clamp32(std::int64_t{top} + d.shadow_dy - e), w + 2 * e, h + 2 * e, mask,
                  maskStep, maskStride, false, c1, c2);
  }
  if (d.flags & FONTDECO_SHADOW2) {
    auto [c1, c2] = colours(d.shadow2_color, d.shadow2_color2, d.flags & FONTDECO_SHADOW2_GRADIENT);
    // The second shadow is the plain glyph shape at its own offset, drawn over the first shadow.
    BlendCoverage(image.get(), Clamp32(std::int64_t{left} + d.shadow2_dx),
                  Clamp32(std::int64_t{top} + d.shadow2_dy), w, h, own, 4, ownStride, true, c1, c2);
  }
  if (d.flags & FONTDECO_EDGE) {
    auto [c1, c2] = colours(d.edge_color, d.edge_color2, d.flags & FONTDECO_EDGE_GRADIENT);
    // The edge is centred on the glyph, under the face drawn next.
    BlendCoverage(image.get(), left - e, top - e, w + 2 * e, h + 2 * e, mask, maskStep,
                  maskStride, false, c1, c2);
  }
  if (d.flags & FONTDECO_FACE) {
    auto [c1, c2] = colours(d.face_color, d.face_color2, d.flags & FONTDECO_FACE_GRADIENT);
    // The face is drawn last, so it covers both shadows and the edge.
    BlendCoverage(image.get(), left, top, w, h, own, 4, ownStride, true, c1, c2);
  }
  if (blur) {
    // Amounts above 1 are applied as two calls of about half each: bx 5 runs 2, then 3.
    if (bx > 1 || by > 1) {
      image->Blur(bx / 2, by / 2, bx / 2, by / 2, nullptr);
      image->Blur(bx - bx / 2, by - by / 2, bx - bx / 2, by - by / 2, nullptr);
    } else {
      image->Blur(bx, by, bx, by, nullptr);
    }
  }
  // The rect is the glyph's own place on the canvas, without margins.
  if (rect) *rect = {left, top, left + w, top + h};
  if (out) {
    *out = image.get();
    (*out)->AddRef();
  }
  return S_OK;
}

HRESULT VeskFontMaker::RenderGlyph(std::uint16_t code, IGFont* font,
                                   const FontDecoration* decoration, IGBg** image, BgRect* rect,
                                   VeskGlyphMetrics* metrics) {
  if (!font) return E_FAIL;
  VeskGlyphMetrics m;
  // Without an image, only metrics are fetched and margins computed; nothing is rendered.
  if (!image) {
    if (FAILED(font->GetGlyphImage(code, nullptr, &m))) return E_FAIL;
    GetDecorationMargins({m.advance, m.height}, decoration, rect);
  } else {
    ref_ptr<IGBg> glyph;
    IUnknown** slot = glyph.MakeOutSlot();
    if (FAILED(font->GetGlyphImage(code, reinterpret_cast<IGBg**>(slot), &m)) || !glyph)
      return E_FAIL;
    FontDecoration none;
    // A null decoration is replaced by a default record, so DecorateGlyph always receives one.
    if (FAILED(DecorateGlyph(glyph.get(), decoration ? decoration : &none, image, rect)))
      return E_FAIL;
  }
  if (metrics) *metrics = m;
  return S_OK;
}

HRESULT VeskFontMaker::GetFont(std::uint16_t code, const GUID& id, IGBg** image, BgRect* rect,
                               VeskGlyphMetrics* metrics) {
  auto it = fonts_.find(VeskGUID(id));
  if (it == fonts_.end()) return E_FAIL;
  FontEntry& entry = it->second;
  // The code goes in the upper 16 bits and the entry's number in the lower.
  const std::uint32_t key = std::uint32_t{code} << 16 | entry.number;
  if (cache_) {
    ref_ptr<IUnknown> hit;
    if (SUCCEEDED(cache_->Get(key, hit.MakeOutSlot())) && hit) {
      // A hit hands out the cached image with a new reference, plus its rect and metrics.
      static_cast<VeskFontMakerCashData*>(hit.get())->Get(image, rect, metrics);
      return S_OK;
    }
  }
  // A metrics-only call renders nothing and stores nothing in the cache.
  if (!image) return RenderGlyph(code, entry.font.get(), &entry.decoration, nullptr, rect, metrics);
  ref_ptr<IGBg> finished;
  BgRect r{0, 0, 0, 0};
  VeskGlyphMetrics m;
  IUnknown** slot = finished.MakeOutSlot();
  const HRESULT hr = RenderGlyph(code, entry.font.get(), &entry.decoration,
                                 reinterpret_cast<IGBg**>(slot), &r, &m);
  if (FAILED(hr)) return hr;
  // Handed over with no reference of ours, so that the trim inside Add already counts it: the
  // 1001st glyph pushes the oldest out at once. The entry may be gone when Add returns.
  auto* data = new VeskFontMakerCashData();
  data->Set(finished.get(), r, m);
  if (!cache_ || FAILED(cache_->Add(key, data, 1, kCacheTag))) {
    // A reference count of 0 means the cache kept no reference to the entry, so it is freed here.
    if (data->RefCountValue() == 0) delete data;
    g_WarningBox.Printf("%s", SJ("VeskFontMaker::GetFont キャッシュ登録エラー"));
    return E_FAIL;
  }
  *image = finished.get();
  (*image)->AddRef();
  if (rect) *rect = r;
  if (metrics) *metrics = m;
  return S_OK;
}

void InstallTextClasses() {
  // Maps each class id to the factory of its class.
  SetEngineFactoryMaker(CLSID_VeskFont, &MakeEngineFactory<VeskFont>);
  SetEngineFactoryMaker(CLSID_VeskFontMaker, &MakeEngineFactory<VeskFontMaker>);
  SetEngineFactoryMaker(CLSID_VeskImageEffector, &MakeEngineFactory<VeskImageEffector>);
}
