/*
 * Checks the basic blend kernels against fixed results and against one another. Single-pixel cases
 * pin down the portable and Mmx formulas with worked bytes. Further tests check that the pixel
 * operations match their rows, the pair-region layout and the Mmx pair rule, and the two
 * overlap-safe copies. Each SSE2 and AVX2 kernel is run against its scalar kernel over many counts
 * and offsets. The last tests check where the two result classes agree, and that counts of 0 or
 * less write nothing.
 */
#include "raster/basic_blend.h"

using u32 = std::uint32_t;
using i32 = std::int32_t;

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "raster/blend_tables.h"

namespace {

class BasicBlend : public ::testing::Test {
 protected:
  // Builds the tables that the kernels read (AW, CA, R) once for the whole suite, before the first
  // test, so that no kernel reads them unbuilt.
  static void SetUpTestSuite() {
    BuildAlphaTables();
    BuildBlendTables();
  }
};

// (A, R, G, B) -> pixel.
constexpr u32 Px(u32 a, u32 r, u32 g, u32 b) { return a << 24 | r << 16 | g << 8 | b; }

// Runs a kernel on a one-pixel row and returns the result; d is a copy, so the caller's value
// stays unchanged. With a count of 1, every pair kernel takes its single-pixel path, since count
// <= step.
u32 RunRow(BlendRowFn k, u32 d, u32 s) {
  k(&d, &s, 1);
  return d;
}
u32 RunRowOpa(BlendRowOpaFn k, u32 d, u32 s, i32 o) {
  k(&d, &s, 1, o);
  return d;
}

// Worked example for "alpha worked": red lerp(32, 255, 128) = 32 + floor(223 * 128 / 256) = 143,
// green lerp(64, 0, 128) = 64 - 32 = 32, and the portable kernel writes alpha 0. "alpha opa mmx
// single one more": the whole source 0x80FFFFFF times 255 over 2^32 floors to 128, so lerp(0, 255,
// 128) = 127. A pair would use scale(128, 255) = 127 and give 126.
TEST_F(BasicBlend, SinglePixelCases) {
  // A case sets k or ko, never both; o is read only for ko.
  struct Case {
    const char* what;
    BlendRowFn k;
    BlendRowOpaFn ko;
    u32 d, s;
    i32 o;
    u32 want;
  } cases[] = {
      {"alpha worked", BlendRowAlpha, nullptr, Px(255, 32, 64, 96), Px(128, 255, 0, 16), 0,
       Px(0, 143, 32, 56)},
      {"alpha keep worked", BlendRowAlphaKeep, nullptr, Px(255, 32, 64, 96), Px(128, 255, 0, 16), 0,
       Px(255, 143, 32, 56)},
      {"premul worked", BlendRowPremulAlpha, nullptr, Px(255, 32, 64, 96), Px(128, 255, 0, 16), 0,
       Px(128, 255, 31, 63)},
      {"alpha src 0", BlendRowAlpha, nullptr, Px(200, 1, 2, 3), Px(0, 250, 250, 250), 0,
       Px(0, 1, 2, 3)},
      {"alpha white on black", BlendRowAlpha, nullptr, Px(0, 0, 0, 0), Px(255, 255, 255, 255), 0,
       Px(0, 254, 254, 254)},
      {"add", BlendRowAdd, nullptr, Px(200, 200, 200, 200), Px(100, 100, 100, 100), 0,
       Px(255, 255, 255, 255)},
      {"add keep", BlendRowAddKeep, nullptr, Px(200, 200, 200, 200), Px(100, 100, 100, 100), 0,
       Px(200, 255, 255, 255)},
      {"sub 100", BlendRowSub, nullptr, Px(100, 100, 100, 100), Px(100, 100, 100, 100), 0, 0},
      {"sub 200", BlendRowSub, nullptr, Px(200, 200, 200, 200), Px(200, 200, 200, 200), 0,
       Px(145, 145, 145, 145)},
      {"mul 255", BlendRowMul, nullptr, Px(9, 255, 255, 255), Px(255, 255, 255, 255), 0,
       Px(0, 254, 254, 254)},
      {"screen black", BlendRowScreen, nullptr, Px(0, 0, 0, 0), Px(0, 0, 0, 0), 0,
       Px(255, 1, 1, 1)},
      {"dodge 255", BlendRowDodge, nullptr, Px(5, 7, 0, 1), Px(255, 255, 255, 255), 0,
       Px(0, 255, 0, 255)},
      {"alpha on alpha da 0", BlendRowAlphaOnAlpha, nullptr, Px(0, 0, 0, 0), Px(0, 255, 255, 255),
       0, Px(0, 254, 254, 254)},
      {"premul on premul opaque", BlendRowPremulAlphaOnPremul, nullptr, Px(255, 255, 255, 255),
       Px(255, 255, 255, 255), 0, Px(255, 255, 255, 255)},
      {"alpha on premul opaque", BlendRowAlphaOnPremul, nullptr, Px(255, 255, 255, 255),
       Px(255, 255, 255, 255), 0, Px(255, 254, 254, 254)},
      {"copy opaque", BlendRowCopyOpaque, nullptr, Px(7, 1, 2, 3), Px(9, 4, 5, 6), 0,
       Px(255, 4, 5, 6)},
      {"copy on premul 128", nullptr, BlendRowCopyOnPremulOpa, Px(255, 0, 0, 0),
       Px(17, 255, 255, 255), 128, Px(255, 255, 255, 255)},
      {"copy opa", nullptr, BlendRowCopyOpa, Px(9, 0, 0, 0), Px(255, 255, 255, 255), 128,
       Px(0, 127, 127, 127)},
      {"copy opa mmx", nullptr, BlendRowCopyOpaMmx, Px(9, 0, 0, 0), Px(255, 255, 255, 255), 128,
       Px(132, 127, 127, 127)},
      {"alpha opa", nullptr, BlendRowAlphaOpa, Px(255, 0, 0, 0), Px(255, 255, 255, 255), 128,
       Px(0, 126, 126, 126)},
      {"alpha keep opa", nullptr, BlendRowAlphaKeepOpa, Px(255, 0, 0, 0), Px(255, 255, 255, 255),
       128, Px(255, 126, 126, 126)},
      {"add opa", nullptr, BlendRowAddOpa, Px(10, 10, 10, 10), Px(200, 200, 200, 200), 128,
       Px(10, 110, 110, 110)},
      {"sub opa", nullptr, BlendRowSubOpa, Px(10, 100, 100, 100), Px(55, 55, 55, 55), 128,
       Px(10, 0, 0, 0)},
      {"mul opa", nullptr, BlendRowMulOpa, Px(9, 200, 200, 200), Px(0, 0, 0, 0), 128,
       Px(0, 100, 100, 100)},
      {"screen opa", nullptr, BlendRowScreenOpa, Px(9, 0, 0, 0), Px(0, 255, 255, 255), 128,
       Px(255, 128, 128, 128)},
      {"darken opa", nullptr, BlendRowDarkenOpa, Px(9, 200, 200, 200), Px(0, 0, 0, 0), 128,
       Px(0, 100, 100, 100)},
      {"lighten keep opa", nullptr, BlendRowLightenKeepOpa, Px(9, 0, 0, 0), Px(0, 200, 200, 200),
       128, Px(9, 100, 100, 100)},
      {"dodge opa", nullptr, BlendRowDodgeOpa, Px(9, 100, 100, 100), Px(0, 255, 255, 255), 128,
       Px(0, 200, 200, 200)},
      {"premul mmx rounds up", BlendRowPremulAlphaMmx, nullptr, Px(0, 1, 1, 1), Px(127, 0, 0, 0), 0,
       Px(127, 1, 1, 1)},
      {"premul rounds down", BlendRowPremulAlpha, nullptr, Px(0, 1, 1, 1), Px(127, 0, 0, 0), 0,
       Px(127, 0, 0, 0)},
      {"mul mmx alpha", BlendRowMulMmx, nullptr, Px(200, 0, 0, 0), Px(128, 0, 0, 0), 0,
       Px(100, 0, 0, 0)},
      {"screen mmx alpha", BlendRowScreenMmx, nullptr, Px(0, 0, 0, 0), Px(0, 0, 0, 0), 0,
       Px(1, 1, 1, 1)},
      {"alpha opa mmx single one more", nullptr, BlendRowAlphaOpaMmx, 0, Px(128, 255, 255, 255),
       255, Px(64, 127, 127, 127)},
      {"alpha opa mmx single", nullptr, BlendRowAlphaOpaMmx, Px(0, 0, 0, 0), Px(128, 0, 0, 255),
       255, Px(63, 0, 0, 126)},
  };
  for (const Case& c : cases) {
    // A null k selects the opacity kernel, so each case runs exactly one of the two.
    const u32 got = c.k ? RunRow(c.k, c.d, c.s) : RunRowOpa(c.ko, c.d, c.s, c.o);
    EXPECT_EQ(got, c.want) << c.what << std::hex << " got " << got;
  }
}

// A fixed seed keeps the 2000 random pixels the same on every run. Note the argument orders:
// several pixel operations take src before dst, and the Opa forms take the opacity between them.
TEST_F(BasicBlend, PixelOperationsMatchTheirRows) {
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    const u32 d = rng(), s = rng();
    const i32 o = static_cast<i32>(rng() % 256);
    EXPECT_EQ(PremulOverPixel(d, s), RunRow(BlendRowPremulAlpha, d, s));
    EXPECT_EQ(PremulOverPixelKeep(d, s), RunRow(BlendRowPremulAlphaKeep, d, s));
    EXPECT_EQ(PremulOverPixelOpa(s, o, d), RunRowOpa(BlendRowPremulAlphaOpa, d, s, o));
    EXPECT_EQ(AlphaCompositePixel(s, d), RunRow(BlendRowPremulAlphaOnPremul, d, s));
    // With complement 255 - sa, alpha sa and the source colour bytes, the Opa form must equal the
    // plain composite.
    EXPECT_EQ(AlphaCompositePixelOpa(255 - (s >> 24), d, s >> 24, s & 0xFFFFFF),
              AlphaCompositePixel(s, d));
    EXPECT_EQ(OpacityOverPixel(s, o, d), RunRowOpa(BlendRowAlphaOnPremulOpa, d, s, o));
  }
}

// After the const-colour blend, only the first two pixels are checked. For unpremultiply, alpha 0
// gives the all-zero pixel, and a colour above its alpha (200 at 128) comes out 255. Premultiply
// at alpha 255 gives 255 -> 254 and 128 -> 127, as floor(x * 255 / 256) does.
TEST_F(BasicBlend, InPlaceRows) {
  u32 row[3] = {Px(0, 10, 20, 30), Px(255, 255, 255, 255), Px(128, 200, 100, 0)};
  ConstColorBlendRow(row, Px(7, 1, 2, 3), 3);
  EXPECT_EQ(row[0], Px(255, 1, 2, 3));
  EXPECT_EQ(row[1], Px(255, 254, 254, 254));
  u32 un[2] = {Px(0, 9, 9, 9), Px(128, 64, 200, 1)};
  UnpremultiplyRow(un, 2);
  EXPECT_EQ(un[0], 0u);
  EXPECT_EQ(un[1], Px(128, 127, 255, 1));
  u32 pre = Px(255, 255, 128, 0);
  PremultiplyRow(&pre, 1);
  EXPECT_EQ(pre, Px(255, 254, 127, 0));
}

// Six pixels at an 8-aligned address: one pair, then four singles.
TEST_F(BasicBlend, AlphaMmxPairRule) {
  alignas(8) u32 dst[6] = {};
  u32 src[6];
  for (u32& p : src) p = 0xFFFFFFFFu;
  src[3] = Px(128, 255, 255, 255);
  BlendRowAlphaMmx(dst, src, 6);
  for (int i : {0, 1, 2, 4, 5}) EXPECT_EQ(dst[i], 0xFFFFFFFFu) << i;
  EXPECT_EQ(dst[3], Px(64, 127, 127, 127));
  alignas(8) u32 port[6] = {};
  BlendRowAlpha(port, src, 6);
  EXPECT_EQ(port[0], Px(0, 254, 254, 254));
  EXPECT_EQ(port[3], Px(0, 127, 127, 127));
}

// row is 8-aligned, so an offset of 1 puts dst at 4 mod 8 and forces a leading single. Trace of
// {1, 10, 2}: one single, then pairs while more than two remain, from 9 down to 1, giving [1, 9).
// Trace of {1, 5, 4}: after the single only 4 remain, so the region is empty.
TEST_F(BasicBlend, PairRegions) {
  alignas(8) u32 row[16];
  struct Case {
    int offset, count, step, begin, end;
  } cases[] = {{0, 4, 4, 0, 0}, {0, 5, 4, 0, 2}, {0, 6, 4, 0, 2}, {0, 7, 4, 0, 4},
               {1, 6, 4, 1, 3}, {1, 5, 4, 1, 1}, {0, 3, 2, 0, 2}, {1, 3, 2, 1, 1},
               {0, 2, 2, 0, 0}, {1, 10, 2, 1, 9}};
  for (const Case& c : cases) {
    const PairSpan p = PairRegion(row + c.offset, c.count, c.step);
    EXPECT_EQ(p.pairBegin, c.begin) << c.offset << " " << c.count << " " << c.step;
    EXPECT_EQ(p.pairEnd, c.end) << c.offset << " " << c.count << " " << c.step;
  }
}

// The mixed pair has sa 128 and 255, so it is neither copied nor skipped. Its alpha is 255 -
// floor(127 * 127 / 256) = 192, and its colour matches the portable kernel's.
TEST_F(BasicBlend, AlphaOnAlphaMmxPairs) {
  // Pair of transparent sources left alone (the portable kernel writes lerp and alpha 0), a
  // pair of opaque ones copied, a last odd pixel as portable.
  u32 dst[5] = {Px(0, 0, 0, 0), Px(0, 0, 0, 0), Px(9, 1, 1, 1), Px(9, 1, 1, 1), Px(0, 0, 0, 0)};
  const u32 src[5] = {Px(0, 255, 255, 255), Px(0, 255, 255, 255), Px(255, 5, 5, 5),
                      Px(255, 6, 6, 6), Px(0, 255, 255, 255)};
  BlendRowAlphaOnAlphaMmx(dst, src, 5);
  EXPECT_EQ(dst[0], 0u);
  EXPECT_EQ(dst[1], 0u);
  EXPECT_EQ(dst[2], src[2]);
  EXPECT_EQ(dst[3], src[3]);
  EXPECT_EQ(dst[4], Px(0, 254, 254, 254));
  u32 mixed[2] = {Px(128, 0, 0, 0), Px(128, 0, 0, 0)};
  const u32 msrc[2] = {Px(128, 255, 0, 0), Px(255, 255, 0, 0)};
  BlendRowAlphaOnAlphaMmx(mixed, msrc, 2);
  EXPECT_EQ(mixed[0] >> 24, 255u - (127u * 127u >> 8));
  EXPECT_EQ(mixed[0] & 0xFFFFFF,
            RunRow(BlendRowAlphaOnAlpha, Px(128, 0, 0, 0), msrc[0]) & 0xFFFFFF);
}

// Each copy runs over its own row shifted one pixel up and one pixel down. The result must equal
// the same call made from a separate copy of the source range.
TEST_F(BasicBlend, OverlapSafeCopies) {
  for (BlendRowFn k : {BlendRowCopyKeep, CopyAlphaPlaneRow}) {
    for (int shift : {1, -1}) {
      std::vector<u32> row(20), expect;
      for (u32 i = 0; i < 20; ++i) row[i] = i * 0x01030507u;
      expect = row;
      std::vector<u32> tmp(row.begin() + 5, row.begin() + 15);
      k(expect.data() + 5 + shift, tmp.data(), 10);
      k(row.data() + 5 + shift, row.data() + 5, 10);
      EXPECT_EQ(row, expect) << shift;
    }
  }
}

// Kernels and their accelerated versions, and the whole table, for the random comparisons.
struct Pairing {
  const char* name;
  BlendRowFn fast, ref;
  BlendRowOpaFn fastOpa, refOpa;
};

// Each accelerated kernel is listed beside the scalar kernel whose pixels it must reproduce byte
// for byte.
const Pairing kAccelerated[] = {
    {"AlphaMmxSse2", BlendRowAlphaMmxSse2, BlendRowAlphaMmx, nullptr, nullptr},
    {"AlphaMmxAvx2", BlendRowAlphaMmxAvx2, BlendRowAlphaMmx, nullptr, nullptr},
    {"AlphaKeepSse2", BlendRowAlphaKeepSse2, BlendRowAlphaKeep, nullptr, nullptr},
    {"AddSse2", BlendRowAddSse2, BlendRowAdd, nullptr, nullptr},
    {"AddKeepSse2", BlendRowAddKeepSse2, BlendRowAddKeep, nullptr, nullptr},
    {"SubSse2", BlendRowSubSse2, BlendRowSub, nullptr, nullptr},
    {"SubKeepSse2", BlendRowSubKeepSse2, BlendRowSubKeep, nullptr, nullptr},
    {"AlphaOpaMmxSse2", nullptr, nullptr, BlendRowAlphaOpaMmxSse2, BlendRowAlphaOpaMmx},
    {"AlphaOpaMmxAvx2", nullptr, nullptr, BlendRowAlphaOpaMmxAvx2, BlendRowAlphaOpaMmx},
    {"CopyOpaMmxSse2", nullptr, nullptr, BlendRowCopyOpaMmxSse2, BlendRowCopyOpaMmx},
    {"AddOpaSse2", nullptr, nullptr, BlendRowAddOpaSse2, BlendRowAddOpa},
    {"SubOpaSse2", nullptr, nullptr, BlendRowSubOpaSse2, BlendRowSubOpa},
};

// Pixels with the alphas that take special paths (0, 255), in runs so that whole vectors of
// clear or opaque pixels occur as in pictures.
struct PixelSource {
  std::mt19937 rng{12345};
  u32 kind = 0;
  u32 Next() {
    if (rng() % 6 == 0) kind = rng() % 3;
    const u32 p = rng();
    return kind == 0 ? p | 0xFF000000u : kind == 1 ? p & 0x00FFFFFFu : p;
  }
};

// __builtin_cpu_init has to run before __builtin_cpu_supports can report the features.
bool CpuHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Both buffers get the same random contents and kGuard pixels of margin on each side. memcmp over
// the whole buffers therefore also catches writes before or after the row. The largest index, 8 +
// 7 + 70, stays inside n = 94. The source is offset 0 to 2 pixels from dst mod 8, so loads are
// unaligned relative to the destination. The opacity 1 to 254 avoids the two end values.
TEST_F(BasicBlend, AcceleratedKernelsMatchScalar) {
  constexpr int kGuard = 8;
  PixelSource pixels;
  std::mt19937& rng = pixels.rng;
  for (const Pairing& p : kAccelerated) {
    if (std::strstr(p.name, "Avx2") && !CpuHasAvx2()) continue;
    for (int count = 0; count <= 70; ++count)
      for (int offset = 0; offset < 8; ++offset) {
        // Same alignment for both buffers so that the pair rules see equal addresses mod 8.
        alignas(64) u32 a[70 + 2 * kGuard + 8], b[70 + 2 * kGuard + 8], s[70 + 2 * kGuard + 8];
        const int n = 70 + 2 * kGuard + 8;
        for (int i = 0; i < n; ++i) a[i] = b[i] = rng(), s[i] = pixels.Next();
        const i32 o = static_cast<i32>(1 + rng() % 254);
        u32* da = a + kGuard + offset;
        u32* db = b + kGuard + offset;
        const u32* src = s + kGuard + (offset + static_cast<int>(rng() % 3)) % 8;
        if (p.fast) {
          p.fast(da, src, count);
          p.ref(db, src, count);
        } else {
          p.fastOpa(da, src, count, o);
          p.refOpa(db, src, count, o);
        }
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a))
            << p.name << " count " << count << " offset " << offset;
      }
  }
}

// Kernels whose two classes give the same colour bytes under a stated condition.
TEST_F(BasicBlend, ClassesAgreeWhereStated) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    u32 src[16], d0[16], d1[16];
    for (int i = 0; i < 16; ++i)
      src[i] = rng() & 0xFEFFFFFFu, d0[i] = d1[i] = rng();  // alpha < 255
    const i32 o = static_cast<i32>(1 + rng() % 254);
    struct Case {
      const char* name;
      BlendRowFn mmx, portable;
      BlendRowOpaFn mmxOpa, portableOpa;
      u32 mask;
    } cases[] = {
        {"alpha", BlendRowAlphaMmx, BlendRowAlpha, nullptr, nullptr, 0x00FFFFFF},
        {"mul", BlendRowMulMmx, BlendRowMul, nullptr, nullptr, 0x00FFFFFF},
        {"screen", BlendRowScreenMmx, BlendRowScreen, nullptr, nullptr, 0x00FFFFFF},
        {"mul opa", nullptr, nullptr, BlendRowMulOpaMmx, BlendRowMulOpa, 0x00FFFFFF},
        {"screen opa", nullptr, nullptr, BlendRowScreenOpaMmx, BlendRowScreenOpa, 0x00FFFFFF},
        {"copy opa", nullptr, nullptr, BlendRowCopyOpaMmx, BlendRowCopyOpa, 0x00FFFFFF},
        {"premul on premul", BlendRowPremulAlphaMmx, nullptr, nullptr, nullptr, 0xFF000000},
    };
    for (const Case& c : cases) {
      // d1 and e restart from d0 for each case, so no case sees the previous case's output.
      std::memcpy(d1, d0, sizeof d0);
      u32 e[16];
      std::memcpy(e, d0, sizeof d0);
      if (c.mmx)
        c.mmx(d1, src, 16);
      else
        c.mmxOpa(d1, src, 16, o);
      if (c.portable)
        c.portable(e, src, 16);
      else if (c.portableOpa)
        c.portableOpa(e, src, 16, o);
      else
        BlendRowPremulAlphaOnPremul(e, src, 16);
      for (int i = 0; i < 16; ++i) ASSERT_EQ(d1[i] & c.mask, e[i] & c.mask) << c.name << " " << i;
    }
  }
}

TEST_F(BasicBlend, EmptyAndNegativeCountsWriteNothing) {
  PixelKernelSlots slots;
  // slots holds the portable kernels. The copy given MMX features and the AVX2 level gets the Mmx
  // class and its accelerated forms, so both classes are tested.
  InitPixelKernels(slots);
  PixelKernelSlots mmx = slots;
  SelectSimdKernels(mmx, KernelSelection{CPU_FPU | CPU_MMX | CPU_MMX_EXT, IsaLevel::AVX2});
  for (const PixelKernelSlots* t : {&slots, &mmx})
    for (int m = 0; m < 16; ++m)
      for (i32 count : {0, -1, -70}) {
        u32 d = 0x12345678u, s = 0x9ABCDEF0u;
        // Slots without a kernel are null and skipped. Counts 0, -1 and -70 must each leave the
        // single pixel d untouched.
        if (t->blend[m]) t->blend[m](&d, &s, count);
        if (t->blendKeep[m]) t->blendKeep[m](&d, &s, count);
        if (t->blendOpa[m]) t->blendOpa[m](&d, &s, count, 77);
        if (t->blendKeepOpa[m]) t->blendKeepOpa[m](&d, &s, count, 77);
        EXPECT_EQ(d, 0x12345678u) << m;
      }
}

}  // namespace
