// Rows of the shading-off fade's blur: an 11 × 11 box over every byte of a picture padded by 5
// pixels on each side, averaged as floor(S × 541 / 65536). That is not the raster box blur's
// rounding (a uniform 255 becomes 254), so it has kernels of its own.
#pragma once
#include <cstdint>

// sums[i] += entering[i] - leaving[i] for i < count: the column sums move down one row. The
// true sums stay within 0 … 11 × 255.
using ShadeColumnStepFn = void (*)(std::uint16_t* sums, const std::uint8_t* entering,
                                   const std::uint8_t* leaving, std::int32_t count);
// out[i] = floor(S × 541 / 65536), S = sums[i] + sums[i + 4] + … + sums[i + 40] (eleven
// pixels of one channel), for i < count; sums holds count + 40 entries.
using ShadeWindowRowFn = void (*)(std::uint8_t* out, const std::uint16_t* sums, std::int32_t count);

struct ShadeBlurKernels {
  ShadeColumnStepFn columnStep;
  ShadeWindowRowFn windowRow;
};

void ShadeColumnStep(std::uint16_t*, const std::uint8_t*, const std::uint8_t*, std::int32_t);
void ShadeWindowRow(std::uint8_t*, const std::uint16_t*, std::int32_t);
// The same results, 16 (SSE2) or 32 (AVX2) bytes at a time.
void ShadeColumnStepSse2(std::uint16_t*, const std::uint8_t*, const std::uint8_t*, std::int32_t);
void ShadeWindowRowSse2(std::uint8_t*, const std::uint16_t*, std::int32_t);
void ShadeColumnStepAvx2(std::uint16_t*, const std::uint8_t*, const std::uint8_t*, std::int32_t);
void ShadeWindowRowAvx2(std::uint8_t*, const std::uint16_t*, std::int32_t);
