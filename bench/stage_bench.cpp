// The stage's per-frame and per-scene picture work: the tint overlay's grey-level remap over a
// full 800 × 600 screen (each frame it is shown), and the out-of-focus filter on the half-size
// background it is made for (400 × 300, radius 7), beside the same disc means summed directly,
// to show what the sliding sums save.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "bench_support.h"
#include "stage/bg_filter.h"
#include "stage/sepia_sprite.h"

namespace {

// The noise's alpha bytes are opaque; the filters here read the colour only.
ref_ptr<IGBg> Noise(int w, int h) { return bench_support::NoiseBg(w, h); }

void BM_SepiaRemap800x600(benchmark::State& state) {
  ref_ptr<IGBg> screen = Noise(800, 600);
  std::uint32_t table[256];
  for (std::uint32_t i = 0; i < 256; ++i) table[i] = i * 0x010101u;
  for (auto _ : state)
    for (int y = 0; y < 600; ++y) RemapGreyRow(screen->GetRowTable()[y], 800, table);
  state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_SepiaRemap800x600);

void BM_FocusOut400x300Radius7(benchmark::State& state) {
  ref_ptr<IGBg> source = Noise(400, 300);
  ref_ptr<IGBg> out = Noise(1, 1);
  BgFocusOutFilter filter(source.get(), 7);
  for (auto _ : state) filter.Apply(out.get());
  state.SetItemsProcessed(state.iterations() * 400 * 300);
}
BENCHMARK(BM_FocusOut400x300Radius7)->Unit(benchmark::kMillisecond);

// The definition, summed over the whole disc for every pixel: the baseline of the ratio.
void BM_FocusOutDirectSums400x300Radius7(benchmark::State& state) {
  ref_ptr<IGBg> source = Noise(400, 300);
  const auto tone = BgFocusOutFilter::ToneCurve();
  std::vector<std::uint32_t> out(400 * 300);
  const int r = 7;
  for (auto _ : state) {
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        std::uint32_t sr = 0, sg = 0, sb = 0, n = 0;
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx) {
            const int sx = x + dx, sy = y + dy;
            if (dx * dx + dy * dy >= r * r || sx < 0 || sy < 0 || sx >= 400 || sy >= 300) continue;
            const std::uint32_t p = source->GetRowTable()[sy][sx];
            sr += tone[p >> 16 & 0xFF], sg += tone[p >> 8 & 0xFF], sb += tone[p & 0xFF];
            ++n;
          }
        out[y * 400 + x] = std::min(255u, sr / n) << 16 | std::min(255u, sg / n) << 8 | std::min(255u, sb / n);
      }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 400 * 300);
}
BENCHMARK(BM_FocusOutDirectSums400x300Radius7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
