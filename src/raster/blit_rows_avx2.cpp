// AVX2 row operations of the blit with alpha, over a destination with alpha and without: the
// SSE2 arithmetic on eight pixels a step, exactly the pixels of the portable operations. The
// other operations are the SSE2 ones.
#include <immintrin.h>

#include "raster/blit_rows.h"

namespace {

inline __m256i Div255(__m256i x) {  // floor(x / 255), 0 <= x <= 65025, 16-bit lanes
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// See the SSE2 operation for the arithmetic and the shortcuts. The last one to seven pixels
// go through masked loads and stores.
inline __m256i OverAlpha8(__m256i d, __m256i s) {
  const __m256i c255 = _mm256_set1_epi32(255);
  const __m256i as = _mm256_srli_epi32(s, 24), da = _mm256_srli_epi32(d, 24);
  const __m256i ad = Div255(_mm256_mullo_epi16(da, _mm256_sub_epi32(c255, as)));
  const __m256i t = _mm256_add_epi32(as, ad);
  const __m256i ns = _mm256_mullo_epi16(as, c255);
  const __m256i ws = _mm256_cvttps_epi32(_mm256_div_ps(
      _mm256_cvtepi32_ps(ns), _mm256_max_ps(_mm256_cvtepi32_ps(t), _mm256_set1_ps(1.0f))));
  const __m256i whole = _mm256_cmpeq_epi32(_mm256_mullo_epi16(ws, t), ns);
  const __m256i wd = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(254), ws), whole);
  const __m256i ws2 = _mm256_or_si256(ws, _mm256_slli_epi32(ws, 16));
  const __m256i wd2 = _mm256_or_si256(wd, _mm256_slli_epi32(wd, 16));
  const __m256i z = _mm256_setzero_si256();
  auto mix = [&](__m256i dc, __m256i sc, __m256i wsc, __m256i wdc) {
    return _mm256_add_epi16(Div255(_mm256_mullo_epi16(sc, wsc)),
                            Div255(_mm256_mullo_epi16(dc, wdc)));
  };
  const __m256i lo = mix(_mm256_unpacklo_epi8(d, z), _mm256_unpacklo_epi8(s, z),
                         _mm256_unpacklo_epi32(ws2, ws2), _mm256_unpacklo_epi32(wd2, wd2));
  const __m256i hi = mix(_mm256_unpackhi_epi8(d, z), _mm256_unpackhi_epi8(s, z),
                         _mm256_unpackhi_epi32(ws2, ws2), _mm256_unpackhi_epi32(wd2, wd2));
  return _mm256_or_si256(_mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF)),
                         _mm256_slli_epi32(t, 24));
}

// The result of eight pixels. The shortcut is taken without a branch on clear blocks, whose
// outcome the glyph edges make hard to predict.
inline __m256i Step8(__m256i d, __m256i s) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i as = _mm256_srli_epi32(s, 24);
  const __m256i clear = _mm256_cmpeq_epi32(as, z);
  const __m256i plain = _mm256_or_si256(
      _mm256_or_si256(clear, _mm256_cmpeq_epi32(as, _mm256_set1_epi32(255))),
      _mm256_cmpeq_epi32(_mm256_srli_epi32(d, 24), z));
  return _mm256_movemask_epi8(plain) == -1 ? _mm256_blendv_epi8(s, d, clear) : OverAlpha8(d, s);
}

inline void RowOverAlpha(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i* dp = reinterpret_cast<__m256i*>(dst + i);
    _mm256_storeu_si256(dp, Step8(_mm256_loadu_si256(dp),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i))));
  }
  if (i < count) {
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i),
                                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int* dp = reinterpret_cast<int*>(dst + i);
    const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), lanes);
    _mm256_maskstore_epi32(dp, lanes, Step8(_mm256_maskload_epi32(dp, lanes), s));
  }
}

// The alpha operation of the SSE2 version on eight pixels: a = 0 keeps the pixel, a = 255 gives
// the source colour, otherwise s a / 256 + d (256 - a) / 256 per colour channel; alpha 0.
inline __m256i Alpha8(__m256i d, __m256i s) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i a = _mm256_srli_epi32(s, 24);
  const __m256i none = _mm256_cmpeq_epi32(a, z);
  const __m256i full = _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255));
  // Clear and opaque runs, the bulk of a picture, skip the arithmetic.
  const int clear = _mm256_movemask_epi8(none), opaque = _mm256_movemask_epi8(full);
  if (clear == -1) return d;
  if (opaque == -1) return _mm256_and_si256(s, colour);
  const __m256i c256 = _mm256_set1_epi16(256);
  auto mix = [&](__m256i dc, __m256i sc) {
    const __m256i w = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sc, 0xFF), 0xFF);
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(sc, w), 8),
                            _mm256_srli_epi16(_mm256_mullo_epi16(dc, _mm256_sub_epi16(c256, w)), 8));
  };
  __m256i v = _mm256_packus_epi16(mix(_mm256_unpacklo_epi8(d, z), _mm256_unpacklo_epi8(s, z)),
                                  mix(_mm256_unpackhi_epi8(d, z), _mm256_unpackhi_epi8(s, z)));
  v = _mm256_blendv_epi8(_mm256_and_si256(v, colour), _mm256_and_si256(s, colour), full);
  return _mm256_blendv_epi8(v, d, none);
}

inline void RowAlpha(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i* dp = reinterpret_cast<__m256i*>(dst + i);
    _mm256_storeu_si256(dp, Alpha8(_mm256_loadu_si256(dp), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i))));
  }
  if (i < count) {
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    int* dp = reinterpret_cast<int*>(dst + i);
    const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), lanes);
    _mm256_maskstore_epi32(dp, lanes, Alpha8(_mm256_maskload_epi32(dp, lanes), s));
  }
}

}  // namespace

const BlitRowOps& Avx2BlitRowOps() {
  static const BlitRowOps ops = [] {
    BlitRowOps o = Sse2BlitRowOps();
    o.alpha = RowAlpha;
    o.overAlpha = RowOverAlpha;
    o.overAlphaRect = ForRectRows<RowOverAlpha>;
    return o;
  }();
  return ops;
}
