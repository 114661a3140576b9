// SSE2 row operations of the image blit: four pixels per step in 16-bit lanes, exactly the
// pixels of the portable ones.
#include <emmintrin.h>

#include "raster/blit_rows.h"

namespace {

inline __m128i Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Runs body on blocks of four pixels and on the last one to three through a padded copy.
template <typename Body>
inline void ForBlocks(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count, Body body) {
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) Store(dst + i, body(Load(dst + i), Load(src + i), i));
  if (i < count) {
    alignas(16) std::uint32_t d[4] = {}, s[4] = {};
    const std::int32_t n = count - i;
    for (std::int32_t k = 0; k < n; ++k) {
      d[k] = dst[i + k];
      s[k] = src[i + k];
    }
    alignas(16) std::uint32_t out[4];
    Store(out, body(Load(d), Load(s), -1 - i));
    for (std::int32_t k = 0; k < n; ++k) dst[i + k] = out[k];
  }
}

void RowOpacity(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count, std::int32_t opacity) {
  const __m128i z = _mm_setzero_si128();
  const __m128i w = _mm_set1_epi16(static_cast<short>(opacity * 128));
  auto lerp = [&](__m128i d, __m128i s) {
    __m128i t = _mm_mulhi_epi16(_mm_sub_epi16(s, d), w);
    return _mm_add_epi16(d, _mm_add_epi16(t, t));
  };
  ForBlocks(dst, src, count, [&](__m128i d, __m128i s, std::int32_t) {
    return _mm_packus_epi16(lerp(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z)),
                            lerp(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z)));
  });
}

inline __m128i AlphaLanes(__m128i wide) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, 0xFF), 0xFF);
}

void RowAlpha(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count) {
  const __m128i z = _mm_setzero_si128();
  const __m128i c256 = _mm_set1_epi16(256);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  auto mix = [&](__m128i d, __m128i s) {
    const __m128i a = AlphaLanes(s);
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s, a), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(c256, a)), 8));
  };
  ForBlocks(dst, src, count, [&](__m128i d, __m128i s, std::int32_t) {
    // Clear and opaque runs, the bulk of a picture, skip the arithmetic.
    const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), z));
    if (clear == 0xFFFF) return d;
    const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_set1_epi32(255)));
    if (opaque == 0xFFFF) return _mm_and_si128(s, colour);
    __m128i v = _mm_packus_epi16(mix(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z)),
                                 mix(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z)));
    v = _mm_and_si128(v, colour);
    const __m128i a = _mm_srli_epi32(s, 24);
    const __m128i none = _mm_cmpeq_epi32(a, z);
    const __m128i full = _mm_cmpeq_epi32(a, _mm_set1_epi32(255));
    v = _mm_or_si128(_mm_andnot_si128(full, v), _mm_and_si128(full, _mm_and_si128(s, colour)));
    return _mm_or_si128(_mm_andnot_si128(none, v), _mm_and_si128(none, d));
  });
}

// The weights of the pair's tables computed in the lanes, exactly as the tables hold them:
// ws = (a c2 + (c2 if a = 255)) >> 8, wd = 255 - ((a i1 + (i1 if a = 255)) >> 8), i1 = 255 - c1,
// alpha weights 0.
void RowTable(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
              const BlitWeightTables& t) {
  const __m128i z = _mm_setzero_si128();
  const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i c2 = _mm_and_si128(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(t.c2)), z), colourLanes);
  const __m128i i1 = _mm_and_si128(
      _mm_sub_epi16(_mm_set1_epi16(255), _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(t.c1)), z)),
      colourLanes);
  const __m128i c255 = _mm_set1_epi16(255);
  auto mix = [&](__m128i d, __m128i s) {
    const __m128i a = AlphaLanes(s);
    const __m128i full = _mm_cmpeq_epi16(a, c255);
    const __m128i ws = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, c2), _mm_and_si128(full, c2)), 8);
    const __m128i wd = _mm_and_si128(
        _mm_sub_epi16(c255, _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, i1), _mm_and_si128(full, i1)), 8)),
        colourLanes);
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s, ws), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(d, wd), 8));
  };
  ForBlocks(dst, src, count, [&](__m128i d, __m128i s, std::int32_t) {
    const __m128i none = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), z);
    if (_mm_movemask_epi8(none) == 0xFFFF) return d;
    const __m128i v = _mm_packus_epi16(mix(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z)),
                                       mix(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z)));
    return _mm_or_si128(_mm_andnot_si128(none, v), _mm_and_si128(none, d));
  });
}

void RowWeighted(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count,
                 std::uint32_t c1, std::uint32_t c2) {
  const __m128i z = _mm_setzero_si128();
  const __m128i w1 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(c1)), z);
  const __m128i w2 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(c2)), z);
  auto mix = [&](__m128i d, __m128i s) {
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s, w2), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(d, w1), 8));
  };
  ForBlocks(dst, src, count, [&](__m128i d, __m128i s, std::int32_t) {
    return _mm_packus_epi16(mix(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z)),
                            mix(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z)));
  });
}

// floor(x / 255) for 0 <= x <= 65025 in 16-bit lanes: (x * 0x8081) >> 23.
inline __m128i Div255(__m128i x) {
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Over a destination with alpha, four pixels a step. Per pixel, in 32-bit lanes:
// a_d = floor(A_d (255 - a_s) / 255), t = a_s + a_d, w_s = floor(255 a_s / t) by a float
// division (exact: the quotient is at most 255 and is whole or at least 1 / t from the next
// whole number), and, the two weights' numerators adding up to 255 t, w_d = 254 - w_s, or
// 255 - w_s when 255 a_s / t is whole. A clear source on a clear destination (t = 0) divides by
// 1 instead: w_s = 0, w_d = 255 keep the pixel as the scalar operation does.
//
// Most pixels need none of it: a clear source keeps the pixel, and an opaque source, or any
// source on a clear destination (a_d = 0, w_s = 255, w_d = 0), gives the source pixel.
void RowOverAlpha(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count) {
  const __m128i z = _mm_setzero_si128();
  const __m128i c255 = _mm_set1_epi32(255);
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  const __m128 oneF = _mm_set1_ps(1.0f);
  ForBlocks(dst, src, count, [&](__m128i d, __m128i s, std::int32_t) {
    const __m128i as = _mm_srli_epi32(s, 24);
    const __m128i clear = _mm_cmpeq_epi32(as, z);
    if (_mm_movemask_epi8(clear) == 0xFFFF) return d;
    const __m128i da = _mm_srli_epi32(d, 24);
    const __m128i plain =
        _mm_or_si128(_mm_or_si128(clear, _mm_cmpeq_epi32(as, c255)), _mm_cmpeq_epi32(da, z));
    if (_mm_movemask_epi8(plain) == 0xFFFF)
      return _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, s));
    // Products of bytes sit in the low 16 bits of each lane, the high ones stay 0.
    const __m128i ad = Div255(_mm_mullo_epi16(da, _mm_sub_epi32(c255, as)));
    const __m128i t = _mm_add_epi32(as, ad);
    const __m128i ns = _mm_mullo_epi16(as, c255);
    const __m128i ws = _mm_cvttps_epi32(
        _mm_div_ps(_mm_cvtepi32_ps(ns), _mm_max_ps(_mm_cvtepi32_ps(t), oneF)));
    const __m128i whole = _mm_cmpeq_epi32(_mm_mullo_epi16(ws, t), ns);  // -1 when whole
    const __m128i wd = _mm_sub_epi32(_mm_sub_epi32(_mm_set1_epi32(254), ws), whole);
    // Each pixel's weight in the 16-bit lanes of its four channels.
    const __m128i ws2 = _mm_or_si128(ws, _mm_slli_epi32(ws, 16));
    const __m128i wd2 = _mm_or_si128(wd, _mm_slli_epi32(wd, 16));
    auto mix = [&](__m128i dc, __m128i sc, __m128i wsc, __m128i wdc) {
      return _mm_add_epi16(Div255(_mm_mullo_epi16(sc, wsc)), Div255(_mm_mullo_epi16(dc, wdc)));
    };
    const __m128i lo = mix(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z),
                           _mm_unpacklo_epi32(ws2, ws2), _mm_unpacklo_epi32(wd2, wd2));
    const __m128i hi = mix(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z),
                           _mm_unpackhi_epi32(ws2, ws2), _mm_unpackhi_epi32(wd2, wd2));
    return _mm_or_si128(_mm_and_si128(_mm_packus_epi16(lo, hi), colour), _mm_slli_epi32(t, 24));
  });
}

}  // namespace

const BlitRowOps& Sse2BlitRowOps() {
  static const BlitRowOps ops = {RowOpacity,   RowAlpha, RowTable, RowWeighted, RowOverAlpha,
                                 ForRectRows<RowOverAlpha>};
  return ops;
}
