// SSE2 rows of the shading-off blur: eight 16-bit sums a register; the average is the high half
// of the unsigned product S × 541, exact since S ≤ 121 × 255 fits 16 bits.
#include <emmintrin.h>

#include "raster/shade_blur.h"

namespace {

// Unaligned loads and stores, so neither the sums nor the rows need alignment.
inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Eight outputs: lane j adds sums j, j + 4, …, j + 40, reading 48 entries from s.
inline __m128i Window(const std::uint16_t* s) {
  __m128i a = _mm_add_epi16(Load(s), Load(s + 4));
  __m128i b = _mm_add_epi16(Load(s + 8), Load(s + 12));
  __m128i c = _mm_add_epi16(Load(s + 16), Load(s + 20));
  __m128i d = _mm_add_epi16(Load(s + 24), Load(s + 28));
  __m128i e = _mm_add_epi16(Load(s + 32), Load(s + 36));
  a = _mm_add_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, d));
  return _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(a, e), Load(s + 40)), _mm_set1_epi16(541));
}

}  // namespace

void ShadeColumnStepSse2(std::uint16_t* sums, const std::uint8_t* entering, const std::uint8_t* leaving,
                         std::int32_t count) {
  const __m128i z = _mm_setzero_si128();
  std::int32_t i = 0;
  // Sixteen bytes a step. Unpacking against zero widens the low and high eight bytes to 16-bit
  // lanes, which update sums i … i + 7 and i + 8 … i + 15. The 16-bit arithmetic wraps just as the
  // scalar cast does.
  for (; i + 16 <= count; i += 16) {
    const __m128i e = Load(entering + i), l = Load(leaving + i);
    const __m128i lo = _mm_sub_epi16(_mm_add_epi16(Load(sums + i), _mm_unpacklo_epi8(e, z)), _mm_unpacklo_epi8(l, z));
    const __m128i hi =
        _mm_sub_epi16(_mm_add_epi16(Load(sums + i + 8), _mm_unpackhi_epi8(e, z)), _mm_unpackhi_epi8(l, z));
    Store(sums + i, lo);
    Store(sums + i + 8, hi);
  }
  // The last 0 … 15 entries go to the scalar step.
  if (i < count) ShadeColumnStep(sums + i, entering + i, leaving + i, count - i);
}

void ShadeWindowRowSse2(std::uint8_t* out, const std::uint16_t* sums, std::int32_t count) {
  std::int32_t i = 0;
  // Two windows of eight make sixteen output bytes. The pack saturates to 0 … 255, but true sums
  // never average above 254.
  for (; i + 16 <= count; i += 16) Store(out + i, _mm_packus_epi16(Window(sums + i), Window(sums + i + 8)));
  // The remaining 0 … 15 outputs come from the scalar row.
  if (i < count) ShadeWindowRow(out + i, sums + i, count - i);
}
