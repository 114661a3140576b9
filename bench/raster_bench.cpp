// The main blends of one 800 x 600 frame, per instruction-set level, beside pixman doing its
// nearest equivalent on the same pixels and beside a plain memcpy of the frame.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "raster/basic_blend.h"
#include "raster/pixel_kernels.h"
#include "raster/raster_view.h"

namespace {

constexpr int kW = 800, kH = 600;

struct Frame {
  std::uint32_t* px;
  Frame() : px(static_cast<std::uint32_t*>(std::aligned_alloc(64, kW * kH * 4))) {}
  ~Frame() { std::free(px); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  RasterView View() const { return RasterView{px, kW * 4, kW, kH}; }
};

// Sources: 0 a picture with alpha (a figure: opaque inside, clear outside, a soft edge 24
// pixels wide), 1 noise (every pixel's alpha random: opaque, clear or between; the worst case
// for the shortcuts of both libraries).
const Frame& Source(int kind) {
  static Frame picture, noise;
  static bool filled = [] {
    std::mt19937 rng(1);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::uint32_t c = rng() & 0x00FFFFFFu, pick = rng() % 8;
        noise.px[y * kW + x] = (pick < 4 ? 255 : pick < 6 ? 0 : rng() & 0xFF) << 24 | c;
        const double dx = (x - 400) / 260.0, dy = (y - 330) / 290.0;
        const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * 275.0 / 24.0;
        const std::uint32_t a = edge >= 1   ? 255
                                : edge <= 0 ? 0
                                            : static_cast<std::uint32_t>(edge * 255);
        picture.px[y * kW + x] = a << 24 | c;
      }
    return true;
  }();
  (void)filled;
  return kind ? noise : picture;
}

void FillDestination(Frame& d) {
  for (int i = 0; i < kW * kH; ++i)
    d.px[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
}

PixelKernelSlots Table(std::uint32_t word, IsaLevel isa) {
  PixelKernelSlots t;
  InitPixelKernels(t);
  SelectSimdKernels(t, KernelSelection{word, isa});
  return t;
}

enum Op { COPY_OPA, ALPHA, ALPHA_OPA, ADD };
constexpr std::uint32_t kMmxWord = CPU_FPU | CPU_MMX | CPU_MMX_EXT | CPU_SSE | CPU_SSE2;

// Args: op, isa (0 scalar, 1 SSE2, 2 AVX2), class (1 Mmx, 0 portable), source.
void BM_Vesk(benchmark::State& state) {
  const Op op = static_cast<Op>(state.range(0));
  const IsaLevel isa = static_cast<IsaLevel>(state.range(1));
  if (isa > HardwareIsa()) {
    state.SkipWithError("instruction set not available");
    return;
  }
  const PixelKernelSlots t = Table(state.range(2) ? kMmxWord : CPU_FPU, isa);
  Frame dst;
  FillDestination(dst);
  const Frame& src = Source(static_cast<int>(state.range(3)));
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) {
      std::uint32_t* d = dst.px + y * kW;
      const std::uint32_t* s = src.px + y * kW;
      switch (op) {
        case COPY_OPA:
          t.blendOpa[BLEND_COPY](d, s, kW, 128);
          break;
        case ALPHA:
          t.blend[BLEND_ALPHA](d, s, kW);
          break;
        case ALPHA_OPA:
          t.blendOpa[BLEND_ALPHA](d, s, kW, 128);
          break;
        case ADD:
          t.blend[BLEND_ADD](d, s, kW);
          break;
      }
    }
    benchmark::DoNotOptimize(dst.px);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_VeskCopy(benchmark::State& state) {
  InitPixelLibrary();
  Frame dst;
  const Frame& src = Source(0);
  RasterView view = dst.View();
  for (auto _ : state) {
    view.Blt(0, 0, src.View(), BgRect{0, 0, kW, kH}, BLEND_COPY, 255, false);
    benchmark::DoNotOptimize(dst.px);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_Memcpy(benchmark::State& state) {
  Frame dst;
  const Frame& src = Source(0);
  for (auto _ : state) {
    std::memcpy(dst.px, src.px, kW * kH * 4);
    benchmark::DoNotOptimize(dst.px);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

// pixman: SRC for the copy, OVER for alpha, OVER with a constant mask for alpha at an
// opacity, ADD for add (all on a8r8g8b8).
void BM_Pixman(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  Frame dst;
  FillDestination(dst);
  const Frame& src = Source(static_cast<int>(state.range(1)));
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.px, kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.px, kW * 4);
  pixman_color_t half = {0, 0, 0, 0x8080};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  const pixman_op_t ops[] = {PIXMAN_OP_SRC, PIXMAN_OP_OVER, PIXMAN_OP_OVER, PIXMAN_OP_ADD};
  for (auto _ : state) {
    pixman_image_composite32(ops[which], s, which == 2 ? mask : nullptr, d, 0, 0, 0, 0, 0, 0, kW,
                             kH);
    benchmark::DoNotOptimize(dst.px);
  }
  pixman_image_unref(mask);
  pixman_image_unref(d);
  pixman_image_unref(s);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VeskCopy)->Unit(benchmark::kMicrosecond);
// op: 0 SRC, 1 OVER, 2 OVER with a constant mask of 128, 3 ADD.
BENCHMARK(BM_Pixman)
    ->ArgNames({"op", "noise"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
// op: 0 copy at opacity 128, 1 alpha, 2 alpha at opacity 128, 3 add.
BENCHMARK(BM_Vesk)
    ->ArgNames({"op", "isa", "mmx", "noise"})
    ->ArgsProduct({{COPY_OPA, ALPHA, ALPHA_OPA, ADD}, {0, 1, 2}, {1}, {0, 1}})
    ->ArgsProduct({{ALPHA, ALPHA_OPA}, {0}, {0}, {0}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
