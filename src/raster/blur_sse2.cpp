// SSE2 versions of the box-blur row kernels: the four channel sums of a column or of the
// running window sit in one register; results are exactly those of the portable kernels.
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "raster/blur.h"
#include "raster/blur_reciprocal.h"

namespace {

using blur_detail::CheckedReciprocal;
using blur_detail::kFloatDivisorLimit;
using blur_detail::RoundedUpReciprocal;

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Contributions of two pixels (the low or high half of four) to the column sums, one 16-bit
// lane a channel. Alpha-weighted: floor(c w / 256) with w = A + (A >> 7) = floor(258 A / 256)
// for the colours and A for the alpha, each the high half of the product (c << 8) * weight,
// the alpha's weight being 256.
template <bool kAlpha, bool kHigh>
inline __m128i Contribution(__m128i p) {
  const __m128i z = _mm_setzero_si128();
  if (!kAlpha) return kHigh ? _mm_unpackhi_epi8(p, z) : _mm_unpacklo_epi8(p, z);
  const __m128i shifted = kHigh ? _mm_unpackhi_epi8(z, p) : _mm_unpacklo_epi8(z, p);
  const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(shifted, 0xFF), 0xFF);
  const __m128i w = _mm_add_epi16(
      _mm_mulhi_epu16(alpha, _mm_set_epi16(0, 258, 258, 258, 0, 258, 258, 258)),
      _mm_set_epi16(256, 0, 0, 0, 256, 0, 0, 0));
  return _mm_mulhi_epu16(shifted, w);
}

// Entering minus leaving contribution of four columns: two registers of two columns each,
// signed 16-bit lanes (-255 .. 255).
template <bool kAlpha>
inline void Deltas(const std::uint32_t* in, const std::uint32_t* out, __m128i& lo, __m128i& hi) {
  const __m128i i = Load(in), o = Load(out);
  lo = _mm_sub_epi16(Contribution<kAlpha, false>(i), Contribution<kAlpha, false>(o));
  hi = _mm_sub_epi16(Contribution<kAlpha, true>(i), Contribution<kAlpha, true>(o));
}

template <bool kAlpha>
void ColumnAdd16(std::uint16_t* sums, const std::uint32_t* in, const std::uint32_t* out,
                 std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i lo, hi;
    Deltas<kAlpha>(in + i, out + i, lo, hi);
    std::uint16_t* s = sums + 4 * i;
    Store(s, _mm_add_epi16(Load(s), lo));
    Store(s + 8, _mm_add_epi16(Load(s + 8), hi));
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
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i lo, hi;
    Deltas<kAlpha>(in + i, out + i, lo, hi);
    std::uint32_t* s = sums + 4 * i;
    // Sign-extended to 32 bits: the 16-bit delta in the high half, shifted down.
    Store(s, _mm_add_epi32(Load(s), _mm_srai_epi32(_mm_unpacklo_epi16(lo, lo), 16)));
    Store(s + 4, _mm_add_epi32(Load(s + 4), _mm_srai_epi32(_mm_unpackhi_epi16(lo, lo), 16)));
    Store(s + 8, _mm_add_epi32(Load(s + 8), _mm_srai_epi32(_mm_unpacklo_epi16(hi, hi), 16)));
    Store(s + 12, _mm_add_epi32(Load(s + 12), _mm_srai_epi32(_mm_unpackhi_epi16(hi, hi), 16)));
  }
  if (i < count) {
    if (kAlpha)
      BoxBlurColumnAdd32Alpha(sums + 4 * i, in + i, out + i, count - i);
    else
      BoxBlurColumnAdd32(sums + 4 * i, in + i, out + i, count - i);
  }
}

// Averages of alpha 255 keep their colours and those of alpha 0 become 0: no division for
// either, and they are the bulk of most pictures, opaque inside and clear outside. True, with
// the clear ones cleared, when two pairs of averages in 16-bit lanes are all such.
inline bool Plain2x2(__m128i& a, __m128i& b) {
  const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi16(255);
  const __m128i clearA = _mm_cmpeq_epi16(a, z), clearB = _mm_cmpeq_epi16(b, z);
  const __m128i plain = _mm_and_si128(_mm_or_si128(clearA, _mm_cmpeq_epi16(a, full)),
                                      _mm_or_si128(clearB, _mm_cmpeq_epi16(b, full)));
  if ((_mm_movemask_epi8(plain) & 0xC0C0) != 0xC0C0) return false;
  a = _mm_andnot_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(clearA, 0xFF), 0xFF), a);
  b = _mm_andnot_si128(_mm_shufflehi_epi16(_mm_shufflelo_epi16(clearB, 0xFF), 0xFF), b);
  return true;
}

// Whether four averaged pixels, as bytes, all have alpha 0 or 255: their colours are then
// final (a colour never exceeds its alpha, so alpha 0 has colour 0).
inline bool PlainAlphas(__m128i px) {
  const __m128i plain = _mm_or_si128(_mm_cmpeq_epi8(px, _mm_setzero_si128()),
                                     _mm_cmpeq_epi8(px, _mm_set1_epi8(-1)));
  return (_mm_movemask_epi8(plain) & 0x8888) == 0x8888;
}

// Two averaged pixels in 16-bit lanes, alpha-weighted result in integers: with
// R = ceil(255 * 2^16 / a) = Rhi * 2^16 + Rlo, floor(c R / 2^16) = c Rhi + mulhi(c, Rlo) exceeds
// 255 c / a by less than c / 2^16 <= a / 2^16 < 1 / a, and the fraction of 255 c / a is at most
// 1 - 1 / a, so it is floor(255 c / a) for c <= a. The alpha lane multiplies by 1; a = 0 gives 0.
struct alignas(16) UnweighFactors {
  std::uint16_t lo[4], hi[4];
};

const UnweighFactors* UnweighTable() {
  static const std::array<UnweighFactors, 256> table = [] {
    std::array<UnweighFactors, 256> t{};
    for (std::uint32_t a = 0; a < 256; ++a) {
      const std::uint32_t r = a == 0 ? 0 : (255u * 65536u + a - 1) / a;
      for (int k = 0; k < 3; ++k) {
        t[a].lo[k] = static_cast<std::uint16_t>(r & 0xFFFF);
        t[a].hi[k] = static_cast<std::uint16_t>(r >> 16);
      }
      t[a].hi[3] = 1;
    }
    return t;
  }();
  return table.data();
}

// kOrdered: the caller's colours never exceed their alpha (weighted sums never do, nor their
// averages), so no clamp.
template <bool kOrdered = false>
inline __m128i Unweigh16(__m128i v, const UnweighFactors* table) {
  const __m128i f0 = Load(&table[_mm_extract_epi16(v, 3)]);
  const __m128i f1 = Load(&table[_mm_extract_epi16(v, 7)]);
  const __m128i c =
      kOrdered ? v : _mm_min_epi16(v, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF));
  return _mm_add_epi16(_mm_mullo_epi16(c, _mm_unpackhi_epi64(f0, f1)),
                       _mm_mulhi_epu16(c, _mm_unpacklo_epi64(f0, f1)));
}

// Unweighs four averages whose colours never exceed their alpha: a holds pixels 0 and 1 and b
// pixels 2 and 3 in 16-bit lanes, px all four as bytes. The alphas come out through general
// registers, which is cheaper than taking out words one by one.
inline __m128i Unweigh4(__m128i a, __m128i b, __m128i px, const UnweighFactors* table) {
  const auto lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(px));
  const auto hi = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(px, px)));
  const UnweighFactors& f0 = table[(lo >> 24) & 0xFF];
  const UnweighFactors& f1 = table[lo >> 56];
  const UnweighFactors& f2 = table[(hi >> 24) & 0xFF];
  const UnweighFactors& f3 = table[hi >> 56];
  auto both = [](const std::uint16_t* x, const std::uint16_t* y) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)));
  };
  a = _mm_add_epi16(_mm_mullo_epi16(a, both(f0.hi, f1.hi)), _mm_mulhi_epu16(a, both(f0.lo, f1.lo)));
  b = _mm_add_epi16(_mm_mullo_epi16(b, both(f2.hi, f3.hi)), _mm_mulhi_epu16(b, both(f2.lo, f3.lo)));
  return _mm_packus_epi16(a, b);
}

// Writes the pixels of n <= 4 averages (channels in 32-bit lanes, unused ones 0).
template <bool kAlpha>
inline void Finish(std::uint32_t* dst, __m128i v0, __m128i v1, __m128i v2, __m128i v3, int n) {
  __m128i a = _mm_packs_epi32(v0, v1), b = _mm_packs_epi32(v2, v3);
  if (kAlpha && !Plain2x2(a, b)) {
    const UnweighFactors* table = UnweighTable();
    a = Unweigh16(a, table);
    b = Unweigh16(b, table);
  }
  const __m128i px = _mm_packus_epi16(a, b);
  if (n == 4) {
    Store(dst, px);
  } else if (n == 1) {  // the pass's edge pixels come singly
    *dst = static_cast<std::uint32_t>(_mm_cvtsi128_si32(px));
  } else {
    alignas(16) std::uint32_t tmp[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), px);
    std::memcpy(dst, tmp, 4 * static_cast<std::size_t>(n));
  }
}

// 16-bit pass: ((S + h) * floor(65536 / count)) >> 16 in 16-bit lanes, two pixels a register.
// The running sums are kept with h added, [run | run] in both halves.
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
  const __m128i half = _mm_set1_epi16(static_cast<short>(windowCount / 2));
  const __m128i recip = _mm_set1_epi16(static_cast<short>(65536 / windowCount));
  const __m128i z = _mm_setzero_si128();
  const UnweighFactors* table = kAlpha ? UnweighTable() : nullptr;
  const __m128i start = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(running));
  __m128i run = _mm_add_epi16(_mm_unpacklo_epi64(start, start), half);
  // Sums of two pixels [run | run + d0] and the running sums after both.
  auto pair = [&](const std::uint16_t* i, const std::uint16_t* o) {
    const __m128i d = _mm_sub_epi16(Load(i), Load(o));
    const __m128i sums = _mm_mulhi_epu16(_mm_add_epi16(run, _mm_slli_si128(d, 8)), recip);
    run = _mm_add_epi16(run, _mm_add_epi16(d, _mm_shuffle_epi32(d, 0x4E)));
    return sums;
  };
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i a = pair(in + 4 * i, out + 4 * i), b = pair(in + 4 * i + 8, out + 4 * i + 8);
    if (kAlpha && !Plain2x2(a, b)) {
      a = Unweigh16(a, table);
      b = Unweigh16(b, table);
    }
    Store(dst + i, _mm_packus_epi16(a, b));
  }
  if (i < count) {
    const int n = count - i;
    __m128i v[4] = {z, z, z, z};
    for (int k = 0; k < n; ++k) {
      const __m128i d = _mm_sub_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 4 * (i + k))),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + 4 * (i + k))));
      v[k] = _mm_unpacklo_epi16(_mm_mulhi_epu16(run, recip), z);
      run = _mm_add_epi16(run, _mm_unpacklo_epi64(d, d));
    }
    Finish<kAlpha>(dst + i, v[0], v[1], v[2], v[3], n);
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(running), _mm_sub_epi16(run, half));
}

// Exact unsigned 32-bit division by a constant d >= 2 through a multiply: with
// 2^(l-1) < d <= 2^l and m = floor(2^32 (2^l - d) / d) + 1, n / d = (t + ((n - t) >> 1)) >> (l - 1)
// where t = (m n) >> 32. For windows too large for the float reciprocal.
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

// The pass calls the kernel once per pixel near the view's edges, with a handful of window
// counts; a small direct-mapped cache keeps their reciprocals.
float CachedReciprocal(std::int32_t d) {
  struct Entry {
    std::int32_t count = 0;
    float reciprocal = 0;
  };
  thread_local Entry cache[256];
  Entry& e = cache[d & 255];
  if (e.count != d) {
    e.reciprocal = RoundedUpReciprocal(d);
    e.count = d;
  }
  return e.reciprocal;
}

// Floor of four biased sums by the window count: a float multiply for the usual windows.
struct FloatQuotient {
  __m128 r;
  explicit FloatQuotient(std::int32_t d) : r(_mm_set1_ps(CachedReciprocal(d))) {}
  explicit FloatQuotient(float reciprocal) : r(_mm_set1_ps(reciprocal)) {}
  __m128i Divide(__m128i n) const { return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(n), r)); }
};

// The same for counts from the float reciprocal's limit up to 65663: S + h and q count are
// exact in floats there, the estimate q is the floor or one more, and q count > S + h says
// which (see the AVX2 kernels).
struct FixedQuotient {
  __m128 r, count;
  explicit FixedQuotient(std::int32_t d)
      : r(_mm_set1_ps(CachedReciprocal(d))), count(_mm_set1_ps(static_cast<float>(d))) {}
  __m128i Divide(__m128i n) const {
    const __m128 nf = _mm_cvtepi32_ps(n);
    const __m128i q = _mm_cvttps_epi32(_mm_mul_ps(nf, r));
    const __m128 over = _mm_cmpgt_ps(_mm_mul_ps(_mm_cvtepi32_ps(q), count), nf);
    return _mm_add_epi32(q, _mm_castps_si128(over));
  }
};
constexpr std::int32_t kFixedDivisorLimit = 65664;  // exclusive

// 32-bit pass: floor((S + h) / count); the running sums are kept with h added.
template <bool kAlpha, typename Div>
void RowAverage32With(const Div& div, std::uint32_t* dst, std::uint32_t* running,
                      const std::uint32_t* in, const std::uint32_t* out, std::int32_t windowCount,
                      std::int32_t count) {
  const __m128i half = _mm_set1_epi32(windowCount / 2);
  __m128i run = _mm_add_epi32(Load(running), half);
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const std::uint32_t* pi = in + 4 * i;
    const std::uint32_t* po = out + 4 * i;
    const __m128i n0 = run;
    const __m128i n1 = _mm_add_epi32(n0, _mm_sub_epi32(Load(pi), Load(po)));
    const __m128i n2 = _mm_add_epi32(n1, _mm_sub_epi32(Load(pi + 4), Load(po + 4)));
    const __m128i n3 = _mm_add_epi32(n2, _mm_sub_epi32(Load(pi + 8), Load(po + 8)));
    run = _mm_add_epi32(n3, _mm_sub_epi32(Load(pi + 12), Load(po + 12)));
    Finish<kAlpha>(dst + i, div.Divide(n0), div.Divide(n1), div.Divide(n2), div.Divide(n3), 4);
  }
  if (i < count) {
    const int n = count - i;
    const __m128i z = _mm_setzero_si128();
    __m128i v[4] = {z, z, z, z};
    for (int k = 0; k < n; ++k) {
      v[k] = div.Divide(run);
      run = _mm_add_epi32(run, _mm_sub_epi32(Load(in + 4 * (i + k)), Load(out + 4 * (i + k))));
    }
    Finish<kAlpha>(dst + i, v[0], v[1], v[2], v[3], n);
  }
  Store(running, _mm_sub_epi32(run, half));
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
  if (windowCount < kFloatDivisorLimit)
    RowAverage32With<kAlpha>(FloatQuotient(windowCount), dst, running, in, out, windowCount,
                             count);
  else if (const float r = windowCount < kFixedDivisorLimit ? CheckedReciprocal(windowCount) : 0)
    RowAverage32With<kAlpha>(FloatQuotient(r), dst, running, in, out, windowCount, count);
  else if (windowCount < kFixedDivisorLimit)
    RowAverage32With<kAlpha>(FixedQuotient(windowCount), dst, running, in, out, windowCount,
                             count);
  else
    RowAverage32With<kAlpha>(Divider(static_cast<std::uint32_t>(windowCount)), dst, running, in,
                             out, windowCount, count);
}

// The average of four sums of one pixel over its own window count, channels in 32-bit lanes,
// through doubles. 16-bit pass: (S + h) * floor(65536 / count) is below 2^33, so the product
// and its scaling by 2^-16 are exact. 32-bit pass: (S + h + 0.5) / count lies at least
// 0.5 / count away from every integer, and the two roundings of (S + h + 0.5) * fl(1 / count)
// move it by less than 2^32 * 2^-52 / count, so its truncation is floor((S + h) / count).
template <typename T>
inline __m128i AverageOf(const T* sums, std::int32_t count) {
  const __m128i half = _mm_set1_epi32(count / 2);
  __m128d lo, hi, m;
  if constexpr (sizeof(T) == 2) {
    const __m128i n = _mm_add_epi32(
        _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums)),
                           _mm_setzero_si128()),
        half);
    lo = _mm_cvtepi32_pd(n);
    hi = _mm_cvtepi32_pd(_mm_shuffle_epi32(n, 0xEE));
    m = _mm_set1_pd(static_cast<double>(65536 / count) * (1.0 / 65536.0));
  } else {
    // Unsigned sums up to 2^32 - 1: biased into the signed range and back, with the 0.5.
    const __m128i n = _mm_xor_si128(_mm_add_epi32(Load(sums), half),
                                    _mm_set1_epi32(static_cast<int>(0x80000000u)));
    const __m128d bias = _mm_set1_pd(2147483648.5);
    lo = _mm_add_pd(_mm_cvtepi32_pd(n), bias);
    hi = _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(n, 0xEE)), bias);
    m = _mm_set1_pd(1.0 / count);
  }
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(lo, m)),
                            _mm_cvttpd_epi32(_mm_mul_pd(hi, m)));
}

// Four pixels of the 32-bit pass with counts below 65664: one float division for their four
// reciprocals, rounded up by one unit in the last place so that each estimate is the floor or
// one more, and the check q count > S + h in floats, exact there (see FixedQuotient).
inline void FloatAverages4(const std::uint32_t* sums, const std::int32_t* counts, __m128i v[4]) {
  const __m128i c = Load(counts);
  const __m128 cf = _mm_cvtepi32_ps(c);
  const __m128 r = _mm_castsi128_ps(_mm_add_epi32(
      _mm_castps_si128(_mm_div_ps(_mm_set1_ps(1.0f), cf)), _mm_set1_epi32(1)));
  const __m128i h = _mm_srli_epi32(c, 1);
  auto lane = [](__m128i x, auto k) { return _mm_shuffle_epi32(x, decltype(k)::value * 0x55); };
  auto lanef = [](__m128 x, auto k) { return _mm_shuffle_ps(x, x, decltype(k)::value * 0x55); };
  auto one = [&](auto k) {
    const __m128i s = Load(sums + 4 * decltype(k)::value);
    const __m128 nf = _mm_cvtepi32_ps(_mm_add_epi32(s, lane(h, k)));
    const __m128i q = _mm_cvttps_epi32(_mm_mul_ps(nf, lanef(r, k)));
    const __m128 over = _mm_cmpgt_ps(_mm_mul_ps(_mm_cvtepi32_ps(q), lanef(cf, k)), nf);
    v[decltype(k)::value] = _mm_add_epi32(q, _mm_castps_si128(over));
  };
  one(std::integral_constant<int, 0>{});
  one(std::integral_constant<int, 1>{});
  one(std::integral_constant<int, 2>{});
  one(std::integral_constant<int, 3>{});
}

template <typename T, bool kAlpha>
void AverageSums(std::uint32_t* dst, const T* sums, const std::int32_t* counts, std::int32_t n) {
  std::int32_t i = 0;
  if constexpr (sizeof(T) == 4) {
    for (; i + 4 <= n; i += 4) {
      // Counts past the float's exactness go the double way below.
      if (_mm_movemask_epi8(_mm_cmpgt_epi32(Load(counts + i), _mm_set1_epi32(kFixedDivisorLimit - 1))))
        break;
      __m128i v[4];
      FloatAverages4(sums + 4 * i, counts + i, v);
      Finish<kAlpha>(dst + i, v[0], v[1], v[2], v[3], 4);
    }
  }
  for (; i < n; i += 4) {
    const int m = static_cast<int>(std::min<std::int32_t>(4, n - i));
    const __m128i z = _mm_setzero_si128();
    __m128i v[4] = {z, z, z, z};
    for (int k = 0; k < m; ++k) v[k] = AverageOf(sums + 4 * (i + k), counts[i + k]);
    Finish<kAlpha>(dst + i, v[0], v[1], v[2], v[3], m);
  }
}

// Weighs four entering pixels once: their contributions replace the ring's in the sums and
// in the ring (as bytes, each at most 255).
void WeighRow(std::uint16_t* sums, std::uint32_t* ring, const std::uint32_t* in,
              std::int32_t count) {
  const __m128i z = _mm_setzero_si128();
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i p = Load(in + i), held = Load(ring + i);
    const __m128i lo = Contribution<true, false>(p), hi = Contribution<true, true>(p);
    std::uint16_t* s = sums + 4 * i;
    Store(s, _mm_add_epi16(Load(s), _mm_sub_epi16(lo, _mm_unpacklo_epi8(held, z))));
    Store(s + 8, _mm_add_epi16(Load(s + 8), _mm_sub_epi16(hi, _mm_unpackhi_epi8(held, z))));
    Store(ring + i, _mm_packus_epi16(lo, hi));
  }
  if (i < count) BoxBlurWeighRow(sums + 4 * i, ring + i, in + i, count - i);
}

// 16-bit pass over the weighing pass's column sums: two pixels a register in 16-bit lanes,
// ((S + h) * floor(65536 / count)) >> 16 with each pixel's own h and reciprocal; the running
// sums (below 2^16) stay unbiased.
template <bool kUniform>
void RowAverageWeighed16(std::uint32_t* dst, std::uint32_t* running, const std::uint16_t* in,
                         const std::uint16_t* out, const BoxBlurDivisors& div, std::int32_t count) {
  const __m128i z = _mm_setzero_si128();
  const UnweighFactors* table = UnweighTable();
  const __m128i r32 = Load(running);
  // The four sums, below 2^16, in the low 16 bits of each lane: packed without saturation.
  const __m128i r16 = _mm_shuffle_epi32(
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(r32, 0x08), 0x08), 0x08);
  __m128i run = _mm_unpacklo_epi64(r16, r16);
  const __m128i halfU = kUniform ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(div.halves)) : z;
  const __m128i recipU =
      kUniform ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(div.reciprocals)) : z;
  const __m128i halfPair = _mm_unpacklo_epi64(halfU, halfU);
  const __m128i recipPair = _mm_unpacklo_epi64(recipU, recipU);
  auto pair = [&](std::int32_t at) {
    const __m128i d = _mm_sub_epi16(Load(in + 4 * at), Load(out + 4 * at));
    const __m128i h = kUniform ? halfPair : Load(div.halves + 4 * at);
    const __m128i rc = kUniform ? recipPair : Load(div.reciprocals + 4 * at);
    const __m128i sums = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(run, _mm_slli_si128(d, 8)), h), rc);
    run = _mm_add_epi16(run, _mm_add_epi16(d, _mm_shuffle_epi32(d, 0x4E)));
    return sums;
  };
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i a = pair(i), b = pair(i + 2);
    if (!Plain2x2(a, b)) {
      a = Unweigh16<true>(a, table);
      b = Unweigh16<true>(b, table);
    }
    Store(dst + i, _mm_packus_epi16(a, b));
  }
  Store(running, _mm_unpacklo_epi16(run, z));
  if (i < count)
    BoxBlurRowAverageWeighed16(dst + i, running, in + 4 * i, out + 4 * i,
                               Advanced(div, kUniform, i), kUniform, count - i);
}

// 32-bit pass over the weighing pass's column sums, one pixel a register. With n = S + h below
// 2^24 (sums of at most 255 over fewer than 65664 pixels), n is exact in a float and the
// product with a multiplier r >= 1 / count is at least n / count and, r lying within 2^-20 of
// 1 / count, within a relative 2^-19 above it, less than 2^-14: its truncation q is the floor
// or one more. q count is exact (q <= 256) or rounds to at least 2^24 > n, so q count > n in
// floats tells the one more.
// A uniform run whose reciprocal truncates exactly by itself (blur_reciprocal.h) skips that
// check, and keeps h in its running sums.
// With kWeigh, each pair of leaving columns once averaged past also weighs in the next row's
// pixels of those columns (see WeighRow) into sums, the leaving sums writable, from the copy
// already in a register.
template <bool kUniform, bool kCheck, bool kWeigh = false>
void RowAverageWeighed32(std::uint32_t* dst, std::uint32_t* running, const std::uint16_t* in,
                         const std::uint16_t* out, const BoxBlurDivisors& div, std::int32_t count,
                         std::uint16_t* sums = nullptr, std::uint32_t* ring = nullptr,
                         const std::uint32_t* weighed = nullptr) {
  const __m128i z = _mm_setzero_si128();
  const UnweighFactors* table = UnweighTable();
  const __m128i halfU = kUniform ? _mm_cvttps_epi32(_mm_loadu_ps(div.floatHalves)) : z;
  __m128i run = _mm_add_epi32(Load(running), halfU);
  const __m128 mulU = _mm_loadu_ps(div.multipliers), countU = _mm_loadu_ps(div.floatCounts);
  auto average = [&](std::int32_t at) {
    const __m128 nf =
        kUniform ? _mm_cvtepi32_ps(run)
                 : _mm_add_ps(_mm_cvtepi32_ps(run), _mm_loadu_ps(div.floatHalves + 4 * at));
    const __m128 m = kUniform ? mulU : _mm_loadu_ps(div.multipliers + 4 * at);
    const __m128i q = _mm_cvttps_epi32(_mm_mul_ps(nf, m));
    if (!kCheck) return q;
    const __m128 c = kUniform ? countU : _mm_loadu_ps(div.floatCounts + 4 * at);
    const __m128 over = _mm_cmpgt_ps(_mm_mul_ps(_mm_cvtepi32_ps(q), c), nf);
    return _mm_add_epi32(q, _mm_castps_si128(over));
  };
  // Entering minus leaving sums of a column, from the biased sums interleaved: exact in
  // 32 bits though they reach 65535.
  const __m128i plusMinus = _mm_set1_epi32(0xFFFF0001);
  std::int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i v[4], leaving[2];
    for (int k = 0; k < 4; k += 2) {
      const __m128i a = Load(in + 4 * (i + k)), b = Load(out + 4 * (i + k));
      leaving[k / 2] = b;
      v[k] = average(i + k);
      run = _mm_add_epi32(run, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), plusMinus));
      v[k + 1] = average(i + k + 1);
      run = _mm_add_epi32(run, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), plusMinus));
    }
    if constexpr (kWeigh) {
      const __m128i p = Load(weighed + i), held = Load(ring + i);
      const __m128i lo = Contribution<true, false>(p), hi = Contribution<true, true>(p);
      Store(sums + 4 * i, _mm_add_epi16(leaving[0], _mm_sub_epi16(lo, _mm_unpacklo_epi8(held, z))));
      Store(sums + 4 * i + 8,
            _mm_add_epi16(leaving[1], _mm_sub_epi16(hi, _mm_unpackhi_epi8(held, z))));
      Store(ring + i, _mm_packus_epi16(lo, hi));
    }
    const __m128i a = _mm_packs_epi32(v[0], v[1]), b = _mm_packs_epi32(v[2], v[3]);
    const __m128i px = _mm_packus_epi16(a, b);
    Store(dst + i, PlainAlphas(px) ? px : Unweigh4(a, b, px, table));
  }
  Store(running, _mm_sub_epi32(run, halfU));
  if (i < count) {
    BoxBlurRowAverageWeighed32(dst + i, running, in + 4 * i, out + 4 * i,
                               Advanced(div, kUniform, i), kUniform, count - i);
    if (kWeigh)
      BoxBlurWeighRow(sums + 4 * i, ring + i, weighed + i, count - i);
  }
}

// Whether a uniform run's reciprocal needs no check.
inline bool ExactReciprocal(const BoxBlurDivisors& div) {
  const std::int32_t n = div.counts[0];
  return n < kFloatDivisorLimit || CheckedReciprocal(n) == div.multipliers[0];
}

}  // namespace

void BoxBlurAverageSums16Sse2(std::uint32_t* d, const std::uint16_t* s, const std::int32_t* c,
                              std::int32_t n) {
  AverageSums<std::uint16_t, false>(d, s, c, n);
}
void BoxBlurAverageSums16AlphaSse2(std::uint32_t* d, const std::uint16_t* s,
                                   const std::int32_t* c, std::int32_t n) {
  AverageSums<std::uint16_t, true>(d, s, c, n);
}
void BoxBlurAverageSums32Sse2(std::uint32_t* d, const std::uint32_t* s, const std::int32_t* c,
                              std::int32_t n) {
  AverageSums<std::uint32_t, false>(d, s, c, n);
}
void BoxBlurAverageSums32AlphaSse2(std::uint32_t* d, const std::uint32_t* s,
                                   const std::int32_t* c, std::int32_t n) {
  AverageSums<std::uint32_t, true>(d, s, c, n);
}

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

void BoxBlurWeighRowSse2(std::uint16_t* s, std::uint32_t* ring, const std::uint32_t* in,
                         std::int32_t n) {
  WeighRow(s, ring, in, n);
}
void BoxBlurRowAverageWeighed16Sse2(std::uint32_t* d, std::uint32_t* run, const std::uint16_t* in,
                                    const std::uint16_t* out, const BoxBlurDivisors& div,
                                    bool uniform, std::int32_t n) {
  if (uniform)
    RowAverageWeighed16<true>(d, run, in, out, div, n);
  else
    RowAverageWeighed16<false>(d, run, in, out, div, n);
}
void BoxBlurRowAverageWeighed32Sse2(std::uint32_t* d, std::uint32_t* run, const std::uint16_t* in,
                                    const std::uint16_t* out, const BoxBlurDivisors& div,
                                    bool uniform, std::int32_t n) {
  if (!uniform)
    RowAverageWeighed32<false, true>(d, run, in, out, div, n);
  else if (ExactReciprocal(div))
    RowAverageWeighed32<true, false>(d, run, in, out, div, n);
  else
    RowAverageWeighed32<true, true>(d, run, in, out, div, n);
}

void BoxBlurRowAverageWeigh32Sse2(std::uint32_t* d, std::uint32_t* run, const std::uint16_t* in,
                                  std::uint16_t* out, const BoxBlurDivisors& div, std::int32_t n,
                                  std::uint32_t* ring, const std::uint32_t* weighed) {
  if (ExactReciprocal(div))
    RowAverageWeighed32<true, false, true>(d, run, in, out, div, n, out, ring, weighed);
  else
    RowAverageWeighed32<true, true, true>(d, run, in, out, div, n, out, ring, weighed);
}

const BoxBlurKernels& Sse2BoxBlurKernels() {
  static const BoxBlurKernels k = {BoxBlurColumnAdd16Sse2,  BoxBlurColumnAdd16AlphaSse2,
                                   BoxBlurColumnAdd32Sse2,  BoxBlurColumnAdd32AlphaSse2,
                                   BoxBlurRowAverage16Sse2, BoxBlurRowAverage16AlphaSse2,
                                   BoxBlurRowAverage32Sse2, BoxBlurRowAverage32AlphaSse2,
                                   BoxBlurAverageSums16Sse2, BoxBlurAverageSums16AlphaSse2,
                                   BoxBlurAverageSums32Sse2, BoxBlurAverageSums32AlphaSse2,
                                   BoxBlurWeighRowSse2, BoxBlurRowAverageWeighed16Sse2,
                                   BoxBlurRowAverageWeighed32Sse2, BoxBlurRowAverageWeigh32Sse2};
  return k;
}
