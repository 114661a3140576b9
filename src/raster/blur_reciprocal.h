// Exact division by a window count through a float reciprocal, shared by the SIMD blur kernels.
#pragma once
#include <cstdint>
#include <cstring>

namespace blur_detail {

// Window counts from here up are divided another way.
constexpr std::int32_t kFloatDivisorLimit = 1 << 14;  // exclusive

// A float reciprocal of d rounded up, so that n * r never falls below n / d. For d < 2^14
// and n < 256 d (a sum of 8-bit values over d pixels, plus half of d), n is exact in a float
// and the product's error above n / d stays below 2^-14 < 1 / d, so its truncation is
// floor(n / d).
inline float RoundedUpReciprocal(std::int32_t d) {
  float r = 1.0f / static_cast<float>(d);
  if (static_cast<double>(r) * d < 1.0) {  // one unit in the last place up
    std::uint32_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    ++bits;
    std::memcpy(&r, &bits, sizeof bits);
  }
  return r;
}

}  // namespace blur_detail
