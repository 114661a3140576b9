// The image blit (onto a destination without alpha and onto one with alpha), the smooth 2x
// stretch, the box blur, a full-frame quad and the overlay on one 800 x 600 frame, per
// instruction-set level, beside pixman's nearest equivalents on the same pixels: OVER with a
// constant mask, OVER onto a8r8g8b8, a bilinear transform, a convolution, a nearest transform.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "raster/bg.h"
#include "raster/blit_rows.h"
#include "raster/blur.h"
#include "raster/layer_blend.h"
#include "raster/nearest_blit.h"
#include "raster/pixel_kernels.h"
#include "raster/smooth_blit.h"

namespace {

constexpr int kW = 800, kH = 600;

struct Frame {
  int w, h;
  std::uint32_t* px;
  Frame(int w_ = kW, int h_ = kH)
      : w(w_), h(h_), px(static_cast<std::uint32_t*>(std::aligned_alloc(64, std::size_t(w_) * h_ * 4))) {}
  ~Frame() { std::free(px); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ImageView View() const { return ImageView{px, w * 4, w, h}; }
};

// A picture with alpha: opaque inside a soft-edged figure, clear outside.
void FillPicture(Frame& f) {
  std::mt19937 rng(1);
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) {
      const double dx = (x - f.w / 2.0) / (f.w * 0.33), dy = (y - f.h * 0.55) / (f.h * 0.48);
      const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * 11.0;
      const std::uint32_t a = edge >= 1 ? 255 : edge <= 0 ? 0 : static_cast<std::uint32_t>(edge * 255);
      f.px[y * f.w + x] = a << 24 | (rng() & 0x00FFFFFFu);
    }
}
void FillOpaque(Frame& f) {
  for (int i = 0; i < f.w * f.h; ++i) f.px[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
}

bool Available(benchmark::State& state, IsaLevel isa) {
  if (isa > HardwareIsa()) {
    state.SkipWithError("instruction set not available");
    return false;
  }
  return true;
}

void PerFrame(benchmark::State& state) {
  state.counters["ns/px"] = benchmark::Counter(static_cast<double>(kW * kH),
                                               benchmark::Counter::kIsIterationInvariantRate |
                                                   benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

// Alpha blit onto a destination without alpha; arg 0: opacity, arg 1: isa (0 scalar, 1 SSE2).
void BM_AlphaBlit(benchmark::State& state) {
  const IsaLevel isa = static_cast<IsaLevel>(state.range(1));
  if (!Available(state, isa)) return;
  const BlitRowOps& ops = isa == IsaLevel::SCALAR ? PortableBlitRowOps() : Sse2BlitRowOps();
  const std::int32_t o = static_cast<std::int32_t>(state.range(0));
  Frame src, dst;
  FillPicture(src);
  FillOpaque(dst);
  BlitWeightTables tables;
  tables.Prepare((255 - o) * 0x010101u, o * 0x010101u);
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) {
      if (o == 255)
        ops.alpha(dst.px + y * kW, src.px + y * kW, kW);
      else
        ops.table(dst.px + y * kW, src.px + y * kW, kW, tables);
    }
    benchmark::ClobberMemory();
  }
  PerFrame(state);
}
BENCHMARK(BM_AlphaBlit)->ArgsProduct({{255, 128}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The whole image call (set-up, loop choice, weight tables) with the process's own level.
void BM_AlphaBlitImage(benchmark::State& state) {
  auto src = std::make_unique<VeskBg>(), dst = std::make_unique<VeskBg>();
  src->Create(kW, kH, true, false);
  dst->Create(kW, kH, false, false);
  Frame pic;
  FillPicture(pic);
  std::memcpy(src->GetPixels(), pic.px, kW * kH * 4);
  const std::int32_t o = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    dst->Blt(src.get(), 0, 0, o, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
    benchmark::ClobberMemory();
  }
  PerFrame(state);
}
BENCHMARK(BM_AlphaBlitImage)->Arg(255)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_PixmanOver(benchmark::State& state) {
  Frame src, dst;
  FillPicture(src);
  FillOpaque(dst);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.px, kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dst.px, kW * 4);
  pixman_color_t half = {0, 0, 0, static_cast<std::uint16_t>(state.range(0) * 257)};
  pixman_image_t* mask = state.range(0) == 255 ? nullptr : pixman_image_create_solid_fill(&half);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, mask, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(d);
  pixman_image_unref(s);
  PerFrame(state);
}
BENCHMARK(BM_PixmanOver)->Arg(255)->Arg(128)->Unit(benchmark::kMicrosecond);

// The picture over a destination with alpha: the same picture upside down, so that clear,
// opaque and partly covered pixels meet on both sides. Every iteration starts from that
// destination. Arg: isa. Beside pixman's OVER onto a8r8g8b8 on the same pixels.
void UpsideDown(const Frame& from, Frame& to) {
  for (int y = 0; y < kH; ++y) std::memcpy(to.px + y * kW, from.px + (kH - 1 - y) * kW, kW * 4);
}
void BM_OverAlphaBlit(benchmark::State& state) {
  const IsaLevel isa = static_cast<IsaLevel>(state.range(0));
  if (!Available(state, isa)) return;
  const BlitRowOps& ops = isa == IsaLevel::SCALAR ? PortableBlitRowOps()
                          : isa == IsaLevel::SSE2 ? Sse2BlitRowOps()
                                                  : Avx2BlitRowOps();
  Frame src, base, dst;
  FillPicture(src);
  UpsideDown(src, base);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(dst.px, base.px, sizeof(std::uint32_t) * kW * kH);
    state.ResumeTiming();
    ops.overAlphaRect(dst.px, kW * 4, src.px, kW * 4, kW, kH);
    benchmark::ClobberMemory();
  }
  PerFrame(state);
}
BENCHMARK(BM_OverAlphaBlit)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PixmanOverAlpha(benchmark::State& state) {
  Frame src, base, dst;
  FillPicture(src);
  UpsideDown(src, base);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.px, kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dst.px, kW * 4);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(dst.px, base.px, sizeof(std::uint32_t) * kW * kH);
    state.ResumeTiming();
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(d);
  pixman_image_unref(s);
  PerFrame(state);
}
BENCHMARK(BM_PixmanOverAlpha)->Unit(benchmark::kMicrosecond);

// Smooth 2x stretch of a 400 x 300 picture over the frame; args: isa, source with alpha.
void BM_Smooth2x(benchmark::State& state) {
  const IsaLevel isa = static_cast<IsaLevel>(state.range(0));
  if (!Available(state, isa)) return;
  const bool alpha = state.range(1) != 0;
  Frame src(kW / 2, kH / 2), dst;
  if (alpha) FillPicture(src); else FillOpaque(src);
  FillOpaque(dst);
  const BgSize size{kW, kH};
  for (auto _ : state) {
    DrawSmooth(dst.View(), src.View(), alpha ? SmoothOp::ALPHA : SmoothOp::COPY, 0, 0, 255, nullptr,
               &size, nullptr, isa);
    benchmark::ClobberMemory();
  }
  PerFrame(state);
}
BENCHMARK(BM_Smooth2x)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Arg: source with alpha (OVER from a8r8g8b8, beside the alpha stretch), else SRC.
void BM_PixmanBilinear2x(benchmark::State& state) {
  const bool alpha = state.range(0) != 0;
  Frame src(kW / 2, kH / 2), dst;
  if (alpha) FillPicture(src); else FillOpaque(src);
  FillOpaque(dst);
  pixman_image_t* s = pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kW / 2,
                                               kH / 2, src.px, kW * 2);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dst.px, kW * 4);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(alpha ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0,
                             0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(d);
  pixman_image_unref(s);
  PerFrame(state);
}
BENCHMARK(BM_PixmanBilinear2x)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Box blur of the frame; args: reach (window (2r + 1)^2; 80 is past the float reciprocal),
// alpha-weighted, isa.
void BM_BoxBlur(benchmark::State& state) {
  const IsaLevel isa = static_cast<IsaLevel>(state.range(2));
  if (!Available(state, isa)) return;
  const BoxBlurKernels& k = isa == IsaLevel::SCALAR ? PortableBoxBlurKernels()
                            : isa == IsaLevel::SSE2 ? Sse2BoxBlurKernels()
                                                    : Avx2BoxBlurKernels();
  const std::int32_t r = static_cast<std::int32_t>(state.range(0));
  Frame picture, f;
  FillPicture(picture);
  for (auto _ : state) {
    // Every blur starts from the picture: blurred in place again and again, it drifts, and
    // the time per blur came to depend on how many iterations ran (up to 2.5 times apart).
    state.PauseTiming();
    std::memcpy(f.px, picture.px, sizeof(std::uint32_t) * kW * kH);
    state.ResumeTiming();
    BoxBlurPixels(f.px, kW * 4, kW, kH, BgRect{0, 0, kW, kH}, BgRect{-r, -r, r, r},
                  state.range(1) != 0, k);
    benchmark::ClobberMemory();
  }
  PerFrame(state);
}
BENCHMARK(BM_BoxBlur)->ArgsProduct({{1, 7, 20, 64, 80}, {0, 1}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

void BM_PixmanConvolution(benchmark::State& state) {
  const int r = static_cast<int>(state.range(0)), n = 2 * r + 1;
  Frame f, out;
  FillPicture(f);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, f.px, kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, out.px, kW * 4);
  std::vector<pixman_fixed_t> params(2 + n * n, pixman_double_to_fixed(1.0 / (n * n)));
  params[0] = pixman_int_to_fixed(n);
  params[1] = pixman_int_to_fixed(n);
  pixman_image_set_filter(s, PIXMAN_FILTER_CONVOLUTION, params.data(), static_cast<int>(params.size()));
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(d);
  pixman_image_unref(s);
  PerFrame(state);
}
BENCHMARK(BM_PixmanConvolution)->Arg(1)->Arg(7)->Unit(benchmark::kMicrosecond);

// A full-frame quad: the source turned slightly, drawn with the opaque copy of BltQuad.
void BM_Quad(benchmark::State& state) {
  auto src = std::make_unique<VeskBg>(), dst = std::make_unique<VeskBg>();
  src->Create(kW, kH, false, false);
  dst->Create(kW, kH, false, false);
  const BgPoint pts[4] = {{0, 0}, {kW, 0}, {0, kH}, {kW, kH}};
  const BgPoint corners[4] = {{20, 0}, {kW, 20}, {0, kH - 20}, {kW - 20, kH}};
  for (auto _ : state) {
    dst->BltQuad(src.get(), pts, corners, 255, nullptr, false, BG_BLEND_NORMAL);
    benchmark::ClobberMemory();
  }
  PerFrame(state);
}
BENCHMARK(BM_Quad)->Unit(benchmark::kMicrosecond);

void BM_PixmanNearestTransform(benchmark::State& state) {
  Frame src, dst;
  FillOpaque(src);
  FillOpaque(dst);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, src.px, kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dst.px, kW * 4);
  pixman_transform_t t;
  pixman_transform_init_rotate(&t, pixman_double_to_fixed(std::cos(0.025)), pixman_double_to_fixed(std::sin(0.025)));
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(d);
  pixman_image_unref(s);
  PerFrame(state);
}
BENCHMARK(BM_PixmanNearestTransform)->Unit(benchmark::kMicrosecond);

// Overlay (layer mode 21) with opacity over the frame; arg: 0 portable, 1 Mmx class scalar,
// 2 Mmx class SSE2.
void BM_Overlay(benchmark::State& state) {
  InitPixelLibrary();
  const LayerRowKernels* sets[] = {PortableLayerKernels(), MmxLayerKernels(), Sse2LayerKernels()};
  const LayerRowKernels& k = sets[state.range(0)][21 - 16];
  Frame src, dst;
  FillPicture(src);
  FillOpaque(dst);
  for (auto _ : state) {
    for (int y = 0; y < kH; ++y) k.opa(dst.px + y * kW, src.px + y * kW, kW, 200);
    benchmark::ClobberMemory();
  }
  PerFrame(state);
}
BENCHMARK(BM_Overlay)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
