// Affine row kernels: a run of destination pixels whose source position advances by a constant
// two-dimensional step per pixel (rotation, zoom, shear), sampled nearest or bilinear and
// combined with the destination like a blend row kernel.
//
// Positions and steps are 16.16 fixed point: pixel i samples (x + i * xStep, y + i * yStep),
// column x >> 16, row y >> 16. Pixel (c, r) of the source lies at src + r * pitch bytes + c * 4.
// The caller keeps every nearest sample inside the source, and every bilinear sample's right,
// lower and lower-right neighbours too: the kernels read them unchecked. A count of 0 or less
// writes nothing.
//
// Bilinear: with wx = (x >> 8) & 255 and wy = (y >> 8) & 255, each widened to w + (w >> 7),
// v = lerp(lerp(p00, p01, wx), lerp(p10, p11, wx), wy) on all four channels. The Mmx class
// leaves wx unwidened (0x80 stays 128).
//
// Nearest kernels combine the sample exactly as the portable blend row kernel named beside them
// in affine_rows.cpp; the Mmx class differs in:
//   AffineRowMmx2  (AffineCopyRow2)  alpha lerp(da, sa, o) instead of 0
//   AffineRowMmx3  (AffineRow18)     wx unwidened
//   AffineRowMmx4  (AffineCopyRow3)  wx unwidened
//   AffineRowMmx5  (AffineRow10)     wx unwidened; every channel min(255, t + d - d tA / 256)
//   AffineRowMmx6  (AffineRow13)     as Mmx5 with t = v scaled by o + (o >> 7)
// The Mmx version of the nearest copy gives the portable pixels, so its slot keeps AffineRow17.
#pragma once
#include <cstdint>

using AffineRowFn = void (*)(std::uint32_t* dst, std::int32_t count, const std::uint32_t* src,
                             std::int32_t x, std::int32_t y, std::int32_t xStep,
                             std::int32_t yStep, std::int32_t pitch);
using AffineRowOpaFn = void (*)(std::uint32_t* dst, std::int32_t count, const std::uint32_t* src,
                                std::int32_t x, std::int32_t y, std::int32_t xStep,
                                std::int32_t yStep, std::int32_t pitch, std::int32_t opacity);

// The 25 slots, by kernel.
struct AffineRowSlots {
  AffineRowFn row1, row2, row5, row6, row9, row10, row11, row15, row17, row18, row19, copyRow1;
  AffineRowOpaFn row3, row4, row7, row8, row12, row13, row14, row16;
  AffineRowOpaFn copyRow2, copyRow3, copyRow4, copyRow5, copyRow6;
};

#define VESK_AFFINE(Name)                                                                   \
  void Name(std::uint32_t* dst, std::int32_t count, const std::uint32_t* src, std::int32_t x, \
            std::int32_t y, std::int32_t xStep, std::int32_t yStep, std::int32_t pitch);
#define VESK_AFFINE_OPA(Name)                                                               \
  void Name(std::uint32_t* dst, std::int32_t count, const std::uint32_t* src, std::int32_t x, \
            std::int32_t y, std::int32_t xStep, std::int32_t yStep, std::int32_t pitch,      \
            std::int32_t opacity);
VESK_AFFINE(AffineRow1)
VESK_AFFINE(AffineRow2)
VESK_AFFINE_OPA(AffineRow3)
VESK_AFFINE_OPA(AffineRow4)
VESK_AFFINE(AffineRow5)
VESK_AFFINE(AffineRow6)
VESK_AFFINE_OPA(AffineRow7)
VESK_AFFINE_OPA(AffineRow8)
VESK_AFFINE(AffineRow9)
VESK_AFFINE(AffineRow10)
VESK_AFFINE(AffineRow11)
VESK_AFFINE_OPA(AffineRow12)
VESK_AFFINE_OPA(AffineRow13)
VESK_AFFINE_OPA(AffineRow14)
VESK_AFFINE(AffineRow15)
VESK_AFFINE_OPA(AffineRow16)
VESK_AFFINE(AffineRow17)
VESK_AFFINE(AffineRow18)
VESK_AFFINE(AffineRow19)
VESK_AFFINE(AffineCopyRow1)
VESK_AFFINE_OPA(AffineCopyRow2)
VESK_AFFINE_OPA(AffineCopyRow3)
VESK_AFFINE_OPA(AffineCopyRow4)
VESK_AFFINE_OPA(AffineCopyRow5)
VESK_AFFINE_OPA(AffineCopyRow6)
VESK_AFFINE_OPA(AffineRowMmx2)
VESK_AFFINE(AffineRowMmx3)
VESK_AFFINE_OPA(AffineRowMmx4)
VESK_AFFINE(AffineRowMmx5)
VESK_AFFINE_OPA(AffineRowMmx6)
#undef VESK_AFFINE
#undef VESK_AFFINE_OPA

AffineRowSlots PortableAffineKernels();
AffineRowSlots MmxAffineKernels();
