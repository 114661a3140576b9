#include "raster/blur.h"

#include <gtest/gtest.h>

#include "raster/blend_tables.h"
#include "raster/blur_reciprocal.h"
#include "raster/pixel_kernels.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// Under AddressSanitizer an allocation of more than 256 MB fails these tests: no blur of the small
// images here may hold memory by the size of its reach.
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "max_allocation_size_mb=256";
}

namespace {

struct Image {
  std::int32_t w, h;
  std::vector<std::uint32_t> px;
  Image(std::int32_t w_, std::int32_t h_, std::uint32_t fill = 0) : w(w_), h(h_), px(w_ * h_, fill) {}
  std::uint32_t& at(int x, int y) { return px[y * w + x]; }
};

bool Blur(Image& im, BgRect r, BgRect k, bool alpha, const BoxBlurKernels& kernels) {
  return BoxBlurPixels(im.px.data(), im.w * 4, im.w, im.h, r, k, alpha, kernels);
}

// The blur straight from its definition: every pixel's clipped window summed anew.
Image Reference(const Image& in, BgRect r, BgRect k, bool alpha) {
  Image out = in;
  std::int64_t area = std::int64_t(k.bottom - k.top + 1) * (k.right - k.left + 1);
  for (int y = std::max(0, r.top); y < std::min(in.h, r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(in.w, r.right); ++x) {
      std::uint64_t s[4] = {0, 0, 0, 0};
      std::uint32_t count = 0;
      for (int v = std::max(0, y + k.top); v <= std::min(in.h - 1, y + k.bottom); ++v)
        for (int u = std::max(0, x + k.left); u <= std::min(in.w - 1, x + k.right); ++u) {
          std::uint32_t p = in.px[v * in.w + u], a = p >> 24;
          for (int c = 0; c < 4; ++c) {
            std::uint32_t ch = (p >> (8 * c)) & 255;
            s[c] += (alpha && c < 3) ? ch * (a + (a >> 7)) / 256 : ch;
          }
          ++count;
        }
      std::uint32_t avg[4];
      for (int c = 0; c < 4; ++c)
        avg[c] = area < 256 ? std::uint32_t(((s[c] + count / 2) * (65536 / count)) >> 16)
                            : std::uint32_t((s[c] + count / 2) / count);
      if (alpha)
        for (int c = 0; c < 3; ++c) avg[c] = avg[3] ? std::min(255u, 255 * avg[c] / avg[3]) : 0;
      out.px[y * in.w + x] = avg[0] | avg[1] << 8 | avg[2] << 16 | avg[3] << 24;
    }
  return out;
}

// Every implementation this processor can run.
std::vector<const BoxBlurKernels*> KernelSets() {
  std::vector<const BoxBlurKernels*> sets = {&PortableBoxBlurKernels(), &Sse2BoxBlurKernels()};
  if (HardwareIsa() >= IsaLevel::AVX2) sets.push_back(&Avx2BoxBlurKernels());
  return sets;
}
const std::vector<const BoxBlurKernels*> kKernelSets = KernelSets();

TEST(BoxBlur, WorkedRows) {
  InitPixelLibrary();
  struct Case {
    bool alpha;
    BgRect kernel;
    std::vector<std::uint32_t> in, out;
  } cases[] = {
      {true, {-1, 0, 1, 0}, {0xFF102030, 0x00FFFFFF, 0x80404040},
       {0x800F1F2F, 0x7F202A34, 0x403F3F3F}},
      // The truncated reciprocal: 1, 1, 0 averages to 0 in the 16-bit pass.
      {false, {-1, 0, 1, 0}, {0x01010101, 0x01010101, 0}, {0x01010101, 0, 0x01010101}},
      // A reversed kernel is ordered first.
      {false, {1, 0, -1, 0}, {0x01010101, 0x01010101, 0}, {0x01010101, 0, 0x01010101}},
      // Transparent pixels lend no colour.
      {true, {-1, 0, 1, 0}, {0x00FFFFFF, 0x00FFFFFF}, {0, 0}},
  };
  for (const auto* kernels : kKernelSets)
    for (const auto& c : cases) {
      Image im(static_cast<int>(c.in.size()), 1);
      im.px = c.in;
      EXPECT_TRUE(Blur(im, {0, 0, im.w, 1}, c.kernel, c.alpha, *kernels));
      EXPECT_EQ(im.px, c.out);
    }
}

TEST(BoxBlur, AveragesAndPasses) {
  InitPixelLibrary();
  for (const auto* kernels : kKernelSets) {
    // 145 pixels of 231 inside the view lose one step in the 16-bit pass.
    Image im(5, 29, 0xE7E7E7E7);
    Blur(im, {2, 14, 3, 15}, {-2, -14, 2, 14}, false, *kernels);
    EXPECT_EQ(im.at(2, 14), 0xE6E6E6E6u);
    // Areas 255 (16-bit) and 256 (32-bit): the 32-bit pass reproduces uniform input.
    for (BgRect k : {BgRect{-2, -25, 2, 25}, BgRect{-1, -31, 2, 32}}) {
      Image u(40, 70, 0xE7C8FF01);
      Blur(u, {0, 0, 40, 70}, k, false, *kernels);
      Image ref = Reference(Image(40, 70, 0xE7C8FF01), {0, 0, 40, 70}, k, false);
      EXPECT_EQ(u.px, ref.px);
    }
    Image u(40, 70, 0xE7C8FF01);
    Blur(u, {0, 0, 40, 70}, {-1, -31, 2, 32}, false, *kernels);
    EXPECT_EQ(std::count(u.px.begin(), u.px.end(), 0xE7C8FF01u), 40 * 70);
    // A 3 x 3 window at the corner averages the four pixels inside the view.
    Image c(3, 3, 0);
    c.at(0, 0) = 0x04040404;
    c.at(1, 0) = 0x04040404;
    c.at(2, 2) = 0xFFFFFFFF;  // outside the corner's window
    Blur(c, {0, 0, 1, 1}, {-1, -1, 1, 1}, false, *kernels);
    EXPECT_EQ(c.at(0, 0), 0x02020202u);
    EXPECT_EQ(c.at(1, 0), 0x04040404u);  // outside the rectangle: read, never written
  }
}

TEST(BoxBlur, RefusalsChangeNothing) {
  InitPixelLibrary();
  struct Case {
    BgRect rect, kernel;
    bool result;
  } cases[] = {
      {{0, 0, 8, 8}, {0, 0, 0, 0}, false},             // the pixel alone
      {{8, 0, 20, 8}, {-1, -1, 1, 1}, false},          // rectangle outside the view
      {{0, 0, 8, 0}, {-1, -1, 1, 1}, false},           // empty rectangle
      {{5, 0, INT32_MIN, 8}, {-1, -1, 1, 1}, false},   // reversed far past the view
      {{0, 0, 8, 8}, {1, 0, 3, 0}, false},             // window right of the pixel
      {{0, 0, 8, 8}, {-3, 0, -1, 0}, false},           // window left of the pixel
      {{0, 0, 8, 8}, {0, 2, 0, 5}, false},             // window below the pixel
      {{0, 0, 8, 8}, {0, -4, 0, -2}, false},           // window above the pixel
      {{0, 0, 8, 8}, {-4096, -4096, 4096, 4096}, true},  // area of 2^24 or more
      {{0, 0, 8, 8}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, true},
  };
  std::mt19937 rng(7);
  Image orig(8, 8);
  for (auto& p : orig.px) p = rng();
  for (const auto* kernels : kKernelSets)
    for (const auto& c : cases) {
      Image im = orig;
      EXPECT_EQ(Blur(im, c.rect, c.kernel, true, *kernels), c.result);
      EXPECT_EQ(im.px, orig.px);
    }
}

// Every kernel set, both flavours and both passes against the definition, on rectangles and
// windows of every shape near and away from the edges (rings longer than the rectangle, one-row
// rectangles, windows wider than the view), with the pixels outside the rectangle unchanged.
TEST(BoxBlur, MatchesDefinitionOnRandomImages) {
  InitPixelLibrary();
  std::mt19937 rng(1234);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int iter = 0; iter < 300; ++iter) {
    Image im(pick(1, 37), pick(1, 23));
    for (auto& p : im.px) {
      p = rng();
      if (pick(0, 3) == 0) p &= 0x00FFFFFF;
      if (pick(0, 3) == 0) p |= 0xFF000000;
    }
    BgRect r{pick(-3, im.w), pick(-3, im.h), 0, 0};
    r.right = r.left + pick(1, im.w + 3);
    r.bottom = r.top + pick(1, im.h + 3);
    BgRect k{-pick(0, 9), -pick(0, 9), pick(0, 9), pick(0, 9)};
    if (iter % 3 == 0) k = {-pick(8, 20), -pick(0, 20), pick(0, 20), pick(5, 20)};
    if (k.left == 0 && k.top == 0 && k.right == 0 && k.bottom == 0) k.right = 1;
    bool alpha = iter % 2;
    Image want = Reference(im, r, k, alpha);
    for (const auto* kernels : kKernelSets) {
      Image got = im;
      Blur(got, r, k, alpha, *kernels);
      ASSERT_EQ(got.px, want.px) << "iteration " << iter;
    }
  }
}

// Every SIMD kernel set against the portable one directly, with every window count of both passes
// and the column sums surrounded by guard entries.
TEST(BoxBlur, SimdKernelsMatchPortable) {
  InitPixelLibrary();
  std::mt19937 rng(99);
  const auto& p = PortableBoxBlurKernels();
  for (std::size_t set = 1; set < kKernelSets.size(); ++set) {
  const auto& s = *kKernelSets[set];
    for (int n = 0; n < 19; ++n) {
      std::vector<std::uint32_t> in(n + 2), out(n + 2);
      for (auto& v : in) v = rng();
      for (auto& v : out) v = rng();
      std::vector<std::uint16_t> a16(4 * n + 8), b16;
      std::vector<std::uint32_t> a32(4 * n + 8), b32;
      for (auto& v : a16) v = static_cast<std::uint16_t>(rng());
      for (auto& v : a32) v = rng();
      b16 = a16;
      b32 = a32;
      p.columnAdd16(a16.data() + 4, in.data() + 1, out.data() + 1, n);
      s.columnAdd16(b16.data() + 4, in.data() + 1, out.data() + 1, n);
      EXPECT_EQ(a16, b16);
      p.columnAdd16Alpha(a16.data() + 4, in.data() + 1, out.data() + 1, n);
      s.columnAdd16Alpha(b16.data() + 4, in.data() + 1, out.data() + 1, n);
      EXPECT_EQ(a16, b16);
      p.columnAdd32(a32.data() + 4, in.data() + 1, out.data() + 1, n);
      s.columnAdd32(b32.data() + 4, in.data() + 1, out.data() + 1, n);
      EXPECT_EQ(a32, b32);
      p.columnAdd32Alpha(a32.data() + 4, in.data() + 1, out.data() + 1, n);
      s.columnAdd32Alpha(b32.data() + 4, in.data() + 1, out.data() + 1, n);
      EXPECT_EQ(a32, b32);
    }
    // Row averages: sums that stay in range for the window count, as the pass keeps them.
    for (std::int32_t count = 1; count < 256; ++count) {
      const int n = 9;
      std::vector<std::uint16_t> cols(4 * (n + 1));
      std::uniform_int_distribution<int> colDist(0, 255 * std::max(1, count / 3));
      for (auto& v : cols) v = static_cast<std::uint16_t>(colDist(rng));
      std::uint16_t run[4];
      for (auto& v : run) v = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 255 * count)(rng));
      for (bool alpha : {false, true}) {
        std::vector<std::uint32_t> da(n + 2, 0xDEADBEEF), db = da;
        std::uint16_t ra[4], rb[4];
        std::copy(run, run + 4, ra);
        std::copy(run, run + 4, rb);
        // entering = leaving keeps the running sums in range
        (alpha ? p.rowAverage16Alpha : p.rowAverage16)(da.data() + 1, ra, cols.data(), cols.data(), count, n);
        (alpha ? s.rowAverage16Alpha : s.rowAverage16)(db.data() + 1, rb, cols.data(), cols.data(), count, n);
        EXPECT_EQ(da, db) << count;
        EXPECT_TRUE(std::equal(ra, ra + 4, rb));
      }
    }
    for (std::uint32_t count : {1u, 2u, 3u, 7u, 255u, 256u, 1000u, 65535u, 65536u, 1234567u, 16777215u}) {
      const int n = 5;
      std::vector<std::uint32_t> cols(4 * (n + 1), 0);
      std::uint32_t run[4];
      for (int i = 0; i < 4; ++i)
        run[i] = std::uniform_int_distribution<std::uint32_t>(0, 255u * count)(rng);
      run[0] = 255u * count;
      run[1] = 0;
      for (bool alpha : {false, true}) {
        std::vector<std::uint32_t> da(n + 2, 0xDEADBEEF), db = da;
        std::uint32_t ra[4], rb[4];
        std::copy(run, run + 4, ra);
        std::copy(run, run + 4, rb);
        (alpha ? p.rowAverage32Alpha : p.rowAverage32)(da.data() + 1, ra, cols.data(), cols.data(), count, n);
        (alpha ? s.rowAverage32Alpha : s.rowAverage32)(db.data() + 1, rb, cols.data(), cols.data(), count, n);
        EXPECT_EQ(da, db) << count;
      }
    }
  }
}

}  // namespace

namespace {

// The alpha-weighted division of every SIMD row average against the table, for every averaged
// alpha and colour: running sums 2c over a window of two average to c.
TEST(BoxBlur, AlphaDivisionEveryValue) {
  InitPixelLibrary();
  const std::vector<std::uint16_t> zero(4 * 8, 0);
  for (const auto* kernels : kKernelSets)
    for (int a = 0; a < 256; ++a)
      for (int c = 0; c < 256; c += 3) {
        const int c1 = std::min(c + 1, 255), c2 = std::min(c + 2, 255);
        std::uint16_t run[4] = {static_cast<std::uint16_t>(2 * c), static_cast<std::uint16_t>(2 * c1),
                                static_cast<std::uint16_t>(2 * c2), static_cast<std::uint16_t>(2 * a)};
        std::uint32_t out[8];
        kernels->rowAverage16Alpha(out, run, zero.data(), zero.data(), 2, 8);
        const std::uint8_t* div = DivisionTable() + a * 256;
        const std::uint32_t want = div[c] | div[c1] << 8 | div[c2] << 16 | std::uint32_t(a) << 24;
        for (std::uint32_t p : out) ASSERT_EQ(p, want) << a << "," << c;
      }
}

// The float reciprocal divides exactly for every window count below its limit: the sums just
// below and at each multiple of the count lie closest to a wrong quotient.
TEST(BoxBlur, FloatReciprocalIsExactBelowItsLimit) {
  for (std::int32_t d = 2; d < blur_detail::kFloatDivisorLimit; ++d) {
    const float r = blur_detail::RoundedUpReciprocal(d);
    for (std::int64_t k = 1; k <= 256; ++k)
      for (std::int64_t n : {k * d - 1, k * d})
        ASSERT_EQ(static_cast<std::int64_t>(static_cast<float>(n) * r), n / d) << d << " " << n;
  }
}

// Past that limit a reciprocal is taken only where it divides every sum of its count exactly:
// every sum up to 255.5 times the count, for counts it takes (the 161 x 161 window among them).
TEST(BoxBlur, CheckedReciprocalDividesEverySum) {
  std::mt19937 rng(5);
  std::vector<std::int32_t> counts = {25921, blur_detail::kFloatDivisorLimit, 65663};
  for (int i = 0; i < 3; ++i)
    counts.push_back(std::uniform_int_distribution<std::int32_t>(blur_detail::kFloatDivisorLimit, 65663)(rng));
  int taken = 0, refused = 0;
  for (std::int32_t d : counts) {
    const float r = blur_detail::CheckedReciprocal(d);
    ASSERT_EQ(blur_detail::CheckedReciprocal(d), r);  // the cached answer
    if (r == 0) {
      ++refused;
      continue;
    }
    ++taken;
    for (std::int64_t n = 0; n <= 255 * std::int64_t{d} + d / 2; ++n)
      ASSERT_EQ(static_cast<std::int64_t>(static_cast<float>(n) * r), n / d) << d << " " << n;
  }
  EXPECT_GT(taken, 0);
  // Some counts there are refused and go the other way.
  for (std::int32_t d = blur_detail::kFloatDivisorLimit; refused == 0 && d < 65664; ++d)
    refused += blur_detail::CheckedReciprocal(d) == 0;
  EXPECT_GT(refused, 0);
}

// The 32-bit row averages of every SIMD kernel set over runs long enough for the widest step,
// with window counts on both sides of each way of dividing (float reciprocal below its limit,
// exact integer division above), the largest sums a count allows, and sums that move from
// pixel to pixel.
TEST(BoxBlur, WideRowAveragesAcrossWindowCounts) {
  InitPixelLibrary();
  std::mt19937 rng(4242);
  const auto& p = PortableBoxBlurKernels();
  std::vector<std::uint32_t> counts = {64, 255, 4095, 8191, 8193, 12345, 16382, 16383, 16384, 16385,
                                       21799, 21800, 21801, 65535, 1 << 20, 16777215};
  for (int i = 0; i < 40; ++i) counts.push_back(std::uniform_int_distribution<std::uint32_t>(64, 20000)(rng));
  // Beyond the float reciprocal: the fixed and the corrected estimates.
  for (std::uint32_t c : {25921u, 40000u, 65663u, 65664u, 66049u}) counts.push_back(c);
  for (int i = 0; i < 20; ++i)
    counts.push_back(std::uniform_int_distribution<std::uint32_t>(21800, (1u << 23) + 99)(rng));
  for (std::size_t set = 1; set < kKernelSets.size(); ++set) {
    const auto& s = *kKernelSets[set];
    for (std::uint32_t count : counts)
      for (int shape = 0; shape < 5; ++shape) {
        const int n = 19;
        std::vector<std::uint32_t> in(4 * (n + 1)), out(4 * (n + 1));
        std::uint32_t run[4];
        for (int k = 0; k < 4; ++k) {
          // shape 0: the largest sums, constant; 1: the smallest; 2: mid-range sums that move;
          run[k] = shape == 0 ? 255u * count : shape == 1 ? 0u : 255u * count / 2;
          if (shape == 2) run[k] += std::uniform_int_distribution<std::uint32_t>(0, 255u * count / 8)(rng);
          // shape 3: constant sums whose quotients, with half the count added, are exact
          if (shape == 3) run[k] = std::uniform_int_distribution<std::uint32_t>(1, 255)(rng) * count - count / 2;
          // shape 4: one short of such a multiple, where an estimate from above is one too high
          if (shape == 4)
            run[k] = std::uniform_int_distribution<std::uint32_t>(1, 255)(rng) * count - count / 2 - 1;
        }
        if (shape == 2) {
          for (auto& v : in) v = rng() & 255;
          for (auto& v : out) v = rng() & 255;
        }
        for (bool alpha : {false, true}) {
          std::vector<std::uint32_t> da(n + 2, 0xDEADBEEF), db = da;
          std::uint32_t ra[4], rb[4];
          std::copy(run, run + 4, ra);
          std::copy(run, run + 4, rb);
          (alpha ? p.rowAverage32Alpha : p.rowAverage32)(da.data() + 1, ra, in.data(), out.data(), count, n);
          (alpha ? s.rowAverage32Alpha : s.rowAverage32)(db.data() + 1, rb, in.data(), out.data(), count, n);
          ASSERT_EQ(da, db) << count << " shape " << shape;
          ASSERT_TRUE(std::equal(ra, ra + 4, rb)) << count;
        }
      }
  }
}

}  // namespace


namespace {

// Windows that reach past the view on one or both sides, or not at all on one side, so that
// rows are edge pixels wholly or in part, with reaches up to the largest area the 32-bit pass
// takes: every kernel set against the definition.
TEST(BoxBlur, EdgeRunsAndWideWindows) {
  InitPixelLibrary();
  struct Case {
    std::int32_t w, h;
    BgRect rect, kernel;
  } cases[] = {
      {13, 7, {0, 0, 13, 7}, {-3000, 0, 3000, 0}},           // wider than the view, 32-bit
      {13, 7, {2, 1, 11, 6}, {0, -1, 2000, 1}},              // nothing to the left
      {13, 7, {0, 0, 13, 7}, {-2000, 0, 0, 0}},              // nothing to the right
      {13, 7, {0, 0, 13, 7}, {-8388000, 0, 8388000, 0}},     // huge reaches, area below 2^24
      {13, 7, {3, 0, 9, 7}, {-2, -100000, 2, 20}},           // tall window, 32-bit
      {1, 9, {0, 0, 1, 9}, {0, 0, 1, 0}},                    // every window one pixel
      {1, 9, {0, 0, 1, 9}, {-1, -1, 1, 1}},                  // one column
      {3, 3, {0, 0, 3, 3}, {-5, -5, 5, 5}},                  // every window the whole view
      {40, 5, {0, 0, 40, 5}, {-3, -1, 3, 1}},                // runs of three at both edges
      {40, 5, {5, 0, 35, 5}, {-7, 0, 7, 2}},                 // edges outside the rectangle
      {40, 5, {0, 0, 40, 5}, {-19, 0, 19, 0}},               // edges meeting in the middle
      {40, 5, {0, 0, 40, 5}, {-30, -2, 30, 1}},              // edges overlapping, 32-bit
      // Reaches far beyond the view: what the blur holds follows the rectangle, not the reach.
      {64, 64, {0, 0, 64, 64}, {0, -4000000, 0, 0}},
      {64, 64, {3, 10, 40, 12}, {0, -5000000, 1, 2}},
      {64, 64, {0, 60, 64, 64}, {0, -16000000, 0, 0}},
  };
  std::mt19937 rng(31);
  for (const auto& c : cases)
    for (bool alpha : {false, true}) {
      Image im(c.w, c.h);
      for (auto& p : im.px) {
        p = rng();
        if (rng() % 4 == 0) p &= 0x00FFFFFF;
        if (rng() % 4 == 0) p |= 0xFF000000;
      }
      const Image want = Reference(im, c.rect, c.kernel, alpha);
      for (const auto* kernels : kKernelSets) {
        Image got = im;
        EXPECT_TRUE(Blur(got, c.rect, c.kernel, alpha, *kernels));
        EXPECT_EQ(got.px, want.px) << c.w << "x" << c.h << " kernel " << c.kernel.left << ","
                                   << c.kernel.top << "," << c.kernel.right << ","
                                   << c.kernel.bottom << " alpha " << alpha;
      }
    }
}

// The separate averages of every SIMD kernel set against the portable ones: runs of every
// length up to a few steps with guard pixels around the output, window counts from 1 to the
// largest of each pass, and sums from 0 to 255 times the count, exact quotients among them.
TEST(BoxBlur, SimdSeparateAveragesMatchPortable) {
  InitPixelLibrary();
  std::mt19937 rng(2024);
  const auto& p = PortableBoxBlurKernels();
  auto sumFor = [&](std::int32_t count, int shape) {
    const std::uint32_t top = 255u * static_cast<std::uint32_t>(count);
    // shape 3: sum plus half the count a whole multiple of the count, the quotient exact
    if (shape == 3)
      return std::uniform_int_distribution<std::uint32_t>(1, 255)(rng) * static_cast<std::uint32_t>(count) -
             static_cast<std::uint32_t>(count / 2);
    return shape == 0 ? top : shape == 1 ? 0u : std::uniform_int_distribution<std::uint32_t>(0, top)(rng);
  };
  // Shape 4: alpha averages of 0 or 255 (which skip the division) under any colour sums.
  auto sumOf = [&](std::int32_t count, int round, int k) {
    const int shape = round % 5;
    if (shape == 4 && k == 3) return rng() % 2 ? 255u * static_cast<std::uint32_t>(count) : 0u;
    return sumFor(count, shape == 4 ? 2 : shape);
  };
  const std::int32_t wide[] = {1, 2, 3, 255, 256, 4095, 16383, 16384, 16385, 65535, 65536, 65663, 65664,
                               1 << 22, (1 << 23) + 1, 12345678, (1 << 24) - 1};
  for (std::size_t set = 1; set < kKernelSets.size(); ++set) {
    const auto& s = *kKernelSets[set];
    for (int n = 0; n < 14; ++n)
      for (int round = 0; round < 30; ++round)
        for (bool alpha : {false, true}) {
          std::vector<std::int32_t> counts(n + 1);
          std::vector<std::uint16_t> s16(4 * (n + 1));
          std::vector<std::uint32_t> s32(4 * (n + 1));
          for (int i = 0; i < n; ++i) {
            counts[i] = round == 0 ? 1 + i % 2 * 254
                                   : std::uniform_int_distribution<std::int32_t>(1, 255)(rng);
            for (int k = 0; k < 4; ++k) s16[4 * i + k] = static_cast<std::uint16_t>(sumOf(counts[i], round, k));
          }
          std::vector<std::uint32_t> da(n + 2, 0xDEADBEEF), db = da;
          (alpha ? p.averageSums16Alpha : p.averageSums16)(da.data() + 1, s16.data(), counts.data(), n);
          (alpha ? s.averageSums16Alpha : s.averageSums16)(db.data() + 1, s16.data(), counts.data(), n);
          ASSERT_EQ(da, db) << "16-bit, " << n << " pixels, round " << round;
          for (int i = 0; i < n; ++i) {
            counts[i] = round < 15 ? wide[(i + round) % std::size(wide)]
                                   : std::uniform_int_distribution<std::int32_t>(1, (1 << 24) - 1)(rng);
            for (int k = 0; k < 4; ++k) s32[4 * i + k] = sumOf(counts[i], round, k);
          }
          da.assign(n + 2, 0xDEADBEEF);
          db = da;
          (alpha ? p.averageSums32Alpha : p.averageSums32)(da.data() + 1, s32.data(), counts.data(), n);
          (alpha ? s.averageSums32Alpha : s.averageSums32)(db.data() + 1, s32.data(), counts.data(), n);
          ASSERT_EQ(da, db) << "32-bit, " << n << " pixels, round " << round;
        }
  }
}

}  // namespace

namespace {

// Whole blurs through tall windows (257 rows: column sums of 65535 at the most) with opaque
// white columns, the largest sums, beside random ones: every kernel set against the definition.
TEST(BoxBlur, TallWindowsWithTheLargestSums) {
  InitPixelLibrary();
  std::mt19937 rng(77);
  for (BgRect k : {BgRect{-1, -128, 1, 128}, BgRect{-1, -129, 1, 128}, BgRect{0, -256, 1, 0},
                   BgRect{-2, -100, 3, 156}})
    for (bool alpha : {false, true}) {
      Image im(9, 300);
      for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x) im.at(x, y) = x < 4 ? 0xFFFFFFFFu : rng();
      const Image want = Reference(im, {0, 0, im.w, im.h}, k, alpha);
      for (const auto* kernels : kKernelSets) {
        Image got = im;
        EXPECT_TRUE(Blur(got, {0, 0, im.w, im.h}, k, alpha, *kernels));
        EXPECT_EQ(got.px, want.px) << "rows " << k.bottom - k.top + 1 << " alpha " << alpha;
      }
    }
}

}  // namespace

namespace {

// Divisors of a run of pixels as the weighing pass builds them.
struct Divisors {
  std::vector<std::int32_t> counts;
  std::vector<float> multipliers, floatCounts, floatHalves;
  std::vector<std::uint16_t> halves, reciprocals;
  explicit Divisors(const std::vector<std::int32_t>& c, bool wide) : counts(c) {
    for (std::int32_t n : c)
      for (int k = 0; k < 4; ++k) {
        multipliers.push_back(wide ? blur_detail::RoundedUpReciprocal(n) : 0.0f);
        floatCounts.push_back(static_cast<float>(n));
        floatHalves.push_back(static_cast<float>(n / 2));
        halves.push_back(static_cast<std::uint16_t>(n / 2));
        reciprocals.push_back(static_cast<std::uint16_t>(wide ? 0 : 65536 / n));
      }
  }
  BoxBlurDivisors View() const {
    return {counts.data(),      multipliers.data(), floatCounts.data(),
            floatHalves.data(), halves.data(),      reciprocals.data()};
  }
};

// The weighing kernels of every SIMD set against the portable ones: rows of every length up to
// a few steps with guard entries around the sums and the ring, and row averages over runs of
// column sums whose colours never exceed their alpha, each pixel with its own window count or
// all with the first, from the smallest sums to the largest a count allows.
TEST(BoxBlur, SimdWeighingKernelsMatchPortable) {
  InitPixelLibrary();
  std::mt19937 rng(808);
  const auto& p = PortableBoxBlurKernels();
  auto pixel = [&] {
    std::uint32_t v = rng();
    if (rng() % 4 == 0) v |= 0xFF000000u;
    if (rng() % 4 == 0) v &= 0x00FFFFFFu;
    return v;
  };
  for (std::size_t set = 1; set < kKernelSets.size(); ++set) {
    const auto& s = *kKernelSets[set];
    for (int n = 0; n < 21; ++n) {
      std::vector<std::uint32_t> in(n + 2), ringA(n + 2);
      for (auto& v : in) v = pixel();
      for (auto& v : ringA) v = pixel();
      std::vector<std::uint16_t> sumsA(4 * n + 8);
      for (auto& v : sumsA) v = static_cast<std::uint16_t>(rng());
      auto sumsB = sumsA;
      auto ringB = ringA;
      p.weighRow(sumsA.data() + 4, ringA.data() + 1, in.data() + 1, n);
      s.weighRow(sumsB.data() + 4, ringB.data() + 1, in.data() + 1, n);
      ASSERT_EQ(sumsA, sumsB) << n;
      ASSERT_EQ(ringA, ringB) << n;
    }
    for (bool wide : {false, true})
      for (int round = 0; round < 60; ++round)
        for (bool uniform : {false, true}) {
          const int n = 1 + round % 27;
          const std::int32_t top = wide ? 65663 : 255;
          std::vector<std::int32_t> counts(n);
          for (auto& c : counts)
            c = round % 3 == 0 ? top - rng() % 3 : std::uniform_int_distribution<std::int32_t>(2, top)(rng);
          const std::int32_t least = uniform ? counts[0] : *std::min_element(counts.begin(), counts.end());
          // Sums in range for every count: the alpha anywhere up to 255 times the least count,
          // the colours up to the alpha; round 1 of 4 the largest (colours equal to it).
          std::uint32_t run[4];
          run[3] = round % 4 == 1 ? 255u * least : rng() % (255u * least + 1);
          for (int k = 0; k < 3; ++k) run[k] = round % 4 == 1 ? run[3] : rng() % (run[3] + 1);
          // Entering and leaving columns equal: the running sums stay.
          std::vector<std::uint16_t> cols(4 * n + 8);
          for (auto& v : cols) v = static_cast<std::uint16_t>(rng());
          const Divisors div(counts, wide);
          std::vector<std::uint32_t> da(n + 2, 0xDEADBEEF), db = da;
          std::uint32_t ra[4], rb[4];
          std::copy(run, run + 4, ra);
          std::copy(run, run + 4, rb);
          (wide ? p.rowAverageWeighed32 : p.rowAverageWeighed16)(da.data() + 1, ra, cols.data(), cols.data(), div.View(), uniform, n);
          (wide ? s.rowAverageWeighed32 : s.rowAverageWeighed16)(db.data() + 1, rb, cols.data(), cols.data(), div.View(), uniform, n);
          ASSERT_EQ(da, db) << "wide " << wide << " round " << round << " uniform " << uniform;
          ASSERT_TRUE(std::equal(ra, ra + 4, rb));
          if (!wide || !uniform) continue;
          // The same run weighing the next row in: its leaving columns are its entering ones
          // here, each weighed once averaged past.
          std::vector<std::uint32_t> weighed(n + 2), ringA(n + 2);
          for (auto& v : weighed) v = pixel();
          for (auto& v : ringA) v = pixel();
          auto ringB = ringA;
          auto colsA = cols, colsB = cols;
          std::fill(da.begin(), da.end(), 0xDEADBEEF);
          std::fill(db.begin(), db.end(), 0xDEADBEEF);
          std::copy(run, run + 4, ra);
          std::copy(run, run + 4, rb);
          p.rowAverageWeigh32(da.data() + 1, ra, colsA.data(), colsA.data(), div.View(), n,
                              ringA.data() + 1, weighed.data() + 1);
          s.rowAverageWeigh32(db.data() + 1, rb, colsB.data(), colsB.data(), div.View(), n,
                              ringB.data() + 1, weighed.data() + 1);
          ASSERT_EQ(da, db) << "round " << round;
          ASSERT_TRUE(std::equal(ra, ra + 4, rb));
          ASSERT_EQ(colsA, colsB) << "round " << round;
          ASSERT_EQ(ringA, ringB) << "round " << round;
        }
  }
}

// The weighing row averages divide exactly by every window count they take, at the sums
// closest to a wrong quotient: just below and at each multiple of the count (with half the
// count added), one pixel each, the running sums stepping from one to the next. Uniform runs
// and runs of per-pixel counts; colours equal to alpha, so every pixel reads back its quotient.
TEST(BoxBlur, WeighingAveragesDivideExactly) {
  InitPixelLibrary();
  std::vector<std::uint32_t> sums, want, got;
  std::vector<std::uint16_t> in, out;
  Divisors div({}, false);
  const auto check = [&](bool wide, std::int32_t d) {
    const std::uint32_t h = static_cast<std::uint32_t>(d / 2);
    // Sums S with S + h at q d - 1 and q d, for each quotient q up to 255; a column sum steps
    // by 65535 at the most, so larger counts take a sum between.
    sums.assign(1, 0);
    auto add = [&](std::uint32_t S) {
      if (S - sums.back() > 65535) sums.push_back(sums.back() + 65535);
      sums.push_back(S);
    };
    for (std::uint32_t q = 1; q <= 255; ++q) {
      if (q * d - 1 >= h) add(q * d - 1 - h);
      if (q * d - h <= 255u * d) add(q * d - h);
    }
    add(255u * d);
    const std::size_t n = sums.size();
    want.clear();
    for (std::uint32_t S : sums) {
      const std::uint32_t a = wide ? (S + h) / d : ((S + h) * (65536u / d)) >> 16;
      want.push_back((a ? 0x00FFFFFFu : 0u) | a << 24);
    }
    // Each step enters a column of the sums' difference and leaves a zero one (sums biased).
    in.assign(4 * n, kBoxBlurSumBias);
    out.assign(4 * n, kBoxBlurSumBias);
    for (std::size_t i = 0; i + 1 < n; ++i)
      for (int k = 0; k < 4; ++k)
        in[4 * i + k] = static_cast<std::uint16_t>((sums[i + 1] - sums[i]) ^ kBoxBlurSumBias);
    // Every pixel the same count, so that the run may be taken as uniform or per pixel.
    div.counts.assign(n, d);
    div.floatCounts.assign(4 * n, static_cast<float>(d));
    div.floatHalves.assign(4 * n, static_cast<float>(h));
    div.halves.assign(4 * n, static_cast<std::uint16_t>(h));
    div.reciprocals.assign(4 * n, static_cast<std::uint16_t>(wide ? 0 : 65536 / d));
    for (std::size_t set = 1; set < kKernelSets.size(); ++set)  // the portable one divides
      for (bool uniform : {false, true}) {
        // A uniform run's multiplier is the rounded-up reciprocal, per-pixel ones are products.
        const float m =
            !wide     ? 0.0f
            : uniform ? blur_detail::RoundedUpReciprocal(d)
                      : blur_detail::MixedReciprocal(1.0f / static_cast<float>(d), 1.0f);
        div.multipliers.assign(4 * n, m);
        const BoxBlurKernels* kernels = kKernelSets[set];
        got.assign(n, 0);
        std::uint32_t run[4] = {0, 0, 0, 0};
        (wide ? kernels->rowAverageWeighed32 : kernels->rowAverageWeighed16)(
            got.data(), run, in.data(), out.data(), div.View(), uniform, static_cast<std::int32_t>(n));
        ASSERT_EQ(got, want) << "count " << d << " uniform " << uniform;
      }
  };
  for (std::int32_t d = 2; d < 256; ++d) check(false, d);
  // The float reciprocal's own proof covers the counts below its limit; from there up, every
  // count the pass takes.
  for (std::int32_t d = 2; d < 65664; d += d < blur_detail::kFloatDivisorLimit ? 97 : 1) check(true, d);
}

// Runs of mixed counts multiply by the product of a column and a row reciprocal: above the
// exact reciprocal and within 2^-20 of it for every window the weighing pass takes.
TEST(BoxBlur, MixedReciprocalBounds) {
  for (std::int64_t rows = 1; rows <= 257; ++rows)
    for (std::int64_t columns = 1; columns * rows < 65664; ++columns) {
      const float m = blur_detail::MixedReciprocal(1.0f / static_cast<float>(columns),
                                                   1.0f / static_cast<float>(rows));
      const double scaled = static_cast<double>(m) * static_cast<double>(columns * rows);  // exact
      ASSERT_GT(scaled, 1.0) << columns << " x " << rows;
      ASSERT_LT(scaled, 1.0 + std::ldexp(1.0, -20)) << columns << " x " << rows;
    }
}

// The exact quotient of a colour by its alpha, for every alpha and every colour up to it,
// through both weighing row averages: running sums 2c and 2a over windows of two.
TEST(BoxBlur, WeighingAlphaDivisionEveryValue) {
  InitPixelLibrary();
  const std::vector<std::uint16_t> zero(4 * 8, 0);
  const Divisors two16(std::vector<std::int32_t>(8, 2), false), two32(std::vector<std::int32_t>(8, 2), true);
  for (const auto* kernels : kKernelSets)
    for (std::uint32_t a = 0; a < 256; ++a)
      for (std::uint32_t c = 0; c <= a; c += 3) {
        const std::uint32_t c1 = std::min(c + 1, a), c2 = std::min(c + 2, a);
        const std::uint8_t* div = DivisionTable() + a * 256;
        const std::uint32_t want = div[c] | div[c1] << 8 | div[c2] << 16 | a << 24;
        for (bool uniform : {false, true}) {
          std::uint32_t out[8], run[4] = {2 * c, 2 * c1, 2 * c2, 2 * a};
          kernels->rowAverageWeighed16(out, run, zero.data(), zero.data(), two16.View(), uniform, 8);
          for (std::uint32_t px : out) ASSERT_EQ(px, want) << a << "," << c;
          kernels->rowAverageWeighed32(out, run, zero.data(), zero.data(), two32.View(), uniform, 8);
          for (std::uint32_t px : out) ASSERT_EQ(px, want) << a << "," << c;
        }
      }
}

// Whole alpha-weighted blurs at the limits of the weighing pass and just past them (258 rows,
// 65664 pixels, a window of one pixel at the edge), with edge runs long enough for the widest
// SIMD step: every kernel set against the definition.
TEST(BoxBlur, WeighingPassLimits) {
  InitPixelLibrary();
  struct Case {
    std::int32_t w, h;
    BgRect rect, kernel;
  } cases[] = {
      {300, 3, {0, 0, 300, 3}, {-40, -1, 41, 1}},       // edge runs of 40 pixels, 32-bit
      {300, 3, {7, 0, 290, 3}, {-20, 0, 20, 2}},        // edges outside the rectangle
      {40, 300, {0, 0, 40, 300}, {-1, -128, 1, 128}},   // 257 rows, sums of 65535
      {40, 300, {0, 0, 40, 300}, {-1, -129, 1, 128}},   // 258 rows: the other pass
      {5, 300, {0, 0, 5, 300}, {-127, -128, 127, 128}}, // 65535 pixels
      {5, 300, {0, 0, 5, 300}, {-127, -128, 128, 128}}, // 65792 pixels: the other pass
      {9, 4, {0, 0, 9, 4}, {0, 0, 1, 0}},               // one pixel at the right edge
      {9, 4, {0, 0, 9, 4}, {-2, -7, 3, 9}},             // windows taller than the view
  };
  std::mt19937 rng(55);
  for (const auto& c : cases) {
    Image im(c.w, c.h);
    for (auto& p : im.px) {
      p = rng();
      if (rng() % 3 == 0) p |= 0xFF000000;
      if (rng() % 5 == 0) p = 0xFFFFFFFF;
    }
    const Image want = Reference(im, c.rect, c.kernel, true);
    for (const auto* kernels : kKernelSets) {
      Image got = im;
      EXPECT_TRUE(Blur(got, c.rect, c.kernel, true, *kernels));
      EXPECT_EQ(got.px, want.px) << c.w << "x" << c.h << " kernel " << c.kernel.left << ","
                                 << c.kernel.top << "," << c.kernel.right << "," << c.kernel.bottom;
    }
  }
}

}  // namespace
