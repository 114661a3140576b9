// Exact division by a window count through a float reciprocal, shared by the SIMD blur kernels.
#pragma once
#include <cstdint>
#include <bit>

namespace blur_detail {

// Window counts from here up are divided another way.
constexpr std::int32_t kFloatDivisorLimit = 21800;  // exclusive

// A float reciprocal of d rounded up, so that n * r never falls below n / d. For n < 256.5 d
// (a sum of 8-bit values over d pixels, plus half of d) and d below the limit, n is exact in a
// float, r lies within 2^-23 of 1 / d relatively and the product's rounding adds 2^-24, so
// n * r exceeds n / d by less than 256.5 * 1.5 * 2^-23 < 1 / 21800; and the fraction of n / d
// is at most 1 - 1 / d, so the truncation is floor(n / d).
inline float RoundedUpReciprocal(std::int32_t d) {
  const float r = 1.0f / static_cast<float>(d);
  if (static_cast<double>(r) * d >= 1.0) return r;
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(r) + 1);  // one unit in the last place up
}

// What the runs of mixed window counts multiply by, from the reciprocals of a window's column
// and row counts: their product raised four units in the last place. The factors and the
// product each lie within half a unit of their exact values, less than four units all told,
// so the result lies above 1 / (columns rows) and within 2^-20 of it: close enough for a
// quotient that is checked and corrected, though not for one taken as it stands.
inline float MixedReciprocal(float columnReciprocal, float rowReciprocal) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(columnReciprocal * rowReciprocal) + 4);
}

// From the limit above up to 65663 the bound no longer holds for every count, but the sums
// (below 255.5 d) are still exact in a float: the rounded-up reciprocal of d where truncating
// n times it gives floor(n / d) for every such n, else 0. Cached; the blur's counts repeat.
float CheckedReciprocal(std::int32_t d);

}  // namespace blur_detail
