// Pieces several benchmark programs share: a noise picture and the frame memcpy that per-frame
// costs are judged against.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "raster/bg.h"

namespace bench_support {

// A w x h picture without alpha filled with noise (opaque alpha bytes).
inline ref_ptr<IGBg> NoiseBg(int w, int h) {
  static bool installed = [] {
    InstallRasterClasses();
    return CreateInterfaceMng() == S_OK;
  }();
  (void)installed;
  ref_ptr<IGBg> bg = CreateBlankBg(w, h, false, false);
  std::mt19937 rng(17);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bg->GetRowTable()[y][x] = rng() | 0xFF000000u;
  return bg;
}

// One memcpy of a w x h frame of 32-bit pixels per iteration.
inline void MemcpyFrame(benchmark::State& state, int w, int h) {
  std::vector<std::uint32_t> a(static_cast<std::size_t>(w) * h, 1), b(static_cast<std::size_t>(w) * h);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * w * h * 4);
}

}  // namespace bench_support
