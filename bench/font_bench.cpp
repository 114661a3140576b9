// Glyphs of the start-up font set (16-pixel proportional gothic, white face with a one-pixel
// edge): 400 different kanji rendered and decorated with a cold cache, the same 400 served from
// the cache, and SDL_ttf rendering the same glyphs of the same face at the same size, blended
// with a one-pixel outline, its glyph cache flushed each pass.
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/interface_mng.h"
#include "platform/glyph.h"
#include "platform/sjis.h"
#include "presentation/text/startup_fonts.h"
#include "storage/storage_classes.h"

namespace {

constexpr int kGlyphs = 400;
constexpr int kSize = 16;

// The first kGlyphs kanji of the first level, in code order.
const std::vector<std::uint16_t>& Codes() {
  static const std::vector<std::uint16_t> codes = [] {
    std::vector<std::uint16_t> c;
    for (unsigned code = 0x889F; c.size() < kGlyphs; ++code) {
      if (platform::IsSjisTrail(code & 0xFF) && platform::SjisCodeToUnicode(code) != 0)
        c.push_back(static_cast<std::uint16_t>(code));
    }
    return c;
  }();
  return codes;
}

IGFontMaker* Maker() {
  static IGFontMaker* maker = [] {
    InstallStorageClasses();
    InstallRasterClasses();
    InstallTextClasses();
    CreateInterfaceMng();
    ref_ptr<IGFontMaker> m;
    CreateStartupFontMaker(m);  // filed in the registry, which keeps it
    return m.get();
  }();
  return maker;
}

int RenderAll(IGFontMaker* maker) {
  int pixels = 0;
  for (std::uint16_t code : Codes()) {
    IGBg* image = nullptr;
    if (FAILED(maker->GetFont(code, FONTID_System16, &image, nullptr, nullptr))) continue;
    std::int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    pixels += w * h;
    image->Release();
  }
  return pixels;
}

void BM_FontMakerMiss(benchmark::State& state) {
  IGFontMaker* maker = Maker();
  for (auto _ : state) {
    maker->ClearCache();
    maker->SetCacheLimit(1000);
    benchmark::DoNotOptimize(RenderAll(maker));
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_FontMakerMiss)->Unit(benchmark::kMicrosecond);

void BM_FontMakerHit(benchmark::State& state) {
  IGFontMaker* maker = Maker();
  maker->ClearCache();
  maker->SetCacheLimit(1000);
  RenderAll(maker);
  for (auto _ : state) benchmark::DoNotOptimize(RenderAll(maker));
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_FontMakerHit)->Unit(benchmark::kMicrosecond);

void BM_SdlTtfOutlined(benchmark::State& state) {
  if (TTF_WasInit() == 0 && TTF_Init() != 0) {
    state.SkipWithError("TTF_Init failed");
    return;
  }
  const std::string file = platform::FindFaceFile(SJ("ＭＳ Ｐゴシック"));
  TTF_Font* font = TTF_OpenFont(file.c_str(), kSize);  // points at 72 dpi: the em in pixels
  if (!font) {
    state.SkipWithError("TTF_OpenFont failed");
    return;
  }
  std::vector<Uint32> chars;
  for (std::uint16_t code : Codes()) chars.push_back(platform::SjisCodeToUnicode(code));
  const SDL_Color white{255, 255, 255, 255};
  for (auto _ : state) {
    TTF_SetFontOutline(font, 1);  // also empties SDL_ttf's glyph cache
    int pixels = 0;
    for (Uint32 ch : chars) {
      SDL_Surface* s = TTF_RenderGlyph32_Blended(font, ch, white);
      if (!s) continue;
      pixels += s->w * s->h;
      SDL_FreeSurface(s);
    }
    benchmark::DoNotOptimize(pixels);
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  TTF_CloseFont(font);
}
BENCHMARK(BM_SdlTtfOutlined)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
