// The frame pass over a tree of 200 sprites on an 800 x 600 draw target, beside a memcpy of one
// frame: a still frame (nothing to redraw: the cost is the collect and dirty passes) and a frame
// in which one 256 x 256 sprite moves. A full-screen background under the tree counts what is
// redrawn: it is drawn once for each dirty rectangle.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "presentation/display/draw_target.h"
#include "presentation/display/multi_rects.h"
#include "presentation/sprite/sprite.h"
#include "raster/bg.h"

namespace {

constexpr int kW = 800, kH = 600;

class FillSprite : public VeskSprite {
 public:
  explicit FillSprite(std::uint32_t rgb) : rgb_(rgb) { SetFlags(VESK_JOB_SPRITE | VESK_JOB_PAINTS); }
  void Draw(IGBg* image, SpriteDrawState* st, const BgRect* rect) override {
    const std::int32_t x = static_cast<std::int32_t>(st->position.x - st->offset.x);
    const std::int32_t y = static_cast<std::int32_t>(st->position.y - st->offset.y);
    const BgRect box{x, y, x + st->size.width, y + st->size.height};
    image->FillRect(rgb_, st->opacity, &box, rect, BG_BLEND_NORMAL);
  }

 private:
  std::uint32_t rgb_;
};

// Adds up the dirty rectangles it is drawn in.
class Background : public FillSprite {
 public:
  Background() : FillSprite(0x203040) { SetSize(kW, kH); }
  void Draw(IGBg* image, SpriteDrawState* st, const BgRect* rect) override {
    FillSprite::Draw(image, st, rect);
    ++rects;
    pixels += std::int64_t{rect->right - rect->left} * (rect->bottom - rect->top);
  }
  std::int64_t rects = 0, pixels = 0;
};

struct Scene {
  ref_ptr<VeskRootJob> root;
  ref_ptr<Background> background;
  ref_ptr<FillSprite> mover;
  std::vector<ref_ptr<VeskSprite>> sprites;

  Scene() {
    static bool installed = [] {
      InstallRasterClasses();
      InstallDisplayClasses();
      return CreateInterfaceMng() == S_OK;
    }();
    (void)installed;
    root = ref_ptr<VeskRootJob>(new VeskRootJob());
    const BgSize size{kW, kH};
    root->ResizeScreen(&size);
    background = ref_ptr<Background>(new Background());
    root->AddChild(background.get(), 0);
    // 20 groups of 10: a plain sprite that places its group, each child painting a box.
    std::mt19937 rng(7);
    for (int g = 0; g < 20; ++g) {
      ref_ptr<VeskSprite> group(new VeskSprite());
      group->SetPosition(static_cast<int>(rng() % 600), static_cast<int>(rng() % 450), 0);
      root->AddChild(group.get(), 1 + g);
      sprites.push_back(group);
      for (int k = 0; k < 9; ++k) {
        ref_ptr<VeskSprite> s(new FillSprite(rng() & 0xFFFFFF));
        s->SetPosition(static_cast<int>(rng() % 150), static_cast<int>(rng() % 100), 0);
        s->SetSize(16 + static_cast<int>(rng() % 64), 16 + static_cast<int>(rng() % 48));
        s->SetAlpha(static_cast<std::uint8_t>(128 + rng() % 128));
        group->AddChild(s.get(), k);
        sprites.push_back(s);
      }
    }
    mover = ref_ptr<FillSprite>(new FillSprite(0xFFFFFF));
    mover->SetSize(256, 256);
    mover->SetPosition(100, 100, 0);
    root->AddChild(mover.get(), 100);
    // 20 groups + 180 boxes = 200 sprites, with the mover and the background 202.
    for (int i = 0; i < 3; ++i) root->FramePass();
  }
  ~Scene() { root->FlushPass(); }
};

void BM_MemcpyFrame(benchmark::State& state) { bench_support::MemcpyFrame(state, kW, kH); }
BENCHMARK(BM_MemcpyFrame);

// Nothing moves: the pass only collects, updates the draw states and compares them.
void BM_FramePassStill(benchmark::State& state) {
  Scene scene;
  scene.background->rects = scene.background->pixels = 0;
  std::int64_t presented = 0;
  for (auto _ : state) {
    scene.root->FramePass();
    presented += scene.root->GetFrameDirtyRects()->GetCount();
  }
  state.counters["sprites"] = static_cast<double>(scene.root->GetDrawList().size());
  state.counters["redrawn_px"] = static_cast<double>(scene.background->pixels);
  state.counters["rects"] = static_cast<double>(scene.background->rects + presented);
}
BENCHMARK(BM_FramePassStill);

// One 256 x 256 sprite moves by (3, 2) each pass (back and forth): its old and new rectangles
// on the 16 x 32 grid are redrawn.
void BM_FramePassOneMoving(benchmark::State& state) {
  Scene scene;
  scene.background->rects = scene.background->pixels = 0;
  std::int64_t expected = 0, passes = 0;
  int step = 0;
  for (auto _ : state) {
    const int from = step % 40 < 20 ? step % 20 : 20 - step % 20;
    const int to = (step + 1) % 40 < 20 ? (step + 1) % 20 : 20 - (step + 1) % 20;
    ++step;
    scene.mover->SetPosition(100 + 3 * to, 100 + 2 * to, 0);
    scene.root->FramePass();
    state.PauseTiming();
    VeskMultiRects grid;
    const BgRect bounds{0, 0, kW, kH};
    const BgSize cell{16, 32};
    grid.SetGrid(&bounds, &cell);
    const BgRect a{100 + 3 * from, 100 + 2 * from, 356 + 3 * from, 356 + 2 * from};
    const BgRect b{100 + 3 * to, 100 + 2 * to, 356 + 3 * to, 356 + 2 * to};
    grid.AddRect(&a);
    grid.AddRect(&b);
    for (int i = 0; i < grid.GetCount(); ++i) {
      const BgRect& r = grid.GetRects()[i];
      expected += std::int64_t{r.right - r.left} * (r.bottom - r.top);
    }
    ++passes;
    state.ResumeTiming();
  }
  state.counters["redrawn_px"] =
      benchmark::Counter(static_cast<double>(scene.background->pixels) / static_cast<double>(passes));
  state.counters["grid_px"] =
      benchmark::Counter(static_cast<double>(expected) / static_cast<double>(passes));
  state.counters["rects"] =
      benchmark::Counter(static_cast<double>(scene.background->rects) / static_cast<double>(passes));
}
BENCHMARK(BM_FramePassOneMoving);

}  // namespace

BENCHMARK_MAIN();
