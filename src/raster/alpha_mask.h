// Alpha-mask and row-doubling kernels.
//
// Alpha masks change only the alpha byte A of a row in place from a row of mask bytes m: the
// 256-level forms take m 0..255, the 65-level forms m 0..64 (larger values count as 64). The
// opacity o (0..255) is widened to o' = o + 1 above 127. Unsigned 32-bit arithmetic:
//   MaskEraseAlphaRow        A = floor(A * (255 - m) / 256)
//   MaskEraseAlphaRowOpa     A = floor(A * (65535 - m * o') / 65536)
//   MaskEraseAlphaRow65      A = floor(A * (64 - m) / 64)
//   MaskEraseAlphaRow65Opa   A = floor(A * (16384 - m * o') / 16384)
//   MaskToAlphaRow           A = m
//
// Doubling: avg(a, b) is the per-byte rounded-down average of two pixels. DoubleRowInterp
// writes count pixels from ceil(count / 2) source pixels: d[2j] = s[j], d[2j + 1] =
// avg(s[j], s[j + 1]), and for an even count the last pixel repeats s[count / 2 - 1].
// DoubleRowInterpReverse walks the source leftward from the pixel it is given (its rightmost).
// AverageRows writes avg(first[i], second[i]).
//
// Counts of 0 or less write nothing.
#pragma once
#include <cstdint>

using MaskAlphaRowFn = void (*)(std::uint32_t* pixels, const std::uint8_t* mask,
                                std::int32_t count);
using MaskAlphaRowOpaFn = void (*)(std::uint32_t* pixels, const std::uint8_t* mask,
                                   std::int32_t count, std::int32_t opacity);
using DoubleRowFn = void (*)(std::uint32_t* dst, std::int32_t count, const std::uint32_t* src);
using AverageRowsFn = void (*)(std::uint32_t* dst, std::int32_t count, const std::uint32_t* first,
                               const std::uint32_t* second);

// The eight slots.
struct AlphaMaskKernels {
  MaskAlphaRowFn maskErase;
  MaskAlphaRowOpaFn maskEraseOpa;
  MaskAlphaRowFn maskErase65;
  MaskAlphaRowOpaFn maskErase65Opa;
  MaskAlphaRowFn maskToAlpha;
  DoubleRowFn doubleRow;
  DoubleRowFn doubleRowReverse;
  AverageRowsFn averageRows;
};

void MaskEraseAlphaRow(std::uint32_t*, const std::uint8_t*, std::int32_t);
void MaskEraseAlphaRowOpa(std::uint32_t*, const std::uint8_t*, std::int32_t, std::int32_t);
void MaskEraseAlphaRow65(std::uint32_t*, const std::uint8_t*, std::int32_t);
void MaskEraseAlphaRow65Opa(std::uint32_t*, const std::uint8_t*, std::int32_t, std::int32_t);
void MaskToAlphaRow(std::uint32_t*, const std::uint8_t*, std::int32_t);
void DoubleRowInterp(std::uint32_t*, std::int32_t, const std::uint32_t*);
void DoubleRowInterpReverse(std::uint32_t*, std::int32_t, const std::uint32_t*);
void AverageRows(std::uint32_t*, std::int32_t, const std::uint32_t*, const std::uint32_t*);

const AlphaMaskKernels& PortableAlphaMaskKernels();
