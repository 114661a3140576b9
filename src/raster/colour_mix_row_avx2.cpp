/*
 * Eight-pixel AVX2 form of the row mix. Each full group of eight goes through the vector loop, and
 * the remainder of 0 to 7 pixels is handed to the SSE2 version, which passes its own remainder to
 * the portable loop.
 */
#include <immintrin.h>

#include "raster/colour_mix_row.h"
#include "raster/surface.h"

// The SSE2 version's arithmetic on eight pixels at a time; unpacking and packing stay within each
// 128-bit lane, so the pixels keep their order.
void ColourMixRowAvx2(std::uint32_t* row, std::int32_t count, std::uint32_t colour, std::uint32_t opacity) {
  using pixel_op::Ch;
  const auto share = [&](int k) { return static_cast<short>(pixel_op::S(opacity, Ch(colour, k))); };
  const __m256i zero = _mm256_setzero_si256();
  const __m256i keep = _mm256_set1_epi16(static_cast<short>(255 - opacity));
  const __m256i one = _mm256_set1_epi16(1), by257 = _mm256_set1_epi16(257);
  // Each pixel's four 16-bit lanes get the shares of channels 0, 1 and 2, with a zero in lane 3 so
  // the alpha lane gets nothing added.
  const __m256i shares = _mm256_set_epi16(0, share(2), share(1), share(0), 0, share(2), share(1), share(0), 0,
                                          share(2), share(1), share(0), 0, share(2), share(1), share(0));
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  auto half = [&](__m256i d) {
    const __m256i product = _mm256_mullo_epi16(d, keep);
    return _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(product, one), by257), shares);
  };
  std::int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    auto* p = reinterpret_cast<__m256i*>(row + x);
    const __m256i d = _mm256_loadu_si256(p);
    const __m256i mixed =
        _mm256_packus_epi16(half(_mm256_unpacklo_epi8(d, zero)), half(_mm256_unpackhi_epi8(d, zero)));
    // The alpha byte comes from the loaded pixel, not the mixed one.
    _mm256_storeu_si256(p, _mm256_or_si256(_mm256_andnot_si256(alpha, mixed), _mm256_and_si256(alpha, d)));
  }
  ColourMixRowSse2(row + x, count - x, colour, opacity);
}
