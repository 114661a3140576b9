/*
 * Implements the easing functions. Weight turns a time into a float weight along a curve, or
 * reports that the result is one of the two ends. The Ease template blends from and to with that
 * weight in double, then narrows the result to the caller's type. The four public functions only
 * choose that type.
 */
#include "presentation/sprite/easing.h"

#include <cmath>
#include <type_traits>

namespace {


// The weight at time; false when the answer is an end (written to *end: 0 from, 1 to).
bool Weight(std::int32_t curve, std::int32_t duration, std::int32_t time, float* f, int* end) {
  // Checked before the negative case, so a zero duration gives to for any time of 0 or more, while
  // duration −5 with time −7 fails this check and gives from.
  if (time >= duration) {
    *end = 1;
    return false;
  }
  if (time < 0) {
    *end = 0;
    return false;
  }
  // Divided in double, then rounded to float; 3 / 10 rounds to slightly above 0.3.
  const float p = static_cast<float>(static_cast<double>(time) / duration);
  switch (curve) {
    case VESK_EASE_LINEAR:
      *f = p;
      return true;
    case VESK_EASE_QUAD_OUT: {
      // Computed from the raw time and duration rather than p. For time 50 and duration 100: 1 −
      // 2500 / 10000 = 0.75.
      const float t = static_cast<float>(time), d = static_cast<float>(duration);
      const float diff = t - d;
      *f = 1.0f - diff * diff * (1.0f / (d * d));
      return true;
    }
    case VESK_EASE_SINE_OUT: {
      const float arg = p * kPi * 0.5f;
      *f = static_cast<float>(std::sin(static_cast<double>(arg)));
      return true;
    }
    case VESK_EASE_SINE_IN: {
      const float arg = p * kPi * 0.5f;
      *f = 1.0f - static_cast<float>(std::cos(static_cast<double>(arg)));
      return true;
    }
    case VESK_EASE_COSINE: {
      // At p = 0.5 the argument is π/2, whose cosine is near 0, giving a weight of 0.5.
      const float arg = kPi - p * kPi;
      *f = (static_cast<float>(std::cos(static_cast<double>(arg))) + 1.0f) * 0.5f;
      return true;
    }
    default:
      *end = 0;
      return false;
  }
}

// (1 − f)·from + f·to in double, then rounded to float or truncated toward zero (an integer
// result lies between its two ends, so it fits 64 bits; its low bits are kept).
template <class T>
T Ease(std::int32_t curve, std::int32_t duration, std::int32_t time, T from, T to) {
  // Equal ends return early, even for an unknown curve or a time out of range.
  if (from == to) return from;
  float f;
  int end;
  // An end of 1 gives to; an end of 0 (negative time or unknown curve) gives from.
  if (!Weight(curve, duration, time, &f, &end)) return end ? to : from;
  const double v =
      (1.0 - f) * static_cast<double>(from) + static_cast<double>(f) * static_cast<double>(to);
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(v);
  } else {
    // Truncated toward zero through 64 bits before narrowing. For a byte from 255 to 0 at half
    // time, 127.5 gives 127.
    return static_cast<T>(static_cast<std::int64_t>(v));
  }
}

}  // namespace

std::uint8_t EaseByte(std::int32_t curve, std::int32_t duration, std::int32_t time,
                      std::uint8_t from, std::uint8_t to) {
  return Ease(curve, duration, time, from, to);
}

std::int32_t EaseInt(std::int32_t curve, std::int32_t duration, std::int32_t time,
                     std::int32_t from, std::int32_t to) {
  return Ease(curve, duration, time, from, to);
}

std::uint32_t InterpolateValue(std::int32_t curve, std::int32_t duration, std::int32_t time,
                               std::uint32_t from, std::uint32_t to) {
  return Ease(curve, duration, time, from, to);
}

float EaseFloat(std::int32_t curve, std::int32_t duration, std::int32_t time, float from,
                float to) {
  return Ease(curve, duration, time, from, to);
}
