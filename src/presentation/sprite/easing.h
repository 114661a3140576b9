// The one interpolation rule of every timed animation: the value at time (0 to duration, in the
// same unit) between from and to along a curve. Equal ends give from; a time at or after the
// duration gives to; a negative time gives from; an unknown curve gives from inside the
// duration. Weights are computed in float with π taken as 3.141592 (cos and sin in double,
// rounded to float); integer results are truncated toward zero.
#pragma once
#include <cstdint>

// π as the curves and the scene fades take it.
inline constexpr float kPi = 3.141592f;

enum VESK_EASE_CURVE : std::int32_t {
  VESK_EASE_LINEAR = 0,
  VESK_EASE_QUAD_OUT = 1,   // 1 − (1 − p)²: fast start, slow end
  VESK_EASE_SINE_OUT = 2,   // sin(p·π/2): fast start, slow end
  VESK_EASE_SINE_IN = 3,    // 1 − cos(p·π/2): slow start, fast end
  VESK_EASE_COSINE = 4,     // (cos(π − p·π) + 1) / 2: slow start and end
};

// from and to taken as 0 to 255; the low byte of the result.
std::uint8_t EaseByte(std::int32_t curve, std::int32_t duration, std::int32_t time,
                      std::uint8_t from, std::uint8_t to);
std::int32_t EaseInt(std::int32_t curve, std::int32_t duration, std::int32_t time,
                     std::int32_t from, std::int32_t to);
// from and to taken as unsigned; the low 32 bits of the result.
std::uint32_t InterpolateValue(std::int32_t curve, std::int32_t duration, std::int32_t time,
                               std::uint32_t from, std::uint32_t to);
float EaseFloat(std::int32_t curve, std::int32_t duration, std::int32_t time, float from,
                float to);
