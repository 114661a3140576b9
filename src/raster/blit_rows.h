// Row operations of the image blit onto a destination without alpha (its alpha byte means
// nothing): one destination row and the matching source pixels, already sampled. The stretched
// loops gather each row's samples first, so one row operation serves both.
//
// Arithmetic per channel (d destination, s source, a the source alpha, floors throughout):
// - Opacity: all four channels PackedLerp(d, s, opacity) = clamp(d + 2 * floor((s - d) * w / 512))
//   (pixel_op::PackedLerpPixel).
// - Alpha: a = 0 keeps the pixel; a = 255 gives the source colour with alpha 0; otherwise each
//   colour channel s * a / 256 + d * (256 - a) / 256 and alpha 0.
// - Table: a = 0 keeps the pixel; otherwise each channel min(255, s * ws[a]_k / 256 +
//   d * wd[a]_k / 256) with the packed weights of the pair's tables (alpha weights 0).
// - Weighted: each channel min(255, s * c2_k / 256 + d * c1_k / 256).
// - Over alpha (onto a destination with alpha): BlendPixelOverAlpha of every pixel.
#pragma once
#include <cstdint>

struct BlitRowOps {
  void (*opacity)(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                  std::int32_t opacity);
  void (*alpha)(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count);
  void (*table)(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                const struct BlitWeightTables& tables);
  void (*weighted)(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                   std::uint32_t c1, std::uint32_t c2);
  void (*overAlpha)(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count);
  // The over-alpha operation on every row of a rectangle (pitches in bytes), which saves a call
  // per row on the short rows of glyphs.
  void (*overAlphaRect)(std::uint32_t* dst, std::int32_t dstPitch, const std::uint32_t* src,
                        std::int32_t srcPitch, std::int32_t width, std::int32_t height);
};

// Runs a row operation on every row of a rectangle.
template <void (*Row)(std::uint32_t*, const std::uint32_t*, std::int32_t)>
void ForRectRows(std::uint32_t* dst, std::int32_t dstPitch, const std::uint32_t* src,
                 std::int32_t srcPitch, std::int32_t width, std::int32_t height) {
  for (std::int32_t j = 0; j < height; ++j) {
    Row(dst, src, width);
    dst = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(dst) + dstPitch);
    src = reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(src) + srcPitch);
  }
}

const BlitRowOps& PortableBlitRowOps();
const BlitRowOps& Sse2BlitRowOps();
// The SSE2 operations but for the alpha and over-alpha ones, which work eight pixels a step.
const BlitRowOps& Avx2BlitRowOps();
// The implementation the pixel library's instruction-set cap allows.
const BlitRowOps& ActiveBlitRowOps();

// A pair of weight tables for (c1, c2): source weights ws[a] and destination weights wd[a] as
// packed B, G, R bytes (alpha byte 0); a = 255 gives exactly c2 and c1.
struct BlitWeightTables {
  std::uint32_t c1 = 0xFFFFFFFFu, c2 = 0xFFFFFFFFu;  // matches no pair a call brings
  std::uint32_t ws[256], wd[256];
  // Rebuilds the tables unless they were built for (c1, c2) last.
  void Prepare(std::uint32_t c1, std::uint32_t c2);
};
