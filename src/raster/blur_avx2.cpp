// AVX2 row-average kernels of the box blur: two pixels per step, their running sums formed
// from one running sum and the first pixel's entering minus leaving column, four channels each
// in 32-bit lanes. Exactly the pixels of the portable kernels.
#include <immintrin.h>


#include "raster/blend_tables.h"
#include "raster/blur.h"

#define VESK_AVX2 __attribute__((target("avx2")))

namespace {

VESK_AVX2 inline __m256i MulHiShift(__m256i n, __m256i m, int shift) {
  // (n * m) >> shift per 32-bit lane, for products below 2^(32 + shift).
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(n, m), shift);
  const __m256i odd = _mm256_slli_epi64(
      _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), _mm256_srli_epi64(m, 32)), shift), 32);
  return _mm256_or_si256(_mm256_and_si256(even, _mm256_set1_epi64x(0xFFFFFFFF)), odd);
}

// Alpha-weighted: colour lanes := min(255, floor(255 c / a)), 0 for a = 0; the alpha lane stays
// a. A correctly rounded single-precision quotient of these small integers is exact where the
// true quotient is an integer and lies more than 1/255 from one otherwise (for quotients up to
// 256, where the error is below 2^-15), so its truncation is the floor.
VESK_AVX2 inline __m256i DivideByAlpha(__m256i avg) {
  const __m256i a = _mm256_shuffle_epi32(avg, 0xFF);
  const __m256 n = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_slli_epi32(avg, 8), avg));
  __m256i q = _mm256_cvttps_epi32(_mm256_div_ps(n, _mm256_cvtepi32_ps(a)));
  q = _mm256_andnot_si256(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()), q);
  q = _mm256_min_epu32(q, _mm256_set1_epi32(255));
  return _mm256_blend_epi32(q, avg, 0x88);
}

// Out of line, so that the compiler keeps the division behind the test for plain averages.
VESK_AVX2 __attribute__((noinline)) void DivideByAlpha2(__m256i* a, __m256i* b) {
  *a = DivideByAlpha(*a);
  *b = DivideByAlpha(*b);
}

// Opaque and clear averages, the bulk of a picture, need no division: 255 c / 255 = c, and an
// alpha of 0 gives 0. True when all pixels of both are such; they are then already final.
VESK_AVX2 inline bool PlainAlpha(__m256i& a, __m256i& b) {
  const __m256i z = _mm256_setzero_si256(), full = _mm256_set1_epi32(255);
  const __m256i alphaA = _mm256_shuffle_epi32(a, 0xFF), alphaB = _mm256_shuffle_epi32(b, 0xFF);
  const __m256i clearA = _mm256_cmpeq_epi32(alphaA, z), clearB = _mm256_cmpeq_epi32(alphaB, z);
  const __m256i plain = _mm256_and_si256(_mm256_or_si256(clearA, _mm256_cmpeq_epi32(alphaA, full)),
                                         _mm256_or_si256(clearB, _mm256_cmpeq_epi32(alphaB, full)));
  if (_mm256_movemask_epi8(plain) != -1) return false;
  a = _mm256_andnot_si256(clearA, a);
  b = _mm256_andnot_si256(clearB, b);
  return true;
}

VESK_AVX2 inline void Unweigh2(__m256i& a, __m256i& b) {
  if (!PlainAlpha(a, b)) DivideByAlpha2(&a, &b);
}

// Exact unsigned division by d >= 2 (see the SSE2 kernels): t = (m n) >> 32,
// q = (t + ((n - t) >> 1)) >> (l - 1).
struct Divider8 {
  __m256i magic;
  __m128i shift;
  VESK_AVX2 explicit Divider8(std::uint32_t d) {
    const int l = 32 - __builtin_clz(d - 1);
    const std::uint64_t m = ((std::uint64_t{1} << 32) * ((std::uint64_t{1} << l) - d)) / d + 1;
    magic = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(m)));
    shift = _mm_cvtsi32_si128(l - 1);
  }
  VESK_AVX2 __m256i Divide(__m256i n) const {
    const __m256i t = MulHiShift(n, magic, 32);
    return _mm256_srl_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(_mm256_sub_epi32(n, t), 1)), shift);
  }
};

VESK_AVX2 inline void StorePair(std::uint32_t* dst, __m256i v) {
  const __m256i w = _mm256_packus_epi32(v, v);
  const __m256i b = _mm256_packus_epi16(w, w);
  const __m128i lo = _mm256_castsi256_si128(b), hi = _mm256_extracti128_si256(b, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi32(lo, hi));
}

template <typename T>
VESK_AVX2 inline __m256i LoadPair(const T* p) {  // two columns' four sums as 32-bit lanes
  if constexpr (sizeof(T) == 2)
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  else
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
template <typename T>
VESK_AVX2 inline __m128i LoadOne(const T* p) {
  if constexpr (sizeof(T) == 2)
    return _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  else
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The averages of two pixels and the running sums after them.
struct Step {
  __m256i averages;
  __m128i next;
};

template <typename T, bool kAlpha>
VESK_AVX2 void RowAverage(std::uint32_t* dst, T* running, const T* in, const T* out,
                          std::int32_t windowCount, std::int32_t count,
                          void (*narrow)(std::uint32_t*, T*, const T*, const T*, std::int32_t,
                                         std::int32_t)) {
  if (count <= 0) return;
  // Short runs (the pass's edge pixels come singly) and a window of one: the SSE2 kernel.
  if (count < 4 || windowCount < 2) {
    narrow(dst, running, in, out, windowCount, count);
    return;
  }
  const __m256i half = _mm256_set1_epi32(windowCount / 2);
  const bool wide = sizeof(T) == 4;
  const Divider8 div(static_cast<std::uint32_t>(wide ? windowCount : 2));
  const __m256i recip = _mm256_set1_epi32(wide ? 0 : 65536 / windowCount);
  __m128i run = LoadOne(running);
  // Averages of the pixels whose running sums are [run | run + first delta].
  auto averages = [&](__m256i d, __m128i r) {
    const __m256i runs = _mm256_add_epi32(_mm256_broadcastsi128_si256(r), _mm256_permute2x128_si256(d, d, 0x08));
    const __m256i n = _mm256_add_epi32(runs, half);
    __m256i avg = wide ? div.Divide(n) : _mm256_srli_epi32(_mm256_mullo_epi32(n, recip), 16);
    return Step{avg, _mm_add_epi32(_mm256_extracti128_si256(runs, 1), _mm256_extracti128_si256(d, 1))};
  };
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const Step first = averages(_mm256_sub_epi32(LoadPair(in + 4 * i), LoadPair(out + 4 * i)), run);
    const Step second = averages(_mm256_sub_epi32(LoadPair(in + 4 * i + 8), LoadPair(out + 4 * i + 8)), first.next);
    run = second.next;
    __m256i a = first.averages, b = second.averages;
    if (kAlpha) Unweigh2(a, b);
    // [p0 p2 | p1 p3] as bytes, then in order.
    const __m256i w = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_setzero_si256());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_unpacklo_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
  }
  for (; i + 2 <= count; i += 2) {
    const Step step = averages(_mm256_sub_epi32(LoadPair(in + 4 * i), LoadPair(out + 4 * i)), run);
    __m256i a = step.averages, unused = step.averages;
    if (kAlpha) Unweigh2(a, unused);
    StorePair(dst + i, a);
    run = step.next;
  }
  if constexpr (sizeof(T) == 2) {
    alignas(16) std::uint32_t r[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(r), run);
    for (int k = 0; k < 4; ++k) running[k] = static_cast<T>(r[k]);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(running), run);
  }
  if (i < count) narrow(dst + i, running, in + 4 * i, out + 4 * i, windowCount, count - i);
}

// Colour weighed by w = A + (A >> 7), alpha by 256, in 16-bit lanes.
VESK_AVX2 inline __m256i Weigh16(__m256i x) {
  const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(x, 0xFF), 0xFF);
  __m256i w = _mm256_add_epi16(a, _mm256_srli_epi16(a, 7));
  w = _mm256_blend_epi16(w, _mm256_set1_epi16(256), 0x88);
  return _mm256_srli_epi16(_mm256_mullo_epi16(x, w), 8);
}

// Eight columns per step: the pixels widened to 16-bit lanes (the 32-bit sums widen again).
template <typename T, bool kAlpha>
VESK_AVX2 void ColumnAdd(T* sums, const std::uint32_t* in, const std::uint32_t* out, std::int32_t count,
                         void (*narrow)(T*, const std::uint32_t*, const std::uint32_t*, std::int32_t)) {
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i)));
    if (kAlpha) {
      a = Weigh16(a);
      b = Weigh16(b);
    }
    T* s = sums + 4 * i;
    if constexpr (sizeof(T) == 2) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(s), _mm256_sub_epi16(_mm256_add_epi16(v, a), b));
    } else {
      for (int h = 0; h < 2; ++h) {
        const __m256i a32 = _mm256_cvtepu16_epi32(h ? _mm256_extracti128_si256(a, 1) : _mm256_castsi256_si128(a));
        const __m256i b32 = _mm256_cvtepu16_epi32(h ? _mm256_extracti128_si256(b, 1) : _mm256_castsi256_si128(b));
        __m256i* p = reinterpret_cast<__m256i*>(s + 8 * h);
        _mm256_storeu_si256(p, _mm256_sub_epi32(_mm256_add_epi32(_mm256_loadu_si256(p), a32), b32));
      }
    }
  }
  if (i < count) narrow(sums + 4 * i, in + i, out + i, count - i);
}

}  // namespace

void BoxBlurColumnAdd16Avx2(std::uint16_t* s, const std::uint32_t* in, const std::uint32_t* out,
                            std::int32_t n) {
  ColumnAdd<std::uint16_t, false>(s, in, out, n, BoxBlurColumnAdd16Sse2);
}
void BoxBlurColumnAdd16AlphaAvx2(std::uint16_t* s, const std::uint32_t* in,
                                 const std::uint32_t* out, std::int32_t n) {
  ColumnAdd<std::uint16_t, true>(s, in, out, n, BoxBlurColumnAdd16AlphaSse2);
}
void BoxBlurColumnAdd32Avx2(std::uint32_t* s, const std::uint32_t* in, const std::uint32_t* out,
                            std::int32_t n) {
  ColumnAdd<std::uint32_t, false>(s, in, out, n, BoxBlurColumnAdd32Sse2);
}
void BoxBlurColumnAdd32AlphaAvx2(std::uint32_t* s, const std::uint32_t* in,
                                 const std::uint32_t* out, std::int32_t n) {
  ColumnAdd<std::uint32_t, true>(s, in, out, n, BoxBlurColumnAdd32AlphaSse2);
}

void BoxBlurRowAverage16Avx2(std::uint32_t* d, std::uint16_t* run, const std::uint16_t* in,
                             const std::uint16_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage<std::uint16_t, false>(d, run, in, out, wc, n, BoxBlurRowAverage16Sse2);
}
void BoxBlurRowAverage16AlphaAvx2(std::uint32_t* d, std::uint16_t* run, const std::uint16_t* in,
                                  const std::uint16_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage<std::uint16_t, true>(d, run, in, out, wc, n, BoxBlurRowAverage16AlphaSse2);
}
void BoxBlurRowAverage32Avx2(std::uint32_t* d, std::uint32_t* run, const std::uint32_t* in,
                             const std::uint32_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage<std::uint32_t, false>(d, run, in, out, wc, n, BoxBlurRowAverage32Sse2);
}
void BoxBlurRowAverage32AlphaAvx2(std::uint32_t* d, std::uint32_t* run, const std::uint32_t* in,
                                  const std::uint32_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage<std::uint32_t, true>(d, run, in, out, wc, n, BoxBlurRowAverage32AlphaSse2);
}

const BoxBlurKernels& Avx2BoxBlurKernels() {
  static const BoxBlurKernels k = {BoxBlurColumnAdd16Avx2,  BoxBlurColumnAdd16AlphaAvx2,
                                   BoxBlurColumnAdd32Avx2,  BoxBlurColumnAdd32AlphaAvx2,
                                   BoxBlurRowAverage16Avx2, BoxBlurRowAverage16AlphaAvx2,
                                   BoxBlurRowAverage32Avx2, BoxBlurRowAverage32AlphaAvx2};
  return k;
}
