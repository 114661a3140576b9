#include "raster/blur.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/blend_tables.h"
#include "raster/blur_reciprocal.h"
#include "raster/pixel_kernels.h"

namespace {

inline std::uint32_t Channel(std::uint32_t p, int k) { return (p >> (8 * k)) & 0xFF; }

// Contribution of a pixel to the alpha-weighted sums: colour weighed by w = A + (A >> 7).
inline std::uint32_t Weighted(std::uint32_t p, int k) {
  std::uint32_t a = p >> 24;
  if (k == 3) return a;
  return (Channel(p, k) * (a + (a >> 7))) >> 8;
}

template <typename T>
inline std::uint32_t Average16(T s, std::uint32_t count) {
  return ((static_cast<std::uint32_t>(s) + count / 2) * (65536u / count)) >> 16;
}
template <typename T>
inline std::uint32_t Average32(T s, std::uint32_t count) {
  return (static_cast<std::uint32_t>(s) + count / 2) / count;
}

template <typename T, bool kAlpha, bool kWide>
inline std::uint32_t AveragePixel(const T* run, std::uint32_t count, const std::uint8_t* table) {
  std::uint32_t avg[4];
  for (int k = 0; k < 4; ++k) avg[k] = kWide ? Average32(run[k], count) : Average16(run[k], count);
  if (kAlpha) {
    const std::uint8_t* div = table + avg[3] * 256;
    for (int k = 0; k < 3; ++k) avg[k] = div[avg[k]];
  }
  return avg[0] | avg[1] << 8 | avg[2] << 16 | avg[3] << 24;
}

template <typename T, bool kAlpha>
void ColumnAdd(T* sums, const std::uint32_t* in, const std::uint32_t* out, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    for (int k = 0; k < 4; ++k) {
      std::uint32_t add = kAlpha ? Weighted(in[i], k) : Channel(in[i], k);
      std::uint32_t sub = kAlpha ? Weighted(out[i], k) : Channel(out[i], k);
      sums[4 * i + k] = static_cast<T>(sums[4 * i + k] + add - sub);
    }
  }
}

template <typename T, bool kAlpha, bool kWide>
void AverageSums(std::uint32_t* dst, const T* sums, const std::int32_t* counts, std::int32_t n) {
  const std::uint8_t* table = DivisionTable();
  for (std::int32_t i = 0; i < n; ++i)
    dst[i] = AveragePixel<T, kAlpha, kWide>(sums + 4 * i, static_cast<std::uint32_t>(counts[i]),
                                            table);
}

template <typename T, bool kAlpha, bool kWide>
void RowAverage(std::uint32_t* dst, T* run, const T* in, const T* out, std::int32_t windowCount,
                std::int32_t count) {
  const std::uint8_t* table = DivisionTable();
  for (std::int32_t i = 0; i < count; ++i) {
    dst[i] = AveragePixel<T, kAlpha, kWide>(run, static_cast<std::uint32_t>(windowCount), table);
    for (int k = 0; k < 4; ++k) run[k] = static_cast<T>(run[k] + in[4 * i + k] - out[4 * i + k]);
  }
}

inline std::uint32_t* RowOf(std::uint32_t* pixels, std::int32_t pitch, std::int32_t y) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) +
                                          static_cast<std::ptrdiff_t>(y) * pitch);
}

// One pass over the clipped rectangle; see BoxBlurPixels for the contract.
template <typename T, bool kAlpha, bool kWide>
void BlurPass(std::uint32_t* pixels, std::int32_t pitch, std::int32_t width, std::int32_t height,
              BgRect r, BgRect k, void (*columnAdd)(T*, const std::uint32_t*,
                                                        const std::uint32_t*, std::int32_t),
              void (*rowAverage)(std::uint32_t*, T*, const T*, const T*, std::int32_t,
                                 std::int32_t),
              void (*averageSums)(std::uint32_t*, const T*, const std::int32_t*, std::int32_t)) {
  auto row = [&](std::int32_t y) { return RowOf(pixels, pitch, y); };
  // The columns any window of the rectangle reads.
  const std::int32_t c0 = std::max(0, r.left + k.left);
  const std::int32_t columns = std::min(width - 1, r.right - 1 + k.right) - c0 + 1;
  const std::int32_t span = r.right - r.left;
  // Room for one column beyond the last (the last pixel's entering column may lie there) and
  // one before the first; both stay zero and stand in for columns missing near the edges.
  std::vector<T> colSums(4 * static_cast<std::size_t>(columns + 2), 0);
  T* const sumsAt = colSums.data() + 4;  // column c0
  // Each output row waits in the ring until no later row's window reads it any more, 1 - k.top
  // rows at most; a rectangle shorter than that never needs more rows than it has.
  const std::int32_t ringRows =
      static_cast<std::int32_t>(std::min<std::int64_t>(1 - std::int64_t{k.top}, r.bottom - r.top));
  // Every row is written before it is read back: no clearing.
  const std::unique_ptr<std::uint32_t[]> ring(
      new std::uint32_t[static_cast<std::size_t>(ringRows) * span]);
  auto ringRow = [&](std::int32_t y) {
    return ring.get() + static_cast<std::size_t>(y % ringRows) * span;
  };
  // A row entering or leaving alone goes through the column-add kernel against clear pixels,
  // which contribute nothing.
  const std::vector<std::uint32_t> clear(static_cast<std::size_t>(columns), 0);
  auto addRow = [&](std::int32_t y, int sign) {
    if (sign > 0)
      columnAdd(sumsAt, row(y) + c0, clear.data(), columns);
    else
      columnAdd(sumsAt, clear.data(), row(y) + c0, columns);
  };

  std::int32_t rowCount = 0;
  for (std::int32_t y = std::max(0, r.top + k.top); y <= std::min(height - 1, r.top + k.bottom);
       ++y, ++rowCount)
    addRow(y, +1);

  // Pixels whose window and entering column lie inside the view: constant window count.
  const std::int32_t midBegin = std::clamp(-k.left, r.left, r.right);
  const std::int32_t midEnd = std::clamp(width - 1 - k.right, midBegin, r.right);
  // The pixels before and after them: the columns entering and leaving after each (a zero
  // column where it lies outside the view) and its window's column count, the same on every
  // row; their sums and window counts are averaged in one call per run.
  struct EdgeStep {
    std::int32_t enter, leave, columns;
  };
  auto edgeSteps = [&](std::int32_t from, std::int32_t to) {
    std::vector<EdgeStep> steps;
    for (std::int32_t x = from; x < to; ++x)
      steps.push_back({4 * std::min(x + k.right + 1 - c0, columns),
                       4 * std::max(x + k.left - c0, -1),
                       std::min(width - 1, x + k.right) - std::max(0, x + k.left) + 1});
    return steps;
  };
  const std::vector<EdgeStep> leftSteps = edgeSteps(r.left, midBegin);
  const std::vector<EdgeStep> rightSteps = edgeSteps(midEnd, r.right);
  const std::int32_t midColumns = k.right - k.left + 1;
  const std::size_t edgeMax = std::max(leftSteps.size(), rightSteps.size());
  std::vector<T> edgeSums(4 * edgeMax);
  // Window counts of both runs, rebuilt when the row count changes (near the top and bottom).
  std::vector<std::int32_t> leftCounts(leftSteps.size()), rightCounts(rightSteps.size());
  std::int32_t countsRows = -1;

  for (std::int32_t y = r.top; y < r.bottom; ++y) {
    if (y - r.top >= ringRows) {
      std::int32_t done = y - ringRows;
      std::memcpy(row(done) + r.left, ringRow(done), sizeof(std::uint32_t) * span);
    }
    std::uint32_t* out = ringRow(y);
    T run[4] = {0, 0, 0, 0};
    for (std::int32_t c = std::max(0, r.left + k.left); c <= std::min(width - 1, r.left + k.right);
         ++c)
      for (int ch = 0; ch < 4; ++ch) run[ch] = static_cast<T>(run[ch] + sumsAt[4 * (c - c0) + ch]);
    if (countsRows != rowCount) {
      for (std::size_t i = 0; i < leftSteps.size(); ++i)
        leftCounts[i] = leftSteps[i].columns * rowCount;
      for (std::size_t i = 0; i < rightSteps.size(); ++i)
        rightCounts[i] = rightSteps[i].columns * rowCount;
      countsRows = rowCount;
    }

    auto edgeRun = [&](std::int32_t from, const std::vector<EdgeStep>& steps,
                       const std::vector<std::int32_t>& counts) {
      if (steps.empty()) return;
      // Locals, so that the stores into the edge sums do not force them back to memory.
      T s0 = run[0], s1 = run[1], s2 = run[2], s3 = run[3];
      T* sums = edgeSums.data();
      const T* const at = sumsAt;
      for (const EdgeStep& step : steps) {
        sums[0] = s0;
        sums[1] = s1;
        sums[2] = s2;
        sums[3] = s3;
        sums += 4;
        const T* enter = at + step.enter;
        const T* leave = at + step.leave;
        s0 = static_cast<T>(s0 + enter[0] - leave[0]);
        s1 = static_cast<T>(s1 + enter[1] - leave[1]);
        s2 = static_cast<T>(s2 + enter[2] - leave[2]);
        s3 = static_cast<T>(s3 + enter[3] - leave[3]);
      }
      run[0] = s0;
      run[1] = s1;
      run[2] = s2;
      run[3] = s3;
      averageSums(out + (from - r.left), edgeSums.data(), counts.data(),
                  static_cast<std::int32_t>(steps.size()));
    };
    edgeRun(r.left, leftSteps, leftCounts);
    if (midEnd > midBegin)
      rowAverage(out + (midBegin - r.left), run, &sumsAt[4 * (midBegin + k.right + 1 - c0)],
                 &sumsAt[4 * (midBegin + k.left - c0)], midColumns * rowCount, midEnd - midBegin);
    edgeRun(midEnd, rightSteps, rightCounts);

    if (y + 1 < r.bottom) {
      std::int32_t leaving = y + k.top, entering = y + k.bottom + 1;
      if (leaving >= 0 && entering < height) {
        columnAdd(sumsAt, row(entering) + c0, row(leaving) + c0, columns);
      } else if (leaving >= 0) {
        addRow(leaving, -1);
        --rowCount;
      } else if (entering < height) {
        addRow(entering, +1);
        ++rowCount;
      }
    }
  }
  for (std::int32_t y = std::max(r.top, r.bottom - ringRows); y < r.bottom; ++y)
    std::memcpy(row(y) + r.left, ringRow(y), sizeof(std::uint32_t) * span);
}

template <bool kWide>
void RowAverageWeighed(std::uint32_t* dst, std::uint32_t* run, const std::uint16_t* in,
                       const std::uint16_t* out, const BoxBlurDivisors& divisors, bool uniform,
                       std::int32_t count) {
  const std::uint8_t* table = DivisionTable();
  auto step = [&](std::int32_t i, std::uint32_t n) {
    dst[i] = AveragePixel<std::uint32_t, true, kWide>(run, n, table);
    for (int k = 0; k < 4; ++k)
      run[k] = run[k] + (in[4 * i + k] ^ kBoxBlurSumBias) - (out[4 * i + k] ^ kBoxBlurSumBias);
  };
  // A uniform run's count stays in the loop, so that what divides by it is worked out once.
  if (uniform) {
    const std::uint32_t n = static_cast<std::uint32_t>(divisors.counts[0]);
    for (std::int32_t i = 0; i < count; ++i) step(i, n);
  } else {
    for (std::int32_t i = 0; i < count; ++i) step(i, static_cast<std::uint32_t>(divisors.counts[i]));
  }
}

// The alpha-weighted pass for windows of at most 257 rows (column sums below 2^16) and fewer
// than 65664 pixels (what the SIMD kernels divide exactly). Each row is weighed once, on
// entering, into a ring of the window's rows; the row leaving takes back what the ring holds,
// so the image's own rows are never read after they are written, and each output row goes
// straight into the image. The column sums carry zero columns on both sides, so that one run
// of running sums covers the row, the edge pixels dividing by their own window counts.
template <bool kWide>
void WeighingPass(std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                  std::int32_t height, BgRect r, BgRect k, BoxBlurWeighRowFn weighRow,
                  BoxBlurRowAverageWeighedFn rowAverage, BoxBlurRowAverageWeighFn rowAverageWeigh) {
  auto row = [&](std::int32_t y) { return RowOf(pixels, pitch, y); };
  // The columns any window of the rectangle reads.
  const std::int32_t c0 = std::max(0, r.left + k.left);
  const std::int32_t columns = std::min(width - 1, r.right - 1 + k.right) - c0 + 1;
  // Virtual columns from the first pixel's leaving column to the last pixel's entering one.
  const std::int32_t v0 = r.left + k.left, v1 = r.right + k.right;
  std::vector<std::uint16_t> colSums(4 * static_cast<std::size_t>(v1 - v0 + 1), kBoxBlurSumBias);
  auto sumsAt = [&](std::int32_t c) { return colSums.data() + 4 * static_cast<std::ptrdiff_t>(c - v0); };
  // Rows a row enters and leaves are the window's row count apart: they share a ring slot.
  // A window taller than the view never replaces a row; the view's rows fit the ring then.
  const std::int32_t windowRows = k.bottom - k.top + 1;
  const std::int32_t ringRows = std::min(windowRows, height);
  const std::unique_ptr<std::uint32_t[]> ring(
      new std::uint32_t[static_cast<std::size_t>(ringRows) * columns]);
  auto ringRow = [&](std::int32_t y) {
    return ring.get() + static_cast<std::size_t>(y % ringRows) * columns;
  };
  // Rows enter in order from the first: a slot is cleared just before its first row weighs
  // in, while it is about to be read anyway, rather than the whole ring up front.
  const std::int32_t firstRow = std::max(0, r.top + k.top);
  auto enteringSlot = [&](std::int32_t y) {
    std::uint32_t* slot = ringRow(y);
    if (y < firstRow + ringRows) std::fill_n(slot, columns, 0u);
    return slot;
  };
  const std::vector<std::uint32_t> clear(static_cast<std::size_t>(columns), 0);

  std::int32_t rowCount = 0;
  for (std::int32_t y = firstRow; y <= std::min(height - 1, r.top + k.bottom); ++y, ++rowCount)
    weighRow(sumsAt(c0), enteringSlot(y), row(y) + c0, columns);

  const std::int32_t span = r.right - r.left;
  // Pixels whose window lies inside the view share one count: [midBegin, midEnd).
  const std::int32_t midBegin = std::clamp(-k.left, r.left, r.right);
  const std::int32_t midEnd = std::clamp(width - k.right, midBegin, r.right);
  const std::size_t lanes = 4 * static_cast<std::size_t>(span);
  std::vector<std::int32_t> counts(static_cast<std::size_t>(span));
  std::vector<float> multipliers(lanes), floatCounts(lanes), floatHalves(lanes);
  std::vector<std::uint16_t> halves(lanes), reciprocals(lanes);
  // Each pixel's window columns, four times over (one a lane), and for the 32-bit pass as a
  // float with its reciprocal: the edge pixels' divisors are these times the row count.
  std::vector<std::int32_t> laneColumns(lanes);
  std::vector<float> laneColumnsF(kWide ? lanes : 0), laneColumnRecips(kWide ? lanes : 0);
  for (std::size_t j = 0; j < lanes; ++j) {
    const std::int32_t x = r.left + static_cast<std::int32_t>(j / 4);
    laneColumns[j] = std::min(width - 1, x + k.right) - std::max(0, x + k.left) + 1;
    if (kWide) {
      laneColumnsF[j] = static_cast<float>(laneColumns[j]);
      laneColumnRecips[j] = 1.0f / laneColumnsF[j];
    }
  }
  // The rows near the top and bottom change the row count on every row: the edge pixels'
  // divisors are rebuilt there, in flat loops over the lanes, in floats (exact: counts are
  // below 2^17) for the 32-bit pass. The uniform run divides by its count's own rounded-up
  // reciprocal, the others by a product of reciprocals with a correction.
  auto rebuild = [&](std::size_t from, std::size_t to, std::int32_t rows) {
    for (std::size_t i = from; i < to; ++i) counts[i] = laneColumns[4 * i] * rows;
    if (kWide) {
      const float rowsF = static_cast<float>(rows), rowRecip = 1.0f / rowsF;
      for (std::size_t j = 4 * from; j < 4 * to; ++j) {
        const float n = laneColumnsF[j] * rowsF;
        floatCounts[j] = n;
        floatHalves[j] = static_cast<float>(static_cast<std::int32_t>(n * 0.5f));
        multipliers[j] = blur_detail::MixedReciprocal(laneColumnRecips[j], rowRecip);
      }
    } else {
      for (std::size_t j = 4 * from; j < 4 * to; ++j) {
        const std::int32_t n = laneColumns[j] * rows;
        halves[j] = static_cast<std::uint16_t>(n / 2);
        reciprocals[j] = static_cast<std::uint16_t>(65536 / n);
      }
    }
  };
  std::int32_t countsRows = -1;
  auto divisorsAt = [&](std::int32_t x) {
    const std::size_t i = static_cast<std::size_t>(x - r.left);
    return BoxBlurDivisors{counts.data() + i,          multipliers.data() + 4 * i,
                           floatCounts.data() + 4 * i, floatHalves.data() + 4 * i,
                           halves.data() + 4 * i,      reciprocals.data() + 4 * i};
  };

  for (std::int32_t y = r.top; y < r.bottom; ++y) {
    if (countsRows != rowCount) {
      const std::size_t mid = static_cast<std::size_t>(midBegin - r.left);
      const std::size_t midStop = static_cast<std::size_t>(midEnd - r.left);
      rebuild(0, mid, rowCount);
      rebuild(midStop, static_cast<std::size_t>(span), rowCount);
      if (midStop > mid) {
        // The uniform run reads its first entry only.
        rebuild(mid, mid + 1, rowCount);
        if (kWide)
          std::fill_n(multipliers.begin() + 4 * static_cast<std::ptrdiff_t>(mid), 4,
                      blur_detail::RoundedUpReciprocal(counts[mid]));
      }
      countsRows = rowCount;
    }
    std::uint32_t run[4] = {0, 0, 0, 0};
    for (std::int32_t c = std::max(0, r.left + k.left); c <= std::min(width - 1, r.left + k.right);
         ++c)
      for (int ch = 0; ch < 4; ++ch) run[ch] += sumsAt(c)[ch] ^ kBoxBlurSumBias;
    std::uint32_t* out = row(y);
    auto runOf = [&](std::int32_t from, std::int32_t to, bool uniform) {
      if (to > from)
        rowAverage(out + from, run, sumsAt(from + k.right + 1), sumsAt(from + k.left),
                   divisorsAt(from), uniform, to - from);
    };
    // The row that weighs in for the next one (its pixels and its ring slot), if any.
    const std::uint32_t* entering = nullptr;
    std::uint32_t* slot = nullptr;
    std::int32_t change = 0;
    if (y + 1 < r.bottom) {
      const std::int32_t leavingY = y + k.top, enteringY = y + k.bottom + 1;
      if (enteringY < height) {
        entering = row(enteringY) + c0;
        slot = enteringSlot(enteringY);
        change = leavingY < 0 ? 1 : 0;
      } else if (leavingY >= 0) {
        entering = clear.data();
        slot = ringRow(leavingY);
        change = -1;
      }
    }
    runOf(r.left, midBegin, false);
    // The uniform run's leaving columns are the first it has pixels, from c0 on (its first
    // pixel's window starts at the view's edge or at the rectangle's): it weighs those in.
    std::int32_t weighed = 0;
    if (rowAverageWeigh && entering && midEnd > midBegin) {
      weighed = midEnd - midBegin;
      rowAverageWeigh(out + midBegin, run, sumsAt(midBegin + k.right + 1), sumsAt(c0),
                      divisorsAt(midBegin), weighed, slot, entering);
    } else {
      runOf(midBegin, midEnd, true);
    }
    runOf(midEnd, r.right, false);
    if (entering) {
      if (weighed < columns)
        weighRow(sumsAt(c0 + weighed), slot + weighed, entering + weighed, columns - weighed);
      rowCount += change;
    }
  }
}

}  // namespace

void BoxBlurColumnAdd16(std::uint16_t* s, const std::uint32_t* in, const std::uint32_t* out,
                        std::int32_t n) {
  ColumnAdd<std::uint16_t, false>(s, in, out, n);
}
void BoxBlurColumnAdd16Alpha(std::uint16_t* s, const std::uint32_t* in, const std::uint32_t* out,
                             std::int32_t n) {
  ColumnAdd<std::uint16_t, true>(s, in, out, n);
}
void BoxBlurColumnAdd32(std::uint32_t* s, const std::uint32_t* in, const std::uint32_t* out,
                        std::int32_t n) {
  ColumnAdd<std::uint32_t, false>(s, in, out, n);
}
void BoxBlurColumnAdd32Alpha(std::uint32_t* s, const std::uint32_t* in, const std::uint32_t* out,
                             std::int32_t n) {
  ColumnAdd<std::uint32_t, true>(s, in, out, n);
}
void BoxBlurRowAverage16(std::uint32_t* d, std::uint16_t* run, const std::uint16_t* in,
                         const std::uint16_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage<std::uint16_t, false, false>(d, run, in, out, wc, n);
}
void BoxBlurRowAverage16Alpha(std::uint32_t* d, std::uint16_t* run, const std::uint16_t* in,
                              const std::uint16_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage<std::uint16_t, true, false>(d, run, in, out, wc, n);
}
void BoxBlurRowAverage32(std::uint32_t* d, std::uint32_t* run, const std::uint32_t* in,
                         const std::uint32_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage<std::uint32_t, false, true>(d, run, in, out, wc, n);
}
void BoxBlurRowAverage32Alpha(std::uint32_t* d, std::uint32_t* run, const std::uint32_t* in,
                              const std::uint32_t* out, std::int32_t wc, std::int32_t n) {
  RowAverage<std::uint32_t, true, true>(d, run, in, out, wc, n);
}

void BoxBlurAverageSums16(std::uint32_t* d, const std::uint16_t* s, const std::int32_t* c,
                          std::int32_t n) {
  AverageSums<std::uint16_t, false, false>(d, s, c, n);
}
void BoxBlurAverageSums16Alpha(std::uint32_t* d, const std::uint16_t* s, const std::int32_t* c,
                               std::int32_t n) {
  AverageSums<std::uint16_t, true, false>(d, s, c, n);
}
void BoxBlurAverageSums32(std::uint32_t* d, const std::uint32_t* s, const std::int32_t* c,
                          std::int32_t n) {
  AverageSums<std::uint32_t, false, true>(d, s, c, n);
}
void BoxBlurAverageSums32Alpha(std::uint32_t* d, const std::uint32_t* s, const std::int32_t* c,
                               std::int32_t n) {
  AverageSums<std::uint32_t, true, true>(d, s, c, n);
}

void BoxBlurWeighRow(std::uint16_t* sums, std::uint32_t* ring, const std::uint32_t* in,
                     std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i) {
    std::uint32_t w = 0;
    for (int k = 0; k < 4; ++k) {
      const std::uint32_t add = Weighted(in[i], k);
      sums[4 * i + k] = static_cast<std::uint16_t>(sums[4 * i + k] + add - Channel(ring[i], k));
      w |= add << (8 * k);
    }
    ring[i] = w;
  }
}
void BoxBlurRowAverageWeighed16(std::uint32_t* d, std::uint32_t* run, const std::uint16_t* in,
                                const std::uint16_t* out, const BoxBlurDivisors& div, bool uniform,
                                std::int32_t n) {
  RowAverageWeighed<false>(d, run, in, out, div, uniform, n);
}
void BoxBlurRowAverageWeighed32(std::uint32_t* d, std::uint32_t* run, const std::uint16_t* in,
                                const std::uint16_t* out, const BoxBlurDivisors& div, bool uniform,
                                std::int32_t n) {
  RowAverageWeighed<true>(d, run, in, out, div, uniform, n);
}
void BoxBlurRowAverageWeigh32(std::uint32_t* d, std::uint32_t* run, const std::uint16_t* in,
                              std::uint16_t* out, const BoxBlurDivisors& div, std::int32_t n,
                              std::uint32_t* ring, const std::uint32_t* weighed) {
  BoxBlurRowAverageWeighed32(d, run, in, out, div, true, n);
  BoxBlurWeighRow(out, ring, weighed, n);
}

const BoxBlurKernels& PortableBoxBlurKernels() {
  static const BoxBlurKernels k = {BoxBlurColumnAdd16,  BoxBlurColumnAdd16Alpha,
                                   BoxBlurColumnAdd32,  BoxBlurColumnAdd32Alpha,
                                   BoxBlurRowAverage16, BoxBlurRowAverage16Alpha,
                                   BoxBlurRowAverage32, BoxBlurRowAverage32Alpha,
                                   BoxBlurAverageSums16, BoxBlurAverageSums16Alpha,
                                   BoxBlurAverageSums32, BoxBlurAverageSums32Alpha,
                                   BoxBlurWeighRow, BoxBlurRowAverageWeighed16,
                                   BoxBlurRowAverageWeighed32, BoxBlurRowAverageWeigh32};
  return k;
}

// The estimate never falls below the quotient (r >= 1 / d) and grows with n, so a quotient
// k - 1 read as k first shows at n = k d - 1: those n and the largest settle every n.
float blur_detail::CheckedReciprocal(std::int32_t d) {
  struct Entry {
    std::int32_t count = 0;
    float reciprocal = 0;
  };
  thread_local Entry cache[64];
  Entry& e = cache[d & 63];
  if (e.count == d) return e.reciprocal;
  const float r = RoundedUpReciprocal(d);
  bool exact = true;
  for (std::int64_t k = 1; k <= 256 && exact; ++k) {
    const std::int64_t n = std::min(k * d - 1, std::int64_t{255} * d + d / 2);
    exact = static_cast<std::int64_t>(static_cast<float>(n) * r) == n / d;
  }
  e = {d, exact ? r : 0.0f};
  return e.reciprocal;
}

namespace {
// The smallest window count of the rectangle's pixels: a window's columns (rows) are fewest at
// the rectangle's first or last column (row).
std::int64_t MinWindowCount(std::int32_t width, std::int32_t height, BgRect r, BgRect k) {
  auto extent = [](std::int32_t at, std::int32_t lo, std::int32_t hi, std::int32_t size) {
    return std::min<std::int64_t>(size - 1, std::int64_t{at} + hi) -
           std::max<std::int64_t>(0, std::int64_t{at} + lo) + 1;
  };
  return std::min(extent(r.left, k.left, k.right, width), extent(r.right - 1, k.left, k.right, width)) *
         std::min(extent(r.top, k.top, k.bottom, height), extent(r.bottom - 1, k.top, k.bottom, height));
}
}  // namespace

bool BoxBlurPixels(std::uint32_t* pixels, std::int32_t pitch, std::int32_t width,
                   std::int32_t height, BgRect r, BgRect k, bool alphaWeighted,
                   const BoxBlurKernels& kernels) {
  if (!pixels || width <= 0 || height <= 0) return false;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width);
  r.bottom = std::min(r.bottom, height);
  if (r.right <= r.left || r.bottom <= r.top) return false;
  if (k.right < k.left) std::swap(k.left, k.right);
  if (k.bottom < k.top) std::swap(k.top, k.bottom);
  if (k.left == 0 && k.top == 0 && k.right == 0 && k.bottom == 0) return false;
  // A window that leaves out the pixel itself can be empty at the view's edges (a division by
  // zero) and, with a positive top offset, leaves no ring to hold rows back: refuse it.
  if (k.left > 0 || k.top > 0 || k.right < 0 || k.bottom < 0) return false;
  const std::int64_t rows = static_cast<std::int64_t>(k.bottom) - k.top + 1;
  const std::int64_t cols = static_cast<std::int64_t>(k.right) - k.left + 1;
  // Either extent alone at 2^24 or more already makes the area too large.
  const std::int64_t area =
      (rows >= (std::int64_t{1} << 24) || cols >= (std::int64_t{1} << 24)) ? (std::int64_t{1} << 48)
                                                                          : rows * cols;
  if (alphaWeighted && rows <= 257 && area < 65664 && MinWindowCount(width, height, r, k) >= 2) {
    if (area < 256)
      WeighingPass<false>(pixels, pitch, width, height, r, k, kernels.weighRow,
                          kernels.rowAverageWeighed16, nullptr);
    else
      WeighingPass<true>(pixels, pitch, width, height, r, k, kernels.weighRow,
                         kernels.rowAverageWeighed32, kernels.rowAverageWeigh32);
  } else if (area < 256) {
    if (alphaWeighted)
      BlurPass<std::uint16_t, true, false>(pixels, pitch, width, height, r, k,
                                           kernels.columnAdd16Alpha, kernels.rowAverage16Alpha,
                                           kernels.averageSums16Alpha);
    else
      BlurPass<std::uint16_t, false, false>(pixels, pitch, width, height, r, k,
                                            kernels.columnAdd16, kernels.rowAverage16,
                                            kernels.averageSums16);
  } else if (area < (std::int64_t{1} << 24)) {
    if (alphaWeighted)
      BlurPass<std::uint32_t, true, true>(pixels, pitch, width, height, r, k,
                                          kernels.columnAdd32Alpha, kernels.rowAverage32Alpha,
                                          kernels.averageSums32Alpha);
    else
      BlurPass<std::uint32_t, false, true>(pixels, pitch, width, height, r, k,
                                           kernels.columnAdd32, kernels.rowAverage32,
                                           kernels.averageSums32);
  }
  return true;
}

void FillBoxBlurSlots(PixelKernelSlots& slots) { slots.boxBlur = PortableBoxBlurKernels(); }

// Every version gives the same pixels; the SSE2 one where the processor class and the cap allow.
void SelectBoxBlurSlots(PixelKernelSlots& slots, const KernelSelection& selection) {
  if (!selection.Mmx()) return;
  if (selection.isa >= IsaLevel::AVX2)
    slots.boxBlur = Avx2BoxBlurKernels();
  else if (selection.isa >= IsaLevel::SSE2)
    slots.boxBlur = Sse2BoxBlurKernels();
}
