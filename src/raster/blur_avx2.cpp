// AVX2 kernels of the box blur: row averages two pixels to a register, four channels each in
// 32-bit lanes, eight pixels a step; column adds four columns a step. Exactly the pixels of
// the portable kernels.
#include <immintrin.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "raster/blur.h"
#include "raster/blur_reciprocal.h"

#define VESK_AVX2 __attribute__((target("avx2")))

namespace {

using blur_detail::CheckedReciprocal;
using blur_detail::kFloatDivisorLimit;
using blur_detail::RoundedUpReciprocal;

// Alpha-weighted result of eight averaged pixels, two to a register (channels in 32-bit
// lanes): each colour c becomes min(255, floor(255 c / a)), 0 for a = 0; alpha stays. With
// c' = min(c, a) the quotient is at most 255, 255 / a is rounded up by one unit in the last
// place, and the product's error above 255 c' / a is below 2^-14 < 1 / a, so its truncation is
// the floor. The alpha lane multiplies by 1.
// kOrdered: colours never above their alpha (weighted averages), so no clamp, and no shortcut
// for opaque and clear pixels, which wide windows mix with the rest too finely for a branch.
template <bool kOrdered = false>
VESK_AVX2 inline void Unweigh8(const __m256 f[4], __m256i v[4]) {
  // Per 128-bit lane: the alphas of the pixels of that lane in the four registers.
  const __m256 alphas = _mm256_shuffle_ps(_mm256_unpackhi_ps(f[0], f[1]),
                                          _mm256_unpackhi_ps(f[2], f[3]), _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 zero = _mm256_setzero_ps();
  // Opaque and clear averages, the bulk of most pictures, need no division: 255 c / 255 = c,
  // and an alpha of 0 gives 0.
  const __m256 plain = _mm256_or_ps(_mm256_cmp_ps(alphas, zero, _CMP_EQ_OQ),
                                    _mm256_cmp_ps(alphas, _mm256_set1_ps(255.0f), _CMP_EQ_OQ));
  if (!kOrdered && _mm256_movemask_ps(plain) == 0xFF) {
    for (int k = 0; k < 4; ++k)
      v[k] = _mm256_cvttps_epi32(_mm256_andnot_ps(
          _mm256_cmp_ps(_mm256_shuffle_ps(f[k], f[k], 0xFF), zero, _CMP_EQ_OQ), f[k]));
    return;
  }
  const __m256 one = _mm256_set1_ps(1.0f);
  __m256 r = _mm256_div_ps(_mm256_set1_ps(255.0f), _mm256_max_ps(alphas, one));
  r = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_castps_si256(r), _mm256_set1_epi32(1)));
  const __m256 m[4] = {_mm256_blend_ps(_mm256_shuffle_ps(r, r, 0x00), one, 0x88),
                       _mm256_blend_ps(_mm256_shuffle_ps(r, r, 0x55), one, 0x88),
                       _mm256_blend_ps(_mm256_shuffle_ps(r, r, 0xAA), one, 0x88),
                       _mm256_blend_ps(_mm256_shuffle_ps(r, r, 0xFF), one, 0x88)};
  for (int k = 0; k < 4; ++k)
    v[k] = _mm256_cvttps_epi32(_mm256_mul_ps(
        kOrdered ? f[k] : _mm256_min_ps(f[k], _mm256_shuffle_ps(f[k], f[k], 0xFF)), m[k]));
}

// Whether eight integer averages, two to a register, all have alpha 0 or 255, which need no
// division (see Unweigh8); if so, those of alpha 0 are cleared.
VESK_AVX2 inline bool Plain8(__m256i v[4]) {
  const __m256i a = _mm256_unpackhi_epi64(_mm256_unpackhi_epi32(v[0], v[1]),
                                          _mm256_unpackhi_epi32(v[2], v[3]));
  const __m256i plain = _mm256_or_si256(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()),
                                        _mm256_cmpeq_epi32(a, _mm256_set1_epi32(255)));
  if (_mm256_movemask_epi8(plain) != -1) return false;
  for (int k = 0; k < 4; ++k)
    v[k] = _mm256_andnot_si256(
        _mm256_shuffle_epi32(_mm256_cmpeq_epi32(v[k], _mm256_setzero_si256()), 0xFF), v[k]);
  return true;
}

// Writes eight pixels from their averages, two to a register [p | p + 1].
VESK_AVX2 inline void Store8(std::uint32_t* dst, const __m256i v[4]) {
  // [p0 p2 p4 p6 | p1 p3 p5 p7] as bytes, then in order.
  const __m256i w =
      _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
  const __m128i lo = _mm256_castsi256_si128(w), hi = _mm256_extracti128_si256(w, 1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi32(lo, hi));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4), _mm_unpackhi_epi32(lo, hi));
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

// Pixels one at a time, four channels in 32-bit lanes, the same arithmetic as the long rows.
template <typename T, bool kAlpha>
VESK_AVX2 void ShortRowAverage(std::uint32_t* dst, T* running, const T* in, const T* out,
                               std::int32_t windowCount, std::int32_t count) {
  constexpr bool kWide = sizeof(T) == 4;
  const __m128i half = _mm_set1_epi32(windowCount / 2);
  const __m128 recipFloat = _mm_set1_ps(kWide ? RoundedUpReciprocal(windowCount) : 0.0f);
  const __m128i recip = _mm_set1_epi32(kWide ? 0 : 65536 / windowCount);
  const __m128 one = _mm_set1_ps(1.0f);
  __m128i run = _mm_add_epi32(LoadOne(running), half);
  for (std::int32_t i = 0; i < count; ++i) {
    __m128i v = kWide ? _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(run), recipFloat))
                      : _mm_mulhi_epu16(run, recip);
    if (kAlpha) {
      const __m128 f = _mm_cvtepi32_ps(v), a = _mm_shuffle_ps(f, f, 0xFF);
      __m128 r = _mm_div_ps(_mm_set1_ps(255.0f), _mm_max_ps(a, one));
      r = _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(r), _mm_set1_epi32(1)));
      v = _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(f, a), _mm_blend_ps(r, one, 0x8)));
    }
    v = _mm_packs_epi32(v, v);
    dst[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
    run = _mm_add_epi32(run, _mm_sub_epi32(LoadOne(in + 4 * i), LoadOne(out + 4 * i)));
  }
  const __m128i r = _mm_sub_epi32(run, half);
  if constexpr (kWide) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(running), r);
  } else {
    alignas(16) std::uint32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), r);
    for (int k = 0; k < 4; ++k) running[k] = static_cast<T>(sums[k]);
  }
}

// Windows from the float reciprocal's limit up to 2^23 pixels (sums below 2^31): the float
// estimate of (S + h) / count is within 2^-14 of the quotient, its truncation at most one off
// the floor, and the remainder S + h - q count, below 0 or at least count, corrects it.
constexpr std::int32_t kCorrectedDivisorLimit = 1 << 23;  // exclusive
// Below this, S + h is below 2^24 and exact in a float, and so is q count (q <= 255, or 256,
// a power of two). The product with the rounded-up reciprocal is then at least
// (S + h) / count and less than 2^-14 above it, so its truncation q is the floor or one more,
// the latter exactly when q count > S + h: checked in floats.
constexpr std::int32_t kFixedDivisorLimit = 65664;  // exclusive; 256.5 * 65664 >= 2^24

// floor(n / count) from the estimate q (at most one off) for n below 2^31.
VESK_AVX2 inline __m256i Corrected(__m256i n, __m256i q, __m256i count) {
  const __m256i rem = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, count));
  return _mm256_sub_epi32(_mm256_add_epi32(q, _mm256_srai_epi32(rem, 31)),
                          _mm256_cmpgt_epi32(rem, _mm256_sub_epi32(count, _mm256_set1_epi32(1))));
}

// Eight pixels a step, two to a register [p | p + 1]. The running sums, with h added, sit in
// both halves of a register; the next pair's sums are one addition away, so the chain from
// pixel to pixel stays short.
template <typename T, bool kAlpha, bool kCorrected = false, bool kFixed = false>
VESK_AVX2 void RowAverage(std::uint32_t* dst, T* running, const T* in, const T* out,
                          std::int32_t windowCount, std::int32_t count,
                          void (*narrow)(std::uint32_t*, T*, const T*, const T*, std::int32_t,
                                         std::int32_t)) {
  constexpr bool kWide = sizeof(T) == 4;
  if (count <= 0) return;
  // Past the float reciprocal's limit, counts whose reciprocal still divides exactly.
  bool checked = false;
  if constexpr (kWide && !kCorrected && !kFixed) {
    if (windowCount >= kFloatDivisorLimit && windowCount < kFixedDivisorLimit && count >= 8) {
      checked = CheckedReciprocal(windowCount) != 0;
      if (!checked) {
        RowAverage<T, kAlpha, false, true>(dst, running, in, out, windowCount, count, narrow);
        return;
      }
    }
    if (windowCount >= kFixedDivisorLimit && windowCount < kCorrectedDivisorLimit && count >= 8) {
      RowAverage<T, kAlpha, true>(dst, running, in, out, windowCount, count, narrow);
      return;
    }
  }
  // A window of one, windows too large for the float reciprocal (short runs of them, or
  // beyond the corrected estimate), and short runs of the 16-bit pass (whose SSE2 kernel is
  // the cheaper one there): the SSE2 kernel.
  if (windowCount < 2 ||
      (kWide && !kCorrected && !kFixed && windowCount >= kFloatDivisorLimit && !checked) ||
      (!kWide && count < 8)) {
    narrow(dst, running, in, out, windowCount, count);
    return;
  }
  if (count < 8) {  // the pass's edge pixels come singly: one at a time, without a second call
    ShortRowAverage<T, kAlpha>(dst, running, in, out, windowCount, count);
    return;
  }
  const __m256i half = _mm256_set1_epi32(windowCount / 2);
  const __m256 recipFloat = _mm256_set1_ps(
      kCorrected ? 1.0f / static_cast<float>(windowCount)
                 : kWide ? RoundedUpReciprocal(windowCount) : 0.0f);
  const __m256i countLanes = _mm256_set1_epi32(windowCount);
  const __m256 countFloat = _mm256_set1_ps(static_cast<float>(windowCount));
  // floor from the truncated estimate q of n / count (kFixed): q - 1 when q count > n.
  auto fixed = [&](__m256 q, __m256 n) {
    const __m256 over = _mm256_cmp_ps(_mm256_mul_ps(q, countFloat), n, _CMP_GT_OQ);
    return _mm256_sub_ps(q, _mm256_and_ps(over, _mm256_set1_ps(1.0f)));
  };
  const __m256i recip = _mm256_set1_epi32(kWide ? 0 : 65536 / windowCount);
  __m256i run = _mm256_add_epi32(_mm256_broadcastsi128_si256(LoadOne(running)), half);
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i v[4];
    __m256 f[4];  // alpha-weighted: the averages as floats, for the division by alpha
    for (int k = 0; k < 4; ++k) {
      const std::size_t at = 4 * static_cast<std::size_t>(i + 2 * k);
      const __m256i d = _mm256_sub_epi32(LoadPair(in + at), LoadPair(out + at));
      // [run | run + d0]; then run + d0 + d1 in both halves.
      const __m256i n = _mm256_add_epi32(run, _mm256_permute2x128_si256(d, d, 0x08));
      run = _mm256_add_epi32(run, _mm256_add_epi32(d, _mm256_permute2x128_si256(d, d, 0x01)));
      if (kCorrected) {
        v[k] = Corrected(n, _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), recipFloat)),
                         countLanes);
      } else if (!kWide) {
        // Sums below 2^16 in 32-bit lanes: the high half of the 16-bit product is (n r) >> 16.
        v[k] = _mm256_mulhi_epu16(n, recip);
      } else if (kAlpha || kFixed) {
        const __m256 nf = _mm256_cvtepi32_ps(n);
        f[k] = _mm256_round_ps(_mm256_mul_ps(nf, recipFloat),
                               _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        if (kFixed) f[k] = fixed(f[k], nf);
        if (!kAlpha) v[k] = _mm256_cvttps_epi32(f[k]);
      } else {
        v[k] = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), recipFloat));
      }
    }
    if (kAlpha) {
      // Averages in integers: those of alpha 0 and 255 need no division.
      if (kCorrected || !kWide) {
        if (!Plain8(v)) {
          for (int k = 0; k < 4; ++k) f[k] = _mm256_cvtepi32_ps(v[k]);
          Unweigh8(f, v);
        }
      } else {
        Unweigh8(f, v);
      }
    }
    Store8(dst + i, v);
  }
  const __m128i r = _mm_sub_epi32(_mm256_castsi256_si128(run), _mm256_castsi256_si128(half));
  if constexpr (sizeof(T) == 2) {
    alignas(16) std::uint32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), r);
    for (int k = 0; k < 4; ++k) running[k] = static_cast<T>(sums[k]);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(running), r);
  }
  if (i < count) {
    if (kCorrected || kFixed)
      narrow(dst + i, running, in + 4 * i, out + 4 * i, windowCount, count - i);
    else
      ShortRowAverage<T, kAlpha>(dst + i, running, in + 4 * i, out + 4 * i, windowCount, count - i);
  }
}

// Contributions of four pixels to the column sums, one 16-bit lane a channel, as in the SSE2
// kernels: alpha-weighted, the high half of (c << 8) * weight with weight floor(258 A / 256)
// for the colours and 256 for the alpha.
template <bool kAlpha>
VESK_AVX2 inline __m256i Contribution(const std::uint32_t* p) {
  const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  if (!kAlpha) return c;
  const __m256i shifted = _mm256_slli_epi16(c, 8);
  const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shifted, 0xFF), 0xFF);
  const __m256i w = _mm256_add_epi16(
      _mm256_mulhi_epu16(alpha, _mm256_setr_epi16(258, 258, 258, 0, 258, 258, 258, 0, 258, 258,
                                                  258, 0, 258, 258, 258, 0)),
      _mm256_setr_epi16(0, 0, 0, 256, 0, 0, 0, 256, 0, 0, 0, 256, 0, 0, 0, 256));
  return _mm256_mulhi_epu16(shifted, w);
}

// Four columns per step: entering minus leaving contributions in signed 16-bit lanes, added to
// the sums (sign-extended for the 32-bit sums).
template <typename T, bool kAlpha>
VESK_AVX2 void ColumnAdd(T* sums, const std::uint32_t* in, const std::uint32_t* out, std::int32_t count,
                         void (*narrow)(T*, const std::uint32_t*, const std::uint32_t*, std::int32_t)) {
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256i d = _mm256_sub_epi16(Contribution<kAlpha>(in + i), Contribution<kAlpha>(out + i));
    T* s = sums + 4 * i;
    if constexpr (sizeof(T) == 2) {
      __m256i* p = reinterpret_cast<__m256i*>(s);
      _mm256_storeu_si256(p, _mm256_add_epi16(_mm256_loadu_si256(p), d));
    } else {
      __m256i* p = reinterpret_cast<__m256i*>(s);
      _mm256_storeu_si256(p, _mm256_add_epi32(_mm256_loadu_si256(p),
                                              _mm256_cvtepi16_epi32(_mm256_castsi256_si128(d))));
      _mm256_storeu_si256(p + 1, _mm256_add_epi32(_mm256_loadu_si256(p + 1),
                                                  _mm256_cvtepi16_epi32(_mm256_extracti128_si256(d, 1))));
    }
  }
  if (i < count) narrow(sums + 4 * i, in + i, out + i, count - i);
}

// Separate averages, eight pixels a step, two to a register, each pixel's count spread over
// its four lanes. 16-bit sums: (S + h) * floor(65536 / count) >> 16 in 32-bit lanes (below
// 2^24), the reciprocal by a float division (exact: 65536 / count is whole or at least
// 1 / count away from the next whole number, and below 2^17). 32-bit sums of counts below
// 2^23: the corrected float estimate (see Corrected). Larger counts: the SSE2 kernel.
template <typename T, bool kAlpha>
VESK_AVX2 void AverageSums(std::uint32_t* dst, const T* sums, const std::int32_t* counts,
                           std::int32_t n, void (*narrow)(std::uint32_t*, const T*,
                                                          const std::int32_t*, std::int32_t)) {
  constexpr bool kWide = sizeof(T) == 4;
  std::int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(counts + i));
    if (kWide && _mm256_movemask_epi8(_mm256_cmpgt_epi32(c, _mm256_set1_epi32((1 << 23) - 1))))
      break;
    const __m256 cf = _mm256_cvtepi32_ps(c);
    const __m256 rf = _mm256_div_ps(_mm256_set1_ps(kWide ? 1.0f : 65536.0f), cf);
    const __m256i recip = _mm256_cvttps_epi32(rf);
    __m256i v[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i idx = _mm256_setr_epi32(2 * k, 2 * k, 2 * k, 2 * k, 2 * k + 1, 2 * k + 1,
                                            2 * k + 1, 2 * k + 1);
      const __m256i ck = _mm256_permutevar8x32_epi32(c, idx);
      const __m256i s =
          _mm256_add_epi32(LoadPair(sums + 4 * (i + 2 * k)), _mm256_srli_epi32(ck, 1));
      if constexpr (!kWide) {
        v[k] = _mm256_srli_epi32(
            _mm256_mullo_epi32(s, _mm256_permutevar8x32_epi32(recip, idx)), 16);
      } else {
        v[k] = Corrected(s, _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(s),
                                                             _mm256_permutevar8x32_ps(rf, idx))),
                         ck);
      }
    }
    if (kAlpha && !Plain8(v)) {
      __m256 f[4];
      for (int k = 0; k < 4; ++k) f[k] = _mm256_cvtepi32_ps(v[k]);
      Unweigh8(f, v);
    }
    Store8(dst + i, v);
  }
  if (i < n) narrow(dst + i, sums + 4 * i, counts + i, n - i);
}

// Weighs four entering pixels a step once: their contributions replace the ring's in the sums
// and in the ring.
VESK_AVX2 void WeighRow(std::uint16_t* sums, std::uint32_t* ring, const std::uint32_t* in,
                        std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256i w = Contribution<true>(in + i);
    __m128i* held = reinterpret_cast<__m128i*>(ring + i);
    __m256i* s = reinterpret_cast<__m256i*>(sums + 4 * i);
    _mm256_storeu_si256(s, _mm256_add_epi16(_mm256_loadu_si256(s),
                                            _mm256_sub_epi16(w, _mm256_cvtepu8_epi16(_mm_loadu_si128(held)))));
    const __m256i bytes = _mm256_packus_epi16(w, w);  // [w0..7 w0..7 | w8..15 w8..15]
    _mm_storeu_si128(held, _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
  }
  if (i < count) BoxBlurWeighRowSse2(sums + 4 * i, ring + i, in + i, count - i);
}

// Row averages of the weighing pass, eight pixels a step, two to a register [p | p + 1] with
// four 32-bit lanes each; each pixel's h and divisor from its own entry (the first for a
// uniform run). 16-bit pass: sums below 2^16, the high half of the 16-bit product is
// (n r) >> 16. 32-bit pass: the float estimate and its check of the SSE2 kernel. The rest of a
// run goes to the SSE2 kernel.
template <bool kWide, bool kUniform, bool kCheck = true>
VESK_AVX2 void RowAverageWeighed(std::uint32_t* dst, std::uint32_t* running,
                                 const std::uint16_t* in, const std::uint16_t* out,
                                 const BoxBlurDivisors& div, std::int32_t count) {
  const __m256i z = _mm256_setzero_si256();
  auto pairOf16 = [](const std::uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  };
  auto signedPairOf16 = [](const std::uint16_t* p) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  };
  auto uniform16 = [](const std::uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  };
  const __m256i halfU =
      !kUniform ? z
      : kWide   ? _mm256_cvttps_epi32(_mm256_set1_ps(div.floatHalves[0]))
                : uniform16(div.halves);
  // A uniform run keeps h in its running sums.
  __m256i run = _mm256_add_epi32(
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(running))), halfU);
  const __m256i recipU = kUniform && !kWide ? uniform16(div.reciprocals) : z;
  const __m256 mulU = _mm256_set1_ps(kUniform && kWide ? div.multipliers[0] : 0.0f);
  const __m256 countU = _mm256_set1_ps(kUniform && kWide ? div.floatCounts[0] : 0.0f);
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i v[4];
    __m256 f[4];
    for (int k = 0; k < 4; ++k) {
      const std::size_t at = 4 * static_cast<std::size_t>(i + 2 * k);
      // The biased column sums, read signed, differ as the sums do.
      const __m256i d = _mm256_sub_epi32(signedPairOf16(in + at), signedPairOf16(out + at));
      // [run | run + d0] + h; then run + d0 + d1 in both halves.
      __m256i n = _mm256_add_epi32(run, _mm256_permute2x128_si256(d, d, 0x08));
      if (!kUniform && !kWide) n = _mm256_add_epi32(n, pairOf16(div.halves + at));
      run = _mm256_add_epi32(run, _mm256_add_epi32(d, _mm256_permute2x128_si256(d, d, 0x01)));
      if constexpr (!kWide) {
        v[k] = _mm256_mulhi_epu16(n, kUniform ? recipU : pairOf16(div.reciprocals + at));
      } else {
        const __m256 m = kUniform ? mulU : _mm256_loadu_ps(div.multipliers + at);
        const __m256 c = kUniform ? countU : _mm256_loadu_ps(div.floatCounts + at);
        __m256 nf = _mm256_cvtepi32_ps(n);
        if (!kUniform) nf = _mm256_add_ps(nf, _mm256_loadu_ps(div.floatHalves + at));
        const __m256 q = _mm256_round_ps(_mm256_mul_ps(nf, m), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        if (kCheck) {
          const __m256 over = _mm256_cmp_ps(_mm256_mul_ps(q, c), nf, _CMP_GT_OQ);
          f[k] = _mm256_sub_ps(q, _mm256_and_ps(over, _mm256_set1_ps(1.0f)));
        } else {
          f[k] = q;
        }
      }
    }
    if constexpr (kWide) {
      Unweigh8<true>(f, v);
    } else if (!Plain8(v)) {
      for (int k = 0; k < 4; ++k) f[k] = _mm256_cvtepi32_ps(v[k]);
      Unweigh8<true>(f, v);
    }
    Store8(dst + i, v);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(running),
                   _mm256_castsi256_si128(_mm256_sub_epi32(run, halfU)));
  if (i < count)
    (kWide ? BoxBlurRowAverageWeighed32Sse2 : BoxBlurRowAverageWeighed16Sse2)(
        dst + i, running, in + 4 * i, out + 4 * i, Advanced(div, kUniform, i), kUniform, count - i);
}

}  // namespace

void BoxBlurAverageSums16Avx2(std::uint32_t* d, const std::uint16_t* s, const std::int32_t* c,
                              std::int32_t n) {
  AverageSums<std::uint16_t, false>(d, s, c, n, BoxBlurAverageSums16Sse2);
}
void BoxBlurAverageSums16AlphaAvx2(std::uint32_t* d, const std::uint16_t* s,
                                   const std::int32_t* c, std::int32_t n) {
  AverageSums<std::uint16_t, true>(d, s, c, n, BoxBlurAverageSums16AlphaSse2);
}
void BoxBlurAverageSums32Avx2(std::uint32_t* d, const std::uint32_t* s, const std::int32_t* c,
                              std::int32_t n) {
  AverageSums<std::uint32_t, false>(d, s, c, n, BoxBlurAverageSums32Sse2);
}
void BoxBlurAverageSums32AlphaAvx2(std::uint32_t* d, const std::uint32_t* s,
                                   const std::int32_t* c, std::int32_t n) {
  AverageSums<std::uint32_t, true>(d, s, c, n, BoxBlurAverageSums32AlphaSse2);
}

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

void BoxBlurWeighRowAvx2(std::uint16_t* s, std::uint32_t* ring, const std::uint32_t* in,
                         std::int32_t n) {
  WeighRow(s, ring, in, n);
}
void BoxBlurRowAverageWeighed16Avx2(std::uint32_t* d, std::uint32_t* run, const std::uint16_t* in,
                                    const std::uint16_t* out, const BoxBlurDivisors& div,
                                    bool uniform, std::int32_t n) {
  if (uniform)
    RowAverageWeighed<false, true>(d, run, in, out, div, n);
  else
    RowAverageWeighed<false, false>(d, run, in, out, div, n);
}
void BoxBlurRowAverageWeighed32Avx2(std::uint32_t* d, std::uint32_t* run, const std::uint16_t* in,
                                    const std::uint16_t* out, const BoxBlurDivisors& div,
                                    bool uniform, std::int32_t n) {
  if (!uniform)
    RowAverageWeighed<true, false>(d, run, in, out, div, n);
  else if (div.counts[0] < kFloatDivisorLimit || CheckedReciprocal(div.counts[0]) == div.multipliers[0])
    RowAverageWeighed<true, true, false>(d, run, in, out, div, n);
  else
    RowAverageWeighed<true, true>(d, run, in, out, div, n);
}

// Eight pixels a step leave too little room to weigh alongside: one kernel after the other.
void BoxBlurRowAverageWeigh32Avx2(std::uint32_t* d, std::uint32_t* run, const std::uint16_t* in,
                                  std::uint16_t* out, const BoxBlurDivisors& div, std::int32_t n,
                                  std::uint32_t* ring, const std::uint32_t* weighed) {
  BoxBlurRowAverageWeighed32Avx2(d, run, in, out, div, true, n);
  BoxBlurWeighRowAvx2(out, ring, weighed, n);
}

const BoxBlurKernels& Avx2BoxBlurKernels() {
  static const BoxBlurKernels k = {BoxBlurColumnAdd16Avx2,  BoxBlurColumnAdd16AlphaAvx2,
                                   BoxBlurColumnAdd32Avx2,  BoxBlurColumnAdd32AlphaAvx2,
                                   BoxBlurRowAverage16Avx2, BoxBlurRowAverage16AlphaAvx2,
                                   BoxBlurRowAverage32Avx2, BoxBlurRowAverage32AlphaAvx2,
                                   BoxBlurAverageSums16Avx2, BoxBlurAverageSums16AlphaAvx2,
                                   BoxBlurAverageSums32Avx2, BoxBlurAverageSums32AlphaAvx2,
                                   BoxBlurWeighRowAvx2, BoxBlurRowAverageWeighed16Avx2,
                                   BoxBlurRowAverageWeighed32Avx2, BoxBlurRowAverageWeigh32Avx2};
  return k;
}
