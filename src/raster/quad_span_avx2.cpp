#include <immintrin.h>

#include "raster/quad_span.h"

namespace {

// Samples lie within 4096 rows of base, so a 32-bit index holds row * pitch when the pitch is
// below 2^19 pixels; wider sources take the portable loop.
bool IndexFits(std::ptrdiff_t pitch) {
  return pitch > -(std::ptrdiff_t{1} << 19) && pitch < (std::ptrdiff_t{1} << 19);
}

// start - i step, wrapping like the portable loop's running sum.
std::int32_t At(std::int32_t start, std::int32_t step, std::int32_t i) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(start) -
                                   static_cast<std::uint32_t>(step) * static_cast<std::uint32_t>(i));
}

// Eight samples by plain loads: the gather instruction costs more than eight loads on processors
// that microcode it (AMD's among them) and saves little on the rest.
inline __attribute__((always_inline)) __m128i Fetch4(const int* from, __m128i index) {
  __m128i got = _mm_cvtsi32_si128(from[_mm_cvtsi128_si32(index)]);
  got = _mm_insert_epi32(got, from[_mm_extract_epi32(index, 1)], 1);
  got = _mm_insert_epi32(got, from[_mm_extract_epi32(index, 2)], 2);
  return _mm_insert_epi32(got, from[_mm_extract_epi32(index, 3)], 3);
}
inline __attribute__((always_inline)) __m256i Fetch(const int* from, __m256i index) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Fetch4(from, _mm256_castsi256_si128(index))),
                                 Fetch4(from, _mm256_extracti128_si256(index, 1)), 1);
}

inline __attribute__((always_inline)) void Span(std::uint32_t* dst, const std::uint32_t* base, std::ptrdiff_t pitch,
                                                __m256i rowStep, std::int32_t u, std::int32_t v, std::int32_t du,
                                                std::int32_t dv, std::int32_t count) {
  if (count < 8) return QuadCopySpan(dst, base, pitch, u, v, du, dv, count);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i rampU = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(du));
  const __m256i rampV = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dv));
  const int* from = reinterpret_cast<const int*>(base);
  const auto index = [&](__m256i uu, __m256i vv) {
    return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vv, 19), rowStep), _mm256_srai_epi32(uu, 19));
  };
  __m256i uu = _mm256_sub_epi32(_mm256_set1_epi32(u), rampU);
  __m256i vv = _mm256_sub_epi32(_mm256_set1_epi32(v), rampV);
  const __m256i du8 = _mm256_set1_epi32(At(0, du, 8)), dv8 = _mm256_set1_epi32(At(0, dv, 8));
  std::int32_t i = 0;
  for (;;) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), Fetch(from, index(uu, vv)));
    i += 8;
    if (i + 8 > count) break;
    uu = _mm256_add_epi32(uu, du8);
    vv = _mm256_add_epi32(vv, dv8);
  }
  // The last one to seven samples: the group of eight that ends on the span's end, writing
  // again the same pixels of the one before where it overlaps it.
  if (i < count) {
    i = count - 8;
    uu = _mm256_sub_epi32(_mm256_set1_epi32(At(u, du, i)), rampU);
    vv = _mm256_sub_epi32(_mm256_set1_epi32(At(v, dv, i)), rampV);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), Fetch(from, index(uu, vv)));
  }
}

}  // namespace

void QuadCopySpanAvx2(std::uint32_t* dst, const std::uint32_t* base, std::ptrdiff_t pitch, std::int32_t u,
                      std::int32_t v, std::int32_t du, std::int32_t dv, std::int32_t count) {
  if (!IndexFits(pitch)) return QuadCopySpan(dst, base, pitch, u, v, du, dv, count);
  Span(dst, base, pitch, _mm256_set1_epi32(static_cast<std::int32_t>(pitch)), u, v, du, dv, count);
}

void QuadCopySpansAvx2(const QuadCopySpanJob* jobs, std::int32_t count, std::ptrdiff_t pitch) {
  if (!IndexFits(pitch)) return QuadCopySpans(jobs, count, pitch);
  const __m256i rowStep = _mm256_set1_epi32(static_cast<std::int32_t>(pitch));
  for (const QuadCopySpanJob* j = jobs; j != jobs + count; ++j)
    Span(j->dst, j->base, pitch, rowStep, j->u, j->v, j->du, j->dv, j->count);
}
