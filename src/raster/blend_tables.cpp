/*
 * Fills fixed lookup arrays for the pixel kernels and hands them out through accessors that return
 * pointers to the arrays. BuildAlphaTables fills the scale and inverse tables. BuildBlendTables
 * fills the weight, combined-alpha and division tables, then calls the dither, lowest-bit,
 * code-length and layer-mode builders. The arrays have static storage, so an accessor reads zeros
 * until its builder has run.
 */
#include "raster/blend_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The float steps below must round exactly as written: this file is built without
// floating-point contraction (the global -ffp-contract=off).

namespace {

std::uint8_t g_scale[65536];
std::uint8_t g_inverse[65536];
// Rows are source alpha and columns destination alpha, worked through Weight.
std::uint8_t g_weight[65536];
std::uint8_t g_combined[65536];
// 65 rows for opacity levels j = 0..64 in 64ths; the columns are destination alpha.
std::uint8_t g_weight65[65 * 256];
std::uint8_t g_combined65[65 * 256];
std::uint8_t g_division[65536];
std::uint32_t g_reciprocal[256];
std::uint16_t g_clampedReciprocal[256];
std::uint8_t g_overlay[65536];
std::uint8_t g_softLight[65536];
std::uint8_t g_dodge[65536];
std::uint8_t g_burn[65536];
std::uint8_t g_lowestBit[4096];
// 1024 positions times 4 rows, interleaved so that the four row values of one position sit side by
// side.
std::uint8_t g_golomb[1024 * 4];
std::uint8_t g_dither16[16384];
// Three planes whose looked-up values add up to a palette index: the blue level, 6 times the green
// level and 42 times the red level.
std::uint8_t g_paletteDither[3 * 4096];
// Channel byte levels per palette index; indices 252..255 are black.
std::uint8_t g_palette[3][256];

// Share of the source colour: f / (f + a - f a) through single-precision values.
std::uint8_t Weight(float f, float a) {
  // Each quotient is taken in double and rounded back to float before the next step, and 255 h is
  // truncated. Example s = d = 128: f = a ≈ 0.502, so h ≈ 0.502 / 0.752 ≈ 0.6675, 255 h ≈ 170.2,
  // and the entry is 170.
  const float g = static_cast<float>(static_cast<double>(f) / a);
  const float h = static_cast<float>(g / (static_cast<double>(g) + (1.0 - f)));
  const int e = static_cast<int>(255.0 * h);
  return static_cast<std::uint8_t>(e >= 255 ? 255 : e);
}

// 4x4 ordered-dither matrix; each entry divided by 16 becomes a fractional threshold.
constexpr int kDither[4][4] = {{0, 12, 2, 14}, {8, 4, 10, 6}, {3, 15, 1, 13}, {11, 7, 9, 5}};

// Scales v onto 0..levels and rounds up when the fractional part exceeds threshold. Example v =
// 128, levels 31: x ≈ 15.56, so threshold 0 gives 16 and threshold 0.625 gives 15.
int Quantise(int v, int levels, double threshold) {
  double t = v / 255.0;
  double x = levels * t;
  int q = static_cast<int>(x);
  return x - q > threshold ? q + 1 : q;
}

}  // namespace

void BuildAlphaTables() {
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) {
      g_inverse[r * 256 + c] = static_cast<std::uint8_t>(c * (255 - r) / 255);
      g_scale[r * 256 + c] = static_cast<std::uint8_t>(c * r / 255);
    }
}

void BuildBlendTables() {
  for (int s = 0; s < 256; ++s) {
    const float f = static_cast<float>(s / 255.0);
    for (int d = 0; d < 256; ++d) {
      // Destination alpha 0 takes the whole source colour and keeps a = 0 out of the division in
      // Weight.
      g_weight[s * 256 + d] = d == 0 ? 255 : Weight(f, static_cast<float>(d / 255.0));
      // Integer floor, symmetric in s and d. Example 128, 128: floor(127·127/255) = 63, so the
      // entry is 192.
      g_combined[s * 256 + d] = static_cast<std::uint8_t>(255 - (255 - s) * (255 - d) / 255);
      // Once d ≥ s the quotient reaches 255 and clamps. Example s = 128, d = 64: 16320/128 = 127.
      g_division[s * 256 + d] = static_cast<std::uint8_t>(s == 0 ? 0 : std::min(255, d * 255 / s));
    }
  }
  for (int j = 0; j <= 64; ++j) {
    const float f = static_cast<float>(j * 0.015625);
    // Combined rows use 4 j up to j = 62 and 255 for both 63 and 64, so those two combined rows
    // match while their weight rows, built from f = 63/64 and 1, differ.
    const int sj = j <= 62 ? 4 * j : 255;
    for (int d = 0; d < 256; ++d) {
      g_weight65[j * 256 + d] = d == 0 ? 255 : Weight(f, static_cast<float>(d / 255.0));
      g_combined65[j * 256 + d] = static_cast<std::uint8_t>(255 - (255 - sj) * (255 - d) / 255);
    }
  }
  BuildDitherTables();
  BuildLowestBitTable();
  BuildGolombLengthTable();
  BuildLayerModeTables();
}

void BuildDitherTables() {
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const double d1 = kDither[y][x] / 16.0;
      const double d2 = kDither[(y + 1) % 2][(x + 1) % 2] / 16.0;
      const double d3 = kDither[y][(x + 1) % 2] / 16.0;
      for (int v = 0; v < 256; ++v) {
        // Cell (y, x) holds 512 bytes: 256 values in 0..31 at threshold d1, then 256 values in
        // 0..63 at threshold d2.
        const int base = y * 2048 + x * 512 + v;
        g_dither16[base] = static_cast<std::uint8_t>(Quantise(v, 31, d1));
        g_dither16[base + 256] = static_cast<std::uint8_t>(Quantise(v, 63, d2));
        g_dither16[base + 8192] = g_dither16[base];
        g_dither16[base + 8192 + 256] = g_dither16[base + 256];
        // Built with the cell (row j = y, column i = x); read with i first.
        const int pbase = x * 1024 + y * 256 + v;
        // The planes give levels 0..5, 6 times 0..6 and 42 times 0..5, so any sum is at most 210 +
        // 36 + 5 = 251 and stays inside the palette.
        g_paletteDither[pbase] = static_cast<std::uint8_t>(Quantise(v, 5, d2));
        g_paletteDither[4096 + pbase] = static_cast<std::uint8_t>(6 * Quantise(v, 6, d3));
        g_paletteDither[8192 + pbase] = static_cast<std::uint8_t>(42 * Quantise(v, 5, d1));
      }
    }
  for (int p = 0; p < 256; ++p) {
    // p = 42 r + 6 g + b. Example p = 18: g = 3, so green is 255·3/6 = 127.
    const int r = p / 42, g = p % 42 / 6, b = p % 6;
    const bool in = p < 252;
    g_palette[0][p] = static_cast<std::uint8_t>(in ? 255 * r / 5 : 0);
    g_palette[1][p] = static_cast<std::uint8_t>(in ? 255 * g / 6 : 0);
    g_palette[2][p] = static_cast<std::uint8_t>(in ? 51 * b : 0);
  }
  for (int c = 0; c < 256; ++c) {
    // c = 0 stores 65536 in the full table and the 32767 cap in the clamped one; c = 1 and c = 2
    // also clamp to 32767.
    g_reciprocal[c] = c == 0 ? 65536u : 65536u / c;
    g_clampedReciprocal[c] =
        static_cast<std::uint16_t>(c == 0 ? 32767 : std::min(65536 / c, 32767));
  }
}

// 0 has no set bit and keeps 0. Example 12 = 1100b: lowest bit 2, entry 3.
void BuildLowestBitTable() {
  g_lowestBit[0] = 0;
  for (int x = 1; x < 4096; ++x) {
    int bit = 0;
    while (!(x >> bit & 1)) ++bit;
    g_lowestBit[x] = static_cast<std::uint8_t>(bit + 1);
  }
}

// Each row gives the run lengths of classes 0..8 in order; row 0 has positions 0..2 in class 0 and
// 894..1023 in class 8.
void BuildGolombLengthTable() {
  static constexpr int kRuns[4][9] = {{3, 7, 15, 27, 63, 108, 223, 448, 130},
                                      {3, 5, 13, 24, 51, 95, 192, 384, 257},
                                      {2, 5, 12, 21, 39, 86, 155, 320, 384},
                                      {2, 3, 9, 18, 33, 61, 129, 258, 511}};
  for (int r = 0; r < 4; ++r) {
    int n = 0;
    // The n < 1024 bound stops a row whose counts run long from writing past the table.
    for (int c = 0; c < 9; ++c)
      for (int k = 0; k < kRuns[r][c] && n < 1024; ++k)
        g_golomb[n++ * 4 + r] = static_cast<std::uint8_t>(c);
    if (n != 1024) std::abort();  // the fixed data always sums to 1024
  }
}

void BuildLayerModeTables() {
  for (int i = 0; i < 256; ++i) {
    // Soft-light exponent: 2(1 - i/255) below 128 and 128/i from 128 on, so i = 0 squares k/255.
    const double e = i < 128 ? 2.0 * (1.0 - i / 255.0) : 128.0 / i;
    for (int k = 0; k < 256; ++k) {
      const int at = i * 256 + k;
      // Upper-half example i = k = 128: 256 + 256 - 128 - 255 = 129.
      g_overlay[at] = static_cast<std::uint8_t>(k < 128 ? 2 * i * k / 255
                                                        : 2 * i + 2 * k - 2 * i * k / 255 - 255);
      // Truncated. Example i = 0, k = 128: 255·0.502² ≈ 64.25 gives 64.
      g_softLight[at] = static_cast<std::uint8_t>(255.0 * std::pow(k / 255.0, e));
      // The division happens only while 255 - i > k, which also rules out i = 255. Example i =
      // 128, k = 126: floor(255·126/127) = 252.
      g_dodge[at] = static_cast<std::uint8_t>(255 - i > k ? 255 * k / (255 - i) : 255);
      // i > 255 - k keeps i nonzero before dividing. Example i = k = 128: 255 - floor(32385/128) =
      // 2.
      g_burn[at] = static_cast<std::uint8_t>(i > 255 - k ? 255 - 255 * (255 - k) / i : 0);
    }
  }
}

// Each accessor returns the array's address; its contents mean something only after the matching
// builder has run.
const std::uint8_t* AlphaScaleTable() { return g_scale; }
const std::uint8_t* AlphaInverseTable() { return g_inverse; }
const std::uint8_t* AlphaWeightTable() { return g_weight; }
const std::uint8_t* CombinedAlphaTable() { return g_combined; }
const std::uint8_t* AlphaWeight65Table() { return g_weight65; }
const std::uint8_t* CombinedAlpha65Table() { return g_combined65; }
const std::uint8_t* DivisionTable() { return g_division; }
const std::uint32_t* ReciprocalTable() { return g_reciprocal; }
const std::uint16_t* ClampedReciprocalTable() { return g_clampedReciprocal; }
const std::uint8_t* OverlayTable() { return g_overlay; }
const std::uint8_t* SoftLightTable() { return g_softLight; }
const std::uint8_t* ColorDodgeTable() { return g_dodge; }
const std::uint8_t* ColorBurnTable() { return g_burn; }
const std::uint8_t* LowestBitTable() { return g_lowestBit; }
const std::uint8_t* GolombLengthTable() { return g_golomb; }
const std::uint8_t* Dither16Table() { return g_dither16; }
const std::uint8_t* PaletteDitherTable() { return g_paletteDither; }
const std::uint8_t* PaletteComponentTable(int component) { return g_palette[component]; }
