// Nearest-neighbour geometry of the image blit and the loops that walk it.
//
// The set-up clips a draw of the source rectangle R (or the whole source) at (x, y), optionally
// stretched to a size, to the clip (or the whole destination) and fills a BlitGeometry. Beyond
// the plain arithmetic it keeps every access inside both images, because rectangles come from
// picture metadata: the clip is intersected with the destination; an unstretched R is
// intersected with the source (the destination moving with it); a stretched R must overlap the
// source, and its sample indices are clamped to the source's last column and row.
#pragma once
#include <cstdint>
#include <vector>

#include "raster/geometry.h"
#include "raster/raster_view.h"

// A view of an image's pixels for one call.
using ImageView = RasterView;

// False when nothing is to be drawn (also for a view without pixels).
bool SetupNearestGeometry(BlitGeometry& g, const ImageView& dst, const ImageView& src,
                          std::int32_t x, std::int32_t y, const BgRect* srcRect,
                          const BgSize* size, const BgRect* clip);

// The two stepping orders of a stretch: the error term tested before each sample (the loops
// onto a destination with alpha) or after it (the packed loops).
enum class NearestStepping { ERROR_FIRST, SAMPLE_FIRST };

// Source column of every destination column and source row of every destination row of the
// geometry, clamped to the source.
void NearestIndices(const BlitGeometry& g, NearestStepping order, const ImageView& src,
                    std::vector<std::int32_t>& columns, std::vector<std::int32_t>& rows);

// Calls row(destination row pointer, source samples, count) for every row of the geometry:
// unstretched rows point straight into the source, stretched ones are gathered first.
template <typename RowFn>
void WalkNearest(const BlitGeometry& g, NearestStepping order, const ImageView& dst,
                 const ImageView& src, RowFn&& row) {
  const std::int32_t w = g.dst.right - g.dst.left, h = g.dst.bottom - g.dst.top;
  if (g.unstretched) {
    for (std::int32_t j = 0; j < h; ++j)
      row(dst.Row(g.dst.top + j) + g.dst.left, src.Row(g.src.top + j) + g.src.left, w);
    return;
  }
  std::vector<std::int32_t> columns, rows;
  NearestIndices(g, order, src, columns, rows);
  std::vector<std::uint32_t> samples(static_cast<std::size_t>(w));
  std::int32_t gathered = -1;
  for (std::int32_t j = 0; j < h; ++j) {
    if (rows[j] != gathered) {
      const std::uint32_t* s = src.Row(rows[j]);
      for (std::int32_t i = 0; i < w; ++i) samples[i] = s[columns[i]];
      gathered = rows[j];
    }
    row(dst.Row(g.dst.top + j) + g.dst.left, samples.data(), w);
  }
}
