// One frame of the rippling-screen effect over 800 x 600: the grid's vertices moved to a clock
// time and every cell drawn stretched between its corners, at the effect's default cell size and
// at a fine one; beside a memcpy of one frame, the figure the effect's cost is judged against.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_support.h"
#include "stage/effect_distortion.h"

namespace {

constexpr int kW = 800, kH = 600;

using bench_support::NoiseBg;

void BM_MemcpyFrame(benchmark::State& state) { bench_support::MemcpyFrame(state, kW, kH); }
BENCHMARK(BM_MemcpyFrame);

// range(0): the cell edge in pixels (100 is the effect's default).
void BM_DistortionFrame(benchmark::State& state) {
  const std::int32_t cell = static_cast<std::int32_t>(state.range(0));
  ref_ptr<IGBg> source = NoiseBg(kW, kH);
  ref_ptr<IGBg> out = NoiseBg(kW, kH);
  ref_ptr<VeskEffectDistortion> host(new VeskEffectDistortion(cell, cell, 1.0f, 1.0f));
  VeskEffectDistortion::DistortionPulugin* grid = host->GetDistortion();
  grid->Update(source.get());
  grid->Attach(host.get());
  host->SetAlpha(255);
  const BgRect all{0, 0, kW, kH};
  std::int32_t ms = 0;
  for (auto _ : state) {
    grid->MoveVertices(ms += 16);
    grid->Draw(out.get(), &all, source.get());
    benchmark::DoNotOptimize(out->GetRowTable()[0]);
  }
  grid->Detach();
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_DistortionFrame)->Arg(200)->Arg(100)->Arg(40);

}  // namespace

BENCHMARK_MAIN();
