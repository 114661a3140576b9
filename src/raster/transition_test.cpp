/*
 * Checks the transition kernels against worked pixels and against each other: cross fades, rule
 * kernels with and without copy thresholds, the ramp tables that feed them, writing in place and
 * within count, the kernels that slot selection installs, and whether each SIMD row of the Mmx
 * class gives its scalar row's exact integers. The Fade and Rule helpers run one pixel through a
 * kernel. Rule uses a table in which only rule value 7 has a weight.
 */
#include "raster/transition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "raster/blend_tables.h"
#include "raster/pixel_kernels.h"

namespace {

// Packs the four channels as 0xAARRGGBB; each argument must be below 256 or it spills into the
// next channel.
constexpr std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// The destination starts as 0xDEADBEEF, so a kernel that writes nothing shows as a mismatch rather
// than as a lucky zero.
std::uint32_t Fade(CrossFadeRowFn k, std::uint32_t s1, std::uint32_t s2, std::int32_t r) {
  std::uint32_t d = 0xDEADBEEF;
  k(&d, &s1, &s2, 1, r);
  return d;
}

// One pixel through a rule kernel whose table gives weight w (or Mmx weight x) to rule value 7.
std::uint32_t Rule(RuleTransitionRowFn k, std::uint32_t s1, std::uint32_t s2, std::int32_t w,
                   std::uint16_t x = 0) {
  // Zeroed, so every rule value but 7 has weight 0 and Mmx weight 0; the single rule byte below
  // selects entry 7.
  RampTable t{};
  t.weight[7] = w;
  t.mmx[7] = x;
  const std::uint8_t rule = 7;
  std::uint32_t d = 0;
  k(&d, &s1, &s2, &rule, &t, 1);
  return d;
}

TEST(Transition, CrossFadeExamples) {
  InitPixelLibrary();
  // In the row1, row2 and Mmx cases each channel follows s1 + ((s2 - s1) * r >> 8) with an
  // arithmetic shift: for r = 64, red gives 255 + (-16320 >> 8) = 191, blue gives 16320 >> 8 = 63,
  // and row2's alpha gives 128 + (127 * 64 >> 8) = 159; row1 writes alpha 0.
  const std::uint32_t red = Argb(128, 255, 0, 0), blue = Argb(255, 0, 0, 255);
  // rise and fall show the rounding at r = 255: upward, 255 * 255 >> 8 = 254 stops one short;
  // downward, -65025 >> 8 rounds toward minus infinity to -255 and lands on 0.
  const std::uint32_t rise = Argb(0, 0, 0, 0), fall = Argb(255, 255, 255, 255);
  struct Case {
    const char* what;
    CrossFadeRowFn kernel;
    std::uint32_t s1, s2;
    std::int32_t r;
    // Row3 differs from row2: at r = 255 its alpha lands exactly on A2 (200, where the shift
    // formula gives 199), and its colour weight follows the alphas. A transparent s2 leaves s1's
    // colour, and a transparent s1 gives the full weight 255 (255 * 255 >> 8 = 254).
    std::uint32_t want;
  } cases[] = {
      {"row1 worked", CrossFadeRow1, red, blue, 64, Argb(0, 191, 0, 63)},
      {"row2 worked", CrossFadeRow2, red, blue, 64, Argb(159, 191, 0, 63)},
      {"mmx worked", CrossFadeRowMmx, red, blue, 64, Argb(159, 191, 0, 63)},
      {"row2 r=0 keeps s1", CrossFadeRow2, red, blue, 0, red},
      {"row1 r=0 keeps colour", CrossFadeRow1, red, blue, 0, Argb(0, 255, 0, 0)},
      {"row2 r=255 rising stops short", CrossFadeRow2, rise, fall, 255, Argb(254, 254, 254, 254)},
      {"row2 r=255 falling arrives", CrossFadeRow2, fall, rise, 255, 0},
      {"row3 r=255 reaches A2", CrossFadeRow3, Argb(10, 1, 2, 3), Argb(200, 9, 9, 9), 255,
       Argb(200, 8, 8, 8)},
      {"row3 A2=0 keeps s1 colour", CrossFadeRow3, Argb(100, 10, 20, 30), Argb(0, 250, 250, 250),
       200, Argb(21, 10, 20, 30)},
      {"row3 A1=0 weight 255", CrossFadeRow3, Argb(0, 0, 0, 0), Argb(255, 255, 255, 255), 100,
       Argb(99, 254, 254, 254)},
  };
  for (const Case& c : cases) EXPECT_EQ(Fade(c.kernel, c.s1, c.s2, c.r), c.want) << c.what;
}

// With phase 100 and width 10, the weight is 255 up to rule 90 (p - v) and 0 from 100 on. In
// between it falls by 25.5 a step: 229.5 is stored as 230 and 25.5 as 26. The Mmx level is 255
// less the weight.
TEST(Transition, RampExample) {
  RampTable t{};
  BuildRampTable1(&t, 100, 10);
  BuildRampTableMmx(&t, 100, 10);
  struct Case {
    int i, weight, mmxLevel;
  } cases[] = {{0, 255, 0},    {89, 255, 0},   {90, 255, 0},   {91, 230, 25},  {92, 204, 51},
               {99, 26, 229},  {100, 0, 255},  {101, 0, 255},  {255, 0, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(t.weight[c.i], c.weight) << c.i;
    // Mmx entries are levels times 128, so full level 255 is stored as 32640; 256 * 128 would not
    // fit a signed 16-bit weight.
    EXPECT_EQ(t.mmx[c.i], c.mmxLevel * 128) << c.i;
  }
}

TEST(Transition, RampShapes) {
  RampTable t{};
  BuildRampTable1(&t, 40, 0);  // a hard step
  BuildRampTableMmx(&t, 40, 0);
  for (int i = 0; i < 256; ++i) {
    // With width 0 there is no band: every value below the phase gets weight 255 and every other
    // value gets 0.
    EXPECT_EQ(t.weight[i], i < 40 ? 255 : 0) << i;
    EXPECT_EQ(t.mmx[i], i < 40 ? 0 : 32640) << i;
  }
  for (int v : {0, 1, 17, 255}) {
    BuildRampTable2(&t, 0, v);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t.weight[i], 0) << v;
    BuildRampTable2(&t, 256 + v, v);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t.weight[i], 255) << v;
  }
  // The Mmx table is the first-source weight of the same band, for any phase and width.
  std::mt19937 rng(5);
  // Phases from -150 to 449 and widths from 0 to 299 put the band partly or wholly outside 0..255,
  // so the clamped ends are compared too.
  for (int n = 0; n < 200; ++n) {
    const std::int32_t p = static_cast<std::int32_t>(rng() % 600) - 150;
    const std::int32_t v = static_cast<std::int32_t>(rng() % 300);
    BuildRampTable1(&t, p, v);
    BuildRampTableMmx(&t, p, v);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t.mmx[i], (255 - t.weight[i]) * 128) << p << " " << v;
  }
}

TEST(Transition, RuleKernels) {
  InitPixelLibrary();
  const std::uint32_t a = Argb(128, 255, 0, 0), b = Argb(255, 0, 0, 255);
  // The colour weight of row3 and row4 comes from AlphaWeightTable at row (255 * 64 >> 8) = 63 and
  // column (128 * 192 >> 8) = 96. The row is s2's alpha scaled by rule weight 64; the column is
  // s1's alpha scaled by 256 - 64.
  const std::uint32_t aw = AlphaWeightTable()[(255 * 64 >> 8) * 256 + (128 * 192 >> 8)];
  const std::int32_t w = static_cast<std::int32_t>(aw);
  // Red and blue are mixed with that weight by the same shift formula; the alpha byte is left 0 so
  // each case can OR in its own.
  const std::uint32_t colour = Argb(0, static_cast<std::uint32_t>(255 + (-255 * w >> 8)), 0,
                                    static_cast<std::uint32_t>(255 * w >> 8));
  // Row4's alpha is read from CombinedAlphaTable at the same index.
  const std::uint32_t ca = CombinedAlphaTable()[(255 * 64 >> 8) * 256 + (128 * 192 >> 8)];
  struct Case {
    const char* what;
    RuleTransitionRowFn kernel;
    std::int32_t w;
    std::uint16_t x;
    std::uint32_t s1, s2, want;
  } cases[] = {
      {"row1", RuleTransitionRow1, 64, 0, a, b, Argb(0, 191, 0, 63)},
      {"row5", RuleTransitionRow5, 64, 0, a, b, Argb(159, 191, 0, 63)},
      {"row3", RuleTransitionRow3, 64, 0, a, b, colour | 159u << 24},
      {"row5 weight 0 is s1", RuleTransitionRow5, 0, 0, a, b, a},
      {"mmx x=0 is s2", RuleTransitionRowMmx1, 0, 0, a, b, b},
      {"mmx 2 over 0 gives 0", RuleTransitionRowMmx1, 0, 32640, 0x02020202, 0, 0},
      {"mmx 255 over 0 gives 254", RuleTransitionRowMmx1, 0, 32640, 0xFFFFFFFF, 0, 0xFEFEFEFE},
      {"mmx 0 over 255 clamps", RuleTransitionRowMmx1, 0, 32640, 0, 0xFFFFFFFF, 0},
  };
  // The Mmx cases with x = 32640 follow s2 + 2 * mulhi(s1 - s2, x) per channel. 2 * 32640 >> 16 is
  // 0, so 2 over 0 stays 0. 255 * 32640 >> 16 = 127 gives 254. -255 * 32640 >> 16 rounds down to
  // -128, and 255 - 256 = -1 saturates to 0.
  for (const Case& c : cases) EXPECT_EQ(Rule(c.kernel, c.s1, c.s2, c.w, c.x), c.want) << c.what;

  // Row4: the same colour, the combined alpha.
  RampTable t{};
  t.weight[7] = 64;
  const std::uint8_t rule = 7;
  std::uint32_t d = 0;
  // Thresholds 256 and 0 leave rule value 7 to blend, so only the alpha source differs from row3.
  RuleTransitionRow4(&d, &a, &b, &rule, &t, 1, 256, 0);
  EXPECT_EQ(d, colour | ca << 24);
}

TEST(Transition, Thresholds) {
  InitPixelLibrary();
  const std::int32_t p = 100, v = 10;
  RampTable t{};
  BuildRampTable1(&t, p, v);
  const std::uint32_t s1 = Argb(10, 0, 0, 0), s2 = Argb(200, 255, 255, 255);
  // Rule values 89, 90, 99 and 100 sit at the edges of the band. 89 is below p - v and copies s2.
  // 90 has weight 255 but still blends. 100 reaches p and copies s1.
  const std::uint8_t rule[] = {p - v - 1, p - v, p - 1, p};
  std::uint32_t d[4];
  RuleTransitionRowThresholdFn portable[] = {RuleTransitionRow2, RuleTransitionRow4,
                                             RuleTransitionRow6};
  for (auto k : portable) {
    k(d, std::vector<std::uint32_t>(4, s1).data(), std::vector<std::uint32_t>(4, s2).data(), rule,
      &t, 4, p, p - v);
    EXPECT_EQ(d[0], s2);
    EXPECT_NE(d[1], s2);                 // blended with weight 255: one step short
    // The blue channel is 0 + (255 * 255 >> 8) = 254.
    EXPECT_EQ(d[1] & 0xFF, 254u);
    EXPECT_EQ(d[3], s1);
  }
  // Mmx pairs: a pair copies only when both agree; an odd last pixel always blends.
  BuildRampTableMmx(&t, p, v);
  // The pairs are (89, 89) and (100, 89). The first agrees on copying s2; the second disagrees and
  // blends. The fifth value, 100, is used alone by the count-1 call below.
  const std::uint8_t mixed[] = {p - v - 1, p - v - 1, p, p - v - 1, p};
  const std::uint32_t white = 0xFFFFFFFF, black = 0;
  std::vector<std::uint32_t> a(5, white), b(5, black);
  RuleTransitionRowMmx3(d, a.data(), b.data(), mixed, &t, 4, p, p - v);
  EXPECT_EQ(d[0], black);
  EXPECT_EQ(d[1], black);
  std::uint32_t lone = 0;
  // lone is rule 100's Mmx weight 32640 applied to white over black: 255 * 32640 >> 16 = 127,
  // doubled to 254 per channel.
  RuleTransitionRowMmx1(&lone, &white, &black, mixed + 2, &t, 1);
  EXPECT_EQ(d[2], lone);
  // Blended with its partner although its own value allows the copy.
  EXPECT_EQ(d[2], 0xFEFEFEFEu);
  std::uint32_t e[5];
  RuleTransitionRowMmx3(e, a.data(), b.data(), mixed + 4, &t, 1, p, p - v);
  EXPECT_EQ(e[0], lone);  // count 1 blends even at the copy threshold
}

// Every kernel reads a pixel before writing it, so the destination may be either source, and
// nothing outside count is written.
TEST(Transition, InPlaceAndGuards) {
  InitPixelLibrary();
  std::mt19937 rng(11);
  const std::int32_t n = 37;
  std::vector<std::uint32_t> s1(n), s2(n);
  std::vector<std::uint8_t> rule(n);
  for (auto& x : s1) x = rng();
  for (auto& x : s2) x = rng();
  for (auto& x : rule) x = static_cast<std::uint8_t>(rng());
  RampTable t{};
  BuildRampTable1(&t, 130, 40);
  BuildRampTableMmx(&t, 130, 40);
  auto check = [&](auto run, const char* what) {
    // One guard word on each side of out catches writes before the first pixel or past the last.
    // inA and inB start as copies of the sources, so the kernel overwrites the very source it
    // reads.
    std::vector<std::uint32_t> out(n + 2, 0x5A5A5A5A), inA = s1, inB = s2;
    run(out.data() + 1, s1.data(), s2.data());
    run(inA.data(), inA.data(), s2.data());
    run(inB.data(), s1.data(), inB.data());
    EXPECT_EQ(out.front(), 0x5A5A5A5Au) << what;
    EXPECT_EQ(out.back(), 0x5A5A5A5Au) << what;
    EXPECT_EQ(std::vector<std::uint32_t>(out.begin() + 1, out.end() - 1), inA) << what;
    // All three runs must agree, so output written in place equals output written to a separate
    // buffer.
    EXPECT_EQ(inA, inB) << what;
  };
  for (CrossFadeRowFn k : {CrossFadeRow1, CrossFadeRow2, CrossFadeRow3, CrossFadeRowMmx})
    check([&](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b) { k(d, a, b, n, 77); },
          "fade");
  for (RuleTransitionRowFn k : {RuleTransitionRow1, RuleTransitionRow3, RuleTransitionRow5,
                                RuleTransitionRowMmx1})
    check([&](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b) {
      k(d, a, b, rule.data(), &t, n);
    }, "rule");
  for (RuleTransitionRowThresholdFn k : {RuleTransitionRow2, RuleTransitionRow4,
                                         RuleTransitionRow6, RuleTransitionRowMmx3})
    check([&](std::uint32_t* d, const std::uint32_t* a, const std::uint32_t* b) {
      // Thresholds 130 and 90 match the band built above: phase 130, width 40.
      k(d, a, b, rule.data(), &t, n, 130, 90);
    }, "threshold");
  // Count 0 and a negative count must both leave the destination alone.
  std::uint32_t untouched = 1;
  CrossFadeRow2(&untouched, s1.data(), s2.data(), 0, 9);
  RuleTransitionRow5(&untouched, s1.data(), s2.data(), rule.data(), &t, -3);
  EXPECT_EQ(untouched, 1u);
}

TEST(Transition, Slots) {
  PixelKernelSlots slots;
  InitPixelKernels(slots);
  EXPECT_EQ(slots.transition.crossFade1, &CrossFadeRow1);
  EXPECT_EQ(slots.transition.buildRamp3, &BuildRampTable2);
  // A feature word without CPU_MMX keeps the portable threshold row even at AVX2. With CPU_MMX,
  // even at the scalar level, the Mmx rows take the first cross fade, the first ramp builder and
  // both rule slots, while buildRamp2 and crossFade3 stay portable.
  SelectSimdKernels(slots, KernelSelection{CPU_FPU, IsaLevel::AVX2});
  EXPECT_EQ(slots.transition.rule2, &RuleTransitionRow2);
  SelectSimdKernels(slots, KernelSelection{CPU_FPU | CPU_MMX, IsaLevel::SCALAR});
  EXPECT_EQ(slots.transition.crossFade1, &CrossFadeRowMmx);
  EXPECT_EQ(slots.transition.buildRamp1, &BuildRampTableMmx);
  EXPECT_EQ(slots.transition.buildRamp2, &BuildRampTable2);
  EXPECT_EQ(slots.transition.rule1, &RuleTransitionRowMmx1);
  EXPECT_EQ(slots.transition.rule2, &RuleTransitionRowMmx3);
  EXPECT_EQ(slots.transition.crossFade3, &CrossFadeRow3);
}

// Every SIMD row of the Mmx class against its scalar row: random pictures, random tables over
// the whole 16-bit range (read as signed weights), odd widths and offsets, in place on either
// source, and nothing written past the count.
TEST(Transition, SimdMmxRowsMatchTheScalarRows) {
  struct Version {
    const char* name;
    RuleTransitionRowFn rule;
    PackedWeightRowFn weight;
    IsaLevel isa;
  };
  const Version versions[] = {
      {"sse2", RuleTransitionRowMmx1Sse2, PackedWeightRowMmxSse2, IsaLevel::SSE2},
      {"avx2", RuleTransitionRowMmx1Avx2, PackedWeightRowMmxAvx2, IsaLevel::AVX2},
  };
  std::mt19937 rng(20);
  constexpr int kMax = 77;
  std::vector<std::uint32_t> s1(kMax + 3), s2(kMax + 3);
  std::vector<std::uint8_t> rule(kMax + 3);
  RampTable table{};
  for (const Version& v : versions) {
    // Versions above HardwareIsa() are skipped rather than run on a processor without their
    // instructions.
    if (HardwareIsa() < v.isa) continue;
    for (int round = 0; round < 40; ++round) {
      for (auto& p : s1) p = rng();
      for (auto& p : s2) p = rng();
      for (auto& r : rule) r = static_cast<std::uint8_t>(rng());
      // Odd rounds fill the table with any 16-bit value, which the kernels read as signed, so
      // values from 32768 up are negative; even rounds stay within 0..32640, the range the ramp
      // builder makes.
      for (auto& m : table.mmx) m = static_cast<std::uint16_t>(round % 2 ? rng() : rng() % 32641);
      // x is 0 in rounds 0 to 3, 32640 in rounds 4 to 7, and random after that.
      const auto x = static_cast<std::uint16_t>(round < 4 ? std::uint16_t{0} : round < 8 ? 32640 : rng());
      // Counts around 4 and 8 reach every path: the eight-pixel step, the SSE2 row's four-pixel
      // step and single pixels, and the AVX2 row's handoff to SSE2.
      for (int count : {0, 1, 3, 4, 7, 8, 9, 15, 17, 31, 64, kMax}) {
        // Offsets of 0 to 2 pixels vary where each 16- or 32-byte load starts.
        const int at = round % 3;
        auto check = [&](auto simd, auto scalar, const char* what) {
          // Both buffers start as 0xA5A5A5A5 and are compared whole, so any write before the
          // offset or past count fails the test; kMax + 3 leaves room for the largest count at
          // offset 2.
          std::vector<std::uint32_t> want(kMax + 3, 0xA5A5A5A5u), got = want;
          scalar(want.data() + at, s1.data() + at, s2.data() + at);
          simd(got.data() + at, s1.data() + at, s2.data() + at);
          EXPECT_EQ(got, want) << v.name << " " << what << " count " << count;
          std::vector<std::uint32_t> a = s1, b = s2;  // in place
          simd(a.data() + at, a.data() + at, s2.data() + at);
          simd(b.data() + at, s1.data() + at, b.data() + at);
          // In place, only the first count pixels are compared, because the rest of a and b still
          // hold the sources.
          EXPECT_TRUE(std::equal(want.begin() + at, want.begin() + at + count, a.begin() + at)) << v.name << " " << what;
          EXPECT_TRUE(std::equal(want.begin() + at, want.begin() + at + count, b.begin() + at)) << v.name << " " << what;
        };
        check([&](std::uint32_t* d, const std::uint32_t* p, const std::uint32_t* q) {
                v.rule(d, p, q, rule.data() + at, &table, count);
              },
              [&](std::uint32_t* d, const std::uint32_t* p, const std::uint32_t* q) {
                RuleTransitionRowMmx1(d, p, q, rule.data() + at, &table, count);
              },
              "rule");
        check([&](std::uint32_t* d, const std::uint32_t* p, const std::uint32_t* q) { v.weight(d, p, q, count, x); },
              [&](std::uint32_t* d, const std::uint32_t* p, const std::uint32_t* q) {
                PackedWeightRowMmx(d, p, q, count, x);
              },
              "weight");
      }
    }
  }
  // The slots follow the cap, whatever the feature word.
  PixelKernelSlots slots;
  InitPixelKernels(slots);
  EXPECT_EQ(slots.transition.fadeRule, &RuleTransitionRowMmx1);
  SelectSimdKernels(slots, KernelSelection{CPU_FPU, IsaLevel::SSE2});
  EXPECT_EQ(slots.transition.fadeWeight, &PackedWeightRowMmxSse2);
  EXPECT_EQ(slots.transition.rule1, &RuleTransitionRow1);
  SelectSimdKernels(slots, KernelSelection{CPU_FPU | CPU_MMX, IsaLevel::AVX2});
  EXPECT_EQ(slots.transition.fadeRule, &RuleTransitionRowMmx1Avx2);
  EXPECT_EQ(slots.transition.rule1, &RuleTransitionRowMmx1Avx2);
}

}  // namespace
