// AVX2 passes of the smooth blit for sources without alpha, and its row for sources with alpha:
// eight destination pixels per step, each PackedLerp as d + 2 * mulhi(s - d, w * 128) clamped
// to 0..255 like the SSE2 code, so the pixels are its. The horizontal pass and the row take an
// enlargement's eight left and eight right samples from the eight source pixels at the block's
// first column with one permute each.
#include <immintrin.h>

#include <algorithm>

#include "raster/smooth_blit.h"

namespace {

inline __m256i Lerp(__m256i d, __m256i s, __m256i w128) {
  const __m256i t = _mm256_mulhi_epi16(_mm256_sub_epi16(s, d), w128);
  const __m256i v = _mm256_add_epi16(d, _mm256_add_epi16(t, t));
  return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}

// Eight mixes; w holds each pixel's weight times 128 in both halves of its 32-bit lane.
inline __m256i Mix8(__m256i l, __m256i r, __m256i w) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i lo = Lerp(_mm256_unpacklo_epi8(l, z), _mm256_unpacklo_epi8(r, z),
                          _mm256_unpacklo_epi32(w, w));
  const __m256i hi = Lerp(_mm256_unpackhi_epi8(l, z), _mm256_unpackhi_epi8(r, z),
                          _mm256_unpackhi_epi32(w, w));
  return _mm256_packus_epi16(lo, hi);
}

inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

void Horizontal(std::uint32_t* out, const std::uint32_t* row, std::int32_t width,
                const std::int32_t* left, const std::int32_t* right, const std::uint8_t* fx,
                std::int32_t count) {
  const __m256i seven = _mm256_set1_epi32(7);
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i li = Load(left + i), ri = Load(right + i);
    const std::int32_t base = std::min(left[i], left[i + 7]);
    const __m256i b = _mm256_set1_epi32(base);
    const __m256i dl = _mm256_sub_epi32(li, b), dr = _mm256_sub_epi32(ri, b);
    // Every offset 0..7 (unsigned) and the eight pixels at base inside the row.
    const __m256i span = _mm256_max_epu32(dl, dr);
    __m256i l, r;
    if (base + 8 <= width &&
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(span, seven), span)) == -1) {
      const __m256i src = Load(row + base);
      l = _mm256_permutevar8x32_epi32(src, dl);
      r = _mm256_permutevar8x32_epi32(src, dr);
    } else {
      l = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), li, 4);
      r = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), ri, 4);
    }
    __m256i w = _mm256_slli_epi32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(fx + i))), 7);
    w = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Mix8(l, r, w));
  }
  if (i < count)
    Sse2SmoothPasses().horizontal(out + i, row, width, left + i, right + i, fx + i, count - i);
}

void Vertical(std::uint32_t* dst, const std::uint32_t* upper, const std::uint32_t* lower,
              std::int32_t fy, std::int32_t count, std::int32_t opacity, bool copy) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i wy = _mm256_set1_epi16(static_cast<short>(fy * 128));
  const __m256i wo = _mm256_set1_epi16(static_cast<short>(opacity * 128));
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i u = Load(upper + i), l = Load(lower + i);
    __m256i lo = Lerp(_mm256_unpacklo_epi8(u, z), _mm256_unpacklo_epi8(l, z), wy);
    __m256i hi = Lerp(_mm256_unpackhi_epi8(u, z), _mm256_unpackhi_epi8(l, z), wy);
    if (!copy) {
      const __m256i d = Load(dst + i);
      lo = Lerp(_mm256_unpacklo_epi8(d, z), lo, wo);
      hi = Lerp(_mm256_unpackhi_epi8(d, z), hi, wo);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
  }
  if (i < count)
    Sse2SmoothPasses().vertical(dst + i, upper + i, lower + i, fy, count - i, opacity, copy);
}

}  // namespace

const SmoothPasses& Avx2SmoothPasses() {
  static const SmoothPasses p = {Horizontal, Vertical};
  return p;
}

namespace {

// The eight samples of one source row at the given columns: one load and a permute when they
// lie within eight pixels of each other inside the row (an enlargement), else a gather.
inline __m256i Samples(const std::uint32_t* row, __m256i columns, std::int32_t base,
                       __m256i offsets, bool near) {
  if (near) return _mm256_permutevar8x32_epi32(Load(row + base), offsets);
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), columns, 4);
}

// PackedLerp on 16-bit lanes whose inputs are both in 0..255: d + 2 floor((s - d) w / 512)
// then lies between them or at most 2 below s, never above 255: only the clamp at 0 is needed.
inline __m256i LerpIn(__m256i d, __m256i s, __m256i w128) {
  const __m256i t = _mm256_mulhi_epi16(_mm256_sub_epi16(s, d), w128);
  return _mm256_max_epi16(_mm256_add_epi16(d, _mm256_add_epi16(t, t)), _mm256_setzero_si256());
}

// BilinearPixelOver on eight pixels, as the SSE2 row: four pixels a register in 16-bit lanes.
void RowAlpha(std::uint32_t* dst, const SmoothRow& r, std::int32_t opacity) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  // The alpha bytes of the pixels the low (high) unpack takes, in the low byte of each lane.
  const __m256i alphaLow = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1,
                                            3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  const __m256i alphaHigh = _mm256_add_epi16(alphaLow, _mm256_set1_epi16(8));
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i wy = _mm256_set1_epi16(static_cast<short>(2 * ((255 * r.fy) >> 9) * 128));
  const __m256i seven = _mm256_set1_epi32(7);
  std::int32_t i = 0;
  for (; i + 8 <= r.count; i += 8) {
    const __m256i li = Load(r.left + i), ri = Load(r.right + i);
    const std::int32_t base = std::min(r.left[i], r.left[i + 7]);
    const __m256i b = _mm256_set1_epi32(base);
    const __m256i dl = _mm256_sub_epi32(li, b), dr = _mm256_sub_epi32(ri, b);
    const __m256i span = _mm256_max_epu32(dl, dr);
    const bool near = base + 8 <= r.width &&
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(span, seven), span)) == -1;
    const __m256i ul = Samples(r.upper, li, base, dl, near);
    const __m256i ur = Samples(r.upper, ri, base, dr, near);
    const __m256i ll = Samples(r.lower, li, base, dl, near);
    const __m256i lr = Samples(r.lower, ri, base, dr, near);
    const __m256i d = Load(dst + i);
    // Samples all clear lay nothing over the destination: every mix of it is itself, with the
    // alpha cleared.
    if (_mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(ul, ur), _mm256_or_si256(ll, lr)),
                           alphaBits)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_and_si256(d, colour));
      continue;
    }
    // 2 floor(255 fx / 512) * 128 in both halves of each pixel's 32-bit lane.
    __m256i w = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.fx + i)));
    w = _mm256_slli_epi32(_mm256_srli_epi32(_mm256_mullo_epi16(w, _mm256_set1_epi32(255)), 9), 8);
    w = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    // The alpha lanes are cleared once, after packing: the colour lanes never read them.
    auto half = [&](bool high) {
      auto widen = [&](__m256i v) {
        return high ? _mm256_unpackhi_epi8(v, z) : _mm256_unpacklo_epi8(v, z);
      };
      const __m256i alphaOf = high ? alphaHigh : alphaLow;
      const __m256i wx = high ? _mm256_unpackhi_epi32(w, w) : _mm256_unpacklo_epi32(w, w);
      const __m256i dd = widen(d);
      // Each sample over the destination by its own alpha, times 128 in its four lanes.
      auto over = [&](__m256i p) {
        return LerpIn(dd, widen(p), _mm256_slli_epi16(_mm256_shuffle_epi8(p, alphaOf), 7));
      };
      const __m256i top = LerpIn(over(ul), over(ur), wx);
      const __m256i bottom = LerpIn(over(ll), over(lr), wx);
      return LerpIn(top, bottom, wy);
    };
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_and_si256(_mm256_packus_epi16(half(false), half(true)), colour));
  }
  if (i < r.count) {
    SmoothRow rest = r;
    rest.left += i;
    rest.right += i;
    rest.fx += i;
    rest.count -= i;
    Sse2SmoothRow(SmoothOp::ALPHA)(dst + i, rest, opacity);
  }
}

}  // namespace

SmoothRowFn Avx2SmoothRow(SmoothOp op) {
  return op == SmoothOp::ALPHA ? RowAlpha : Sse2SmoothRow(op);
}
