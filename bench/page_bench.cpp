// A text page on the 800 × 600 screen redrawn whole (a background, three stands with alpha, the
// text window's translucent frame picture and a 200-character page of text), and one frame of a page's cross fade,
// each beside a memcpy of one 800 × 600 frame in the same run. Budgets: the redraw 12 copies, the
// cross-fade frame 8.
#include <benchmark/benchmark.h>
#include "text_bench_env.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/sjis.h"
#include "presentation/display/draw_target.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/image/bg_mng.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_classes.h"
#include "presentation/text/startup_fonts.h"
#include "presentation/text/text_sprite.h"
#include "storage/storage_classes.h"

namespace {

constexpr int kW = 800, kH = 600;

void Setup() { SetupTextBench(); }

ref_ptr<IGBg> Picture(int w, int h, bool alpha, std::uint32_t seed) {
  ref_ptr<IGBg> bg = CreateBlankBg(w, h, alpha, false);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Stands: an opaque figure with a soft edge in a clear frame.
      const int edge = std::min({x, y, w - 1 - x, h - 1 - y});
      const std::uint32_t a = !alpha ? 255u : edge < 20 ? 0u : edge < 36 ? static_cast<std::uint32_t>((edge - 20) * 16) : 255u;
      bg->GetRowTable()[y][x] = (a << 24) | (rng() & 0xFFFFFF);
    }
  return bg;
}

const std::string& PageText() {
  static const std::string page = platform::ToSjis(
      "「吾輩は猫である。名前はまだ無い」どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめ"
      "した所でニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見"
      "た。しかもあとで聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。この書生とい"
      "うのは時々我々を捕えて煮て食うという話である。しかしその当時は何という考もなかったから");
  return page;
}

void BM_PageMemcpyFrame(benchmark::State& state) {
  std::vector<std::uint32_t> a(kW * kH, 0x12345678u), b(kW * kH);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kW * kH * 4);
}
BENCHMARK(BM_PageMemcpyFrame)->Unit(benchmark::kMicrosecond);

// Every pass redraws the whole screen: the background's opacity flips between 255 and 254.
void BM_PageFullRedraw(benchmark::State& state) {
  Setup();
  ref_ptr<VeskRootJob> root(new VeskRootJob);
  const BgSize screen{kW, kH};
  root->ResizeScreen(&screen);
  std::vector<ref_ptr<VeskSprite>> sprites;
  ref_ptr<VeskSpriteBg> background(new VeskSpriteBg);
  background->SetImage(Picture(kW, kH, false, 1).get());
  root->AddChild(background.get(), 0);
  for (int i = 0; i < 3; ++i) {
    ref_ptr<VeskSpriteBg> stand(new VeskSpriteBg);
    stand->SetImage(Picture(300, 560, true, 2 + i).get());
    stand->SetPosition(20 + 240 * i, 40, 0);
    root->AddChild(stand.get(), 20 + i);
    sprites.push_back(stand);
  }
  // The window's frame picture: translucent, as the game's window pictures are.
  ref_ptr<IGBg> frame = Picture(760, 160, true, 9);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 760; ++x) frame->GetRowTable()[y][x] = (frame->GetRowTable()[y][x] & 0x00FFFFFF) | 0xC0000000u;
  ref_ptr<VeskSpriteBg> panel(new VeskSpriteBg);
  panel->SetImage(frame.get());
  panel->SetPosition(20, 420, 0);
  root->AddChild(panel.get(), 100);
  ref_ptr<VeskTextSprite> text(new VeskTextSprite);
  text->SetSize(600, 150);
  text->SetMargin(8, 14, 8, 8);
  text->SetPosition(100, 420, 0);
  text->AddMarkupText(PageText().c_str());
  root->AddChild(text.get(), 101);
  for (int i = 0; i < 3; ++i) root->FramePass();
  std::uint8_t alpha = 255;
  for (auto _ : state) {
    alpha = alpha == 255 ? 254 : 255;
    background->SetAlpha(alpha);
    root->FramePass();
  }
  root->FlushPass();
}
BENCHMARK(BM_PageFullRedraw)->Unit(benchmark::kMicrosecond);

// The frame of a plain cross fade halfway, as the scene fader draws it over the whole screen.
void BM_PageCrossFadeFrame(benchmark::State& state) {
  Setup();
  ref_ptr<IGBg> old_picture = Picture(kW, kH, false, 11), new_picture = Picture(kW, kH, false, 12),
                out = Picture(kW, kH, false, 13);
  ref_ptr<SfCrossFade> fade(new SfCrossFade(4));
  fade->Start(1000, old_picture.get());
  fade->Update(1000, 500, new_picture.get());
  const BgRect all{0, 0, kW, kH};
  for (auto _ : state) {
    fade->Draw(out.get(), &all, new_picture.get());
    benchmark::ClobberMemory();
  }
  fade->End();
}
BENCHMARK(BM_PageCrossFadeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
