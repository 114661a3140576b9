/*
 * Builds new pictures from a source picture: nine-slice frames, frames configured by the source's
 * "%zoom" layer metadata, and area-averaged resizes. BuildFrameImage cuts both the source area and
 * the w x h target into a 3 x 3 grid with four column and four row lines. It draws the corners at
 * their own size, then the edges and the middle, each either scaled by one blit or tiled and
 * clipped. BuildZoomFrameImage reads the borders and stretch flags from metadata and passes them
 * to BuildFrameImage. The Make/Create wrappers drop the HRESULT and return the handle.
 */
#include "presentation/sprite/picture_builder.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "presentation/image/bg_info.h"

namespace {

// Inverted rectangles count as empty too, so crossed cut lines from oversized or negative borders
// draw nothing.
bool IsEmpty(const BgRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// One part stretched into its region, or copied at its own size when the region is its size.
void StretchPart(IGBg* dst, IGBg* src, const BgRect& part, const BgRect& region) {
  if (IsEmpty(part) || IsEmpty(region)) return;
  const BgSize size{region.right - region.left, region.bottom - region.top};
  // The size argument makes Blt scale the part to the region; when the sizes match, it is a plain
  // copy.
  dst->Blt(src, region.left, region.top, 255, &part, &size, nullptr, BG_BLEND_NORMAL);
}

// The part repeated over the region from its top-left, row by row, the last tiles clipped.
void TilePart(IGBg* dst, IGBg* src, const BgRect& part, const BgRect& region) {
  if (IsEmpty(part) || IsEmpty(region)) return;
  // These are 64-bit so the ceiling sums below cannot overflow 32 bits.
  const std::int64_t sw = part.right - part.left, sh = part.bottom - part.top;
  // Ceiling division. An 84-wide region with 16-wide tiles gives (84 + 15) / 16 = 6 columns. The
  // last column overhangs by 12 pixels and is cut off by passing the region as the clip.
  const std::int64_t columns = (region.right - region.left + sw - 1) / sw;
  const std::int64_t rows = (region.bottom - region.top + sh - 1) / sh;
  for (std::int64_t r = 0; r < rows; ++r)
    for (std::int64_t c = 0; c < columns; ++c)
      dst->Blt(src, static_cast<std::int32_t>(region.left + c * sw),
               static_cast<std::int32_t>(region.top + r * sh), 255, &part, nullptr, &region,
               BG_BLEND_NORMAL);
}

}  // namespace

HRESULT BuildFrameImage(IGBg* source, const BgRect* area, std::int32_t w, std::int32_t h,
                        const FrameBorders& b, bool stretchEdges, bool stretchMiddle,
                        ref_ptr<IGBg>& out) {
  // Cleared first so every early return leaves the handle empty.
  out = ref_ptr<IGBg>();
  if (!source) return E_FAIL;
  ref_ptr<IGBg> bg = CreateBlankBg(w, h, source->HasAlpha(), false);
  if (!bg || !bg->GetPixels()) return E_FAIL;
  const BgRect s = area ? *area : *source->GetRect();
  // Source columns and rows of the nine parts, and where they go.
  const std::int32_t sx[4] = {s.left, s.left + b.left, s.right - b.right, s.right};
  // If the borders exceed the size, these lines cross. For w = 10 with borders 8, dx is {0, 8, 2,
  // 10}: the middle column becomes inverted and is skipped, and the corners overlap.
  const std::int32_t sy[4] = {s.top, s.top + b.top, s.bottom - b.bottom, s.bottom};
  const std::int32_t dx[4] = {0, b.left, w - b.right, w};
  const std::int32_t dy[4] = {0, b.top, h - b.bottom, h};
  auto part = [&](int i, int j) { return BgRect{sx[i], sy[j], sx[i + 1], sy[j + 1]}; };
  auto region = [&](int i, int j) { return BgRect{dx[i], dy[j], dx[i + 1], dy[j + 1]}; };
  // Corners at their own size.
  for (auto [i, j] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}}) {
    // Corners are drawn left before right and top before bottom, so where they overlap, the right
    // and bottom corners win.
    const BgRect p = part(i, j);
    StretchPart(bg.get(), source, p,
                BgRect{dx[i], dy[j], dx[i] + (p.right - p.left), dy[j] + (p.bottom - p.top)});
  }
  // Edges top, bottom, left, right; then the middle.
  for (auto [i, j] : {std::pair{1, 0}, {1, 2}, {0, 1}, {2, 1}}) {
    if (stretchEdges)
      StretchPart(bg.get(), source, part(i, j), region(i, j));
    else
      TilePart(bg.get(), source, part(i, j), region(i, j));
  }
  if (stretchMiddle)
    StretchPart(bg.get(), source, part(1, 1), region(1, 1));
  else
    TilePart(bg.get(), source, part(1, 1), region(1, 1));
  out = bg;
  return S_OK;
}

ref_ptr<IGBg> MakeFrameImage(IGBg* source, const BgRect* area, std::int32_t w, std::int32_t h,
                             const FrameBorders& borders, bool stretchEdges, bool stretchMiddle) {
  ref_ptr<IGBg> out;
  // The HRESULT is discarded; a failure shows only as an empty handle.
  BuildFrameImage(source, area, w, h, borders, stretchEdges, stretchMiddle, out);
  return out;
}

void ParseFrameOption(const char* option, bool* stretchEdges, bool* stretchMiddle) {
  // A null option is read as empty, which leaves both flags true.
  const char* text = option ? option : "";
  std::vector<char> first(std::strlen(text) + 1, 0), second(std::strlen(text) + 1, 0);
  // Each buffer holds the whole text, so either word fits. A leading ";" makes the first
  // conversion fail, which leaves both words zeroed. %s stops at whitespace, so "false ;false"
  // gives a first word of "false " and keeps edges stretched.
  std::sscanf(text, "%[^;];%s", first.data(), second.data());
  *stretchEdges = strcasecmp(first.data(), "false") != 0;
  *stretchMiddle = strcasecmp(second.data(), "false") != 0;
}

HRESULT BuildZoomFrameImage(IGBg* source, const BgRect* area, std::int32_t w, std::int32_t h,
                            ref_ptr<IGBg>& out) {
  out = ref_ptr<IGBg>();
  IGCDBNode* info = source ? source->GetInfo() : nullptr;
  if (!info) return E_FAIL;
  BgRect zoom{};
  // Without rectangle 0, there are zero borders and everything is stretched.
  if (FAILED(ReadLayerRect(info, "%zoom", 0, &zoom)))
    return BuildFrameImage(source, area, w, h, FrameBorders{0, 0, 0, 0}, true, true, out);
  bool stretchEdges = true, stretchMiddle = true;
  ParseFrameOption(ReadInfoString(info, "LayerInfo/%zoom/0/option"), &stretchEdges, &stretchMiddle);
  std::int32_t cw = ReadInfoLong(info, "PgxInfo/width");
  std::int32_t ch = ReadInfoLong(info, "PgxInfo/height");
  // A zero cell size falls back to the source rect's right or bottom edge.
  if (cw == 0) cw = source->GetRect()->right;
  if (ch == 0) ch = source->GetRect()->bottom;
  // With 12 x 12 cells and zoom {4, 2, 8, 10}, the borders are {4, 2, 12 - 8, 12 - 10} = {4, 2, 4,
  // 2}.
  const FrameBorders borders{zoom.left, zoom.top, cw - zoom.right, ch - zoom.bottom};
  return BuildFrameImage(source, area, w, h, borders, stretchEdges, stretchMiddle, out);
}

ref_ptr<IGBg> CreateZoomBg(IGBg* source, const BgRect* area, std::int32_t w, std::int32_t h) {
  ref_ptr<IGBg> out;
  BuildZoomFrameImage(source, area, w, h, out);
  return out;
}

HRESULT CreateReducedImage(IGBg* source, const BgSize* size, ref_ptr<IGBg>& out) {
  out = ref_ptr<IGBg>();
  std::int32_t W = 0, H = 0;
  if (source) source->GetSize(&W, &H);
  // An empty source or a null size returns S_OK with no picture, as does a size the registry
  // cannot make.
  if (W <= 0 || H <= 0 || !size) return S_OK;
  const std::int64_t w = size->width, h = size->height;
  ref_ptr<IGBg> bg = CreateBlankBg(size->width, size->height, source->HasAlpha(), false);
  if (!bg || !bg->GetPixels()) return S_OK;
  const bool alpha = bg->HasAlpha();
  const std::uint32_t* const* src = source->GetRowTable();
  std::uint32_t* const* dst = bg->GetRowTable();
  for (std::int64_t y = 0; y < h; ++y) {
    // Integer scaling gives each output row the source rows [y0, y1); reducing 2 rows to 1 gives
    // [0, 2).
    const std::int64_t y0 = y * H / h, y1 = (y + 1) * H / h;
    for (std::int64_t x = 0; x < w; ++x) {
      const std::int64_t x0 = x * W / w, x1 = (x + 1) * W / w;
      // When growing, a block can be empty. For 2 rows to 4, row 0 gets y0 = y1 = 0, so the pixel
      // is copied from src[y0][x0].
      if (x0 >= x1 || y0 >= y1) {
        dst[y][x] = src[y0][x0];
        continue;
      }
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::int64_t v = y0; v < y1; ++v)
        for (std::int64_t u = x0; u < x1; ++u)
          for (int k = 0; k < 4; ++k) sum[k] += src[v][u] >> (8 * k) & 0xFF;
      const std::uint64_t n = static_cast<std::uint64_t>((x1 - x0) * (y1 - y0));
      std::uint32_t p = 0;
      // Each byte lane is truncated separately: (0x40 + 0x60 + 0x80 + 0x00) / 4 = 0x48. Without
      // alpha, only three lanes are written and the top byte stays 0.
      for (int k = 0; k < (alpha ? 4 : 3); ++k) p |= static_cast<std::uint32_t>(sum[k] / n) << (8 * k);
      dst[y][x] = p;
    }
  }
  out = bg;
  return S_OK;
}
