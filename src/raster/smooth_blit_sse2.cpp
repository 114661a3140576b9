// SSE2 rows of the smooth blit for sources without alpha: two destination pixels per register
// in 16-bit lanes, each PackedLerp as d + 2 * mulhi(s - d, w * 128) clamped to 0..255.
#include <emmintrin.h>

#include "raster/smooth_blit.h"

namespace {

inline __m128i Lerp(__m128i d, __m128i s, __m128i w128) {
  const __m128i t = _mm_mulhi_epi16(_mm_sub_epi16(s, d), w128);
  const __m128i v = _mm_add_epi16(d, _mm_add_epi16(t, t));
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

inline __m128i Pair(std::uint32_t a, std::uint32_t b) {
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)),
                                              _mm_cvtsi32_si128(static_cast<int>(b))),
                           _mm_setzero_si128());
}

template <bool kOpacity>
void Row(std::uint32_t* dst, const SmoothRow& r, std::int32_t opacity) {
  const __m128i fy = _mm_set1_epi16(static_cast<short>(r.fy * 128));
  const __m128i op = _mm_set1_epi16(static_cast<short>(opacity * 128));
  std::int32_t i = 0;
  auto mix = [&](std::int32_t a, std::int32_t b) {
    const __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(r.fx[a] * 128)),
                                          _mm_set1_epi16(static_cast<short>(r.fx[b] * 128)));
    const __m128i top = Lerp(Pair(r.upper[r.left[a]], r.upper[r.left[b]]),
                             Pair(r.upper[r.right[a]], r.upper[r.right[b]]), wx);
    const __m128i bottom = Lerp(Pair(r.lower[r.left[a]], r.lower[r.left[b]]),
                                Pair(r.lower[r.right[a]], r.lower[r.right[b]]), wx);
    __m128i v = Lerp(top, bottom, fy);
    if (kOpacity) v = Lerp(Pair(dst[a], dst[b]), v, op);
    return _mm_packus_epi16(v, v);
  };
  for (; i + 2 <= r.count; i += 2)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), mix(i, i + 1));
  if (i < r.count) dst[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(mix(i, i)));
}

}  // namespace

SmoothRowFn Sse2SmoothRow(SmoothOp op) {
  switch (op) {
    case SmoothOp::COPY: return Row<false>;
    case SmoothOp::OPACITY: return Row<true>;
    default: return PortableSmoothRow(op);
  }
}
