#include "raster/blit_rows.h"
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
  for (const auto& c : cases) EXPECT_EQ(pixel_op::PackedLerp(c.d, c.s, c.w), c.want);
}

TEST(BlitRows, WorkedPixels) {
  BlitWeightTables add, alphaOpa;
  add.Prepare(0x00FFFFFF, 128 * 0x010101u);
  alphaOpa.Prepare((255 - 100) * 0x010101u, 100 * 0x010101u);
  EXPECT_EQ(alphaOpa.ws[255], 100 * 0x010101u);
  EXPECT_EQ(alphaOpa.wd[255], 155 * 0x010101u);
  EXPECT_EQ(alphaOpa.ws[128], 50 * 0x010101u);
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

TEST(BlitRows, Sse2MatchesPortable) {
  std::mt19937 rng(3);
  const auto& p = PortableBlitRowOps();
  const auto& s = Sse2BlitRowOps();
  BlitWeightTables t;
  for (int n = -1; n < 23; ++n)
    for (int rep = 0; rep < 20; ++rep) {
      std::vector<std::uint32_t> src(n + 4), dst(n + 4);
      for (auto& v : src) {
        v = rng();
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

}  // namespace
