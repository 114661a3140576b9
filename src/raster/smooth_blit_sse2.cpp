// SSE2 rows of the smooth blit for sources without alpha: two destination pixels per register
// in 16-bit lanes, each PackedLerp as d + 2 * mulhi(s - d, w * 128) clamped to 0..255.
#include <emmintrin.h>

#include "raster/smooth_blit.h"

namespace {

// Computes d + 2 * ((s - d) * w128 >> 16) in each signed 16-bit lane and clamps the sum to 0..255.
// With w128 = w * 128 this is d plus twice floor((s - d) * w / 512). For example, d 0, s 255 and w
// 128 give w128 16384; 255 * 16384 >> 16 is 63, so the result is 126. w must stay at or below 255
// so that w * 128 fits a signed 16-bit lane.
inline __m128i Lerp(__m128i d, __m128i s, __m128i w128) {
  const __m128i t = _mm_mulhi_epi16(_mm_sub_epi16(s, d), w128);
  const __m128i v = _mm_add_epi16(d, _mm_add_epi16(t, t));
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
}

// Zero-extends either the low eight bytes (the first two pixels) or the high eight bytes of v into
// 16-bit lanes, so Lerp sees one channel per lane.
inline __m128i Widen(__m128i v, bool high) {
  return high ? _mm_unpackhi_epi8(v, _mm_setzero_si128()) : _mm_unpacklo_epi8(v, _mm_setzero_si128());
}

// out[i] is row[left[i]] mixed toward row[right[i]] by fx[i]. All four channels are mixed, alpha
// included. The unnamed width parameter is not read.
void Horizontal(std::uint32_t* out, const std::uint32_t* row, std::int32_t,
                const std::int32_t* left, const std::int32_t* right, const std::uint8_t* fx,
                std::int32_t count) {
  std::int32_t i = 0;
  // Two destination pixels per step: their left samples in the low half, right in the high.
  auto pairOf = [&](std::int32_t k) {
    // When the right sample is the next pixel, one 64-bit load fetches both samples. Otherwise two
    // scalar loads are interleaved. Either way the left sample lands in the low 32 bits.
    if (right[k] == left[k] + 1)
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + left[k]));
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(row[left[k]])),
                              _mm_cvtsi32_si128(static_cast<int>(row[right[k]])));
  };
  for (; i + 2 <= count; i += 2) {
    const __m128i a = pairOf(i), b = pairOf(i + 1);  // [l_i, r_i], [l_j, r_j]
    // Widening the low half then gives both left samples and widening the high half gives both
    // right samples. The weight vector matches this: four lanes of fx[i] * 128 for pixel i, then
    // four of fx[i + 1] * 128.
    const __m128i lr = _mm_unpacklo_epi32(a, b);       // [l_i, l_j, r_i, r_j]
    const __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(fx[i] * 128)),
                                         _mm_set1_epi16(static_cast<short>(fx[i + 1] * 128)));
    const __m128i v = Lerp(Widen(lr, false), Widen(lr, true), w);
    // Packing with unsigned saturation and storing only the low 64 bits writes exactly the two
    // destination pixels.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
  }
  // An odd count leaves one pixel, which is handled alone in the low four lanes.
  for (; i < count; ++i) {
    const __m128i l = Widen(_mm_cvtsi32_si128(static_cast<int>(row[left[i]])), false);
    const __m128i r = Widen(_mm_cvtsi32_si128(static_cast<int>(row[right[i]])), false);
    const __m128i v = Lerp(l, r, _mm_set1_epi16(static_cast<short>(fx[i] * 128)));
    out[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  }
}

// Each pixel is upper mixed toward lower by fy. Unless copy is set, the destination is then mixed
// toward that value by opacity. fy and opacity are scaled by 128 like every Lerp weight.
void Vertical(std::uint32_t* dst, const std::uint32_t* upper, const std::uint32_t* lower,
              std::int32_t fy, std::int32_t count, std::int32_t opacity, bool copy) {
  const __m128i wy = _mm_set1_epi16(static_cast<short>(fy * 128));
  const __m128i wo = _mm_set1_epi16(static_cast<short>(opacity * 128));
  auto mix = [&](__m128i u, __m128i l, __m128i d, bool high) {
    __m128i v = Lerp(Widen(u, high), Widen(l, high), wy);
    if (!copy) v = Lerp(Widen(d, high), v, wo);
    return v;
  };
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i));
    // In copy mode mix never reads d, so u fills its place and the destination load is skipped.
    const __m128i d = copy ? u : _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_packus_epi16(mix(u, l, d, false), mix(u, l, d, true)));
  }
  for (; i < count; ++i) {
    const __m128i u = _mm_cvtsi32_si128(static_cast<int>(upper[i]));
    const __m128i l = _mm_cvtsi32_si128(static_cast<int>(lower[i]));
    const __m128i d = _mm_cvtsi32_si128(static_cast<int>(dst[i]));
    const __m128i v = mix(u, l, d, false);
    dst[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  }
}

}  // namespace

// The function-local static builds the table once, on first use, and every caller gets the same
// object.
const SmoothPasses& Sse2SmoothPasses() {
  static const SmoothPasses p = {Horizontal, Vertical};
  return p;
}

namespace {

// Packs pixels a and b into one register and widens them to 16-bit lanes: a goes in lanes 0..3, b
// in lanes 4..7.
inline __m128i PairOf(std::uint32_t a, std::uint32_t b) {
  return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)),
                                              _mm_cvtsi32_si128(static_cast<int>(b))),
                           _mm_setzero_si128());
}

// BilinearPixelOver on two pixels: each sample laid over the destination by its own alpha,
// then mixed by the even weights 2 floor(255 f / 512) with the alpha cleared after each mix.
void RowAlpha(std::uint32_t* dst, const SmoothRow& r, std::int32_t) {
  // _mm_set_epi16 lists lanes from highest to lowest. Lanes 3 and 7, the alpha byte of each pixel,
  // are therefore zero and every colour lane is all ones.
  const __m128i colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  // The even weight for the vertical mix, scaled for Lerp. For fy 128, 255 * 128 >> 9 is 63, so
  // the weight is 126 and the lanes hold 126 * 128 = 16128.
  const __m128i wy = _mm_set1_epi16(static_cast<short>(2 * ((255 * r.fy) >> 9) * 128));
  auto over = [](__m128i d, __m128i p) {
    // Copies each pixel's alpha lane (lane 3 of each half) to all four of its lanes. Shifting left
    // by 7 makes it a Lerp weight, so d is mixed toward p by p's own alpha.
    const __m128i a = _mm_slli_epi16(_mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF), 7);
    return Lerp(d, p, a);
  };
  // Builds the result for destination pixels i and j. The horizontal weights are computed from fx
  // the same way wy is computed from fy.
  auto two = [&](std::int32_t i, std::int32_t j) {
    const __m128i d = PairOf(dst[i], dst[j]);
    const __m128i wx = _mm_unpacklo_epi64(
        _mm_set1_epi16(static_cast<short>(2 * ((255 * r.fx[i]) >> 9) * 128)),
        _mm_set1_epi16(static_cast<short>(2 * ((255 * r.fx[j]) >> 9) * 128)));
    // The four corners (upper and lower rows, left and right columns) are each laid over the same
    // destination pair before any mixing.
    const __m128i c00 = over(d, PairOf(r.upper[r.left[i]], r.upper[r.left[j]]));
    const __m128i c10 = over(d, PairOf(r.upper[r.right[i]], r.upper[r.right[j]]));
    const __m128i c01 = over(d, PairOf(r.lower[r.left[i]], r.lower[r.left[j]]));
    const __m128i c11 = over(d, PairOf(r.lower[r.right[i]], r.lower[r.right[j]]));
    const __m128i top = _mm_and_si128(Lerp(c00, c10, wx), colour);
    const __m128i bottom = _mm_and_si128(Lerp(c01, c11, wx), colour);
    const __m128i v = _mm_and_si128(Lerp(top, bottom, wy), colour);
    return _mm_packus_epi16(v, v);
  };
  std::int32_t i = 0;
  for (; i + 2 <= r.count; i += 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), two(i, i + 1));
  // For an odd count, pixel i fills both halves and only its low 32 bits are stored.
  if (i < r.count) dst[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(two(i, i)));
}

}  // namespace

// Only the ALPHA operation has a row here; every other operation gets the PortableSmoothRow
// result.
SmoothRowFn Sse2SmoothRow(SmoothOp op) {
  return op == SmoothOp::ALPHA ? RowAlpha : PortableSmoothRow(op);
}
