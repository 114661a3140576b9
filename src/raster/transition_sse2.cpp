// SSE2 rows of the Mmx-class transition mix: four pixels a step, two per register in 16-bit
// lanes, each channel s2 + 2 * mulhi(s1 - s2, x) packed with unsigned saturation, exactly the
// integers of the scalar kernels.
#include <emmintrin.h>

#include "raster/transition.h"

namespace {

// Four pixels by the weights in wlo (pixels 0, 1) and whi (pixels 2, 3), four lanes each.
inline __m128i Mix4(__m128i a, __m128i b, __m128i wlo, __m128i whi) {
  const __m128i z = _mm_setzero_si128();
  const __m128i blo = _mm_unpacklo_epi8(b, z), bhi = _mm_unpackhi_epi8(b, z);
  const __m128i tlo = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(a, z), blo), wlo);
  const __m128i thi = _mm_mulhi_epi16(_mm_sub_epi16(_mm_unpackhi_epi8(a, z), bhi), whi);
  return _mm_packus_epi16(_mm_add_epi16(blo, _mm_add_epi16(tlo, tlo)), _mm_add_epi16(bhi, _mm_add_epi16(thi, thi)));
}

inline __m128i Load(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(std::uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline std::int32_t Twice(std::uint16_t w) { return static_cast<std::int32_t>(w | static_cast<std::uint32_t>(w) << 16); }

}  // namespace

void RuleTransitionRowMmx1Sse2(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                               const std::uint8_t* rule, const RampTable* table, std::int32_t count) {
  const std::uint16_t* m = table->mmx;
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    // Eight weights gathered into one register, then each spread over its pixel's four lanes.
    const std::uint8_t* r = rule + i;
    __m128i w = _mm_cvtsi32_si128(m[r[0]]);
    w = _mm_insert_epi16(w, m[r[1]], 1);
    w = _mm_insert_epi16(w, m[r[2]], 2);
    w = _mm_insert_epi16(w, m[r[3]], 3);
    w = _mm_insert_epi16(w, m[r[4]], 4);
    w = _mm_insert_epi16(w, m[r[5]], 5);
    w = _mm_insert_epi16(w, m[r[6]], 6);
    w = _mm_insert_epi16(w, m[r[7]], 7);
    const __m128i lo = _mm_unpacklo_epi16(w, w), hi = _mm_unpackhi_epi16(w, w);
    Store(dst + i, Mix4(Load(s1 + i), Load(s2 + i), _mm_unpacklo_epi32(lo, lo), _mm_unpackhi_epi32(lo, lo)));
    Store(dst + i + 4,
          Mix4(Load(s1 + i + 4), Load(s2 + i + 4), _mm_unpacklo_epi32(hi, hi), _mm_unpackhi_epi32(hi, hi)));
  }
  for (; i + 4 <= count; i += 4) {
    const __m128i w = _mm_setr_epi32(Twice(m[rule[i]]), Twice(m[rule[i + 1]]), Twice(m[rule[i + 2]]),
                                     Twice(m[rule[i + 3]]));
    Store(dst + i, Mix4(Load(s1 + i), Load(s2 + i), _mm_unpacklo_epi32(w, w), _mm_unpackhi_epi32(w, w)));
  }
  for (; i < count; ++i) dst[i] = PackedWeightPixel(s1[i], s2[i], static_cast<std::int16_t>(table->mmx[rule[i]]));
}

void PackedWeightRowMmxSse2(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                            std::int32_t count, std::uint16_t x) {
  const __m128i w = _mm_set1_epi16(static_cast<short>(x));
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) Store(dst + i, Mix4(Load(s1 + i), Load(s2 + i), w, w));
  for (; i < count; ++i) dst[i] = PackedWeightPixel(s1[i], s2[i], static_cast<std::int16_t>(x));
}
