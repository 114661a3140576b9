// AVX2 rows of the shading-off blur: sixteen 16-bit sums a register, the same arithmetic as the
// SSE2 rows.
#include <immintrin.h>

#include "raster/shade_blur.h"

namespace {

// Load reads sixteen 16-bit sums, unaligned. Widen zero-extends sixteen bytes into sixteen 16-bit
// lanes, as the scalar step promotes each byte.
inline __m256i Load(const std::uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i Widen(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Sixteen outputs: lane j adds sums j, j + 4, …, j + 40, so the loads read 56 entries from s. The
// high half of the unsigned product by 541 equals the scalar S × 541 >> 16.
inline __m256i Window(const std::uint16_t* s) {
  __m256i a = _mm256_add_epi16(Load(s), Load(s + 4));
  __m256i b = _mm256_add_epi16(Load(s + 8), Load(s + 12));
  __m256i c = _mm256_add_epi16(Load(s + 16), Load(s + 20));
  __m256i d = _mm256_add_epi16(Load(s + 24), Load(s + 28));
  __m256i e = _mm256_add_epi16(Load(s + 32), Load(s + 36));
  a = _mm256_add_epi16(_mm256_add_epi16(a, b), _mm256_add_epi16(c, d));
  return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_add_epi16(a, e), Load(s + 40)), _mm256_set1_epi16(541));
}

}  // namespace

void ShadeColumnStepAvx2(std::uint16_t* sums, const std::uint8_t* entering, const std::uint8_t* leaving,
                         std::int32_t count) {
  std::int32_t i = 0;
  // The wrapping 16-bit add and subtract match the scalar step's cast back to 16 bits.
  for (; i + 16 <= count; i += 16) {
    const __m256i v = _mm256_sub_epi16(_mm256_add_epi16(Load(sums + i), Widen(entering + i)), Widen(leaving + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), v);
  }
  // Fewer than sixteen bytes remain; the scalar step finishes them without touching anything past
  // count.
  if (i < count) ShadeColumnStep(sums + i, entering + i, leaving + i, count - i);
}

void ShadeWindowRowAvx2(std::uint8_t* out, const std::uint16_t* sums, std::int32_t count) {
  std::int32_t i = 0;
  // Thirty-two outputs a step, from two sixteen-lane windows. The averages are at most 254, so the
  // saturating pack keeps them whole.
  for (; i + 32 <= count; i += 32) {
    // The pack interleaves 128-bit halves; the permute puts the 32 bytes back in order.
    const __m256i packed = _mm256_packus_epi16(Window(sums + i), Window(sums + i + 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  // The tail goes to the SSE2 row, which takes further blocks of 16 and leaves the rest to the
  // scalar row.
  if (i < count) ShadeWindowRowSse2(out + i, sums + i, count - i);
}
