// AVX2 implementations of the Mmx-class alpha kernels: the pair region four pairs per vector,
// exactly the pixels of the scalar kernels.
#include <immintrin.h>

#include "raster/basic_blend.h"

using u32 = std::uint32_t;
using i32 = std::int32_t;

namespace {

inline __m256i Load(const u32* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(u32* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// d + floor((s - d) w / 256) exactly for w up to 256, through the signed high multiply of
// (s - d) 128 by 2 w.
inline __m256i Lerp16(__m256i d, __m256i s, __m256i w2) {
  const __m256i diff = _mm256_slli_epi16(_mm256_sub_epi16(s, d), 7);
  return _mm256_add_epi16(d, _mm256_mulhi_epi16(diff, w2));
}

// Every byte lerp(d, s, w), w per pixel in the low 16 bits of its dword. The unpacks work
// within 128-bit lanes, so the pixel order is kept.
inline __m256i LerpPixels(__m256i d, __m256i s, __m256i w) {
  const __m256i zero = _mm256_setzero_si256();
  w = _mm256_slli_epi32(w, 1);
  w = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  __m256i wl = _mm256_unpacklo_epi32(w, w), wh = _mm256_unpackhi_epi32(w, w);
  __m256i lo = Lerp16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero), wl);
  __m256i hi = Lerp16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero), wh);
  return _mm256_packus_epi16(lo, hi);
}

// The pair region eight pixels at a time; what is left of it (pairs of two) and the singles
// through the scalar kernels.
template <class Single, class Pair, class Pairs>
inline void PairRows(u32* dst, const u32* src, i32 count, i32 step, Single single, Pair pair,
                     Pairs pairs) {
  if (count <= 0) return;
  const PairSpan p = PairRegion(dst, count, step);
  for (i32 i = 0; i < p.pairBegin; ++i) dst[i] = single(dst[i], src[i]);
  i32 i = p.pairBegin;
  __m256i out;
  for (; i + 8 <= p.pairEnd; i += 8)
    if (pairs(dst + i, Load(src + i), &out)) Store(dst + i, out);
  for (; i < p.pairEnd; i += 2) pair(dst + i, src + i);
  for (; i < count; ++i) dst[i] = single(dst[i], src[i]);
}

}  // namespace

void BlendRowAlphaMmxAvx2(u32* dst, const u32* src, i32 count) {
  PairRows(
      dst, src, count, 4, mmx_pixel::AlphaSingle,
      [](u32* d, const u32* s) {
        const bool copy = (s[0] >> 24) == 255 && (s[1] >> 24) == 255;
        for (int k = 0; k < 2; ++k) d[k] = copy ? s[k] : mmx_pixel::LerpAll(d[k], s[k], s[k] >> 24);
      },
      [](const u32* dp, __m256i s, __m256i* out) {
        const __m256i a = _mm256_srli_epi32(s, 24);
        // Clear vectors leave the destination; opaque ones are copied.
        if (_mm256_testz_si256(a, a)) return false;
        __m256i full = _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255));
        if (_mm256_movemask_epi8(full) == -1) {
          *out = s;
          return true;
        }
        full = _mm256_and_si256(full, _mm256_shuffle_epi32(full, _MM_SHUFFLE(2, 3, 0, 1)));
        // A copied pair is a lerp by 256: weight a + 1 there (full is -1).
        *out = LerpPixels(Load(dp), s, _mm256_sub_epi32(a, full));
        return true;
      });
}

void BlendRowAlphaOpaMmxAvx2(u32* dst, const u32* src, i32 count, i32 opacity) {
  const __m256i o = _mm256_set1_epi32(opacity & 0xFF);
  PairRows(
      dst, src, count, 2,
      [opacity](u32 d, u32 s) { return mmx_pixel::AlphaOpaSingle(d, s, opacity); },
      [opacity](u32* d, const u32* s) {
        for (int k = 0; k < 2; ++k) d[k] = mmx_pixel::AlphaOpaPaired(d[k], s[k], opacity);
      },
      [o](const u32* dp, __m256i s, __m256i* out) {
        const __m256i w = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(s, 24), o), 8);
        if (_mm256_testz_si256(w, w)) return false;
        *out = LerpPixels(Load(dp), s, w);
        return true;
      });
}
