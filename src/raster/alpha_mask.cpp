/*
 * Rewrites the alpha byte of 32-bit pixels from mask bytes, and builds rows from a half-length
 * source. The four erase kernels share ScaleAlpha: it keeps the low 24 bits and sets alpha to
 * alpha times a per-pixel factor, shifted right. They differ only in the factor lambda and the
 * shift. The doubling kernels share DoubleRow, whose template step sets the direction of the
 * source walk, and PortableAlphaMaskKernels gathers all eight into one table for the slot set.
 */
#include "raster/alpha_mask.h"

#include "raster/pixel_kernels.h"

namespace {

// Values 0..127 pass unchanged and 128..255 become 129..256, so full mask at o 255 erases fully:
// 65535 - 255 * 256 = 255, and 255 * 255 >> 16 = 0.
inline std::uint32_t Widen(std::int32_t opacity) {
  return static_cast<std::uint32_t>(opacity > 127 ? opacity + 1 : opacity);
}

// Level 64 is the whole mask; a value above it would turn the factor negative.
inline std::uint32_t Level65(std::uint8_t m) { return m > 64 ? 64u : m; }

template <typename Factor>
inline void ScaleAlpha(std::uint32_t* pixels, std::int32_t count, int shift, Factor factor) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t p = pixels[i];
    // Multiplication binds before the shift, so this is (A * factor) >> shift, moved back to the
    // top byte; the largest product, 255 * 65535, fits in 32 bits.
    pixels[i] = (p & 0x00FFFFFFu) | ((p >> 24) * factor(i) >> shift) << 24;
  }
}

inline std::uint32_t Average(std::uint32_t a, std::uint32_t b) {
  // Uses a + b = 2(a & b) + (a ^ b); masking each halved byte with 0x7F keeps a low bit from
  // spilling into the byte below. Blue 1 and 2: (3 >> 1) + 0 = 1.
  return ((a ^ b) >> 1 & 0x7F7F7F7Fu) + (a & b);
}

template <int kStep>
void DoubleRow(std::uint32_t* dst, std::int32_t count, const std::uint32_t* src) {
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t j = i >> 1;
    // kStep multiplies every source index, so with -1 the reads go to src[0], src[-1], src[-2] and
    // onward.
    dst[i] = (i & 1) == 0 || i == count - 1 ? src[j * kStep]
                                            : Average(src[j * kStep], src[(j + 1) * kStep]);
  }
}

}  // namespace

void MaskEraseAlphaRow(std::uint32_t* pixels, const std::uint8_t* mask, std::int32_t count) {
  ScaleAlpha(pixels, count, 8, [mask](std::int32_t i) { return 255u - mask[i]; });
}

void MaskEraseAlphaRowOpa(std::uint32_t* pixels, const std::uint8_t* mask, std::int32_t count,
                          std::int32_t opacity) {
  const std::uint32_t o = Widen(opacity);
  ScaleAlpha(pixels, count, 16, [mask, o](std::int32_t i) { return 65535u - mask[i] * o; });
}

void MaskEraseAlphaRow65(std::uint32_t* pixels, const std::uint8_t* mask, std::int32_t count) {
  ScaleAlpha(pixels, count, 6, [mask](std::int32_t i) { return 64u - Level65(mask[i]); });
}

void MaskEraseAlphaRow65Opa(std::uint32_t* pixels, const std::uint8_t* mask, std::int32_t count,
                            std::int32_t opacity) {
  const std::uint32_t o = Widen(opacity);
  ScaleAlpha(pixels, count, 14,
             [mask, o](std::int32_t i) { return 16384u - Level65(mask[i]) * o; });
}

void MaskToAlphaRow(std::uint32_t* pixels, const std::uint8_t* mask, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i)
    pixels[i] = (pixels[i] & 0x00FFFFFFu) | static_cast<std::uint32_t>(mask[i]) << 24;
}

// The final odd index of an even count has no right neighbour inside the ceil(n / 2) source
// pixels, so it repeats the last one.
void DoubleRowInterp(std::uint32_t* dst, std::int32_t count, const std::uint32_t* src) {
  DoubleRow<1>(dst, count, src);
}

void DoubleRowInterpReverse(std::uint32_t* dst, std::int32_t count, const std::uint32_t* src) {
  DoubleRow<-1>(dst, count, src);
}

void AverageRows(std::uint32_t* dst, std::int32_t count, const std::uint32_t* first,
                 const std::uint32_t* second) {
  for (std::int32_t i = 0; i < count; ++i) dst[i] = Average(first[i], second[i]);
}

const AlphaMaskKernels& PortableAlphaMaskKernels() {
  // Built once on first call; the initializer order must follow the field order of
  // AlphaMaskKernels.
  static const AlphaMaskKernels k{MaskEraseAlphaRow,   MaskEraseAlphaRowOpa,   MaskEraseAlphaRow65,
                                  MaskEraseAlphaRow65Opa, MaskToAlphaRow,      DoubleRowInterp,
                                  DoubleRowInterpReverse, AverageRows};
  return k;
}

// No processor-specific versions: the Mmx doubling kernels give exactly these pixels.
void FillAlphaMaskSlots(PixelKernelSlots& slots) { slots.alphaMask = PortableAlphaMaskKernels(); }
