// What an empty stage costs: a second of virtual time on the headless backend (against the 5%
// of a real second it may take), and ten real seconds of a still stage in a real window on SDL's
// dummy video driver, measured with getrusage (against 2% of one core), with the bytes the
// still frames handed to the output (none expected).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <functional>

#include "app/app.h"
#include "core/interface_mng.h"
#include "core/shortcuts.h"
#include "platform/display_output.h"
#include "platform/headless/headless_backend.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/time_source.h"
#include "presentation/display/display.h"
#include "presentation/display/draw_target.h"
#include "presentation/fade/scene_fader.h"
#include "presentation/image/bg_mng.h"
#include "presentation/text/font_maker.h"
#include "raster/bg.h"
#include "sound/pcm_device.h"

namespace {

class BenchApp : public VeskApp {
 public:
  std::function<void(BenchApp&)> loop;
  void MainLoop() override { loop(*this); }
};

// Runs `loop` as the app's main loop. The app is held inside an inner block so that its reference
// is dropped before `ReleaseInterfaceMng`. `accelerated` sets `use_d3d` in the descriptor.
void RunApp(std::function<void(BenchApp&)> loop, bool accelerated = false) {
  InstallEngineClasses();
  CreateInterfaceMng();
  {
    AppDescriptor descriptor;
    descriptor.module_folder = VESK_MODULE_DIR;
    descriptor.use_d3d = accelerated;
    ref_ptr<BenchApp> app(new BenchApp);
    app->SetDescriptor(&descriptor, nullptr);
    // `loop` must be in place before `Run`, since `Run` reaches `MainLoop`, which calls it.
    app->loop = std::move(loop);
    app->Run();
  }
  ReleaseInterfaceMng();
}

// Adds user and system CPU time of the whole process, in seconds: 1 s user plus 250000 µs system
// gives 1.25.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

void BM_HeadlessVirtualSecond(benchmark::State& state) {
  platform::ScopedVirtualClock clock(1000);
  platform::HeadlessBackend backend;
  platform::ScopedBackend scope(backend);
  std::int64_t frames = 0;
  RunApp([&](BenchApp&) {
    // Ten frames are spent before timing, so the app's first frames fall outside the measured
    // loop.
    for (int i = 0; i < 10; ++i) YieldFrame();
    for (auto _ : state) {
      const std::uint32_t start = platform::NowMs();
      // The unsigned subtraction stays correct even if the 32-bit millisecond count wraps between
      // `start` and now.
      while (platform::NowMs() - start < 1000) {
        YieldFrame();
        ++frames;
      }
    }
  });
  // `frames` sums over every iteration, so dividing by the iteration count gives frames per
  // virtual second.
  state.counters["frames_per_virtual_s"] = benchmark::Counter(static_cast<double>(frames) / state.iterations());
}
BENCHMARK(BM_HeadlessVirtualSecond)->Unit(benchmark::kMillisecond);

void BM_StillStageRealWindow(benchmark::State& state) {
  // The last argument 0 keeps a driver already named in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::unique_ptr<platform::Backend> sdl = platform::OpenSdlBackend();
  if (!sdl) {
    state.SkipWithError("SDL's dummy video driver does not open");
    return;
  }
  platform::ScopedBackend scope(*sdl);
  double cpu_share = 0, uploaded = 0, frames = 0;
  RunApp([&](BenchApp& app) {
    for (int i = 0; i < 20; ++i) YieldFrame();
    // The display is taken as `VeskDisplayDx9` to reach its output's count of uploaded bytes.
    auto* display = static_cast<VeskDisplayDx9*>(app.GetDisplay());
    for (auto _ : state) {
      const std::uint64_t bytes = display->GetOutput()->UploadedBytes();
      const double cpu = CpuSeconds();
      const std::uint32_t start = platform::NowMs();
      std::int64_t n = 0;
      while (platform::NowMs() - start < 10000) {
        YieldFrame();
        ++n;
      }
      // Uses the time actually elapsed, which can exceed 10 s by the frame that crossed the limit.
      const double wall = (platform::NowMs() - start) / 1000.0;
      // CPU seconds over wall seconds as a percentage: 0.15 s of CPU over 10.0 s gives 1.5.
      cpu_share = (CpuSeconds() - cpu) / wall * 100.0;
      uploaded = static_cast<double>(display->GetOutput()->UploadedBytes() - bytes);
      frames = static_cast<double>(n);
    }
  }, state.range(0) != 0);
  // The counters carry the last iteration's figures; with `Iterations(1)` there is only one.
  state.counters["cpu_percent_of_a_core"] = cpu_share;
  state.counters["uploaded_bytes"] = uploaded;
  state.counters["frames"] = frames;
}
// 0: the window output; 1: the accelerated output.
BENCHMARK(BM_StillStageRealWindow)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
