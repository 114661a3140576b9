// A 200-character page of the start-up font set (IPA Gothic, white with a one-pixel edge) with a
// warm glyph cache: laid out and rendered into one picture (RenderToBg), and laid out and drawn
// onto an 800 × 600 screen by the frame pass, each beside a memcpy of one 800 × 600 frame in the
// same run (the budget is three such copies).
#include <benchmark/benchmark.h>
#include "text_bench_env.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/sjis.h"
#include "presentation/display/draw_target.h"
#include "presentation/sprite/sprite_classes.h"
#include "presentation/text/startup_fonts.h"
#include "presentation/text/text_sprite.h"
#include "storage/storage_classes.h"

namespace {

// 200 characters: kana, kanji and punctuation, with a ruby; no colour tag, whose glyphs are
// rendered past the cache.
const std::string& Page() {
  static const std::string page = [] {
    std::string utf8 =
        "「吾輩は猫である。名前はまだ無い」どこで生れたかとんと<見当=けんとう>"
        "がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。"
        "吾輩はここで始めて人間というものを見た。しかもあとで聞くとそれは書生という人間中で"
        "一番獰悪な種族であったそうだ。この書生というのは時々我々を捕えて煮て食うという話である。"
        "しかしその当時は何という考もなかったから別段恐しいとも思わなかった。ただ彼の掌に載せ";
    return platform::ToSjis(utf8);
  }();
  return page;
}

void Setup() { SetupTextBench(); }

std::size_t CountGlyphs(VeskTextSprite& t) {
  std::size_t n = 0;
  for (const VeskTextCell& c : t.Cells()) n += !(c.flags & (VESK_CELL_BREAK | VESK_CELL_RUBY));
  return n;
}

void BM_FrameMemcpy(benchmark::State& state) {
  std::vector<std::uint32_t> a(800 * 600, 0x12345678u), b(800 * 600);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 800 * 600 * 4);
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

void BM_TextPageRenderToBg(benchmark::State& state) {
  Setup();
  ref_ptr<VeskTextSprite> t(new VeskTextSprite);
  t->SetSize(600, 150);
  t->SetMargin(8, 14, 8, 8);
  t->AddMarkupText(Page().c_str());  // warms the glyph cache
  for (auto _ : state) {
    t->ClearText();
    t->AddMarkupText(Page().c_str());
    IGBg* image = nullptr;
    t->RenderToBg(&image);
    benchmark::DoNotOptimize(image);
    image->Release();
  }
  state.counters["chars"] = static_cast<double>(CountGlyphs(*t));
}
BENCHMARK(BM_TextPageRenderToBg)->Unit(benchmark::kMicrosecond);

// The page put up on screen at once: append, lay out, realise the glyph sprites and draw them
// (two frame passes: glyph sprites join the tree at the pass after their cells').
void BM_TextPageOnScreen(benchmark::State& state) {
  Setup();
  ref_ptr<VeskRootJob> root(new VeskRootJob);
  const BgSize screen{800, 600};
  root->ResizeScreen(&screen);
  ref_ptr<VeskTextSprite> t(new VeskTextSprite);
  t->SetSize(600, 150);
  t->SetMargin(8, 14, 8, 8);
  t->SetPosition(100, 420, 0);
  root->AddChild(t.get(), 0);
  for (auto _ : state) {
    t->ClearText();
    t->AddMarkupText(Page().c_str());
    root->FramePass();
    root->FramePass();
  }
  state.counters["chars"] = static_cast<double>(CountGlyphs(*t));
  root->FlushPass();
}
BENCHMARK(BM_TextPageOnScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
