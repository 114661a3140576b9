#include "raster/surface.h"

#include <gtest/gtest.h>

namespace {

class PixelOps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildAlphaTables(); }
};

// Alpha goes in the top byte, where the operations read it with >> 24.
constexpr std::uint32_t Px(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// Full weight falls short: 0 toward 255 at w = 255 gives 2 * floor(65025 / 512) = 254. A negative
// step floors downward, so 255 toward 0 reaches -1, which clamps to 0.
TEST_F(PixelOps, PackedLerp) {
  struct Case {
    std::uint32_t d, s, w, want;
  } cases[] = {
      {0, 255, 255, 254}, {0, 255, 128, 126}, {255, 0, 255, 0}, {1, 0, 255, 0}, {254, 255, 1, 254}};
  for (const Case& c : cases)
    EXPECT_EQ(pixel_op::PackedLerp(c.d, c.s, c.w), c.want) << c.d << " " << c.s << " " << c.w;
}

TEST_F(PixelOps, WorkedExamplesAndEdges) {
  enum Op {
    OVER_OPAQUE,
    OVER_ALPHA_OPA,
    OVER_ALPHA,
    OPAQUE_SRC,
    COLOR_ADD,
    ADD_OPA,
    COLOR_OVER,
    LERP
  };
  // Worked over-alpha-opa case: aS = 128 and aD = S[128][127] = 63, so t = 191, ws = 170 and wd =
  // 84. Red is then 170 + S[84][32] = 180, and alpha is 191.
  struct Case {
    const char* what;
    Op op;
    std::uint32_t d, s, arg, want;
  } cases[] = {
      {"over opaque example", OVER_OPAQUE, Px(255, 32, 64, 96), Px(128, 255, 0, 0), 255,
       Px(255, 143, 31, 47)},
      {"over opaque src alpha 0", OVER_OPAQUE, Px(9, 32, 64, 96), Px(0, 255, 0, 0), 255,
       Px(9, 32, 64, 96)},
      {"over alpha opa example", OVER_ALPHA_OPA, Px(128, 32, 64, 96), Px(128, 255, 0, 0), 255,
       Px(191, 180, 21, 31)},
      {"over alpha opa 0", OVER_ALPHA_OPA, Px(200, 32, 64, 96), Px(128, 255, 0, 0), 0,
       Px(200, 32, 64, 96)},
      {"over alpha both 0", OVER_ALPHA, Px(0, 32, 64, 96), Px(0, 255, 0, 0), 0, Px(0, 32, 64, 96)},
      {"over alpha opaque src", OVER_ALPHA, Px(77, 32, 64, 96), Px(255, 1, 2, 3), 0,
       Px(255, 1, 2, 3)},
      {"opaque src", OPAQUE_SRC, Px(77, 32, 64, 96), Px(5, 1, 2, 3), 0, Px(255, 1, 2, 3)},
      {"color add saturates", COLOR_ADD, Px(127, 240, 240, 240), Px(0, 32, 32, 32), 255,
       Px(127, 255, 255, 255)},
      {"add opa", ADD_OPA, Px(127, 10, 10, 10), Px(255, 255, 0, 0), 255, Px(127, 255, 10, 10)},
      {"color over ignores src alpha", COLOR_OVER, Px(0, 0, 0, 0), Px(0, 9, 8, 7), 255,
       Px(255, 9, 8, 7)},
      {"lerp mmx", LERP, Px(255, 0, 0, 0), Px(255, 255, 255, 255), 255, Px(0, 252, 252, 252)},
  };
  for (const Case& c : cases) {
    std::uint32_t d = c.d;
    switch (c.op) {
      case OVER_OPAQUE:
        BlendPixelOverOpaque(&d, &c.s, c.arg);
        break;
      case OVER_ALPHA_OPA:
        BlendPixelOverAlphaOpa(&d, &c.s, c.arg);
        break;
      case OVER_ALPHA:
        BlendPixelOverAlpha(&d, &c.s);
        break;
      case OPAQUE_SRC:
        BlendPixelOverAlphaOpaqueSrc(&d, &c.s);
        break;
      case COLOR_ADD:
        BlendPixelColorAdd(&d, &c.s, c.arg);
        break;
      case ADD_OPA:
        BlendPixelAddOpa(&d, &c.s, c.arg);
        break;
      case COLOR_OVER:
        BlendPixelColorOverAlpha(&d, &c.s, c.arg);
        break;
      // Weight 255 becomes 2 * floor(65025 / 512) = 254, so 0 moves to 252 and the alpha byte is
      // then cleared.
      case LERP:
        LerpPixelMmx(&d, &c.s, c.arg);
        break;
    }
    EXPECT_EQ(d, c.want) << c.what << std::hex << " got " << d;
  }
}

TEST_F(PixelOps, Bilinear) {
  // fx = fy = 0 at full opacity moves dst toward p00 by PackedLerp, which falls short.
  std::uint32_t d = 0;
  BilinearPixelMmx(&d, 0xFFFFFFFFu, 1, 2, 3, 0, 0, 255);
  EXPECT_EQ(d, 0xFEFEFEFEu);
  // Opaque samples laid over dst, then the alpha byte cleared.
  d = Px(255, 0, 0, 0);
  // Each opaque sample laid over black gives 0xFFFEFEFE. With fx = fy = 0, the LerpPixelMmx steps
  // keep c00 and clear its alpha.
  BilinearPixelOver(&d, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0);
  EXPECT_EQ(d, 0x00FEFEFEu);
  d = Px(255, 0, 0, 0);
  // The table-based over reaches the full 255 where PackedLerp stops at 254.
  BilinearPixelOverOpa(&d, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 255);
  EXPECT_EQ(d, 0x00FFFFFFu);
}

TEST_F(PixelOps, SurfaceView) {
  std::uint32_t px[6] = {};
  std::uint32_t* rows[2] = {px, px + 3};
  Surface<PixelARGB> s(px, 3, 2, 12, rows);
  EXPECT_EQ(s.GetPitch(), 12);
  EXPECT_EQ(s.GetRect()->right, 3);
  EXPECT_EQ(s.GetSize()->height, 2);
  // The pitch is in bytes, so 12 is three pixels; Row uses pixels and pitch, not the rows array.
  EXPECT_EQ(s.Row(1), px + 3);
}

}  // namespace
