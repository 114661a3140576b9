// Row kernels of the stretch blit. Nearest: destination pixel i combines source pixel
// (xPos + i * xStep) >> 16 of the row with itself like the blend row kernel of the same mode and
// variant. Bilinear: each pixel at position p mixes columns p >> 16 and (p >> 16) + 1 of the
// upper and lower rows by (p >> 8) & 255 and the vertical weight wy (adjusted to wy + (wy >> 7)),
// every channel as a + floor((b - a) * w / 256). Positions are 16.16 fixed point.
#pragma once
#include <cstdint>

using StretchNearestFn = void (*)(std::uint32_t* dst, std::int32_t count, const std::uint32_t* src,
                                  std::int32_t xPos, std::int32_t xStep);
using StretchNearestOpaFn = void (*)(std::uint32_t* dst, std::int32_t count,
                                     const std::uint32_t* src, std::int32_t xPos,
                                     std::int32_t xStep, std::int32_t opacity);
using StretchBilinearFn = void (*)(std::uint32_t* dst, std::int32_t count,
                                   const std::uint32_t* upper, const std::uint32_t* lower,
                                   std::int32_t wy, std::int32_t xPos, std::int32_t xStep);
using StretchBilinearOpaFn = void (*)(std::uint32_t* dst, std::int32_t count,
                                      const std::uint32_t* upper, const std::uint32_t* lower,
                                      std::int32_t wy, std::int32_t xPos, std::int32_t xStep,
                                      std::int32_t opacity);

// The 25 slots: nearest[k - 1] holds StretchRowNearest<k>, nearestOpa[k - 1]
// StretchRowNearestOpa<k>, bilinear[k - 1] StretchRowBilinear<k>, bilinearOpa[k - 1]
// StretchRowBilinearOpa<k>.
struct StretchRowSlots {
  StretchNearestFn nearest[10];
  StretchNearestOpaFn nearestOpa[11];
  StretchBilinearFn bilinear[2];
  StretchBilinearOpaFn bilinearOpa[2];
};

// Portable kernels and the versions of the Mmx result class (which differ where noted: the
// Opa copy and the alpha kernel mix the alpha byte instead of clearing it; the premultiplied
// ones add s + d - d * sA / 256 on all four channels).
StretchRowSlots PortableStretchKernels();
StretchRowSlots MmxStretchKernels();
