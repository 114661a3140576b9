// Loading one 800 x 600 picture with alpha (an opaque figure with soft edges on a transparent
// ground, shaded, with flat areas and fine stripes): from ".pgx" (LZSS) through our loader, from
// PNG through our loader, and from the same PNG by libpng alone into a buffer, in one run; then a
// file load through the image manager without and with a cache hit.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "modules/picture/picture_loaders.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "presentation/image/bg_loader.h"
#include "presentation/image/bg_mng.h"
#include "presentation/image/picture_packer.h"
#include "storage/mem_stream.h"
#include "storage/storage_classes.h"

namespace {

constexpr std::uint32_t kW = 800, kH = 600;

PgxPicture Figure() {
  PgxPicture p;
  p.width = kW;
  p.height = kH;
  p.hasAlpha = true;
  p.pixels.resize(std::size_t(kW) * kH);
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      const double dx = (x - 400.0) / 260.0, dy = (y - 330.0) / 250.0;
      const double d = std::sqrt(dx * dx + dy * dy);
      // d is the elliptical distance, 1 on the rim, and the factor 60 makes the soft edge a thin
      // band: d = 0.99 gives edge 0.6 and alpha 153, while any d below about 0.983 is fully
      // opaque.
      const double edge = std::clamp((1.0 - d) * 60.0, 0.0, 1.0);
      const auto a = static_cast<std::uint32_t>(edge * 255.0 + 0.5);
      // y / 8 reaches at most 74, so red stays between 126 and 200; green cycles through 150..189
      // every 640 columns (40 steps of 16); blue flips every 40 columns.
      std::uint32_t r = 200 - (y / 8), g = 150 + (x / 16) % 40, b = (x / 40 % 2) ? 90 : 120;
      if (y > 300 && y < 340 && x % 4 < 2) r = g = b = 40;  // a striped band
      if (std::abs(dx) < 0.2 && dy < -0.3) r = g = b = 240;  // a flat highlight
      // Fully clear pixels are stored as 0 and lose their colour, so the clear ground is one flat
      // value.
      p.pixels[std::size_t(y) * kW + x] = a ? a << 24 | r << 16 | g << 8 | b : 0;
    }
  }
  return p;
}

struct Fixture {
  // Builds the test picture in memory, an ellipse centred at (400, 330) with radii 260 and 250,
  // opaque inside and clear outside, with shading, stripes and a flat patch.
  Fixture() {
    platform::UseHeadless();
    InstallStorageClasses();
    InstallRasterClasses();
    InstallImageClasses();
    CreateInterfaceMng();
    // Registration takes the interface manager, so CreateInterfaceMng must run first; both
    // encodings are made from the same generated picture.
    RegisterPictureLoaders(GetInterfaceMng());
    const PgxPicture picture = Figure();
    pgx = WritePgx(picture, true);
    png = EncodePng(picture);
    dir = std::filesystem::temp_directory_path() / "vesk_picture_bench";
    std::filesystem::create_directories(dir);
    // Only the .pgx goes to disk, for the image-manager benchmarks; the PNG stays in memory.
    platform::WriteFileAtomically((dir / "figure.pgx").string(), pgx.data(), pgx.size());
  }
  ~Fixture() {
    // The error_code overload keeps a failed removal from throwing out of the destructor at exit.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::vector<std::uint8_t> pgx, png;
  std::filesystem::path dir;
};

// Built on the first call and kept until exit, so encoding and file writing happen once; each
// benchmark calls Data() before its timing loop, so that work is never timed.
Fixture& Data() {
  static Fixture f;
  return f;
}

// Each pass wraps the bytes in a new memory stream, so the stream's set-up is timed with the
// decode and every load starts at offset 0; the decoded picture is released each pass, and
// file_bytes reports the encoded size beside the time.
void LoadWith(benchmark::State& state, const GUID& clsid, std::vector<std::uint8_t>& file) {
  ref_ptr<IGBgLoader> loader;
  if (FAILED(CreateByClassId(clsid, loader))) return state.SkipWithError("no loader");
  for (auto _ : state) {
    ref_ptr<IGStream> s(new VeskMemStream(file.data(), static_cast<std::uint32_t>(file.size())));
    IGBg* bg = nullptr;
    if (FAILED(loader->Load(s.get(), &bg, 0))) return state.SkipWithError("load failed");
    benchmark::DoNotOptimize(bg->GetPixels());
    bg->Release();
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

void BM_PgxLoader(benchmark::State& state) { LoadWith(state, CLSID_VeskBgLoaderPgx, Data().pgx); }
void BM_PngLoader(benchmark::State& state) { LoadWith(state, CLSID_VeskBgLoaderPng, Data().png); }

// The peer: libpng's own decoding of the same PNG into a buffer made once.
void BM_LibpngDecode(benchmark::State& state) {
  const std::vector<std::uint8_t>& file = Data().png;
  // One buffer of 800 x 600 four-byte pixels, matching the BGRA output, reused by every pass.
  std::vector<std::uint32_t> out(std::size_t(kW) * kH);
  for (auto _ : state) {
    png_image image;
    // libpng's simplified API needs a zeroed png_image with its version set before each read.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return state.SkipWithError("png");
    image.format = PNG_FORMAT_BGRA;
    // A row stride of 0 lets libpng use the stride implied by the width; BGRA output needs no
    // colormap.
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return state.SkipWithError("png");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}

// With clear set, the manager's cache is emptied before each load, so every pass reads and decodes
// the file; without it, loads after the first may be served from the cache.
void LoadFile(benchmark::State& state, bool clear) {
  ref_ptr<IGBgMng> mng;
  if (FAILED(CreateByClassId(CLSID_VeskBgMng, mng))) return state.SkipWithError("no manager");
  const std::string path = (Data().dir / "figure.pgx").string();
  for (auto _ : state) {
    if (clear) mng->ClearCache();
    IGBg* bg = nullptr;
    if (FAILED(mng->LoadFile(path.c_str(), &bg, 5))) return state.SkipWithError("load failed");
    bg->Release();
  }
}

void BM_LoadFileUncached(benchmark::State& state) { LoadFile(state, true); }
void BM_LoadFileCacheHit(benchmark::State& state) { LoadFile(state, false); }

BENCHMARK(BM_PgxLoader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngLoader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFileUncached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadFileCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
