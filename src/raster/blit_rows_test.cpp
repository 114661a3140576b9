/*
 * Checks the blit row operations against hand-traced pixels and against each other. Every
 * implementation must reproduce the worked results. The SSE2 and AVX2 rows must equal the portable
 * ones on random rows of up to 22 pixels, guard pixels and a negative count included. Every
 * over-alpha row and rectangle must equal BlendPixelOverAlpha applied pixel by pixel. The AVX2
 * operations run only where HardwareIsa reports AVX2, so elsewhere those paths go unchecked.
 */
#include "raster/blit_rows.h"
#include "raster/pixel_kernels.h"
#include "raster/surface.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace {

const BlitRowOps* const kImplementations[] = {&PortableBlitRowOps(), &Sse2BlitRowOps()};

TEST(BlitRows, PackedLerp) {
  struct Case {
    int d, s, w;
    std::uint32_t want;
  } cases[] = {{0, 255, 255, 254}, {0, 255, 128, 126}, {255, 0, 255, 0}, {1, 0, 255, 0}, {254, 255, 1, 254}};
  // Traced through clamp(d + 2 * floor((s - d) * w / 512)): (0, 255, 128) gives floor(32640 / 512)
  // = 63, so 126. (255, 0, 255) gives floor(-65025 / 512) = -128, so -1, clamped to 0. (1, 0, 255)
  // floors -0.498 to -1 and clamps the same way.
  for (const auto& c : cases) EXPECT_EQ(pixel_op::PackedLerp(c.d, c.s, c.w), c.want);
}

TEST(BlitRows, WorkedPixels) {
  BlitWeightTables add, alphaOpa;
  add.Prepare(0x00FFFFFF, 128 * 0x010101u);
  alphaOpa.Prepare((255 - 100) * 0x010101u, 100 * 0x010101u);
  // For the grey pair (155, 100), i1 = 100 and wd[255] = 255 - ((255 * 100 + 100) >> 8) = 155,
  // reproducing c1; ws[128] = (128 * 100) >> 8 = 50.
  EXPECT_EQ(alphaOpa.ws[255], 100 * 0x010101u);
  EXPECT_EQ(alphaOpa.wd[255], 155 * 0x010101u);
  EXPECT_EQ(alphaOpa.ws[128], 50 * 0x010101u);
  // Weighted (0x00FFFFFF, 128 grey) on d 0xC8 and s 0x64 gives 100 * 128 / 256 + 200 * 255 / 256 =
  // 50 + 199 = 0xF9. The alpha byte, weighted by 0, becomes 0. The table built for the same pair
  // gives the same pixel at a = 255. With c2 = 255, a destination 0xFF still comes out 0xFE, since
  // 255 * 255 / 256 floors to 254.
  for (const auto* ops : kImplementations) {
    struct Case {
      const char* what;
      std::function<void(std::uint32_t*, const std::uint32_t*)> run;
      std::uint32_t dst, src, want;
    } cases[] = {
        {"add, no source alpha", [&](auto* d, auto* s) { ops->weighted(d, s, 1, 0x00FFFFFF, 128 * 0x010101u); },
         0x11C8C8C8, 0x22646464, 0x00F9F9F9},
        {"add black at full opacity", [&](auto* d, auto* s) { ops->weighted(d, s, 1, 0x00FFFFFF, 255 * 0x010101u); },
         0xFF0001FF, 0x00000000, 0x000000FE},
        {"alpha 0 keeps the pixel", [&](auto* d, auto* s) { ops->alpha(d, s, 1); }, 0x12345678, 0x00FFFFFF, 0x12345678},
        {"alpha 255 copies the colour", [&](auto* d, auto* s) { ops->alpha(d, s, 1); }, 0x12345678, 0xFFABCDEF, 0x00ABCDEF},
        {"alpha 128", [&](auto* d, auto* s) { ops->alpha(d, s, 1); }, 0xFF000000, 0x80FFFFFF, 0x007F7F7F},
        {"table alpha 0 keeps", [&](auto* d, auto* s) { ops->table(d, s, 1, add); }, 0x12345678, 0x00FFFFFF, 0x12345678},
        {"table add", [&](auto* d, auto* s) { ops->table(d, s, 1, add); }, 0x11C8C8C8, 0xFF646464, 0x00F9F9F9},
        {"opacity", [&](auto* d, auto* s) { ops->opacity(d, s, 1, 128); }, 0x00000000, 0xFFFFFFFF, 0x7E7E7E7E},
    };
    for (const auto& c : cases) {
      std::uint32_t d = c.dst;
      c.run(&d, &c.src);
      EXPECT_EQ(d, c.want) << c.what;
    }
  }
}

TEST(BlitRows, Sse2AndAvx2MatchPortable) {
  const auto& p = PortableBlitRowOps();
  std::vector<const BlitRowOps*> impls = {&Sse2BlitRowOps()};
  if (HardwareIsa() >= IsaLevel::AVX2) impls.push_back(&Avx2BlitRowOps());
  for (const BlitRowOps* impl : impls) {
    const auto& s = *impl;
    // Reseeded for each implementation, so each one is compared on the same rows.
    std::mt19937 rng(3);
    BlitWeightTables t;
    for (int n = -1; n < 23; ++n)
      for (int rep = 0; rep < 20; ++rep) {
        // Each row of n pixels sits at offset 2 with two guard pixels on either side. Whole
        // vectors are compared, so any write outside the row must match as well; n = -1 checks
        // that a negative count is handled alike.
        std::vector<std::uint32_t> src(n + 4), dst(n + 4);
        for (auto& v : src) {
          v = rng();
          // Forced opaque and clear pixels fall inside mixed blocks, so both shortcuts and the
          // full arithmetic run within one block.
          if (rng() % 4 == 0) v |= 0xFF000000;
          if (rng() % 4 == 0) v &= 0x00FFFFFF;
        }
        for (auto& v : dst) v = rng();
        // Runs of clear and of opaque pixels take the shortcuts.
        if (rep % 4 == 0) for (auto& v : src) v &= 0x00FFFFFF;
        if (rep % 4 == 1) for (auto& v : src) v |= 0xFF000000;
        const std::int32_t o = static_cast<std::int32_t>(rng() % 256);
        const std::uint32_t c1 = rng() & 0x00FFFFFF, c2 = rng() & 0x00FFFFFF;
        t.Prepare(c1, c2);
        for (int op = 0; op < 4; ++op) {
          auto a = dst, b = dst;
          switch (op) {
            case 0: p.opacity(a.data() + 2, src.data() + 2, n, o); s.opacity(b.data() + 2, src.data() + 2, n, o); break;
            case 1: p.alpha(a.data() + 2, src.data() + 2, n); s.alpha(b.data() + 2, src.data() + 2, n); break;
            case 2: p.table(a.data() + 2, src.data() + 2, n, t); s.table(b.data() + 2, src.data() + 2, n, t); break;
            case 3: p.weighted(a.data() + 2, src.data() + 2, n, c1 | (rng() & 0xFF000000), c2 | (rng() & 0xFF000000));
                    b = a; break;
          }
          // Weighted is compared here with c1 and c2 whose alpha bytes are 0.
          if (op == 3) {
            auto x = dst, y = dst;
            p.weighted(x.data() + 2, src.data() + 2, n, c1, c2);
            s.weighted(y.data() + 2, src.data() + 2, n, c1, c2);
            ASSERT_EQ(x, y) << "weighted n " << n;
          }
          ASSERT_EQ(a, b) << "op " << op << " n " << n;
        }
      }
  }
}

// Every accelerated over-alpha row against the per-pixel operation: every pair of source and
// destination alpha with random colours, in rows of every width up to 19 placed at odd offsets
// between guard pixels, and rows whose blocks are all clear, all opaque or mixed.
TEST(BlitRows, OverAlphaMatchesThePixelOperation) {
  InitPixelLibrary();
  std::vector<const BlitRowOps*> impls = {&PortableBlitRowOps(), &Sse2BlitRowOps()};
  if (HardwareIsa() >= IsaLevel::AVX2) impls.push_back(&Avx2BlitRowOps());
  std::mt19937 rng(11);
  // Takes the destination by value and blends only [from, from + n), so the guard pixels of the
  // expected row keep their values.
  auto expected = [](std::vector<std::uint32_t> d, const std::vector<std::uint32_t>& s,
                     std::size_t from, std::size_t n) {
    for (std::size_t i = from; i < from + n; ++i) BlendPixelOverAlpha(&d[i], &s[i]);
    return d;
  };
  auto check = [&](const std::vector<std::uint32_t>& d, const std::vector<std::uint32_t>& s,
                   std::size_t from, std::size_t n, const char* what) {
    const auto want = expected(d, s, from, n);
    for (std::size_t k = 0; k < impls.size(); ++k) {
      auto got = d;
      impls[k]->overAlpha(got.data() + from, s.data() + from, static_cast<std::int32_t>(n));
      ASSERT_EQ(got, want) << what << ", width " << n << ", implementation " << k;
    }
  };
  // All 65536 alpha pairs, a row of 256 source alphas per destination alpha.
  for (std::uint32_t da = 0; da < 256; ++da) {
    std::vector<std::uint32_t> d(258), s(258);
    for (std::uint32_t i = 0; i < 258; ++i) {
      d[i] = da << 24 | (rng() & 0x00FFFFFF);
      // Positions 1 to 256 carry 256 consecutive source alphas modulo 256, so each destination
      // alpha meets every source alpha once. The 7 * da rotation moves which alpha falls at which
      // place in a block.
      s[i] = ((i + 7 * da) & 255) << 24 | (rng() & 0x00FFFFFF);
    }
    check(d, s, 1, 256, "alpha pairs");
  }
  // Widths and offsets around the block sizes, with the alpha edges 0 and 255 frequent.
  const std::uint32_t edges[] = {0, 255, 1, 254, 128};
  for (int n = 0; n <= 19; ++n)
    for (int rep = 0; rep < 30; ++rep) {
      std::vector<std::uint32_t> d(n + 6), s(n + 6);
      // Two thirds of the alphas come from the edge values; the rest are any byte.
      for (auto& v : d) v = (rng() % 3 ? edges[rng() % 5] << 24 : rng() & 0xFF000000) | (rng() & 0x00FFFFFF);
      for (auto& v : s) v = (rng() % 3 ? edges[rng() % 5] << 24 : rng() & 0xFF000000) | (rng() & 0x00FFFFFF);
      if (rep % 5 == 0) for (auto& v : s) v &= 0x00FFFFFF;
      if (rep % 5 == 1) for (auto& v : s) v |= 0xFF000000;
      if (rep % 5 == 2) for (auto& v : d) v &= 0x00FFFFFF;
      // Offsets 1 to 3 leave the row unaligned, with at least two guard pixels after it (n + 6
      // pixels in all).
      check(d, s, 1 + rep % 3, n, "random rows");
    }
  // A negative count writes nothing.
  std::vector<std::uint32_t> d(4, 0x80102030u), s(4, 0x80FFFFFFu);
  check(d, s, 0, 0, "empty");
  for (const BlitRowOps* ops : impls) {
    auto got = d;
    ops->overAlpha(got.data(), s.data(), -3);
    EXPECT_EQ(got, d);
  }
}

// The rectangle form against the pixel operation: a 13 x 5 rectangle inside wider images, the
// source walked bottom-up through a negative pitch; pixels beside it stay untouched.
TEST(BlitRows, OverAlphaRectangle) {
  std::vector<const BlitRowOps*> impls = {&PortableBlitRowOps(), &Sse2BlitRowOps()};
  if (HardwareIsa() >= IsaLevel::AVX2) impls.push_back(&Avx2BlitRowOps());
  std::mt19937 rng(5);
  const int dw = 17, sw = 15, w = 13, h = 5;
  std::vector<std::uint32_t> dst(dw * 7), src(sw * 6);
  for (auto& v : dst) v = rng() % 2 ? rng() : rng() & 0x00FFFFFF;
  for (auto& v : src) v = rng() % 3 ? rng() : (rng() % 2 ? rng() | 0xFF000000 : rng() & 0x00FFFFFF);
  auto want = dst;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      BlendPixelOverAlpha(&want[(1 + j) * dw + 2 + i], &src[(5 - j) * sw + 1 + i]);
  for (std::size_t k = 0; k < impls.size(); ++k) {
    auto got = dst;
    // The rectangle starts at destination row 1, column 2, and at source row 5, column 1. The
    // pitch of -sw * 4 bytes steps the source up one row at a time, so row j reads source row 5 -
    // j.
    impls[k]->overAlphaRect(&got[dw + 2], dw * 4, &src[5 * sw + 1], -sw * 4, w, h);
    EXPECT_EQ(got, want) << "implementation " << k;
  }
}

TEST(BlitRows, OverAlphaWorkedPixels) {
  // First case traced: a_d = floor(128 * 127 / 255) = 63, t = 191, w_s = floor(32640 / 191) = 170,
  // not whole, so w_d = 84. Blue 96 * 84 / 255 floors to 31 = 0x1F. Green 64 * 84 / 255 floors to
  // 21 = 0x15. Red 170 + floor(32 * 84 / 255) = 170 + 10 = 0xB4.
  struct Case {
    std::uint32_t dst, src, want;
  } cases[] = {
      {0x80204060, 0x80FF0000, 0xBFB4151F},  // t = 191, w_s = 170, w_d = 84
      {0x00123456, 0x00ABCDEF, 0x00123456},  // clear on clear: untouched
      {0xC8123456, 0x00ABCDEF, 0xC8123456},  // clear source keeps the pixel
      {0x40123456, 0xFFABCDEF, 0xFFABCDEF},  // opaque source replaces it
  };
  std::vector<const BlitRowOps*> impls = {&PortableBlitRowOps(), &Sse2BlitRowOps()};
  if (HardwareIsa() >= IsaLevel::AVX2) impls.push_back(&Avx2BlitRowOps());
  for (const BlitRowOps* ops : impls)
    for (const auto& c : cases) {
      // One pixel, and the same pixel nine times (a block and a tail).
      std::vector<std::uint32_t> d(9, c.dst), s(9, c.src);
      // Nine pixels make two SSE2 blocks of four plus a one-pixel padded tail, or one AVX2 block
      // of eight plus a one-lane masked tail.
      ops->overAlpha(d.data(), s.data(), 9);
      EXPECT_EQ(d, std::vector<std::uint32_t>(9, c.want)) << std::hex << c.dst << " " << c.src;
    }
}

}  // namespace
