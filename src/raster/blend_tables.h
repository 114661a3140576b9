// Lookup tables of the pixel kernels. Each is built once at start-up and read-only afterwards.
// Two-index tables of 256 columns are stored row after row: T[r][c] at r * 256 + c.
#pragma once
#include <cstdint>

// S[a][c] = floor(a * c / 255) and I[a][c] = floor(c * (255 - a) / 255), weight first.
// Built by BuildAlphaTables (engine start-up, before any image exists).
void BuildAlphaTables();
const std::uint8_t* AlphaScaleTable();
const std::uint8_t* AlphaInverseTable();

// Every other table below; InitPixelLibrary calls it after filling the slots.
void BuildBlendTables();
void BuildDitherTables();
void BuildLowestBitTable();
void BuildGolombLengthTable();
void BuildLayerModeTables();

// [s][d]: share of the source colour when source alpha s lies over destination alpha d,
// through single-precision steps; 255 for d = 0.
const std::uint8_t* AlphaWeightTable();
// [s][d] = 255 - floor((255 - s)(255 - d) / 255).
const std::uint8_t* CombinedAlphaTable();
// 65 x 256: opacity level j (j / 64) over destination alpha d.
const std::uint8_t* AlphaWeight65Table();
const std::uint8_t* CombinedAlpha65Table();
// [a][c] = 0 for a = 0, else min(255, floor(c * 255 / a)).
const std::uint8_t* DivisionTable();
// [c] = floor(65536 / c), 65536 for c = 0.
const std::uint32_t* ReciprocalTable();
// [c] = min(floor(65536 / c), 32767), 32767 for c = 0.
const std::uint16_t* ClampedReciprocalTable();
const std::uint8_t* OverlayTable();
const std::uint8_t* SoftLightTable();
const std::uint8_t* ColorDodgeTable();
const std::uint8_t* ColorBurnTable();
// 4096 entries: 1 + the index of the lowest set bit, 0 for 0.
const std::uint8_t* LowestBitTable();
// 1024 x 4: entry [n][r] at n * 4 + r.
const std::uint8_t* GolombLengthTable();
// 16384 bytes: entry at y * 2048 + x * 512 + k * 256 + v, then the same again.
const std::uint8_t* Dither16Table();
// 3 x 4096: entry at p * 4096 + i * 1024 + j * 256 + v.
const std::uint8_t* PaletteDitherTable();
// Three tables of 256 bytes (red, green, blue levels of the 252-colour palette).
const std::uint8_t* PaletteComponentTable(int component);
