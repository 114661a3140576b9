/*
 * Scalar kernels of the shading blur, and the choice of kernel set. The column step moves per-byte
 * column sums down one row. The window row adds eleven same-channel sums, four entries apart, and
 * scales them by 541 / 65536. Selection takes AVX2 first, then SSE2, else these scalar kernels.
 */
#include "raster/shade_blur.h"

#include "raster/pixel_kernels.h"

void ShadeColumnStep(std::uint16_t* sums, const std::uint8_t* entering, const std::uint8_t* leaving,
                     std::int32_t count) {
  // The sum is computed in int and cast back to 16 bits, so it wraps rather than going negative.
  for (std::int32_t i = 0; i < count; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + entering[i] - leaving[i]);
}

void ShadeWindowRow(std::uint8_t* out, const std::uint16_t* sums, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint32_t s = 0;
    for (int k = 0; k < 11; ++k) s += sums[i + 4 * k];
    // A uniform 255 window sums to 30855, and 30855 × 541 >> 16 = 254.
    out[i] = static_cast<std::uint8_t>(s * 541u >> 16);
  }
}

void FillShadeBlurSlots(PixelKernelSlots& slots) { slots.shadeBlur = {ShadeColumnStep, ShadeWindowRow}; }

// Every version gives the same bytes; the cap alone picks one.
void SelectShadeBlurSlots(PixelKernelSlots& slots, const KernelSelection& selection) {
  if (selection.isa >= IsaLevel::AVX2)
    slots.shadeBlur = {ShadeColumnStepAvx2, ShadeWindowRowAvx2};
  else if (selection.isa >= IsaLevel::SSE2)
    slots.shadeBlur = {ShadeColumnStepSse2, ShadeWindowRowSse2};
  else
    FillShadeBlurSlots(slots);
}
