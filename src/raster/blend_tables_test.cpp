/*
 * Checks the tables against hand-worked entries, against structural invariants and against hashes
 * of whole tables. The fixture builds every table once for the suite. BuildBlendTables also runs
 * the dither, lowest-bit, code-length and layer-mode builders, so every test reads tables that are
 * already filled.
 */
#include "raster/blend_tables.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class BlendTables : public ::testing::Test {
 protected:
  // Runs once before the suite's first test; both builders are needed because BuildBlendTables
  // does not fill the scale and inverse tables.
  static void SetUpTestSuite() {
    BuildAlphaTables();
    BuildBlendTables();
  }
};

// Row-major read that matches the 256-column layout of the two-index tables.
int At(const std::uint8_t* t, int r, int c) { return t[r * 256 + c]; }

// 64-bit FNV-1a over raw bytes: each byte is XORed in, then the hash is multiplied by the FNV
// prime. Multi-byte tables are hashed in their in-memory byte order.
std::uint64_t Fnv(const void* data, std::size_t size) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < size; ++i) {
    h ^= static_cast<const std::uint8_t*>(data)[i];
    h *= 1099511628211ull;
  }
  return h;
}

// Each case gives the table, row, column and the byte worked from the builder's formula. For
// example, combined[128][128] = 255 - floor(127·127/255) = 192, and dodge[128][126] =
// floor(255·126/127) = 252.
TEST_F(BlendTables, WorkedValues) {
  struct Case {
    const char* table;
    const std::uint8_t* t;
    int r, c, want;
  } cases[] = {
      {"weight", AlphaWeightTable(), 128, 128, 170},
      {"weight", AlphaWeightTable(), 128, 255, 128},
      {"weight", AlphaWeightTable(), 200, 100, 230},
      {"weight", AlphaWeightTable(), 0, 1, 0},
      {"weight", AlphaWeightTable(), 7, 0, 255},
      {"combined", CombinedAlphaTable(), 128, 128, 192},
      {"combined", CombinedAlphaTable(), 100, 200, 222},
      {"weight65", AlphaWeight65Table(), 32, 128, 169},
      {"weight65", AlphaWeight65Table(), 63, 255, 251},
      {"weight65", AlphaWeight65Table(), 64, 1, 255},
      {"combined65", CombinedAlpha65Table(), 62, 0, 248},
      {"combined65", CombinedAlpha65Table(), 63, 0, 255},
      {"division", DivisionTable(), 128, 64, 127},
      {"division", DivisionTable(), 100, 200, 255},
      {"division", DivisionTable(), 1, 1, 255},
      {"division", DivisionTable(), 0, 77, 0},
      {"soft", SoftLightTable(), 0, 64, 16},
      {"soft", SoftLightTable(), 0, 128, 64},
      {"soft", SoftLightTable(), 127, 128, 127},
      {"soft", SoftLightTable(), 255, 32, 89},
      {"soft", SoftLightTable(), 255, 128, 180},
      {"dodge", ColorDodgeTable(), 128, 126, 252},
      {"dodge", ColorDodgeTable(), 128, 127, 255},
      {"dodge", ColorDodgeTable(), 254, 0, 0},
      {"dodge", ColorDodgeTable(), 255, 0, 255},
      {"burn", ColorBurnTable(), 128, 128, 2},
      {"burn", ColorBurnTable(), 128, 127, 0},
      {"burn", ColorBurnTable(), 255, 1, 1},
      {"burn", ColorBurnTable(), 0, 255, 0},
      {"overlay", OverlayTable(), 0, 128, 1},
      {"overlay", OverlayTable(), 128, 127, 127},
      {"overlay", OverlayTable(), 128, 128, 129},
      {"overlay", OverlayTable(), 255, 255, 255},
      {"scale", AlphaScaleTable(), 128, 255, 128},
      {"inverse", AlphaInverseTable(), 128, 127, 63},
  };
  for (const Case& c : cases)
    EXPECT_EQ(At(c.t, c.r, c.c), c.want) << c.table << "[" << c.r << "][" << c.c << "]";

  // Cell (0, 0) has threshold 0, so any fractional part rounds up: v = 128 gives 31·128/255 ≈
  // 15.56, then 16.
  const int values[] = {4, 8, 9, 128, 247};
  // Cell (1, 2), at 1·2048 + 2·512, has threshold 10/16 = 0.625, so 15.56 stays 15 and 247 (≈
  // 30.03) stays 30.
  const int cell00[] = {1, 1, 2, 16, 31}, cell12[] = {0, 1, 1, 15, 30};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Dither16Table()[values[i]], cell00[i]) << values[i];
    EXPECT_EQ(Dither16Table()[1 * 2048 + 2 * 512 + values[i]], cell12[i]) << values[i];
  }
  EXPECT_EQ(ReciprocalTable()[3], 21845u);
  EXPECT_EQ(ReciprocalTable()[0], 65536u);
  // 65536/1 exceeds the cap, so index 1 gives 32767, the same as index 0.
  EXPECT_EQ(ClampedReciprocalTable()[1], 32767);
  EXPECT_EQ(ClampedReciprocalTable()[3], 21845);
  EXPECT_EQ(ClampedReciprocalTable()[0], 32767);
  EXPECT_EQ(LowestBitTable()[0], 0);
  EXPECT_EQ(LowestBitTable()[1], 1);
  // 12 = 1100b has lowest set bit 2, so the entry is 3; 2048 has bit 11, so it gives 12.
  EXPECT_EQ(LowestBitTable()[12], 3);
  EXPECT_EQ(LowestBitTable()[2048], 12);
  // Row 0 of the code lengths: positions 0..2 class 0, 3..9 class 1, 894..1023 class 8.
  EXPECT_EQ(GolombLengthTable()[2 * 4], 0);
  EXPECT_EQ(GolombLengthTable()[3 * 4], 1);
  // Class 7 in row 0 spans positions 446..893, so 893 is its last position.
  EXPECT_EQ(GolombLengthTable()[893 * 4], 7);
  EXPECT_EQ(GolombLengthTable()[894 * 4], 8);
  // Index 18 = 3·6 has green level 3, giving 255·3/6 = 127; index 252 lies past the 252 colours
  // and is black.
  EXPECT_EQ(PaletteComponentTable(1)[6 * 3], 127);
  EXPECT_EQ(PaletteComponentTable(0)[252], 0);
}

TEST_F(BlendTables, Invariants) {
  for (int a = 0; a < 256; ++a) {
    // Destination alpha 0 always takes the whole source; source alpha 0 over a nonzero destination
    // takes none of it.
    EXPECT_EQ(At(AlphaWeightTable(), a, 0), 255) << a;
    if (a > 0) {
      EXPECT_EQ(At(AlphaWeightTable(), 0, a), 0) << a;
    }
    // Combined alpha is 255 whenever either side is opaque, and it is symmetric in its two
    // indexes.
    EXPECT_EQ(At(CombinedAlphaTable(), a, 255), 255) << a;
    EXPECT_EQ(At(CombinedAlphaTable(), 255, a), 255) << a;
    for (int b = 0; b < 256; ++b) {
      ASSERT_EQ(At(CombinedAlphaTable(), a, b), At(CombinedAlphaTable(), b, a));
      // When the column is at least the row, c·255/a ≥ 255, so the entry clamps to 255.
      if (a > 0 && b >= a) {
        ASSERT_EQ(At(DivisionTable(), a, b), 255);
      }
    }
  }
  // Rows 63 and 64 share source alpha 255 in the combined table, but their weight rows use f =
  // 63/64 and 1 and so differ.
  EXPECT_EQ(At(CombinedAlpha65Table(), 63, 10), At(CombinedAlpha65Table(), 64, 10));
  EXPECT_NE(At(AlphaWeight65Table(), 63, 10), At(AlphaWeight65Table(), 64, 10));
  // The second half of the dither table repeats the first.
  for (int i = 0; i < 8192; ++i) ASSERT_EQ(Dither16Table()[i], Dither16Table()[i + 8192]);
}

// Every table pinned whole: any change in a formula or its rounding shows here.
TEST_F(BlendTables, PinnedByHash) {
  // Sizes are byte counts: 256 four-byte entries make 1024 and 256 two-byte entries make 512.
  struct Case {
    const char* name;
    const void* data;
    std::size_t size;
    std::uint64_t hash;
  } cases[] = {
      {"scale", AlphaScaleTable(), 65536, 0xd50b909dfc75185dull},
      {"inverse", AlphaInverseTable(), 65536, 0x2d889dca33972dc5ull},
      {"weight", AlphaWeightTable(), 65536, 0xd65c6ae7b283a4efull},
      {"combined", CombinedAlphaTable(), 65536, 0xd0ba2f7fc807335dull},
      {"weight65", AlphaWeight65Table(), 65 * 256, 0xec1a15c32874da18ull},
      {"combined65", CombinedAlpha65Table(), 65 * 256, 0x743ee5f7ad09a9d7ull},
      {"division", DivisionTable(), 65536, 0xcaf83818c356e267ull},
      {"reciprocal", ReciprocalTable(), 1024, 0x8397df0545787bffull},
      {"clamped", ClampedReciprocalTable(), 512, 0x799a5e9cdfae21bdull},
      {"overlay", OverlayTable(), 65536, 0x6bb5134b54e57009ull},
      {"soft", SoftLightTable(), 65536, 0xc3cef0c04e4a2db2ull},
      {"dodge", ColorDodgeTable(), 65536, 0x6a7f7a1cc1b25b97ull},
      {"burn", ColorBurnTable(), 65536, 0xfa8a06b837c0b46full},
      {"lowest", LowestBitTable(), 4096, 0x7c63527cb276e38full},
      {"golomb", GolombLengthTable(), 4096, 0x8bf349eae4efdb0bull},
      {"dither16", Dither16Table(), 16384, 0x6f6648e5c82119ffull},
      {"palette", PaletteDitherTable(), 3 * 4096, 0xac279980c9f8edd9ull},
  };
  // A mismatch names the table; any changed byte changes its hash, including one caused by float
  // rounding in Weight or pow.
  for (const Case& c : cases) {
    const std::uint64_t h = Fnv(c.data, c.size);
    EXPECT_EQ(h, c.hash) << c.name;
  }
}

}  // namespace
