// Row kernels of the basic blend modes 0 to 15 and the pixel operations built on them.
//
// Notation (per byte, all unsigned 0..255): lerp(d, s, w) = d + floor((s - d) w / 256) with the
// floor toward minus infinity; scale(x, w) = floor(x w / 256). AW and CA are the alpha-weight
// and combined-alpha tables, R the reciprocal table (blend_tables.h).
//
// Row kernels take (dst, src, count) or (dst, src, count, opacity); a count of 0 or less does
// nothing; dst and src may be the same row but must not otherwise overlap, except in the two
// overlap-safe copies BlendRowCopyKeep and CopyAlphaPlaneRow.
//
// Two result classes exist, both this system's behaviour on different processors:
// - the portable kernels (plain names);
// - the Mmx class (suffix Mmx), which the feature word selects where it has MMX. Where a Mmx
//   kernel is not listed below its slot keeps the portable result. Differences:
//     CopyOpaMmx           alpha lerp(da, sa, o) instead of 0
//     AlphaMmx             every byte lerp(d, s, sa); pairs rule (step 4): a pixel processed
//                          singly with sa 255, or a pair with both sa 255, is copied
//     AlphaOpaMmx          every byte lerp(d, s, w): w = scale(sa, o) in pairs, but
//                          floor(S o / 2^32) (S the whole source pixel) singly (step 2)
//     AlphaOnAlphaMmx      pairs from the first, a last odd pixel portable: a pair of sa 255 is
//                          copied, of sa 0 left alone, else colour lerp(d, s, AW[sa][da]),
//                          alpha 255 - floor((255 - sa)(255 - da) / 256)
//     MulMmx               alpha scale(da, sa); MulOpaMmx alpha scale(da, 255 - scale(255 - sa, o))
//     ScreenMmx            alpha 255 - floor((255 - da)(255 - sa) / 256); ScreenOpaMmx the same
//                          with scale(sa, o)
//     PremulAlphaMmx       colour min(255, s + d - floor(d sa / 256)), alpha min(255, sa + da -
//                          floor(da sa / 256)); the Keep form keeps da; the Opa form first
//                          scales the source's four bytes by o + floor(o / 128);
//                          PremulAlphaOnPremulMmx is PremulAlphaMmx
//   Pair processing with step k: all pixels singly when count <= k; otherwise a first pixel
//   singly when dst's address is 4 mod 8, then pairs while more than k pixels remain, then the
//   rest singly.
// Sse2 and Avx2 kernels give exactly the pixels of the scalar kernel of their class.
#pragma once
#include <cstdint>

#include "raster/pixel_kernels.h"

#define VESK_ROW(Name) void Name(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count);
#define VESK_ROW_OPA(Name) \
  void Name(std::uint32_t* dst, const std::uint32_t* src, std::int32_t count, std::int32_t opacity);

// Portable kernels.
VESK_ROW(BlendRowCopyKeep)
VESK_ROW_OPA(BlendRowCopyOpa)
VESK_ROW_OPA(BlendRowCopyKeepOpa)
VESK_ROW(BlendRowCopyOpaque)
VESK_ROW_OPA(BlendRowCopyOpaqueOpa)
VESK_ROW(BlendRowAlpha)
VESK_ROW(BlendRowAlphaKeep)
VESK_ROW_OPA(BlendRowAlphaOpa)
VESK_ROW_OPA(BlendRowAlphaKeepOpa)
VESK_ROW(BlendRowAlphaOnAlpha)
VESK_ROW_OPA(BlendRowAlphaOnAlphaOpa)
VESK_ROW(BlendRowAdd)
VESK_ROW(BlendRowAddKeep)
VESK_ROW_OPA(BlendRowAddOpa)
VESK_ROW_OPA(BlendRowAddKeepOpa)
VESK_ROW(BlendRowSub)
VESK_ROW(BlendRowSubKeep)
VESK_ROW_OPA(BlendRowSubOpa)
VESK_ROW_OPA(BlendRowSubKeepOpa)
VESK_ROW(BlendRowMul)
VESK_ROW(BlendRowMulKeep)
VESK_ROW_OPA(BlendRowMulOpa)
VESK_ROW_OPA(BlendRowMulKeepOpa)
VESK_ROW(BlendRowDodge)
VESK_ROW(BlendRowDodgeKeep)
VESK_ROW_OPA(BlendRowDodgeOpa)
VESK_ROW_OPA(BlendRowDodgeKeepOpa)
VESK_ROW(BlendRowDarken)
VESK_ROW(BlendRowDarkenKeep)
VESK_ROW_OPA(BlendRowDarkenOpa)
VESK_ROW_OPA(BlendRowDarkenKeepOpa)
VESK_ROW(BlendRowLighten)
VESK_ROW(BlendRowLightenKeep)
VESK_ROW_OPA(BlendRowLightenOpa)
VESK_ROW_OPA(BlendRowLightenKeepOpa)
VESK_ROW(BlendRowScreen)
VESK_ROW(BlendRowScreenKeep)
VESK_ROW_OPA(BlendRowScreenOpa)
VESK_ROW_OPA(BlendRowScreenKeepOpa)
VESK_ROW(BlendRowPremulAlpha)
VESK_ROW(BlendRowPremulAlphaKeep)
VESK_ROW_OPA(BlendRowPremulAlphaOpa)
VESK_ROW_OPA(BlendRowPremulAlphaKeepOpa)
VESK_ROW(BlendRowPremulAlphaOnPremul)
VESK_ROW_OPA(BlendRowPremulAlphaOnPremulOpa)
VESK_ROW(BlendRowAlphaOnPremul)
VESK_ROW_OPA(BlendRowAlphaOnPremulOpa)
VESK_ROW_OPA(BlendRowCopyOnPremulOpa)
// The alpha byte of src with the colour bytes of dst (BlendRowCopyKeep's complement).
VESK_ROW(CopyAlphaPlaneRow)

// Mmx class, scalar.
VESK_ROW_OPA(BlendRowCopyOpaMmx)
VESK_ROW(BlendRowAlphaMmx)
VESK_ROW_OPA(BlendRowAlphaOpaMmx)
VESK_ROW(BlendRowAlphaOnAlphaMmx)
VESK_ROW(BlendRowMulMmx)
VESK_ROW_OPA(BlendRowMulOpaMmx)
VESK_ROW(BlendRowScreenMmx)
VESK_ROW_OPA(BlendRowScreenOpaMmx)
VESK_ROW(BlendRowPremulAlphaMmx)
VESK_ROW(BlendRowPremulAlphaKeepMmx)
VESK_ROW_OPA(BlendRowPremulAlphaOpaMmx)

// SSE2 implementations (exactly the pixels of the kernel named without the suffix).
VESK_ROW_OPA(BlendRowCopyOpaMmxSse2)
VESK_ROW(BlendRowAlphaMmxSse2)
VESK_ROW(BlendRowAlphaKeepSse2)
VESK_ROW_OPA(BlendRowAlphaOpaMmxSse2)
VESK_ROW(BlendRowAddSse2)
VESK_ROW(BlendRowAddKeepSse2)
VESK_ROW_OPA(BlendRowAddOpaSse2)
VESK_ROW(BlendRowSubSse2)
VESK_ROW(BlendRowSubKeepSse2)
VESK_ROW_OPA(BlendRowSubOpaSse2)
// AVX2 implementations.
VESK_ROW(BlendRowAlphaMmxAvx2)
VESK_ROW_OPA(BlendRowAlphaOpaMmxAvx2)

#undef VESK_ROW
#undef VESK_ROW_OPA

// In-place row operations that no image operation calls.
void ConstColorBlendRow(std::uint32_t* pixels, std::uint32_t colour, std::int32_t count);
void UnpremultiplyRow(std::uint32_t* pixels, std::int32_t count);
void PremultiplyRow(std::uint32_t* pixels, std::int32_t count);

// Pixel operations with the arithmetic of the row kernels named.
std::uint32_t PremulOverPixel(std::uint32_t dst, std::uint32_t src);      // BlendRowPremulAlpha
std::uint32_t PremulOverPixelKeep(std::uint32_t dst, std::uint32_t src);  // BlendRowPremulAlphaKeep
std::uint32_t PremulOverPixelOpa(std::uint32_t src, std::int32_t opacity,
                                 std::uint32_t dst);  // BlendRowPremulAlphaOpa
std::uint32_t AlphaCompositePixel(std::uint32_t src,
                                  std::uint32_t dst);  // BlendRowPremulAlphaOnPremul
// colour in the colour positions of a pixel word, complement normally 255 - alpha.
std::uint32_t AlphaCompositePixelOpa(std::uint32_t complement, std::uint32_t dst,
                                     std::uint32_t alpha, std::uint32_t colour);
std::uint32_t OpacityOverPixel(std::uint32_t src, std::int32_t opacity,
                               std::uint32_t dst);  // BlendRowAlphaOnPremulOpa

// One pixel of the Mmx-class pair rules, shared by the scalar and SIMD implementations.
namespace mmx_pixel {
std::uint32_t AlphaSingle(std::uint32_t d, std::uint32_t s);
std::uint32_t AlphaOpaSingle(std::uint32_t d, std::uint32_t s, std::int32_t opacity);
std::uint32_t AlphaOpaPaired(std::uint32_t d, std::uint32_t s, std::int32_t opacity);
std::uint32_t LerpAll(std::uint32_t d, std::uint32_t s, std::uint32_t w);
}  // namespace mmx_pixel

// Where the pair region of a step-k pair kernel lies: pixels [pairBegin, pairEnd) go in pairs,
// the others singly.
struct PairSpan {
  std::int32_t pairBegin, pairEnd;
};
PairSpan PairRegion(const std::uint32_t* dst, std::int32_t count, std::int32_t step);
