// The smooth (bilinear) image blit of blend type 2 onto a destination without alpha.
//
// The set-up steps 16.16 positions with clipping and mirroring; each destination pixel samples
// a 2 x 2 neighbourhood (column, column + 1) x (row, row + 1) with the high bytes fx, fy of the
// error terms' fractions. Every sampled column and row, neighbours included, is clamped to the
// source (the stepping can carry a sample one column or row beyond an enlargement's last one).
#pragma once
#include <cstdint>

#include "raster/geometry.h"
#include "raster/nearest_blit.h"
#include "raster/pixel_kernels.h"

// Fills g as the smooth set-up does; false when nothing is to be drawn. g.unstretched is 1
// when the destination rectangle has the source rectangle's extents (the caller hands over).
bool ComputeSmoothGeometry(BlitGeometry& g, const ImageView& dst, const ImageView& src,
                           std::int32_t x, std::int32_t y, const BgRect* srcRect,
                           const BgSize* size, const BgRect* clip);

// One row of samples: for destination pixel i, columns left[i] and right[i] (both inside the
// source rows of width pixels) mixed by fx[i]; the rows upper and lower mixed by fy.
struct SmoothRow {
  const std::uint32_t* upper;
  const std::uint32_t* lower;
  const std::int32_t* left;
  const std::int32_t* right;
  const std::uint8_t* fx;
  std::int32_t fy;
  std::int32_t count;
  std::int32_t width;
};

enum class SmoothOp { COPY, OPACITY, ALPHA, ALPHA_OPACITY };

// Combines the samples into the destination row: COPY the bilinear value on all four channels
// (PackedLerp of PackedLerps), OPACITY that value moved onto the pixel by the opacity, ALPHA
// BilinearPixelOver, ALPHA_OPACITY BilinearPixelOverOpa.
using SmoothRowFn = void (*)(std::uint32_t* dst, const SmoothRow& row, std::int32_t opacity);
SmoothRowFn PortableSmoothRow(SmoothOp op);
// The same pixels; ALPHA in SSE2, the other forms the portable rows (COPY and OPACITY take the
// two passes below instead).
SmoothRowFn Sse2SmoothRow(SmoothOp op);
// ALPHA eight pixels a step in AVX2, the other forms as Sse2SmoothRow: the same pixels.
SmoothRowFn Avx2SmoothRow(SmoothOp op);

// The COPY and OPACITY forms in two passes with the same arithmetic: each source row's
// horizontal mix PackedLerp(row[left[i]], row[right[i]], fx[i]) once (consecutive destination
// rows share it), then the vertical mix of two such rows into the destination. The row holds
// width pixels; every left[i] and right[i] lies inside it.
struct SmoothPasses {
  void (*horizontal)(std::uint32_t* out, const std::uint32_t* row, std::int32_t width,
                     const std::int32_t* left, const std::int32_t* right, const std::uint8_t* fx,
                     std::int32_t count);
  // opacity 255 with copy: dst = mix; otherwise dst = PackedLerp(dst, mix, opacity).
  void (*vertical)(std::uint32_t* dst, const std::uint32_t* upper, const std::uint32_t* lower,
                   std::int32_t fy, std::int32_t count, std::int32_t opacity, bool copy);
};
const SmoothPasses& PortableSmoothPasses();
const SmoothPasses& Sse2SmoothPasses();
// Eight pixels a step; the same pixels.
const SmoothPasses& Avx2SmoothPasses();

// The whole smooth draw for the source kind and opacity; hands an unstretched draw to the
// nearest loops. Uses the rows and passes of the instruction set isa.
void DrawSmooth(const ImageView& dst, const ImageView& src, SmoothOp op, std::int32_t x,
                std::int32_t y, std::int32_t opacity, const BgRect* srcRect, const BgSize* size,
                const BgRect* clip, IsaLevel isa);
