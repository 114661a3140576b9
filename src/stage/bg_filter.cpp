#include "stage/bg_filter.h"

#include <algorithm>
#include <vector>

std::array<std::int32_t, 256> BgFocusOutFilter::ToneCurve() {
  std::array<std::int32_t, 256> t{};
  for (std::int32_t i = 0; i < 256; ++i) {
    const std::int32_t c = ((i * i * i / 120) / 120) / 120;
    double v = c + 1.05 * i;
    if (i >= 160) v += ((i - 160) * (i - 160) / 10) / 10;
    t[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(v);
  }
  return t;
}

HRESULT BgFocusOutFilter::Apply(IGBg* output) {
  IGBg* source = Source();
  if (!output || !source || !source->GetPixels()) return S_OK;
  std::int32_t w = 0, h = 0;
  source->GetSize(&w, &h);
  const HRESULT made = output->Create(w, h, false, false);
  if (made < 0) return made;
  if (radius_ <= 0) return output->Blt(source, 0, 0, 255, nullptr, nullptr, nullptr, 0);

  // A disc wider than the picture reaches every pixel of it from every pixel: the same sums.
  const std::int64_t r = std::min<std::int64_t>(radius_, std::int64_t{w} + h);
  const std::array<std::int32_t, 256> tone = ToneCurve();

  // The three toned channels, one plane each, so the sliding sums read plain arrays.
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<std::uint16_t> planes(count * 3);
  std::uint16_t* const red = planes.data();
  std::uint16_t* const green = red + count;
  std::uint16_t* const blue = green + count;
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint32_t* row = source->GetRowTable()[y];
    for (std::int32_t x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      red[i] = static_cast<std::uint16_t>(tone[row[x] >> 16 & 0xFF]);
      green[i] = static_cast<std::uint16_t>(tone[row[x] >> 8 & 0xFF]);
      blue[i] = static_cast<std::uint16_t>(tone[row[x] & 0xFF]);
    }
  }

  // One entry per disc row dy: the disc spans dx in [-half, half]. Moving one pixel right drops
  // the column at -half - 1 and takes the one at half.
  struct DiscRow {
    std::int32_t dy, half;
  };
  std::vector<DiscRow> disc;
  for (std::int64_t dy = -r + 1; dy < r; ++dy) {
    std::int64_t half = 0;
    while ((half + 1) * (half + 1) + dy * dy < r * r) ++half;
    disc.push_back(DiscRow{static_cast<std::int32_t>(dy), static_cast<std::int32_t>(half)});
  }

  std::uint32_t* const* out = output->GetRowTable();
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint64_t sr = 0, sg = 0, sb = 0, n = 0;
    // The row's first pixel sums its whole disc; each next one slides it.
    for (const DiscRow& d : disc) {
      const std::int64_t sy = std::int64_t{y} + d.dy;
      if (sy < 0 || sy >= h) continue;
      const std::int32_t to = static_cast<std::int32_t>(std::min<std::int64_t>(d.half, w - 1));
      const std::size_t base = static_cast<std::size_t>(sy) * w;
      for (std::int32_t x = 0; x <= to; ++x) {
        sr += red[base + x], sg += green[base + x], sb += blue[base + x];
        ++n;
      }
    }
    for (std::int32_t x = 0;; ) {
      out[y][x] = static_cast<std::uint32_t>(std::min<std::uint64_t>(255, sr / n)) << 16 |
                  static_cast<std::uint32_t>(std::min<std::uint64_t>(255, sg / n)) << 8 |
                  static_cast<std::uint32_t>(std::min<std::uint64_t>(255, sb / n));
      if (++x == w) break;
      for (const DiscRow& d : disc) {
        const std::int64_t sy = std::int64_t{y} + d.dy;
        if (sy < 0 || sy >= h) continue;
        const std::size_t base = static_cast<std::size_t>(sy) * w;
        const std::int64_t leaving = std::int64_t{x} - d.half - 1, entering = std::int64_t{x} + d.half;
        if (leaving >= 0) {
          const std::size_t i = base + static_cast<std::size_t>(leaving);
          sr -= red[i], sg -= green[i], sb -= blue[i];
          --n;
        }
        if (entering < w) {
          const std::size_t i = base + static_cast<std::size_t>(entering);
          sr += red[i], sg += green[i], sb += blue[i];
          ++n;
        }
      }
    }
  }
  return S_OK;
}
