// Row kernels that move and convert pixel rows between formats, and three that scale,
// accumulate and spread 65-level coverage masks (bytes 0..64).
//
// Formats: 32-bit pixels 0xAARRGGBB; 24-bit pixels three bytes B, G, R; 15-bit words with red in
// bits 10..14, green 5..9, blue 0..4; 5-6-5 words with red in 11..15, green 5..10, blue 0..4.
// Palettes are arrays of 32-bit entries; kernels that produce bytes take an entry's low byte.
// Bit and nibble sources are read most significant first. A channel table is 768 bytes: blue at
// 0..255, green at 256..511, red at 512..767. Grey = (54 R + 183 G + 19 B) >> 8.
//
// A count of 0 or less does nothing. Source and destination rows must not overlap (the
// in-place kernels take one row).
//
// Versions of other result classes: the dither kernels' Mmx class (Dither32To16RowMmx,
// Dither32To16RowMmx2) converts groups of four pixels without wrapping the column phase inside a
// group: with k0 = xPhase & 3, pixel j of a group reads column k0 + j, and past column 3 the
// next dither row's column k0 + j - 4; the pixels after the last full group wrap as the portable
// kernel does. The Mmx versions of ChannelLutRow2 and Rgb24To32Row give the portable pixels, so
// their slots keep the portable kernels.
#pragma once
#include <cstdint>

// Parameters of one channel curve for ConvertRow5.
struct ChannelCurve {
  float gamma;
  std::int32_t low, high;
};


void ConvertRow1(void* a, void* b, std::int32_t byteCount);  // exchanges two byte areas
void ConvertRow2(std::uint32_t* a, std::uint32_t* b, std::int32_t count);  // exchanges words
void ByteReverseRow(std::uint8_t* bytes, std::int32_t count);
void ConvertRow3(std::uint32_t* pixels, std::int32_t count);  // mirrors a row
void ConvertRow4(std::uint32_t* pixels, std::int32_t count);  // grey in place, alpha kept
void ConvertRow10(std::uint8_t* grey, const std::uint8_t* rgb24, std::int32_t count);
void ConvertRow11(std::uint8_t* grey, const std::uint32_t* src, std::int32_t count);
// (57344 R5 + 191488 G5 + 21504 B5) >> 15 of the 5-bit fields.
void Rgb555ToGrayRow(std::uint8_t* grey, const std::uint16_t* src, std::int32_t count);
// Builds a channel table from the curves of red, green and blue (in that order): entry i of a
// channel is pow(i / 255, 1 / gamma) (high - low) + 0.5 + low, truncated toward zero and held
// to 0..255; a curve that gives no number (NaN) gives 0.
void ConvertRow5(std::uint8_t* table, const ChannelCurve curves[3]);
// Colour bytes through the table; pixels of alpha 0 stay as they are.
void ChannelLutRow(std::uint32_t* pixels, std::int32_t count, const std::uint8_t* table);
// The same for premultiplied pixels: only the pixel 0 stays; with A < 255, q = the clamped
// reciprocal of A and A' = A + (A >> 7), a channel c > A becomes ((t[255] A') >> 8) + c - A,
// any other (t[min(255, (c q) >> 8)] A') >> 8.
void ChannelLutRow2(std::uint32_t* pixels, std::int32_t count, const std::uint8_t* table);
void ConvertRow6(std::uint8_t* out, const std::uint8_t* bits, std::int32_t count, const std::uint32_t* palette);
void ExpandPalette1Row(std::uint8_t* out, const std::uint8_t* bits, std::int32_t count);
void ExpandPalette1Row2(std::uint32_t* out, const std::uint8_t* bits, std::int32_t count,
                        const std::uint32_t* palette);
void ExpandPalette4ToByteRow(std::uint8_t* out, const std::uint8_t* nibbles, std::int32_t count,
                             const std::uint32_t* palette);
void ExpandPalette4Row(std::uint8_t* out, const std::uint8_t* nibbles, std::int32_t count);
void ExpandPalette4Row2(std::uint32_t* out, const std::uint8_t* nibbles, std::int32_t count,
                        const std::uint32_t* palette);
void ExpandPalette8ToByteRow(std::uint8_t* out, const std::uint8_t* src, std::int32_t count,
                             const std::uint32_t* palette);
void ConvertRow7(std::uint32_t* out, const std::uint8_t* src, std::int32_t count,
                 const std::uint32_t* palette);
void ConvertRow8(std::uint32_t* out, const std::uint8_t* grey, std::int32_t count);  // alpha 255
// Each 5-bit field c becomes (c << 3) | (c >> 2), alpha 255.
void ConvertRow9(std::uint32_t* out, const std::uint16_t* src, std::int32_t count);
void Rgb24To32Row(std::uint32_t* out, const std::uint8_t* rgb24, std::int32_t count);  // alpha 255
void ConvertRow12(std::uint32_t* out, const std::uint32_t* src, std::int32_t count);  // alpha 255
void ConvertRow13(std::uint32_t* out, const std::uint32_t* src, std::int32_t count);  // copy
// Un-premultiplies through the division table: alpha kept, colour [A][c].
void ConvertRow14(std::uint32_t* out, const std::uint32_t* src, std::int32_t count);
// Ordered dithers; only the low two bits of the phases (the destination column and row of the
// first pixel) count. 5-6-5, 15-bit, and an index of the 252-colour palette (42 r + 6 g + b).
void Dither32To16Row(std::uint16_t* out, const std::uint32_t* src, std::int32_t count,
                     std::int32_t xPhase, std::int32_t yPhase);
void Dither32To16Row2(std::uint16_t* out, const std::uint32_t* src, std::int32_t count,
                      std::int32_t xPhase, std::int32_t yPhase);
void Dither32To8Row(std::uint8_t* out, const std::uint32_t* src, std::int32_t count, std::int32_t xPhase,
                    std::int32_t yPhase);
void Dither32To16RowMmx(std::uint16_t* out, const std::uint32_t* src, std::int32_t count,
                        std::int32_t xPhase, std::int32_t yPhase);
void Dither32To16RowMmx2(std::uint16_t* out, const std::uint32_t* src, std::int32_t count,
                         std::int32_t xPhase, std::int32_t yPhase);
// out = min(64, (weight s) >> 18); the accumulator adds to out. Weights are non-negative.
void Mask6ScaleRow(std::uint8_t* out, const std::uint8_t* src, std::int32_t count, std::int32_t weight);
void Mask6AccumulateRow2(std::uint8_t* out, const std::uint8_t* src, std::int32_t count, std::int32_t weight);
// Spreads a mask over a disc of the radius (an octagonal distance), strength 256 = 1.0: clears
// outPitch * outRows bytes, then accumulates each source row into the rows around it through the
// Mask6AccumulateRow2 slot. The output holds the source grown by the radius on every side
// (width + 2 radius columns, source rows + 2 radius rows). The third argument is not used.
void Mask6SpreadDisc(std::uint8_t* out, std::int32_t outPitch, std::int32_t unused, std::int32_t outRows,
                     const std::uint8_t* src, std::int32_t srcPitch, std::int32_t width,
                     std::int32_t srcRows, std::int32_t radius, std::int32_t strength);
// The octagonal distance of the disc spreader: (3, 4) gives 5, (1, 1) gives 1.
std::int32_t DiscDistance(std::int32_t i, std::int32_t j);
// The slot that holds no conversion.
void EmptyConversionRow();

using ConvertBytes2Fn = void (*)(void*, void*, std::int32_t);
using ConvertWords2Fn = void (*)(std::uint32_t*, std::uint32_t*, std::int32_t);
using ByteRowFn = void (*)(std::uint8_t*, std::int32_t);
using PixelInPlaceFn = void (*)(std::uint32_t*, std::int32_t);
using GreyFrom24Fn = void (*)(std::uint8_t*, const std::uint8_t*, std::int32_t);
using GreyFrom32Fn = void (*)(std::uint8_t*, const std::uint32_t*, std::int32_t);
using GreyFrom15Fn = void (*)(std::uint8_t*, const std::uint16_t*, std::int32_t);
using ChannelTableFn = void (*)(std::uint8_t*, const ChannelCurve*);
using ChannelLutFn = void (*)(std::uint32_t*, std::int32_t, const std::uint8_t*);
using BitsToBytesFn = void (*)(std::uint8_t*, const std::uint8_t*, std::int32_t);
using BitsToBytesPalFn = void (*)(std::uint8_t*, const std::uint8_t*, std::int32_t, const std::uint32_t*);
using BitsToPixelsPalFn = void (*)(std::uint32_t*, const std::uint8_t*, std::int32_t, const std::uint32_t*);
using BytesToPixelsFn = void (*)(std::uint32_t*, const std::uint8_t*, std::int32_t);
using WordsToPixelsFn = void (*)(std::uint32_t*, const std::uint16_t*, std::int32_t);
using PixelsToPixelsFn = void (*)(std::uint32_t*, const std::uint32_t*, std::int32_t);
using Dither16Fn = void (*)(std::uint16_t*, const std::uint32_t*, std::int32_t, std::int32_t,
                            std::int32_t);
using Dither8Fn = void (*)(std::uint8_t*, const std::uint32_t*, std::int32_t, std::int32_t, std::int32_t);
using Mask6RowFn = void (*)(std::uint8_t*, const std::uint8_t*, std::int32_t, std::int32_t);
using Mask6DiscFn = void (*)(std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*,
                             std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);

// The 33 slots of the conversion family.
struct ConversionSlots {
  ConvertBytes2Fn convertRow1;
  ConvertWords2Fn convertRow2;
  ByteRowFn byteReverseRow;
  PixelInPlaceFn convertRow3, convertRow4;
  GreyFrom24Fn convertRow10;
  GreyFrom32Fn convertRow11;
  GreyFrom15Fn rgb555ToGrayRow;
  ChannelTableFn convertRow5;
  ChannelLutFn channelLutRow, channelLutRow2;
  BitsToBytesPalFn convertRow6;
  BitsToBytesFn expandPalette1Row;
  BitsToPixelsPalFn expandPalette1Row2;
  BitsToBytesPalFn expandPalette4ToByteRow;
  BitsToBytesFn expandPalette4Row;
  BitsToPixelsPalFn expandPalette4Row2;
  BitsToBytesPalFn expandPalette8ToByteRow;
  BitsToPixelsPalFn convertRow7;
  BytesToPixelsFn convertRow8;
  WordsToPixelsFn convertRow9;
  BytesToPixelsFn rgb24To32Row, rgb24To32Row2;
  PixelsToPixelsFn convertRow12, convertRow13, convertRow14;
  Dither16Fn dither32To16Row, dither32To16Row2;
  Dither8Fn dither32To8Row;
  Mask6RowFn mask6ScaleRow, mask6AccumulateRow2;
  Mask6DiscFn mask6SpreadDisc;
  void (*empty)();
};
