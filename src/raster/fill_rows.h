// Row kernels that colour a row through a coverage mask (mask colour maps) and that fill a row
// with a value, colour, alpha or opacity-weighted colour (fills). Pixels are changed in place;
// a count of 0 or less does nothing.
//
// mix(d, c, w, s) = d + floor((c - d) w / 2^s) per colour channel, s = 8 for 256-level weights
// and 6 for 65-level ones. W, C: alpha-weight and combined-alpha tables [level][destination
// alpha]; W65, C65 their 65-level forms. o is an opacity 0..255, m a mask value. 65-level masks
// hold 0..64; a larger value counts as 64 (the 65-row tables have no row for it).
//
//   MaskColorMapRow1  256  mix(d, c, m, 8)                      alpha 0
//   MaskColorMapRow2  256  mix(d, c, o m / 256, 8)              alpha 0
//   MaskColorMapRow3  65   mix(d, c, m, 6)                      alpha 0
//   MaskColorMapRow4  65   mix(d, c, o m / 256, 6)              alpha 0
//   MaskColorMapRow5..8    as 1..4, alpha unchanged
//   MaskColorMapRow9  256  mix(d, c, W[m][A], 8)                alpha C[m][A]
//   MaskColorMapRow10 65   mix(d, c, W65[m][A], 8)              alpha C65[m][A]
//   MaskColorMapRow11 256  premultiplied, k = m
//   MaskColorMapRow12 65   premultiplied, k = 4m (255 for m = 64)
//   MaskColorMapRow13..16  as 9..12 with m replaced by o m / 256
// Premultiplied: s = c m / 256 (c m / 64 for 65 levels); colour min(255, d (255 - k) / 256 + s);
// alpha t - t / 256 with t = A + k - A k / 256.
//
//   FillRow1 (colour, o)  colour (d (255 - o) + c o) / 256, alpha unchanged
//   FillRow2 (colour, o)  mix(d, c, W[o][A], 8), alpha 255 - (255 - A)(255 - o) / 256
//   FillRow3 (colour, o)  premultiplied with k = o, s = c o / 256
//   FillRow4 (value)      alpha A (255 - v) / 256 with v the value's low byte
//   FillRow5 (key)        alpha 0 where the low 24 bits equal the key, else 255
//   FillRow6 (value)      every pixel := value (two slots: plain and large blocks)
//   FillRow7 (colour)     the colour's R, G, B, alpha unchanged
//   FillRow8 (value)      alpha := the value's low byte
//
// Versions of other result classes (where a slot's replacement gives the same pixels the slot
// keeps the portable kernel):
//   MaskColorMapRowMmx1 (3)  alpha mix(A, c.A, m, 6) instead of 0
//   MaskColorMapRowMmx3 (12) colour min(255, d - d m / 64 + c m / 64), alpha min(255, A - A m / 64
//                            + 4m); m = 0 leaves the pixel
//   FillRowMmx6 (2)          alpha C[o][A]
//   FillRowMmx7 (3)          o' = o + o / 128: colour min(255, d - d o' / 256 + c o' / 256),
//                            alpha min(255, A - A o' / 256 + o')
//   FillRowCmov (5)          compares the key's low 24 bits (the portable kernel never matches a
//                            key above 0xFFFFFF)
#pragma once
#include <cstdint>

using MaskColorMapFn = void (*)(std::uint32_t* pixels, const std::uint8_t* mask,
                                std::int32_t count, std::uint32_t colour);
using MaskColorMapOpaFn = void (*)(std::uint32_t* pixels, const std::uint8_t* mask,
                                   std::int32_t count, std::uint32_t colour, std::int32_t opacity);
using FillRowFn = void (*)(std::uint32_t* pixels, std::int32_t count, std::uint32_t value);
using FillRowOpaFn = void (*)(std::uint32_t* pixels, std::int32_t count, std::uint32_t colour,
                              std::int32_t opacity);

struct MaskColorMapSlots {
  MaskColorMapFn row1, row3, row5, row7, row9, row10, row11, row12;
  MaskColorMapOpaFn row2, row4, row6, row8, row13, row14, row15, row16;
};
struct FillRowSlots {
  FillRowOpaFn row1, row2, row3;
  FillRowFn row4, row5, row6, row6Large, row7, row8;
};

#define VESK_MASK_MAP(Name) \
  void Name(std::uint32_t*, const std::uint8_t*, std::int32_t, std::uint32_t);
#define VESK_MASK_MAP_OPA(Name) \
  void Name(std::uint32_t*, const std::uint8_t*, std::int32_t, std::uint32_t, std::int32_t);
VESK_MASK_MAP(MaskColorMapRow1)
VESK_MASK_MAP_OPA(MaskColorMapRow2)
VESK_MASK_MAP(MaskColorMapRow3)
VESK_MASK_MAP_OPA(MaskColorMapRow4)
VESK_MASK_MAP(MaskColorMapRow5)
VESK_MASK_MAP_OPA(MaskColorMapRow6)
VESK_MASK_MAP(MaskColorMapRow7)
VESK_MASK_MAP_OPA(MaskColorMapRow8)
VESK_MASK_MAP(MaskColorMapRow9)
VESK_MASK_MAP(MaskColorMapRow10)
VESK_MASK_MAP(MaskColorMapRow11)
VESK_MASK_MAP(MaskColorMapRow12)
VESK_MASK_MAP_OPA(MaskColorMapRow13)
VESK_MASK_MAP_OPA(MaskColorMapRow14)
VESK_MASK_MAP_OPA(MaskColorMapRow15)
VESK_MASK_MAP_OPA(MaskColorMapRow16)
VESK_MASK_MAP(MaskColorMapRowMmx1)
VESK_MASK_MAP(MaskColorMapRowMmx3)
#undef VESK_MASK_MAP
#undef VESK_MASK_MAP_OPA

void FillRow1(std::uint32_t*, std::int32_t, std::uint32_t, std::int32_t);
void FillRow2(std::uint32_t*, std::int32_t, std::uint32_t, std::int32_t);
void FillRow3(std::uint32_t*, std::int32_t, std::uint32_t, std::int32_t);
void FillRow4(std::uint32_t*, std::int32_t, std::uint32_t);
void FillRow5(std::uint32_t*, std::int32_t, std::uint32_t);
void FillRow6(std::uint32_t*, std::int32_t, std::uint32_t);
void FillRow7(std::uint32_t*, std::int32_t, std::uint32_t);
void FillRow8(std::uint32_t*, std::int32_t, std::uint32_t);
void FillRowMmx6(std::uint32_t*, std::int32_t, std::uint32_t, std::int32_t);
void FillRowMmx7(std::uint32_t*, std::int32_t, std::uint32_t, std::int32_t);
void FillRowCmov(std::uint32_t*, std::int32_t, std::uint32_t);
