#include <immintrin.h>

#include "raster/quad_span.h"

void QuadCopySpanAvx2(std::uint32_t* dst, const std::uint32_t* base, std::ptrdiff_t pitch, std::int32_t u,
                      std::int32_t v, std::int32_t du, std::int32_t dv, std::int32_t count) {
  std::int32_t i = 0;
  // Samples lie within 4096 rows of base, so a 32-bit index holds row * pitch when the pitch is
  // below 2^19 pixels; wider sources take the portable loop.
  if (count >= 8 && pitch > -(std::ptrdiff_t{1} << 19) && pitch < (std::ptrdiff_t{1} << 19)) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i uu = _mm256_sub_epi32(_mm256_set1_epi32(u), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(du)));
    __m256i vv = _mm256_sub_epi32(_mm256_set1_epi32(v), _mm256_mullo_epi32(lanes, _mm256_set1_epi32(dv)));
    const __m256i du8 = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(du) * 8u));
    const __m256i dv8 = _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(dv) * 8u));
    const __m256i rowStep = _mm256_set1_epi32(static_cast<std::int32_t>(pitch));
    const int* from = reinterpret_cast<const int*>(base);
    for (; i + 8 <= count; i += 8) {
      const __m256i index =
          _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vv, 19), rowStep), _mm256_srai_epi32(uu, 19));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_i32gather_epi32(from, index, 4));
      uu = _mm256_sub_epi32(uu, du8);
      vv = _mm256_sub_epi32(vv, dv8);
    }
  }
  // The last one to seven samples through a masked gather and store.
  if (i < count && pitch > -(std::ptrdiff_t{1} << 19) && pitch < (std::ptrdiff_t{1} << 19)) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), lanes);
    const auto at = [&](std::int32_t start, std::int32_t step) {
      return _mm256_sub_epi32(
          _mm256_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(start) -
                                                      static_cast<std::uint32_t>(step) * static_cast<std::uint32_t>(i))),
          _mm256_mullo_epi32(lanes, _mm256_set1_epi32(step)));
    };
    const __m256i index = _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_srai_epi32(at(v, dv), 19), _mm256_set1_epi32(static_cast<std::int32_t>(pitch))),
        _mm256_srai_epi32(at(u, du), 19));
    const __m256i got = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(base), index,
                                                    mask, 4);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, got);
    return;
  }
  if (i < count)
    QuadCopySpan(dst + i, base, pitch,
                 static_cast<std::int32_t>(static_cast<std::uint32_t>(u) - static_cast<std::uint32_t>(du) * static_cast<std::uint32_t>(i)),
                 static_cast<std::int32_t>(static_cast<std::uint32_t>(v) - static_cast<std::uint32_t>(dv) * static_cast<std::uint32_t>(i)),
                 du, dv, count - i);
}
