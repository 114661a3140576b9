// SSE2 implementations of the hot basic blend kernels, each giving exactly the pixels of its
// scalar kernel. Bytes are widened to 16-bit lanes.
#include <emmintrin.h>

#include "raster/basic_blend.h"

using u32 = std::uint32_t;
using i32 = std::int32_t;

namespace {

const __m128i kZero = _mm_setzero_si128();

inline __m128i Load(const u32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(u32* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load2(const u32* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store2(u32* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

const __m128i kAlphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));

// Per-pixel weights (0..255 in the low 16 bits of each dword) spread over the four 16-bit
// lanes of each pixel: low half for pixels 0, 1, high half for pixels 2, 3.
inline void SpreadWeights(__m128i w, __m128i* lo, __m128i* hi) {
  w = _mm_or_si128(w, _mm_slli_epi32(w, 16));
  *lo = _mm_unpacklo_epi32(w, w);
  *hi = _mm_unpackhi_epi32(w, w);
}

// d + floor((s - d) w / 256) exactly, for w up to 256: ((s - d) * 128) * (2 w) fits the signed
// high multiply.
inline __m128i Lerp16(__m128i d, __m128i s, __m128i w2) {
  const __m128i diff = _mm_slli_epi16(_mm_sub_epi16(s, d), 7);
  return _mm_add_epi16(d, _mm_mulhi_epi16(diff, w2));
}

// Every byte lerp(d, s, w) with a weight per pixel.
inline __m128i LerpPixels(__m128i d, __m128i s, __m128i w) {
  __m128i wl, wh;
  SpreadWeights(_mm_slli_epi32(w, 1), &wl, &wh);
  __m128i lo = Lerp16(_mm_unpacklo_epi8(d, kZero), _mm_unpacklo_epi8(s, kZero), wl);
  __m128i hi = Lerp16(_mm_unpackhi_epi8(d, kZero), _mm_unpackhi_epi8(s, kZero), wh);
  return _mm_packus_epi16(lo, hi);
}

// Every byte lerp(d, s, w) with the bytes split into even (blue, red) and odd (green, alpha)
// 16-bit lanes, which keeps every pixel in its own dword: w2 holds 2 w in both halves of a
// pixel's dword, and no unpacking into two halves is needed.
inline __m128i LerpPixelsSplit(__m128i d, __m128i s, __m128i w2) {
  const __m128i even = _mm_set1_epi16(0x00FF);
  const __m128i lo = Lerp16(_mm_and_si128(d, even), _mm_and_si128(s, even), w2);
  const __m128i hi = Lerp16(_mm_srli_epi16(d, 8), _mm_srli_epi16(s, 8), w2);
  return _mm_or_si128(lo, _mm_slli_epi16(hi, 8));
}

inline __m128i SourceAlpha(__m128i s) { return _mm_srli_epi32(s, 24); }

// Every byte scale(x, o) with one weight.
inline __m128i ScaleBytes(__m128i x, __m128i o16) {
  __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, kZero), o16), 8);
  __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, kZero), o16), 8);
  return _mm_packus_epi16(lo, hi);
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Runs f over whole vectors, then over the last 0..3 pixels through a padded copy.
template <class F>
inline void Vectors(u32* dst, const u32* src, i32 count, F f) {
  i32 i = 0;
  for (; i + 4 <= count; i += 4) Store(dst + i, f(Load(dst + i), Load(src + i)));
  if (i < count) {
    alignas(16) u32 d[4] = {}, s[4] = {};
    const i32 n = count - i;
    for (i32 k = 0; k < n; ++k) d[k] = dst[i + k], s[k] = src[i + k];
    Store(d, f(Load(d), Load(s)));
    for (i32 k = 0; k < n; ++k) dst[i + k] = d[k];
  }
}

// A pair-rule kernel: singles scalar, the pair region two pairs per vector. pairs returns
// false when the destination stays as it is.
template <class Single, class Pairs>
inline void PairRows(u32* dst, const u32* src, i32 count, i32 step, Single single, Pairs pairs) {
  if (count <= 0) return;
  const PairSpan p = PairRegion(dst, count, step);
  for (i32 i = 0; i < p.pairBegin; ++i) dst[i] = single(dst[i], src[i]);
  i32 i = p.pairBegin;
  __m128i out;
  for (; i + 4 <= p.pairEnd; i += 4)
    if (pairs(dst + i, Load(src + i), &out)) Store(dst + i, out);
  if (i < p.pairEnd) {
    alignas(16) u32 d[4] = {dst[i], dst[i + 1], 0, 0};
    if (pairs(d, Load2(src + i), &out)) Store2(dst + i, out);
    i += 2;
  }
  for (; i < count; ++i) dst[i] = single(dst[i], src[i]);
}

}  // namespace

// Four pixels of the pair region; false when the destination stays as it is.
inline bool AlphaPairs(const u32* dp, __m128i s, __m128i* out) {
  // Each pixel's alpha in both 16-bit halves of its dword.
  const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_srli_epi16(s, 8), 0xF5), 0xF5);
  // A clear source leaves the destination (the formula agrees): most of a picture's outside.
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(a, kZero)) == 0xFFFF) return false;
  __m128i full = _mm_cmpeq_epi16(a, _mm_set1_epi16(255));
  full = _mm_and_si128(full, _mm_shuffle_epi32(full, _MM_SHUFFLE(2, 3, 0, 1)));
  // A copied pair is a lerp by 256: weight a + 1 there (full is -1).
  const __m128i w = _mm_sub_epi16(a, full);
  *out = LerpPixelsSplit(Load(dp), s, _mm_add_epi16(w, w));
  return true;
}

void BlendRowAlphaMmxSse2(u32* dst, const u32* src, i32 count) {
  if (count <= 0) return;
  const PairSpan p = PairRegion(dst, count, 4);
  i32 i = 0;
  for (; i < p.pairBegin; ++i) dst[i] = mmx_pixel::AlphaSingle(dst[i], src[i]);
  __m128i out;
  // Eight opaque pixels, most of a picture's inside, are copied; tested eight at a time so that
  // pictures whose alphas change from pixel to pixel rarely take the shortcut and it stays
  // predictable.
  const __m128i ones = _mm_set1_epi32(-1);
  for (; i + 8 <= p.pairEnd; i += 8) {
    const __m128i s0 = Load(src + i), s1 = Load(src + i + 4);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(s0, s1), ones)) & 0x8888) == 0x8888) {
      Store(dst + i, s0);
      Store(dst + i + 4, s1);
      continue;
    }
    if (AlphaPairs(dst + i, s0, &out)) Store(dst + i, out);
    if (AlphaPairs(dst + i + 4, s1, &out)) Store(dst + i + 4, out);
  }
  for (; i + 4 <= p.pairEnd; i += 4)
    if (AlphaPairs(dst + i, Load(src + i), &out)) Store(dst + i, out);
  if (i < p.pairEnd) {
    alignas(16) u32 d[4] = {dst[i], dst[i + 1], 0, 0};
    if (AlphaPairs(d, Load2(src + i), &out)) Store2(dst + i, out);
    i += 2;
  }
  for (; i < count; ++i) dst[i] = mmx_pixel::AlphaSingle(dst[i], src[i]);
}

void BlendRowAlphaOpaMmxSse2(u32* dst, const u32* src, i32 count, i32 opacity) {
  const __m128i o = _mm_set1_epi32(opacity & 0xFF);
  PairRows(
      dst, src, count, 2,
      [opacity](u32 d, u32 s) { return mmx_pixel::AlphaOpaSingle(d, s, opacity); },
      [o](const u32* dp, __m128i s, __m128i* out) {
        const __m128i w = _mm_srli_epi32(_mm_mullo_epi16(SourceAlpha(s), o), 8);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(w, kZero)) == 0xFFFF) return false;
        *out = LerpPixels(Load(dp), s, w);
        return true;
      });
}

void BlendRowCopyOpaMmxSse2(u32* dst, const u32* src, i32 count, i32 opacity) {
  const __m128i w = _mm_set1_epi16(static_cast<short>(2 * (opacity & 0xFF)));
  Vectors(dst, src, count, [w](__m128i d, __m128i s) {
    __m128i lo = Lerp16(_mm_unpacklo_epi8(d, kZero), _mm_unpacklo_epi8(s, kZero), w);
    __m128i hi = Lerp16(_mm_unpackhi_epi8(d, kZero), _mm_unpackhi_epi8(s, kZero), w);
    return _mm_packus_epi16(lo, hi);
  });
}

void BlendRowAlphaKeepSse2(u32* dst, const u32* src, i32 count) {
  Vectors(dst, src, count, [](__m128i d, __m128i s) {
    return Select(kAlphaMask, d, LerpPixels(d, s, SourceAlpha(s)));
  });
}

void BlendRowAddSse2(u32* dst, const u32* src, i32 count) {
  Vectors(dst, src, count, [](__m128i d, __m128i s) { return _mm_adds_epu8(d, s); });
}
void BlendRowAddKeepSse2(u32* dst, const u32* src, i32 count) {
  Vectors(dst, src, count,
          [](__m128i d, __m128i s) { return _mm_adds_epu8(d, _mm_andnot_si128(kAlphaMask, s)); });
}
void BlendRowAddOpaSse2(u32* dst, const u32* src, i32 count, i32 opacity) {
  const __m128i o = _mm_set1_epi16(static_cast<short>(opacity & 0xFF));
  Vectors(dst, src, count, [o](__m128i d, __m128i s) {
    return _mm_adds_epu8(d, _mm_andnot_si128(kAlphaMask, ScaleBytes(s, o)));
  });
}
void BlendRowSubSse2(u32* dst, const u32* src, i32 count) {
  const __m128i ones = _mm_set1_epi32(-1);
  Vectors(dst, src, count,
          [ones](__m128i d, __m128i s) { return _mm_subs_epu8(d, _mm_xor_si128(s, ones)); });
}
void BlendRowSubKeepSse2(u32* dst, const u32* src, i32 count) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  Vectors(dst, src, count,
          [colour](__m128i d, __m128i s) { return _mm_subs_epu8(d, _mm_andnot_si128(s, colour)); });
}
void BlendRowSubOpaSse2(u32* dst, const u32* src, i32 count, i32 opacity) {
  const __m128i o = _mm_set1_epi16(static_cast<short>(opacity & 0xFF));
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  Vectors(dst, src, count, [o, colour](__m128i d, __m128i s) {
    return _mm_subs_epu8(d, ScaleBytes(_mm_andnot_si128(s, colour), o));
  });
}
