// Box blur with running sums: per-column sums over the window's rows, and per row a running
// sum of those column sums over the window's columns, so the cost per pixel does not depend on
// the window's size.
//
// Sums are kept four to a column (blue, green, red, alpha). A window of fewer than 256 pixels
// sums into 16 bits (255 * 255 fits) and averages through a truncated reciprocal; a larger one
// sums into 32 bits and divides exactly. The alpha-weighted flavour weighs every colour by its
// pixel's alpha (255 counting as 256) and divides the averaged colour by the averaged alpha,
// so transparent pixels lend no colour to their neighbours.
#pragma once
#include <cstdint>

#include "raster/geometry.h"

// Row kernels. Column-add: for each of count columns add the entering pixel's contribution to
// the column's four sums and subtract the leaving pixel's. Row-average: for each of count
// pixels write the average of the running sums (over windowCount pixels), then add the
// entering column's sums and subtract the leaving column's; both column pointers advance one
// column (four sums) per pixel and the running sums are left updated.
using BoxBlurColumnAdd16Fn = void (*)(std::uint16_t* sums, const std::uint32_t* entering,
                                      const std::uint32_t* leaving, std::int32_t count);
using BoxBlurColumnAdd32Fn = void (*)(std::uint32_t* sums, const std::uint32_t* entering,
                                      const std::uint32_t* leaving, std::int32_t count);
using BoxBlurRowAverage16Fn = void (*)(std::uint32_t* out, std::uint16_t* running,
                                       const std::uint16_t* entering, const std::uint16_t* leaving,
                                       std::int32_t windowCount, std::int32_t count);
using BoxBlurRowAverage32Fn = void (*)(std::uint32_t* out, std::uint32_t* running,
                                       const std::uint32_t* entering, const std::uint32_t* leaving,
                                       std::int32_t windowCount, std::int32_t count);
// Separate averages: for each of count pixels write the average of its own four sums over its
// own window count (1 .. 255 for 16-bit sums, 1 .. 2^24 - 1 for 32-bit ones; every sum at
// most 255 times the count). The pass's pixels near the view's edges, whose window counts
// differ from pixel to pixel, go through these in one call per run.
using BoxBlurAverageSums16Fn = void (*)(std::uint32_t* out, const std::uint16_t* sums,
                                        const std::int32_t* windowCounts, std::int32_t count);
using BoxBlurAverageSums32Fn = void (*)(std::uint32_t* out, const std::uint32_t* sums,
                                        const std::int32_t* windowCounts, std::int32_t count);

// The alpha-weighted pass of windows up to 257 rows weighs each row once: the weighted rows of
// the window wait in a ring, so a leaving row takes back exactly what it added and the output
// goes straight into the image. Weigh-row: for each of count columns, the entering pixel's
// weighted channels (four bytes, as a pixel) replace in the 16-bit column sums and in the ring
// the ones the ring held there (zero for a row that never entered).
using BoxBlurWeighRowFn = void (*)(std::uint16_t* sums, std::uint32_t* ring,
                                   const std::uint32_t* entering, std::int32_t count);

// The weighing pass keeps its column sums (0 .. 65535) biased by this, modulo 2^16: read as
// signed 16-bit numbers they are exact, so that one multiply-add of an entering column's sums
// interleaved with a leaving one's takes their difference in 32 bits.
constexpr std::uint16_t kBoxBlurSumBias = 0x8000;

// Window counts of a run of output pixels and what divides by them, one entry per pixel
// (four for the 16-bit lanes), rebuilt by the pass when the window's row count changes.
struct BoxBlurDivisors {
  const std::int32_t* counts;         // 2 .. 255 for the 16-bit pass, 1 .. 65663 otherwise
  // 32-bit pass: above 1 / count and within 2^-20 of it, four per pixel; a uniform run's
  // is 1 / count rounded up
  const float* multipliers;
  const float* floatCounts;           // 32-bit pass: the count, four per pixel
  const float* floatHalves;           // 32-bit pass: count / 2 rounded down, four per pixel
  const std::uint16_t* halves;        // 16-bit pass: count / 2, four per pixel
  const std::uint16_t* reciprocals;   // 16-bit pass: floor(65536 / count), four per pixel
};

// Row averages of the weighing pass over the (biased) 16-bit column sums: for each of count
// pixels write the alpha-weighted average of the running sums (four 32-bit sums, the 16-bit
// pass's below 2^16) over its own window count, then add the entering column's sums and
// subtract the leaving column's. With uniform set every pixel takes the divisors' first entry.
// The divisors from pixel i of the run on.
inline BoxBlurDivisors Advanced(const BoxBlurDivisors& d, bool uniform, std::int32_t i) {
  if (uniform) return d;
  return {d.counts + i,      d.multipliers + 4 * i, d.floatCounts + 4 * i,
          d.floatHalves + 4 * i, d.halves + 4 * i,    d.reciprocals + 4 * i};
}

using BoxBlurRowAverageWeighedFn = void (*)(std::uint32_t* out, std::uint32_t* running,
                                            const std::uint16_t* entering,
                                            const std::uint16_t* leaving,
                                            const BoxBlurDivisors& divisors, bool uniform,
                                            std::int32_t count);

// A uniform run of 32-bit weighing row averages that weighs the next row in on the way: as the
// row averages with uniform set, and over the count columns from leaving, as weigh-row with the
// ring and the entering pixels given. A column is weighed only once the run has averaged past
// it, so the result is that of the two kernels one after the other.
using BoxBlurRowAverageWeighFn = void (*)(std::uint32_t* out, std::uint32_t* running,
                                          const std::uint16_t* entering, std::uint16_t* leaving,
                                          const BoxBlurDivisors& divisors, std::int32_t count,
                                          std::uint32_t* ring, const std::uint32_t* weighed);

// The kernels one blur pass reads.
struct BoxBlurKernels {
  BoxBlurColumnAdd16Fn columnAdd16;
  BoxBlurColumnAdd16Fn columnAdd16Alpha;
  BoxBlurColumnAdd32Fn columnAdd32;
  BoxBlurColumnAdd32Fn columnAdd32Alpha;
  BoxBlurRowAverage16Fn rowAverage16;
  BoxBlurRowAverage16Fn rowAverage16Alpha;
  BoxBlurRowAverage32Fn rowAverage32;
  BoxBlurRowAverage32Fn rowAverage32Alpha;
  BoxBlurAverageSums16Fn averageSums16;
  BoxBlurAverageSums16Fn averageSums16Alpha;
  BoxBlurAverageSums32Fn averageSums32;
  BoxBlurAverageSums32Fn averageSums32Alpha;
  BoxBlurWeighRowFn weighRow;
  BoxBlurRowAverageWeighedFn rowAverageWeighed16;
  BoxBlurRowAverageWeighedFn rowAverageWeighed32;
  BoxBlurRowAverageWeighFn rowAverageWeigh32;
};

// Portable kernels, written from the formulas.
void BoxBlurColumnAdd16(std::uint16_t*, const std::uint32_t*, const std::uint32_t*, std::int32_t);
void BoxBlurColumnAdd16Alpha(std::uint16_t*, const std::uint32_t*, const std::uint32_t*,
                             std::int32_t);
void BoxBlurColumnAdd32(std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::int32_t);
void BoxBlurColumnAdd32Alpha(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                             std::int32_t);
void BoxBlurRowAverage16(std::uint32_t*, std::uint16_t*, const std::uint16_t*,
                         const std::uint16_t*, std::int32_t, std::int32_t);
void BoxBlurRowAverage16Alpha(std::uint32_t*, std::uint16_t*, const std::uint16_t*,
                              const std::uint16_t*, std::int32_t, std::int32_t);
void BoxBlurRowAverage32(std::uint32_t*, std::uint32_t*, const std::uint32_t*,
                         const std::uint32_t*, std::int32_t, std::int32_t);
void BoxBlurRowAverage32Alpha(std::uint32_t*, std::uint32_t*, const std::uint32_t*,
                              const std::uint32_t*, std::int32_t, std::int32_t);
void BoxBlurAverageSums16(std::uint32_t*, const std::uint16_t*, const std::int32_t*, std::int32_t);
void BoxBlurAverageSums16Alpha(std::uint32_t*, const std::uint16_t*, const std::int32_t*,
                               std::int32_t);
void BoxBlurAverageSums32(std::uint32_t*, const std::uint32_t*, const std::int32_t*, std::int32_t);
void BoxBlurAverageSums32Alpha(std::uint32_t*, const std::uint32_t*, const std::int32_t*,
                               std::int32_t);
void BoxBlurWeighRow(std::uint16_t*, std::uint32_t*, const std::uint32_t*, std::int32_t);
void BoxBlurRowAverageWeighed16(std::uint32_t*, std::uint32_t*, const std::uint16_t*,
                                 const std::uint16_t*, const BoxBlurDivisors&, bool, std::int32_t);
void BoxBlurRowAverageWeighed32(std::uint32_t*, std::uint32_t*, const std::uint16_t*,
                                 const std::uint16_t*, const BoxBlurDivisors&, bool, std::int32_t);
void BoxBlurRowAverageWeigh32(std::uint32_t*, std::uint32_t*, const std::uint16_t*,
                              std::uint16_t*, const BoxBlurDivisors&, std::int32_t,
                              std::uint32_t*, const std::uint32_t*);

// SSE2 versions: exactly the pixels of the portable kernels.
void BoxBlurColumnAdd16Sse2(std::uint16_t*, const std::uint32_t*, const std::uint32_t*,
                            std::int32_t);
void BoxBlurColumnAdd16AlphaSse2(std::uint16_t*, const std::uint32_t*, const std::uint32_t*,
                                 std::int32_t);
void BoxBlurColumnAdd32Sse2(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                            std::int32_t);
void BoxBlurColumnAdd32AlphaSse2(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                                 std::int32_t);
void BoxBlurRowAverage16Sse2(std::uint32_t*, std::uint16_t*, const std::uint16_t*,
                             const std::uint16_t*, std::int32_t, std::int32_t);
void BoxBlurRowAverage16AlphaSse2(std::uint32_t*, std::uint16_t*, const std::uint16_t*,
                                  const std::uint16_t*, std::int32_t, std::int32_t);
void BoxBlurRowAverage32Sse2(std::uint32_t*, std::uint32_t*, const std::uint32_t*,
                             const std::uint32_t*, std::int32_t, std::int32_t);
void BoxBlurRowAverage32AlphaSse2(std::uint32_t*, std::uint32_t*, const std::uint32_t*,
                                  const std::uint32_t*, std::int32_t, std::int32_t);
void BoxBlurAverageSums16Sse2(std::uint32_t*, const std::uint16_t*, const std::int32_t*,
                              std::int32_t);
void BoxBlurAverageSums16AlphaSse2(std::uint32_t*, const std::uint16_t*, const std::int32_t*,
                                   std::int32_t);
void BoxBlurAverageSums32Sse2(std::uint32_t*, const std::uint32_t*, const std::int32_t*,
                              std::int32_t);
void BoxBlurAverageSums32AlphaSse2(std::uint32_t*, const std::uint32_t*, const std::int32_t*,
                                   std::int32_t);
void BoxBlurWeighRowSse2(std::uint16_t*, std::uint32_t*, const std::uint32_t*, std::int32_t);
void BoxBlurRowAverageWeighed16Sse2(std::uint32_t*, std::uint32_t*, const std::uint16_t*,
                                 const std::uint16_t*, const BoxBlurDivisors&, bool, std::int32_t);
void BoxBlurRowAverageWeighed32Sse2(std::uint32_t*, std::uint32_t*, const std::uint16_t*,
                                 const std::uint16_t*, const BoxBlurDivisors&, bool, std::int32_t);
void BoxBlurRowAverageWeigh32Sse2(std::uint32_t*, std::uint32_t*, const std::uint16_t*,
                              std::uint16_t*, const BoxBlurDivisors&, std::int32_t,
                              std::uint32_t*, const std::uint32_t*);

// AVX2 versions (eight pixels per row-average and separate-average step, four columns per
// column-add step): the same pixels.
void BoxBlurColumnAdd16Avx2(std::uint16_t*, const std::uint32_t*, const std::uint32_t*,
                            std::int32_t);
void BoxBlurColumnAdd16AlphaAvx2(std::uint16_t*, const std::uint32_t*, const std::uint32_t*,
                                 std::int32_t);
void BoxBlurColumnAdd32Avx2(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                            std::int32_t);
void BoxBlurColumnAdd32AlphaAvx2(std::uint32_t*, const std::uint32_t*, const std::uint32_t*,
                                 std::int32_t);
void BoxBlurRowAverage16Avx2(std::uint32_t*, std::uint16_t*, const std::uint16_t*,
                             const std::uint16_t*, std::int32_t, std::int32_t);
void BoxBlurRowAverage16AlphaAvx2(std::uint32_t*, std::uint16_t*, const std::uint16_t*,
                                  const std::uint16_t*, std::int32_t, std::int32_t);
void BoxBlurRowAverage32Avx2(std::uint32_t*, std::uint32_t*, const std::uint32_t*,
                             const std::uint32_t*, std::int32_t, std::int32_t);
void BoxBlurRowAverage32AlphaAvx2(std::uint32_t*, std::uint32_t*, const std::uint32_t*,
                                  const std::uint32_t*, std::int32_t, std::int32_t);

void BoxBlurAverageSums16Avx2(std::uint32_t*, const std::uint16_t*, const std::int32_t*,
                              std::int32_t);
void BoxBlurAverageSums16AlphaAvx2(std::uint32_t*, const std::uint16_t*, const std::int32_t*,
                                   std::int32_t);
void BoxBlurAverageSums32Avx2(std::uint32_t*, const std::uint32_t*, const std::int32_t*,
                              std::int32_t);
void BoxBlurAverageSums32AlphaAvx2(std::uint32_t*, const std::uint32_t*, const std::int32_t*,
                                   std::int32_t);
void BoxBlurWeighRowAvx2(std::uint16_t*, std::uint32_t*, const std::uint32_t*, std::int32_t);
void BoxBlurRowAverageWeighed16Avx2(std::uint32_t*, std::uint32_t*, const std::uint16_t*,
                                 const std::uint16_t*, const BoxBlurDivisors&, bool, std::int32_t);
void BoxBlurRowAverageWeighed32Avx2(std::uint32_t*, std::uint32_t*, const std::uint16_t*,
                                 const std::uint16_t*, const BoxBlurDivisors&, bool, std::int32_t);
void BoxBlurRowAverageWeigh32Avx2(std::uint32_t*, std::uint32_t*, const std::uint16_t*,
                              std::uint16_t*, const BoxBlurDivisors&, std::int32_t,
                              std::uint32_t*, const std::uint32_t*);

const BoxBlurKernels& PortableBoxBlurKernels();
const BoxBlurKernels& Sse2BoxBlurKernels();
const BoxBlurKernels& Avx2BoxBlurKernels();

// Blurs rect of the view (pixels at (0, 0), pitch in bytes, width, height) in place with the
// window {kernel.left .. kernel.right} x {kernel.top .. kernel.bottom} of offsets around each
// pixel, clipped to the view. Pixels outside rect but inside the view are read, never written.
// The kernel is ordered first (a reversed axis is swapped). Returns false with nothing changed
// when rect is empty inside the view, when the window is the pixel alone, or when the window
// does not hold the pixel itself (it could then be empty near an edge); a window of 2^24
// pixels or more returns true with nothing changed.
bool BoxBlurPixels(std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                   std::int32_t height, BgRect rect, BgRect kernel, bool alphaWeighted,
                   const BoxBlurKernels& kernels);
