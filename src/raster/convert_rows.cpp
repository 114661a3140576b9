/*
 * Portable row kernels for format conversion, ordered dithering and 65-level masks, plus the two
 * functions that install them into the conversion slots. Most kernels run a per-pixel lambda
 * through ForEach, which does nothing for a count of 0 or less. FillConversionSlots must run first
 * and gives every slot its portable kernel. SelectConversionSlots then replaces only the two
 * 16-bit dither slots, and only when the selection reports Mmx. Mask6SpreadDisc reads the
 * accumulate slot when it is called, so it uses whichever kernel is installed at that time.
 */
#include "raster/convert_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/blend_tables.h"
#include "raster/pixel_kernels.h"

namespace {

using U8 = std::uint8_t;
using U16 = std::uint16_t;
using U32 = std::uint32_t;
using I32 = std::int32_t;

// The weights sum to 256, so the shift divides exactly and white (255, 255, 255) gives 255.
inline U32 Grey(U32 r, U32 g, U32 b) { return (54 * r + 183 * g + 19 * b) >> 8; }
// Bit i lies in byte i / 8, most significant first: i = 9 reads bit 6 of byte 1.
inline U32 Bit(const U8* bits, I32 i) { return bits[i >> 3] >> (7 - (i & 7)) & 1; }
// Even indices take the high nibble of byte i / 2 and odd indices the low nibble.
inline U32 Nibble(const U8* nibbles, I32 i) {
  return (i & 1) ? nibbles[i >> 1] & 0x0F : nibbles[i >> 1] >> 4;
}
// Repeats the field's top bits in the low three bits: 31 gives 255 and 16 gives 128 | 4 = 132.
inline U32 Expand5(U32 c) { return (c << 3) | (c >> 2); }

template <class F>
inline void ForEach(I32 count, F f) {
  for (I32 i = 0; i < count; ++i) f(i);
}

// One channel of the premultiplied lookup.
inline U32 PremulLookup(const U8* t, U32 c, U32 a, U32 q, U32 aw) {
  // A channel above its alpha is outside the premultiplied range. It takes the table's top entry
  // scaled by aw and keeps its excess c - a on top.
  if (c > a) return ((t[255] * aw) >> 8) + (c - a);
  // Otherwise c is un-premultiplied by the reciprocal q, held to 255, looked up, and
  // re-premultiplied by aw, whose ratio aw / 256 follows a / 255.
  return (t[std::min<U32>(255, (c * q) >> 8)] * aw) >> 8;
}

// The 512-byte block of the 16-bit dither table at (row, column); columns 4..7 of a row are
// columns 0..3 of the next row, which the table's repeated half supplies after row 3.
inline const U8* DitherBlock(I32 row, I32 column) { return Dither16Table() + row * 2048 + column * 512; }

// Red and blue read the block's first 256 entries. Green, in the wider middle field, reads the
// second 256.
inline U16 Pack565(const U8* d, U32 p) {
  return static_cast<U16>(d[(p >> 16) & 255] << 11 | d[256 + ((p >> 8) & 255)] << 5 | d[p & 255]);
}
// All three 5-bit fields read the block's first 256 entries.
inline U16 Pack555(const U8* d, U32 p) {
  return static_cast<U16>(d[(p >> 16) & 255] << 10 | d[(p >> 8) & 255] << 5 | d[p & 255]);
}

template <U16 (*Pack)(const U8*, U32)>
void DitherPortable(U16* out, const U32* src, I32 count, I32 xPhase, I32 yPhase) {
  // Only the low two bits of the row phase choose the dither row, and the column wraps at every
  // pixel.
  const I32 r = yPhase & 3;
  ForEach(count, [&](I32 i) { out[i] = Pack(DitherBlock(r, (xPhase + i) & 3), src[i]); });
}

template <U16 (*Pack)(const U8*, U32)>
void DitherGroups(U16* out, const U32* src, I32 count, I32 xPhase, I32 yPhase) {
  // k0 + j runs up to 6, so columns past 3 reach into the next dither row's blocks, which gives
  // this class its different pixels.
  const I32 r = yPhase & 3, k0 = xPhase & 3;
  I32 i = 0;
  for (; i + 4 <= count; i += 4)
    for (I32 j = 0; j < 4; ++j) out[i + j] = Pack(DitherBlock(r, k0 + j), src[i + j]);
  // Pixels after the last full group of four wrap their column as the portable kernel does.
  for (; i < count; ++i) out[i] = Pack(DitherBlock(r, (xPhase + i) & 3), src[i]);
}

inline U8 Mask6(U32 s, I32 weight) {
  // 64-bit products: a large weight must saturate, not wrap.
  const std::int64_t v = (static_cast<std::int64_t>(weight) * s) >> 18;
  // A weight of 262144 (2^18) passes s through unchanged, so s = 40 gives 40. Results below 0 or
  // above 64 are clamped.
  return static_cast<U8>(v < 0 ? 0 : v > 64 ? 64 : v);
}

}  // namespace

void ConvertRow1(void* a, void* b, I32 byteCount) {
  // The areas are exchanged at most 256 bytes at a time through the stack buffer. A byteCount of 0
  // or less skips the loop.
  U8 buffer[256];
  U8* pa = static_cast<U8*>(a);
  U8* pb = static_cast<U8*>(b);
  while (byteCount > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<I32>(byteCount, 256));
    std::memcpy(buffer, pa, n);
    std::memcpy(pa, pb, n);
    std::memcpy(pb, buffer, n);
    pa += n;
    pb += n;
    byteCount -= static_cast<I32>(n);
  }
}
void ConvertRow2(U32* a, U32* b, I32 count) {
  // The guard keeps a negative count from forming a pointer before a.
  if (count > 0) std::swap_ranges(a, a + count, b);
}
void ByteReverseRow(U8* bytes, I32 count) {
  if (count > 0) std::reverse(bytes, bytes + count);
}
void ConvertRow3(U32* pixels, I32 count) {
  if (count > 0) std::reverse(pixels, pixels + count);
}
void ConvertRow4(U32* px, I32 count) {
  ForEach(count, [&](I32 i) {
    const U32 p = px[i];
    // Alpha is kept, and multiplying by 0x010101 copies the grey byte into all three colour bytes.
    px[i] = (p & 0xFF000000u) | Grey((p >> 16) & 255, (p >> 8) & 255, p & 255) * 0x010101u;
  });
}
void ConvertRow10(U8* grey, const U8* rgb, I32 count) {
  ForEach(count, [&](I32 i) {
    // 24-bit pixels are stored B, G, R, so byte 2 is red.
    grey[i] = static_cast<U8>(Grey(rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i]));
  });
}
void ConvertRow11(U8* grey, const U32* src, I32 count) {
  ForEach(count, [&](I32 i) {
    grey[i] = static_cast<U8>(Grey((src[i] >> 16) & 255, (src[i] >> 8) & 255, src[i] & 255));
  });
}
void Rgb555ToGrayRow(U8* grey, const U16* src, I32 count) {
  ForEach(count, [&](I32 i) {
    const U32 w = src[i];
    // With every field at 31 this gives 270336 * 31 >> 15 = 255, so white stays white.
    grey[i] = static_cast<U8>((57344u * (w >> 10 & 31) + 191488u * (w >> 5 & 31) + 21504u * (w & 31)) >> 15);
  });
}

void ConvertRow5(U8* table, const ChannelCurve curves[3]) {
  // Red, green, blue curves fill the red, green and blue parts.
  static constexpr int kPart[3] = {512, 256, 0};
  for (int ch = 0; ch < 3; ++ch) {
    const ChannelCurve& c = curves[ch];
    const double inverse = 1.0 / static_cast<double>(c.gamma);
    const double range = static_cast<double>(c.high) - static_cast<double>(c.low);
    for (int i = 0; i < 256; ++i) {
      // The 0.5 makes the later truncation round to nearest for values in range: low 0, high 255
      // and gamma 1 give entry i the value i.
      double v = std::pow(i / 255.0, inverse) * range + 0.5 + c.low;
      // Held to the byte range before the conversion: out-of-range and NaN doubles have no
      // integer value.
      if (std::isnan(v)) v = 0;
      v = std::clamp(v, 0.0, 255.0);
      table[kPart[ch] + i] = static_cast<U8>(v);
    }
  }
}

void ChannelLutRow(U32* px, I32 count, const U8* t) {
  ForEach(count, [&](I32 i) {
    const U32 p = px[i];
    // A pixel of alpha 0 is left unchanged, colour bits included.
    if ((p >> 24) == 0) return;
    // Red reads the table at 512, green at 256 and blue at 0.
    px[i] = (p & 0xFF000000u) | U32{t[512 + ((p >> 16) & 255)]} << 16 |
            U32{t[256 + ((p >> 8) & 255)]} << 8 | t[p & 255];
  });
}
void ChannelLutRow2(U32* px, I32 count, const U8* t) {
  ForEach(count, [&](I32 i) {
    const U32 p = px[i], a = p >> 24;
    // Opaque pixels skip the premultiplied handling and go straight through the table.
    if (a == 255) {
      px[i] = 0xFF000000u | U32{t[512 + ((p >> 16) & 255)]} << 16 |
              U32{t[256 + ((p >> 8) & 255)]} << 8 | t[p & 255];
      return;
    }
    // Only the all-zero pixel returns early. Any other pixel of alpha 0 still runs the lookup, but
    // with aw = 0 each channel comes back as itself.
    if (p == 0) return;
    // aw = a + (a >> 7) stretches 0..254 toward 0..255; for example a = 200 gives 201.
    const U32 q = ClampedReciprocalTable()[a], aw = a + (a >> 7);
    px[i] = (p & 0xFF000000u) | PremulLookup(t + 512, (p >> 16) & 255, a, q, aw) << 16 |
            PremulLookup(t + 256, (p >> 8) & 255, a, q, aw) << 8 | PremulLookup(t, p & 255, a, q, aw);
  });
}

void ConvertRow6(U8* out, const U8* bits, I32 count, const U32* palette) {
  // The palette entry's low byte is written.
  ForEach(count, [&](I32 i) { out[i] = static_cast<U8>(palette[Bit(bits, i)]); });
}
void ExpandPalette1Row(U8* out, const U8* bits, I32 count) {
  ForEach(count, [&](I32 i) { out[i] = static_cast<U8>(Bit(bits, i)); });
}
void ExpandPalette1Row2(U32* out, const U8* bits, I32 count, const U32* palette) {
  ForEach(count, [&](I32 i) { out[i] = palette[Bit(bits, i)]; });
}
void ExpandPalette4ToByteRow(U8* out, const U8* nibbles, I32 count, const U32* palette) {
  ForEach(count, [&](I32 i) { out[i] = static_cast<U8>(palette[Nibble(nibbles, i)]); });
}
void ExpandPalette4Row(U8* out, const U8* nibbles, I32 count) {
  ForEach(count, [&](I32 i) { out[i] = static_cast<U8>(Nibble(nibbles, i)); });
}
void ExpandPalette4Row2(U32* out, const U8* nibbles, I32 count, const U32* palette) {
  ForEach(count, [&](I32 i) { out[i] = palette[Nibble(nibbles, i)]; });
}
void ExpandPalette8ToByteRow(U8* out, const U8* src, I32 count, const U32* palette) {
  ForEach(count, [&](I32 i) { out[i] = static_cast<U8>(palette[src[i]]); });
}
void ConvertRow7(U32* out, const U8* src, I32 count, const U32* palette) {
  ForEach(count, [&](I32 i) { out[i] = palette[src[i]]; });
}
void ConvertRow8(U32* out, const U8* grey, I32 count) {
  // Multiplying by 0x010101 repeats the grey byte into red, green and blue.
  ForEach(count, [&](I32 i) { out[i] = 0xFF000000u | grey[i] * 0x010101u; });
}
void ConvertRow9(U32* out, const U16* src, I32 count) {
  ForEach(count, [&](I32 i) {
    const U32 w = src[i];
    out[i] = 0xFF000000u | Expand5(w >> 10 & 31) << 16 | Expand5(w >> 5 & 31) << 8 | Expand5(w & 31);
  });
}
void Rgb24To32Row(U32* out, const U8* rgb, I32 count) {
  ForEach(count, [&](I32 i) {
    out[i] = 0xFF000000u | U32{rgb[3 * i + 2]} << 16 | U32{rgb[3 * i + 1]} << 8 | rgb[3 * i];
  });
}
void ConvertRow12(U32* out, const U32* src, I32 count) {
  // Forces alpha to 255 and leaves the colour unchanged.
  ForEach(count, [&](I32 i) { out[i] = src[i] | 0xFF000000u; });
}
void ConvertRow13(U32* out, const U32* src, I32 count) {
  // The count is checked before the size is formed, so a negative count never becomes a huge
  // size_t.
  if (count > 0) std::memcpy(out, src, static_cast<std::size_t>(count) * 4);
}
void ConvertRow14(U32* out, const U32* src, I32 count) {
  const U8* div = DivisionTable();
  ForEach(count, [&](I32 i) {
    const U32 p = src[i], a = p >> 24;
    // The division table holds 256 bytes per alpha. Each colour byte is looked up in its alpha's
    // row, and alpha passes through unchanged.
    const U8* row = div + a * 256;
    out[i] = (p & 0xFF000000u) | U32{row[(p >> 16) & 255]} << 16 | U32{row[(p >> 8) & 255]} << 8 |
             row[p & 255];
  });
}

void Dither32To16Row(U16* out, const U32* src, I32 count, I32 xPhase, I32 yPhase) {
  DitherPortable<Pack565>(out, src, count, xPhase, yPhase);
}
void Dither32To16Row2(U16* out, const U32* src, I32 count, I32 xPhase, I32 yPhase) {
  DitherPortable<Pack555>(out, src, count, xPhase, yPhase);
}
void Dither32To16RowMmx(U16* out, const U32* src, I32 count, I32 xPhase, I32 yPhase) {
  DitherGroups<Pack565>(out, src, count, xPhase, yPhase);
}
void Dither32To16RowMmx2(U16* out, const U32* src, I32 count, I32 xPhase, I32 yPhase) {
  DitherGroups<Pack555>(out, src, count, xPhase, yPhase);
}
void Dither32To8Row(U8* out, const U32* src, I32 count, I32 xPhase, I32 yPhase) {
  // Parts of the palette dither table: blue (1 x), green (6 x), red (42 x).
  const U8* t = PaletteDitherTable();
  const I32 r = yPhase & 3;
  ForEach(count, [&](I32 i) {
    // Each part has 1024 bytes per dither row, four 256-byte columns, and the three parts sit 4096
    // bytes apart. The byte written is the sum of the blue, green and red lookups.
    const I32 block = r * 1024 + ((xPhase + i) & 3) * 256;
    const U32 p = src[i];
    out[i] = static_cast<U8>(t[block + (p & 255)] + t[4096 + block + ((p >> 8) & 255)] +
                             t[8192 + block + ((p >> 16) & 255)]);
  });
}

void Mask6ScaleRow(U8* out, const U8* src, I32 count, I32 weight) {
  ForEach(count, [&](I32 i) { out[i] = Mask6(src[i], weight); });
}
void Mask6AccumulateRow2(U8* out, const U8* src, I32 count, I32 weight) {
  // Each term is at most 64, so the sum is at most 128 before it is held to 64, and repeated
  // accumulation stays within the mask range.
  ForEach(count, [&](I32 i) { out[i] = static_cast<U8>(std::min(64, out[i] + Mask6(src[i], weight))); });
}

I32 DiscDistance(I32 i, I32 j) {
  // Absolute values make the distance the same for either sign and for i and j swapped.
  const I32 a = i < 0 ? -i : i, b = j < 0 ? -j : j;
  const I32 lo = std::min(a, b), hi = std::max(a, b), m = lo + (lo >> 1);
  // With lo = 0 the result is hi less hi >> 5 and hi >> 7, so (0, 40) gives 40 - 1 - 0 = 39. A
  // nonzero lo adds about 0.4 lo through m.
  return hi - (hi >> 5) - (hi >> 7) + (m >> 2) + (m >> 6);
}

void Mask6SpreadDisc(U8* out, I32 outPitch, I32, I32 outRows, const U8* src, I32 srcPitch,
                     I32 width, I32 srcRows, I32 radius, I32 strength) {
  // The whole output is cleared first because every later pass only adds into it. A pitch or row
  // count of 0 or less skips the clear.
  if (outPitch > 0 && outRows > 0)
    std::memset(out, 0, static_cast<std::size_t>(outPitch) * static_cast<std::size_t>(outRows));
  // The first pass sums the cone weights radius - d + 1 over every offset inside the disc, so the
  // weights can be scaled to 2^18 in total.
  std::int64_t total = 0;
  for (I32 i = -radius; i <= radius; ++i)
    for (I32 j = -radius; j <= radius; ++j) {
      const I32 d = DiscDistance(i, j);
      if (d <= radius) total += radius - d + 1;
    }
  // Radius 0 gives total 1 and scale 262144, so strength 256 gives weight 262144 and copies the
  // mask. A negative radius runs neither loop and leaves total 0.
  const std::int64_t scale = total == 0 ? 262144 : 262144 / total;
  // Read from the slot at call time, so a replaced accumulate kernel also changes the spread.
  const Mask6RowFn accumulate = PixelKernels().conversion.mask6AccumulateRow2;
  for (I32 i = -radius; i <= radius; ++i)
    for (I32 j = -radius; j <= radius; ++j) {
      const I32 d = DiscDistance(i, j);
      if (d > radius) continue;
      // In 64 bits and held to the weights' range: a large strength must not wrap.
      const std::int64_t w = std::clamp<std::int64_t>(((radius - d + 1) * scale * strength) >> 8, 0,
                                                      INT32_MAX);
      // Source row y at offset (i, j) lands at output row y + i + radius and column j + radius, so
      // offsets from -radius to radius stay inside the grown output.
      for (I32 y = 0; y < srcRows; ++y)
        accumulate(out + static_cast<std::ptrdiff_t>(y + i + radius) * outPitch + (j + radius),
                   src + static_cast<std::ptrdiff_t>(y) * srcPitch, width, static_cast<I32>(w));
    }
}

void EmptyConversionRow() {}

// Installs the portable kernel in every slot; both 24-to-32 slots get Rgb24To32Row.
void FillConversionSlots(PixelKernelSlots& slots) {
  ConversionSlots& k = slots.conversion;
  k.convertRow1 = ConvertRow1;
  k.convertRow2 = ConvertRow2;
  k.byteReverseRow = ByteReverseRow;
  k.convertRow3 = ConvertRow3;
  k.convertRow4 = ConvertRow4;
  k.convertRow10 = ConvertRow10;
  k.convertRow11 = ConvertRow11;
  k.rgb555ToGrayRow = Rgb555ToGrayRow;
  k.convertRow5 = ConvertRow5;
  k.channelLutRow = ChannelLutRow;
  k.channelLutRow2 = ChannelLutRow2;
  k.convertRow6 = ConvertRow6;
  k.expandPalette1Row = ExpandPalette1Row;
  k.expandPalette1Row2 = ExpandPalette1Row2;
  k.expandPalette4ToByteRow = ExpandPalette4ToByteRow;
  k.expandPalette4Row = ExpandPalette4Row;
  k.expandPalette4Row2 = ExpandPalette4Row2;
  k.expandPalette8ToByteRow = ExpandPalette8ToByteRow;
  k.convertRow7 = ConvertRow7;
  k.convertRow8 = ConvertRow8;
  k.convertRow9 = ConvertRow9;
  k.rgb24To32Row = k.rgb24To32Row2 = Rgb24To32Row;
  k.convertRow12 = ConvertRow12;
  k.convertRow13 = ConvertRow13;
  k.convertRow14 = ConvertRow14;
  k.dither32To16Row = Dither32To16Row;
  k.dither32To16Row2 = Dither32To16Row2;
  k.dither32To8Row = Dither32To8Row;
  k.mask6ScaleRow = Mask6ScaleRow;
  k.mask6AccumulateRow2 = Mask6AccumulateRow2;
  k.mask6SpreadDisc = Mask6SpreadDisc;
  k.empty = EmptyConversionRow;
}

void SelectConversionSlots(PixelKernelSlots& slots, const KernelSelection& selection) {
  // Without Mmx the portable kernels stay. With it, only the two 16-bit dither slots change, to
  // the grouped kernels whose column phase differs inside each group of four.
  if (!selection.Mmx()) return;
  slots.conversion.dither32To16Row = Dither32To16RowMmx;
  slots.conversion.dither32To16Row2 = Dither32To16RowMmx2;
}
