// One frame of the cross fade over 800 × 600, plain and along a rule, beside pixman compositing
// the same new picture OVER the old one through a constant mask (the same amount of work of a
// blend by one weight); the shading-off fade's preparation, warm and as the first of a run,
// beside one pass of its blur and the raster box blur.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/fade/shading_off_fade.h"
#include "presentation/image/bg_mng.h"
#include "storage/storage_classes.h"

namespace {

constexpr int kW = 800, kH = 600;

struct Scene {
  Scene() {
    InstallStorageClasses();
    InstallRasterClasses();
    InstallImageClasses();
    CreateInterfaceMng();
    std::mt19937 rng(7);
    for (ref_ptr<IGBg>* p : {&old_picture, &new_picture, &out}) {
      *p = CreateBlankBg(kW, kH, false, false);
      for (int i = 0; i < kW * kH; ++i) (*p)->GetPixels()[i] = rng() | 0xFF000000u;
    }
    CreateByClassId(CLSID_VeskAlphaMap, rule);
    rule->Create(kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) rule->GetData()[y * rule->GetPitch() + x] = static_cast<std::uint8_t>(rng());
  }
  ~Scene() {
    old_picture.Reset();
    new_picture.Reset();
    out.Reset();
    rule.Reset();
    ReleaseInterfaceMng();
  }
  ref_ptr<IGBg> old_picture, new_picture, out;
  ref_ptr<IGAlphaMap> rule;
};

void Run(benchmark::State& state, SfCrossFade* fade, Scene& scene) {
  fade->Start(1000, scene.old_picture.get());
  fade->Update(1000, 500, scene.new_picture.get());
  const BgRect all{0, 0, kW, kH};
  for (auto _ : state) {
    fade->Draw(scene.out.get(), &all, scene.new_picture.get());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void BM_CrossFadePlain(benchmark::State& state) {
  Scene scene;
  ref_ptr<SfCrossFade> fade(new SfCrossFade(0));
  Run(state, fade.get(), scene);
}
BENCHMARK(BM_CrossFadePlain)->Unit(benchmark::kMicrosecond);

void BM_CrossFadeRule(benchmark::State& state) {
  Scene scene;
  ref_ptr<SfCrossFade> fade(new SfCrossFade(scene.rule.get(), 32, false, nullptr, 0));
  Run(state, fade.get(), scene);
}
BENCHMARK(BM_CrossFadeRule)->Unit(benchmark::kMicrosecond);

void BM_PixmanOverConstantMask(benchmark::State& state) {
  Scene scene;
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, scene.new_picture->GetPixels(), kW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, scene.out->GetPixels(), kW * 4);
  const pixman_color_t half{0, 0, 0, 0x8000};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
  pixman_image_unref(mask);
  pixman_image_unref(dst);
  pixman_image_unref(src);
}
BENCHMARK(BM_PixmanOverConstantMask)->Unit(benchmark::kMicrosecond);

// The shading-off fade's preparation (19 passes of its 11 × 11 blur into three steps) beside one
// raster box blur of an 11 × 11 window over the same frame.
void BM_ShadingOffPrepare(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(0, 0));
    fade->Prepare(1000, scene.old_picture.get(), scene.new_picture.get());
    benchmark::DoNotOptimize(fade->Steps().size());
  }
}
BENCHMARK(BM_ShadingOffPrepare)->Unit(benchmark::kMillisecond);

// The first preparation of a run, beside the warm one above: before each, the kept buffers go
// and malloc_trim hands their memory back to the system, as in a fresh process. Only what the
// preparation's frame makes (normal mode: the first step) is timed.
void BM_ShadingOffPrepareFirst(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    state.PauseTiming();
    ReleaseShadingOffBuffers();
    malloc_trim(0);
    ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(0, 0));
    state.ResumeTiming();
    fade->Prepare(1000, scene.old_picture.get(), scene.new_picture.get());
    benchmark::DoNotOptimize(fade->MadeSteps().size());
    state.PauseTiming();
    fade.Reset();
    state.ResumeTiming();
  }
  ReleaseShadingOffBuffers();
}
BENCHMARK(BM_ShadingOffPrepareFirst)->Unit(benchmark::kMillisecond);

// One pass of the fade's own blur over a frame, without the preparation's buffers.
void BM_ShadeBoxBlurPass(benchmark::State& state) {
  Scene scene;
  ref_ptr<IGBg> picture = CreateBg();
  picture->CopyFrom(scene.old_picture.get());
  for (auto _ : state) {
    ShadeBoxBlur(picture.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShadeBoxBlurPass)->Unit(benchmark::kMillisecond);

void BM_RasterBoxBlur11(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.out->Blur(5, 5, 5, 5, nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RasterBoxBlur11)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
