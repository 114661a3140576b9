/*
 * Holds the portable span loop, its batch driver, and the choice between that driver and the AVX2
 * batch.
 */
#include "raster/quad_span.h"

#include "raster/pixel_kernels.h"

void QuadCopySpan(std::uint32_t* dst, const std::uint32_t* base, std::ptrdiff_t pitch, std::int32_t u,
                  std::int32_t v, std::int32_t du, std::int32_t dv, std::int32_t count) {
  // Positions run unsigned so stepping wraps without overflow; shifting the signed value right by
  // 19 keeps the whole pixel, so 3 * 2^19 + 5 gives column 3.
  std::uint32_t uu = static_cast<std::uint32_t>(u), vv = static_cast<std::uint32_t>(v);
  for (std::int32_t i = 0; i < count; ++i, uu -= static_cast<std::uint32_t>(du), vv -= static_cast<std::uint32_t>(dv))
    dst[i] = base[(static_cast<std::int32_t>(vv) >> 19) * pitch + (static_cast<std::int32_t>(uu) >> 19)];
}

void QuadCopySpans(const QuadCopySpanJob* jobs, std::int32_t count, std::ptrdiff_t pitch) {
  for (const QuadCopySpanJob* j = jobs; j != jobs + count; ++j)
    QuadCopySpan(j->dst, j->base, pitch, j->u, j->v, j->du, j->dv, j->count);
}

QuadCopySpansFn ActiveQuadCopySpans() {
  return PixelLibraryIsa() >= IsaLevel::AVX2 ? &QuadCopySpansAvx2 : &QuadCopySpans;
}
