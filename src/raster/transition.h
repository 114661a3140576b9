// Transition row kernels: a cross-fade of two source rows by one ratio, and rule-image
// transitions in which an 8-bit rule row picks, through a 256-entry ramp table, how far each
// pixel has moved from the first source (s1, the picture being left) to the second (s2).
//
// lerp(a, b, w) = a + floor((b - a) * w / 256) per channel. Three groups: colour only (alpha
// byte 0), four channels (alpha moves like the colour) and alpha-aware (the colour weight
// comes from the alpha-weight table AW[s][d] with s = floor(A2 * w / 256) and
// d = floor(A1 * (256 - w) / 256), so a transparent source lends no colour).
//
// Two result classes, both this system's behaviour, chosen by the processor features: the
// portable kernels and the "Mmx" class, which replaces CrossFadeRow1, RuleTransitionRow1,
// RuleTransitionRow2 and the first ramp builder. The Mmx cross-fade mixes the alpha byte too;
// the Mmx rule kernels read the table as 16-bit first-source weights X and compute every
// channel as clamp(s2 + 2 * floor((s1 - s2) * X / 65536)), the threshold form testing pixels
// in pairs. A ramp table is meaningful only to the rule kernels of its own builder slot.
//
// The destination may be either source row; counts of 0 or less write nothing.
#pragma once
#include <cstdint>

// Both forms of a ramp table; each builder writes only its own form, all 256 entries.
struct RampTable {
  std::int32_t weight[256];   // second-source weight 0..255 (portable builders)
  std::uint16_t mmx[256];     // (255 - weight) * 128 (the Mmx-class builder)
};

using CrossFadeRowFn = void (*)(std::uint32_t* dst, const std::uint32_t* s1,
                                const std::uint32_t* s2, std::int32_t count, std::int32_t ratio);
using BuildRampTableFn = void (*)(RampTable* table, std::int32_t phase, std::int32_t width);
using RuleTransitionRowFn = void (*)(std::uint32_t* dst, const std::uint32_t* s1,
                                     const std::uint32_t* s2, const std::uint8_t* rule,
                                     const RampTable* table, std::int32_t count);
// Rule values >= upper take the whole s1 pixel, values < lower the whole s2 pixel.
using RuleTransitionRowThresholdFn = void (*)(std::uint32_t* dst, const std::uint32_t* s1,
                                              const std::uint32_t* s2, const std::uint8_t* rule,
                                              const RampTable* table, std::int32_t count,
                                              std::int32_t upper, std::int32_t lower);
// The Mmx-class mix of two rows by one first-source weight x for the whole row.
using PackedWeightRowFn = void (*)(std::uint32_t* dst, const std::uint32_t* s1,
                                   const std::uint32_t* s2, std::int32_t count, std::uint16_t x);

// The twelve slots. buildRamp1 feeds rule1 and rule2; buildRamp2 and buildRamp3 (the same
// kernel) feed the alpha-aware and four-channel rule kernels.
struct TransitionKernels {
  CrossFadeRowFn crossFade1, crossFade2, crossFade3;
  BuildRampTableFn buildRamp1, buildRamp2, buildRamp3;
  RuleTransitionRowFn rule1;
  RuleTransitionRowThresholdFn rule2;
  RuleTransitionRowFn rule3;
  RuleTransitionRowThresholdFn rule4;
  RuleTransitionRowFn rule5;
  RuleTransitionRowThresholdFn rule6;
  // The scene cross fade's rows, always of the Mmx class whatever the feature word (its formula
  // is the packed one); the instruction-set cap alone picks the implementation.
  RuleTransitionRowFn fadeRule;
  PackedWeightRowFn fadeWeight;
};

// Ratio 0..255. Row1: colour lerp by r, alpha 0. Row2: all four by r. Row3: r' = r + 1 above
// 127, colour by AW[s][d], alpha by r'.
void CrossFadeRow1(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::int32_t,
                   std::int32_t);
void CrossFadeRow2(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::int32_t,
                   std::int32_t);
void CrossFadeRow3(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::int32_t,
                   std::int32_t);
// Mmx class: all four channels by r (the colour equals CrossFadeRow1's).
void CrossFadeRowMmx(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::int32_t,
                     std::int32_t);

// weight[i] = 255 below phase - width, 0 from phase up, 255 - floor((i - p + v) * 255 / v) in
// between (width >= 0; a width of 0 is a hard step).
void BuildRampTable1(RampTable*, std::int32_t phase, std::int32_t width);
void BuildRampTable2(RampTable*, std::int32_t phase, std::int32_t width);
// mmx[i] = (255 - the weight above) * 128.
void BuildRampTableMmx(RampTable*, std::int32_t phase, std::int32_t width);

// w = weight[rule]. Row1, Row2: colour by w, alpha 0. Row3: colour by AW, alpha by w. Row4:
// colour by AW, alpha the combined alpha CA[s][d]. Row5, Row6: all four by w.
void RuleTransitionRow1(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                        const std::uint8_t*, const RampTable*, std::int32_t);
void RuleTransitionRow2(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                        const std::uint8_t*, const RampTable*, std::int32_t, std::int32_t,
                        std::int32_t);
void RuleTransitionRow3(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                        const std::uint8_t*, const RampTable*, std::int32_t);
void RuleTransitionRow4(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                        const std::uint8_t*, const RampTable*, std::int32_t, std::int32_t,
                        std::int32_t);
void RuleTransitionRow5(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                        const std::uint8_t*, const RampTable*, std::int32_t);
void RuleTransitionRow6(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                        const std::uint8_t*, const RampTable*, std::int32_t, std::int32_t,
                        std::int32_t);
// Mmx class, reading table->mmx as signed 16-bit weights (pmulhw's view; the builders write at
// most 32640). The threshold form takes pixels in pairs from the row's
// start: a pair is copied only when both its rule values allow the same copy; an odd last
// pixel is always blended.
void RuleTransitionRowMmx1(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                           const std::uint8_t*, const RampTable*, std::int32_t);
void RuleTransitionRowMmx3(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                           const std::uint8_t*, const RampTable*, std::int32_t, std::int32_t,
                           std::int32_t);

// RuleTransitionRowMmx1 with one weight for every pixel.
void PackedWeightRowMmx(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::int32_t,
                        std::uint16_t);
// The same pixels, four (SSE2) or eight (AVX2) at a time.
void RuleTransitionRowMmx1Sse2(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                               const std::uint8_t*, const RampTable*, std::int32_t);
void RuleTransitionRowMmx1Avx2(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                               const std::uint8_t*, const RampTable*, std::int32_t);
void PackedWeightRowMmxSse2(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                            std::int32_t, std::uint16_t);
void PackedWeightRowMmxAvx2(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                            std::int32_t, std::uint16_t);
// One pixel of the Mmx class; the SIMD kernels finish their rows with it.
std::uint32_t PackedWeightPixel(std::uint32_t s1, std::uint32_t s2, std::int16_t x);

const TransitionKernels& PortableTransitionKernels();
