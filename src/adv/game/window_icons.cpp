/*
 * Paints the emblem pixel by pixel, sampling each pixel's centre in unit coordinates. The lamp is
 * drawn last, over the ribbon.
 */
#include "adv/game/window_icons.h"

#include <cmath>

std::vector<std::uint32_t> DrawWindowIcon(int size) {
  if (size <= 0) return {};
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size, 0);
  const double s = size;
  // A ribbon with a V notch at the foot and a round lamp glowing above it, in unit coordinates.
  const double left = 0.28, right = 0.72, top = 0.08, bottom = 0.94, notch = 0.16;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double u = (x + 0.5) / s, v = (y + 0.5) / s;
      std::uint32_t colour = 0;
      // The foot rises to a V: its limit is 0.94 at the ribbon's sides and 0.78 on the centre
      // line.
      const bool inRibbon = u >= left && u <= right && v >= top && v <= bottom - notch * (1.0 - std::fabs(u - 0.5) / (0.5 - left));
      if (inRibbon) {
        // The outline is one pixel wide, on the left, right and top sides only.
        const bool edge = u < left + 1.0 / s || u > right - 1.0 / s || v < top + 1.0 / s;
        colour = edge ? 0xFF1D3663u : 0xFF4A6FB0u;
      }
      const double dx = u - 0.5, dy = v - 0.38;
      const double r = std::sqrt(dx * dx + dy * dy);
      if (r < 0.12) colour = r < 0.07 ? 0xFFFFF2C0u : 0xFFF2C860u;
      pixels[static_cast<std::size_t>(y) * size + x] = colour;
    }
  }
  return pixels;
}
