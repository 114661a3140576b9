// AVX2 rows of the Mmx-class transition mix: eight pixels a step, exactly the integers of the
// scalar kernels. The byte unpacks work within 128-bit lanes: the low halves hold pixels 0, 1,
// 4, 5 and the high halves 2, 3, 6, 7, and the weights are spread in the same order.
#include <immintrin.h>

#include "raster/transition.h"

namespace {

inline __m256i Mix8(__m256i a, __m256i b, __m256i wlo, __m256i whi) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i blo = _mm256_unpacklo_epi8(b, z), bhi = _mm256_unpackhi_epi8(b, z);
  const __m256i tlo = _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(a, z), blo), wlo);
  const __m256i thi = _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(a, z), bhi), whi);
  return _mm256_packus_epi16(_mm256_add_epi16(blo, _mm256_add_epi16(tlo, tlo)),
                             _mm256_add_epi16(bhi, _mm256_add_epi16(thi, thi)));
}

inline __m256i Load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(std::uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

inline int Twice(std::uint16_t w) { return static_cast<int>(w | static_cast<std::uint32_t>(w) << 16); }

}  // namespace

void RuleTransitionRowMmx1Avx2(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                               const std::uint8_t* rule, const RampTable* table, std::int32_t count) {
  const std::uint16_t* m = table->mmx;
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const std::uint8_t* r = rule + i;
    const __m256i w = _mm256_setr_epi32(Twice(m[r[0]]), Twice(m[r[1]]), Twice(m[r[2]]), Twice(m[r[3]]),
                                        Twice(m[r[4]]), Twice(m[r[5]]), Twice(m[r[6]]), Twice(m[r[7]]));
    Store(dst + i, Mix8(Load(s1 + i), Load(s2 + i), _mm256_unpacklo_epi32(w, w), _mm256_unpackhi_epi32(w, w)));
  }
  if (i < count) RuleTransitionRowMmx1Sse2(dst + i, s1 + i, s2 + i, rule + i, table, count - i);
}

void PackedWeightRowMmxAvx2(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                            std::int32_t count, std::uint16_t x) {
  const __m256i w = _mm256_set1_epi16(static_cast<short>(x));
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) Store(dst + i, Mix8(Load(s1 + i), Load(s2 + i), w, w));
  if (i < count) PackedWeightRowMmxSse2(dst + i, s1 + i, s2 + i, count - i, x);
}
