// LZSS encode and decode of 1 MiB: data that packs like game tables and text (repeats with
// variation), and random bytes (all literals, the encoder's worst tree work).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "storage/lzss.h"

namespace {

constexpr std::int32_t kSize = 1 << 20;

std::vector<std::uint8_t> Input(bool random) {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> b;
  b.reserve(kSize);
  if (random) {
    while (b.size() < kSize) b.push_back(static_cast<std::uint8_t>(rng()));
    return b;
  }
  static const char* kWords[] = {"flag", "text", "$jump", "label", "voice", "bg01", ",", "\r\n", "0", "255"};
  while (b.size() < kSize) {
    const char* w = kWords[rng() % 10];
    while (*w && b.size() < kSize) b.push_back(static_cast<std::uint8_t>(*w++));
    if (rng() % 7 == 0 && b.size() < kSize) b.push_back(static_cast<std::uint8_t>(rng()));
  }
  return b;
}

void BM_Encode(benchmark::State& state) {
  const std::vector<std::uint8_t> src = Input(state.range(0) != 0);
  std::vector<std::uint8_t> out(2 * kSize);
  std::int32_t packed = 0;
  for (auto _ : state) {
    VeskLZSS codec;
    std::uint8_t* p = out.data();
    packed = static_cast<std::int32_t>(out.size());
    if (codec.EncodeInto(src.data(), kSize, &p, &packed, false) != S_OK) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
  state.counters["ratio"] = static_cast<double>(packed) / kSize;
}

void BM_Decode(benchmark::State& state) {
  const std::vector<std::uint8_t> src = Input(state.range(0) != 0);
  std::vector<std::uint8_t> packed(2 * kSize);
  std::int32_t packed_size = static_cast<std::int32_t>(packed.size());
  {
    VeskLZSS codec;
    std::uint8_t* p = packed.data();
    codec.EncodeInto(src.data(), kSize, &p, &packed_size, false);
  }
  std::vector<std::uint8_t> out(kSize);
  for (auto _ : state) {
    VeskLZSS codec;
    std::uint8_t* p = out.data();
    if (codec.Decode(packed.data(), packed_size, &p, kSize, nullptr, false) != S_OK)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

}  // namespace

BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->ArgName("random")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->Arg(0)->Arg(1)->ArgName("random")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
