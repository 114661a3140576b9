/*
 * Portable transition row kernels, and the filling of a kernel slot table. Cross-fade rows mix two
 * rows by one ratio. Rule rows look each rule byte up in a ramp table and mix by that weight
 * through one of four compile-time mix groups; their threshold forms copy whole pixels outside the
 * lower..upper band. SelectTransitionSlots overwrites only some slots, so FillTransitionSlots must
 * run first. With MMX it swaps ramp builder and rule kernels together.
 */
#include "raster/transition.h"

#include "raster/blend_tables.h"
#include "raster/pixel_kernels.h"

namespace {

// lerp of the four bytes at once, two channels per word: floor((a (256 - w) + b w) / 256)
// equals a + floor((b - a) w / 256) and each lane stays below 65536 for w in 0..256.
inline std::uint32_t Lerp4(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  // Worked: bytes 0 and 255 at w = 128 give (255 * 128) >> 8 = 127, and w = 256 zeroes iw,
  // returning b exactly. Each 16-bit lane holds at most 65280, so no lane carries into the next.
  // Bytes 1 and 3 are shifted down first, and the masks then drop the upper lane's fraction bits.
  const std::uint32_t iw = 256 - w;
  const std::uint32_t rb = ((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8;
  const std::uint32_t ag = ((a >> 8 & 0x00FF00FFu) * iw + (b >> 8 & 0x00FF00FFu) * w) >> 8;
  return (rb & 0x00FF00FFu) | (ag << 8 & 0xFF00FF00u);
}

inline std::uint32_t LerpColour(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  return Lerp4(a, b, w) & 0x00FFFFFFu;
}

// Alpha-aware mix: colour by the alpha-weight share of the two weighted opacities; alpha by w
// or, when combined, the composite opacity.
template <bool kCombinedAlpha>
inline std::uint32_t AlphaAware(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  // Both are at most 255 for w in 0..256, so at stays below 65536; for example A1 = 255, A2 = 0
  // and w = 128 give s = 0, d = 127.
  const std::uint32_t s = (b >> 24) * w >> 8, d = (a >> 24) * (256 - w) >> 8;
  const std::uint32_t at = s * 256 + d;
  const std::uint32_t alpha = kCombinedAlpha ? CombinedAlphaTable()[at] : Lerp4(a, b, w) >> 24;
  return LerpColour(a, b, AlphaWeightTable()[at]) | alpha << 24;
}

enum Mix { COLOUR, FOUR, ALPHA_AWARE, ALPHA_AWARE_COMBINED };

template <Mix kMix>
inline std::uint32_t MixPixel(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  switch (kMix) {
    case COLOUR: return LerpColour(a, b, w);
    case FOUR: return Lerp4(a, b, w);
    case ALPHA_AWARE: return AlphaAware<false>(a, b, w);
    default: return AlphaAware<true>(a, b, w);
  }
}

template <Mix kMix>
void RuleRow(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
             const std::uint8_t* rule, const RampTable* table, std::int32_t count) {
  // Weight 255 still leaves some s1: 0 toward 255 gives (255 * 255) >> 8 = 254.
  for (std::int32_t i = 0; i < count; ++i)
    dst[i] = MixPixel<kMix>(s1[i], s2[i], static_cast<std::uint32_t>(table->weight[rule[i]]));
}

template <Mix kMix>
void RuleRowThreshold(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                      const std::uint8_t* rule, const RampTable* table, std::int32_t count,
                      std::int32_t upper, std::int32_t lower) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t m = rule[i];
    // upper is tested first, so it wins where the bands overlap. With upper 200 and lower 50, rule
    // 200 copies s1, 49 copies s2, and 120 is mixed by weight[120].
    if (m >= upper)
      dst[i] = s1[i];
    else if (m < lower)
      dst[i] = s2[i];
    else
      dst[i] = MixPixel<kMix>(s1[i], s2[i], static_cast<std::uint32_t>(table->weight[m]));
  }
}

// The word is read as signed; the builder's largest value, 255 * 128 = 32640, stays positive.
inline std::uint32_t MmxRuleMix(std::uint32_t a, std::uint32_t b, std::uint16_t x) {
  return PackedWeightPixel(a, b, static_cast<std::int16_t>(x));
}

}  // namespace

// Per byte, s2 + 2 * floor((s1 - s2) * x / 65536), clamped.
std::uint32_t PackedWeightPixel(std::uint32_t a, std::uint32_t b, std::int16_t x) {
  std::uint32_t out = 0;
  for (int k = 0; k < 32; k += 8) {
    const std::int32_t ca = static_cast<std::int32_t>(a >> k & 0xFF);
    const std::int32_t cb = static_cast<std::int32_t>(b >> k & 0xFF);
    // Worked: x = 32640 with s1 byte 255 and s2 byte 0 gives 2 * floor(8323200 / 65536) = 254.
    // Swapped, the product floors to -128, and 255 - 256 clamps to 0. The alpha byte gets the same
    // formula.
    std::int32_t c = cb + 2 * (((ca - cb) * x) >> 16);
    c = c < 0 ? 0 : (c > 255 ? 255 : c);
    out |= static_cast<std::uint32_t>(c) << k;
  }
  return out;
}

void PackedWeightRowMmx(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                        std::int32_t count, std::uint16_t x) {
  for (std::int32_t i = 0; i < count; ++i) dst[i] = MmxRuleMix(s1[i], s2[i], x);
}

void CrossFadeRow1(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                   std::int32_t count, std::int32_t ratio) {
  for (std::int32_t i = 0; i < count; ++i)
    dst[i] = LerpColour(s1[i], s2[i], static_cast<std::uint32_t>(ratio));
}

void CrossFadeRow2(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                   std::int32_t count, std::int32_t ratio) {
  for (std::int32_t i = 0; i < count; ++i)
    dst[i] = Lerp4(s1[i], s2[i], static_cast<std::uint32_t>(ratio));
}

void CrossFadeRow3(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                   std::int32_t count, std::int32_t ratio) {
  // Maps 0..255 onto 0..256 by skipping 128, so ratio 255 becomes w = 256 and gives s2 exactly;
  // 128 becomes 129.
  const std::uint32_t wide = static_cast<std::uint32_t>(ratio > 127 ? ratio + 1 : ratio);
  for (std::int32_t i = 0; i < count; ++i) dst[i] = AlphaAware<false>(s1[i], s2[i], wide);
}

void CrossFadeRowMmx(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                     std::int32_t count, std::int32_t ratio) {
  CrossFadeRow2(dst, s1, s2, count, ratio);
}

void BuildRampTable1(RampTable* table, std::int32_t phase, std::int32_t width) {
  // Uses 64-bit arithmetic so p - v and (i - p + v) * 255 cannot overflow. For p = 100 and v = 50,
  // the weight is 255 up to i = 50, 128 at i = 75, and 0 from 100. With v = 0 the dividing branch
  // cannot be reached.
  const std::int64_t p = phase, v = width;
  for (std::int64_t i = 0; i < 256; ++i)
    table->weight[i] = i < p - v ? 255 : i >= p ? 0 : static_cast<std::int32_t>(
                                                            255 - (i - p + v) * 255 / v);
}

void BuildRampTable2(RampTable* table, std::int32_t phase, std::int32_t width) {
  BuildRampTable1(table, phase, width);
}

void BuildRampTableMmx(RampTable* table, std::int32_t phase, std::int32_t width) {
  const std::int64_t p = phase, v = width;
  for (std::int64_t i = 0; i < 256; ++i) {
    std::int64_t level = 0;
    // level is 255 minus BuildRampTable1's weight. It reaches 255 at i = p and then overshoots:
    // with p = 100 and v = 50, it is 127 at i = 75 and 357 at i = 120, which the clamp holds to
    // 255.
    if (i >= p + v)
      level = 255;
    else if (i >= p - v)
      level = (i - p + v) * 255 / v;  // v > 0 here: the band is empty for v = 0
    // Multiplying by 128 keeps the value within signed 16 bits; PackedWeightPixel's doubling of x
    // / 65536 then gives about level / 256.
    table->mmx[i] = static_cast<std::uint16_t>((level > 255 ? 255 : level) * 128);
  }
}

void RuleTransitionRow1(std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                        const std::uint8_t* r, const RampTable* t, std::int32_t n) {
  RuleRow<COLOUR>(d, a, b, r, t, n);
}
void RuleTransitionRow2(std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                        const std::uint8_t* r, const RampTable* t, std::int32_t n,
                        std::int32_t upper, std::int32_t lower) {
  RuleRowThreshold<COLOUR>(d, a, b, r, t, n, upper, lower);
}
void RuleTransitionRow3(std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                        const std::uint8_t* r, const RampTable* t, std::int32_t n) {
  RuleRow<ALPHA_AWARE>(d, a, b, r, t, n);
}
void RuleTransitionRow4(std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                        const std::uint8_t* r, const RampTable* t, std::int32_t n,
                        std::int32_t upper, std::int32_t lower) {
  RuleRowThreshold<ALPHA_AWARE_COMBINED>(d, a, b, r, t, n, upper, lower);
}
void RuleTransitionRow5(std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                        const std::uint8_t* r, const RampTable* t, std::int32_t n) {
  RuleRow<FOUR>(d, a, b, r, t, n);
}
void RuleTransitionRow6(std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b,
                        const std::uint8_t* r, const RampTable* t, std::int32_t n,
                        std::int32_t upper, std::int32_t lower) {
  RuleRowThreshold<FOUR>(d, a, b, r, t, n, upper, lower);
}

void RuleTransitionRowMmx1(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                           const std::uint8_t* rule, const RampTable* table, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) dst[i] = MmxRuleMix(s1[i], s2[i], table->mmx[rule[i]]);
}

void RuleTransitionRowMmx3(std::uint32_t* dst, const std::uint32_t* s1, const std::uint32_t* s2,
                           const std::uint8_t* rule, const RampTable* table, std::int32_t count,
                           std::int32_t upper, std::int32_t lower) {
  // With count 5, pixels 0-1 and 2-3 form pairs, and pixel 4 stands alone with n = 1, which both
  // copy tests skip. A pair whose values fall on opposite sides is blended whole.
  for (std::int32_t i = 0; i < count; i += 2) {
    const bool pair = i + 1 < count;
    const std::int32_t m0 = rule[i], m1 = pair ? rule[i + 1] : 0;
    const std::int32_t n = pair ? 2 : 1;
    if (pair && m0 >= upper && m1 >= upper) {
      dst[i] = s1[i], dst[i + 1] = s1[i + 1];
    } else if (pair && m0 < lower && m1 < lower) {
      dst[i] = s2[i], dst[i + 1] = s2[i + 1];
    } else {
      for (std::int32_t k = i; k < i + n; ++k)
        dst[k] = MmxRuleMix(s1[k], s2[k], table->mmx[rule[k]]);
    }
  }
}

const TransitionKernels& PortableTransitionKernels() {
  // The initialiser order follows TransitionKernels' fields. BuildRampTable2 fills both buildRamp2
  // and buildRamp3, and the fade slots already hold Mmx-class rows.
  static const TransitionKernels k{CrossFadeRow1,      CrossFadeRow2,      CrossFadeRow3,
                                   BuildRampTable1,    BuildRampTable2,    BuildRampTable2,
                                   RuleTransitionRow1, RuleTransitionRow2, RuleTransitionRow3,
                                   RuleTransitionRow4, RuleTransitionRow5, RuleTransitionRow6,
                                   RuleTransitionRowMmx1, PackedWeightRowMmx};
  return k;
}

void FillTransitionSlots(PixelKernelSlots& slots) { slots.transition = PortableTransitionKernels(); }

// The Mmx-extension forms give the Mmx forms' pixels (they only prefetch), so MMX alone decides
// the class; the cap picks the implementation of the Mmx rows.
void SelectTransitionSlots(PixelKernelSlots& slots, const KernelSelection& selection) {
  TransitionKernels& t = slots.transition;
  const bool avx2 = selection.isa >= IsaLevel::AVX2, sse2 = selection.isa >= IsaLevel::SSE2;
  // AVX2 is tested before SSE2, so the highest level the cap allows wins. The fade slots are set
  // even without MMX.
  t.fadeRule = avx2 ? RuleTransitionRowMmx1Avx2 : sse2 ? RuleTransitionRowMmx1Sse2 : RuleTransitionRowMmx1;
  t.fadeWeight = avx2 ? PackedWeightRowMmxAvx2 : sse2 ? PackedWeightRowMmxSse2 : PackedWeightRowMmx;
  if (!selection.Mmx()) return;
  t.crossFade1 = CrossFadeRowMmx;
  t.buildRamp1 = BuildRampTableMmx;
  // This reuses the fadeRule just chosen, so it must follow that line. buildRamp1 switched with
  // rule1 and rule2 because all three use the mmx form.
  t.rule1 = t.fadeRule;
  t.rule2 = RuleTransitionRowMmx3;
}
