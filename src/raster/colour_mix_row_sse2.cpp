#include <emmintrin.h>

#include "raster/colour_mix_row.h"
#include "raster/surface.h"

// With one colour and one weight the source's share of each channel is fixed; the destination's
// floor(d (255 - o) / 255) is exact as ((d (255 - o) + 1) * 257) >> 16 for products up to
// 255 * 255. Four pixels at a time, the rest one by one.
void ColourMixRowSse2(std::uint32_t* row, std::int32_t count, std::uint32_t colour, std::uint32_t opacity) {
  using pixel_op::Ch;
  const auto share = [&](int k) { return static_cast<short>(pixel_op::S(opacity, Ch(colour, k))); };
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_set1_epi16(static_cast<short>(255 - opacity));
  const __m128i one = _mm_set1_epi16(1), by257 = _mm_set1_epi16(257);
  const __m128i shares = _mm_set_epi16(0, share(2), share(1), share(0), 0, share(2), share(1), share(0));
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  auto half = [&](__m128i d) {
    const __m128i product = _mm_mullo_epi16(d, keep);
    return _mm_add_epi16(_mm_mulhi_epu16(_mm_add_epi16(product, one), by257), shares);
  };
  std::int32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    auto* p = reinterpret_cast<__m128i*>(row + x);
    const __m128i d = _mm_loadu_si128(p);
    const __m128i mixed = _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero)), half(_mm_unpackhi_epi8(d, zero)));
    _mm_storeu_si128(p, _mm_or_si128(_mm_andnot_si128(alpha, mixed), _mm_and_si128(alpha, d)));
  }
  ColourMixRow(row + x, count - x, colour, opacity);
}
