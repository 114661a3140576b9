// SSE2 versions of the box-blur row kernels: the four channel sums of a column or of the
// running window sit in one register; results are exactly those of the portable kernels.
#include <emmintrin.h>

#include <cstring>

#include "raster/blur.h"
#include "raster/blend_tables.h"

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Colour weighed by w = A + (A >> 7), alpha by 256, on two pixels widened to 16-bit lanes.
inline __m128i Weigh16(__m128i x) {
  __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF);
  __m128i w = _mm_add_epi16(a, _mm_srli_epi16(a, 7));
  const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  w = _mm_or_si128(_mm_andnot_si128(alphaLane, w), _mm_and_si128(alphaLane, _mm_set1_epi16(256)));
  return _mm_srli_epi16(_mm_mullo_epi16(x, w), 8);
}

template <bool kAlpha>
inline void Widen16(__m128i p, __m128i& lo, __m128i& hi) {
  const __m128i z = _mm_setzero_si128();
  lo = _mm_unpacklo_epi8(p, z);
  hi = _mm_unpackhi_epi8(p, z);
  if (kAlpha) {
    lo = Weigh16(lo);
    hi = Weigh16(hi);
  }
}

template <bool kAlpha>
void ColumnAdd16(std::uint16_t* sums, const std::uint32_t* in, const std::uint32_t* out,
                 std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i il, ih, ol, oh;
    Widen16<kAlpha>(Load(in + i), il, ih);
    Widen16<kAlpha>(Load(out + i), ol, oh);
    std::uint16_t* s = sums + 4 * i;
    Store(s, _mm_sub_epi16(_mm_add_epi16(Load(s), il), ol));
    Store(s + 8, _mm_sub_epi16(_mm_add_epi16(Load(s + 8), ih), oh));
  }
  if (i < count) {
    if (kAlpha)
      BoxBlurColumnAdd16Alpha(sums + 4 * i, in + i, out + i, count - i);
    else
      BoxBlurColumnAdd16(sums + 4 * i, in + i, out + i, count - i);
  }
}

template <bool kAlpha>
void ColumnAdd32(std::uint32_t* sums, const std::uint32_t* in, const std::uint32_t* out,
                 std::int32_t count) {
  const __m128i z = _mm_setzero_si128();
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i il, ih, ol, oh;
    Widen16<kAlpha>(Load(in + i), il, ih);
    Widen16<kAlpha>(Load(out + i), ol, oh);
    std::uint32_t* s = sums + 4 * i;
    Store(s, _mm_sub_epi32(_mm_add_epi32(Load(s), _mm_unpacklo_epi16(il, z)),
                           _mm_unpacklo_epi16(ol, z)));
    Store(s + 4, _mm_sub_epi32(_mm_add_epi32(Load(s + 4), _mm_unpackhi_epi16(il, z)),
                               _mm_unpackhi_epi16(ol, z)));
    Store(s + 8, _mm_sub_epi32(_mm_add_epi32(Load(s + 8), _mm_unpacklo_epi16(ih, z)),
                               _mm_unpacklo_epi16(oh, z)));
    Store(s + 12, _mm_sub_epi32(_mm_add_epi32(Load(s + 12), _mm_unpackhi_epi16(ih, z)),
                                _mm_unpackhi_epi16(oh, z)));
  }
  if (i < count) {
    if (kAlpha)
      BoxBlurColumnAdd32Alpha(sums + 4 * i, in + i, out + i, count - i);
    else
      BoxBlurColumnAdd32(sums + 4 * i, in + i, out + i, count - i);
  }
}

inline std::uint32_t Unweigh(std::uint32_t avg, const std::uint8_t* table) {
  const std::uint8_t* div = table + (avg >> 24) * 256;
  return div[avg & 0xFF] | div[(avg >> 8) & 0xFF] << 8 | div[(avg >> 16) & 0xFF] << 16 |
         (avg & 0xFF000000u);
}

template <bool kAlpha>
void RowAverage16(std::uint32_t* dst, std::uint16_t* running, const std::uint16_t* in,
                  const std::uint16_t* out, std::int32_t windowCount, std::int32_t count) {
  if (count <= 0) return;
  if (windowCount < 2) {  // the reciprocal 65536 does not fit a 16-bit lane
    if (kAlpha)
      BoxBlurRowAverage16Alpha(dst, running, in, out, windowCount, count);
    else
      BoxBlurRowAverage16(dst, running, in, out, windowCount, count);
    return;
  }
  const std::uint8_t* table = DivisionTable();
  const __m128i half = _mm_set1_epi16(static_cast<short>(windowCount / 2));
  const __m128i recip = _mm_set1_epi16(static_cast<short>(windowCount < 256 ? ReciprocalTable()[windowCount] : 65536 / windowCount));
  __m128i run = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(running));
  for (std::int32_t i = 0; i < count; ++i) {
    __m128i avg = _mm_mulhi_epu16(_mm_add_epi16(run, half), recip);
    std::uint32_t v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(avg, avg)));
    dst[i] = kAlpha ? Unweigh(v, table) : v;
    run = _mm_add_epi16(run, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 4 * i)));
    run = _mm_sub_epi16(run, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + 4 * i)));
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(running), run);
}

// Exact unsigned 32-bit division by a constant d >= 2 through a multiply: with
// 2^(l-1) < d <= 2^l and m = floor(2^32 (2^l - d) / d) + 1, n / d = (t + ((n - t) >> 1)) >> (l - 1)
// where t = (m n) >> 32.
struct Divider {
  __m128i magic;
  __m128i shift;
  explicit Divider(std::uint32_t d) {
    const int l = 32 - __builtin_clz(d - 1);  // 2^(l-1) < d <= 2^l for d >= 2
    std::uint64_t m = ((std::uint64_t{1} << 32) * ((std::uint64_t{1} << l) - d)) / d + 1;
    magic = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(m)));
    shift = _mm_cvtsi32_si128(l - 1);
  }
  __m128i Divide(__m128i n) const {
    __m128i p02 = _mm_mul_epu32(n, magic);
    __m128i p13 = _mm_mul_epu32(_mm_srli_epi64(n, 32), magic);
    __m128i t = _mm_or_si128(_mm_srli_epi64(p02, 32),
                             _mm_and_si128(p13, _mm_set_epi32(-1, 0, -1, 0)));
    return _mm_srl_epi32(_mm_add_epi32(t, _mm_srli_epi32(_mm_sub_epi32(n, t), 1)), shift);
  }
};

// The pass calls the kernel once per pixel near the view's edges with a handful of window
// counts; a small direct-mapped cache keeps their dividers.
const Divider& CachedDivider(std::uint32_t d) {
  struct Entry {
    std::uint32_t count = 0;
    Divider divider{2};
  };
  thread_local Entry cache[64];
  Entry& e = cache[d & 63];
  if (e.count != d) {
    e.divider = Divider(d);
    e.count = d;
  }
  return e.divider;
}

template <bool kAlpha>
void RowAverage32(std::uint32_t* dst, std::uint32_t* running, const std::uint32_t* in,
                  const std::uint32_t* out, std::int32_t windowCount, std::int32_t count) {
  if (count <= 0) return;
  if (windowCount < 2) {
    if (kAlpha)
      BoxBlurRowAverage32Alpha(dst, running, in, out, windowCount, count);
    else
      BoxBlurRowAverage32(dst, running, in, out, windowCount, count);
    return;
  }
  const std::uint8_t* table = DivisionTable();
  const Divider& div = CachedDivider(static_cast<std::uint32_t>(windowCount));
  const __m128i half = _mm_set1_epi32(windowCount / 2);
  __m128i run = Load(running);
  for (std::int32_t i = 0; i < count; ++i) {
    __m128i q = div.Divide(_mm_add_epi32(run, half));
    q = _mm_packs_epi32(q, q);
    std::uint32_t v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(q, q)));
    dst[i] = kAlpha ? Unweigh(v, table) : v;
    run = _mm_sub_epi32(_mm_add_epi32(run, Load(in + 4 * i)), Load(out + 4 * i));
  }
  Store(running, run);
}

}  // namespace

void BoxBlurColumnAdd16Sse2(std::uint16_t* s, const std::uint32_t* in, const std::uint32_t* out,
                            std::int32_t n) {
  ColumnAdd16<false>(s, in, out, n);
}
void BoxBlurColumnAdd16AlphaSse2(std::uint16_t* s, const std::uint32_t* in,
                                 const std::uint32_t* out, std::int32_t n) {
  ColumnAdd16<true>(s, in, out, n);
}
void BoxBlurColumnAdd32Sse2(std::uint32_t* s, const std::uint32_t* in, const std::uint32_t* out,
                            std::int32_t n) {
  ColumnAdd32<false>(s, in, out, n);
}
void BoxBlurColumnAdd32AlphaSse2(std::uint32_t* s, const std::uint32_t* in,
                                 const std::uint32_t* out, std::int32_t n) {
  ColumnAdd32<true>(s, in, out, n);
}
void BoxBlurRowAverage16Sse2(std::uint32_t* d, std::uint16_t* run, const std::uint16_t* in,
                             const std::uint16_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage16<false>(d, run, in, out, wc, n);
}
void BoxBlurRowAverage16AlphaSse2(std::uint32_t* d, std::uint16_t* run, const std::uint16_t* in,
                                  const std::uint16_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage16<true>(d, run, in, out, wc, n);
}
void BoxBlurRowAverage32Sse2(std::uint32_t* d, std::uint32_t* run, const std::uint32_t* in,
                             const std::uint32_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage32<false>(d, run, in, out, wc, n);
}
void BoxBlurRowAverage32AlphaSse2(std::uint32_t* d, std::uint32_t* run, const std::uint32_t* in,
                                  const std::uint32_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage32<true>(d, run, in, out, wc, n);
}

const BoxBlurKernels& Sse2BoxBlurKernels() {
  static const BoxBlurKernels k = {BoxBlurColumnAdd16Sse2,  BoxBlurColumnAdd16AlphaSse2,
                                   BoxBlurColumnAdd32Sse2,  BoxBlurColumnAdd32AlphaSse2,
                                   BoxBlurRowAverage16Sse2, BoxBlurRowAverage16AlphaSse2,
                                   BoxBlurRowAverage32Sse2, BoxBlurRowAverage32AlphaSse2};
  return k;
}
