// Input scripts of any shape: the reader never fails badly, and what it accepts replays on the
// headless backend without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/input_script.h"
#include "platform/time_source.h"

namespace {

// Everything a script waits for shows at once, at a point derived from what it names, so that
// waits and clicks replay instead of holding the run.
class EverythingShows : public platform::ScriptProbe {
 public:
  bool Find(const std::string& what, int* x, int* y) override {
    *x = static_cast<int>(what.size() * 37 % 800);
    *y = static_cast<int>(what.size() * 11 % 600);
    return true;
  }
  void Dump(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<platform::ScriptEvent> events;
  std::string error;
  if (!platform::ParseInputScript(text, &events, &error)) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  for (std::size_t i = 1; i < events.size(); ++i)
    if (events[i].time < events[i - 1].time) std::abort();
  platform::ScopedVirtualClock clock;
  platform::HeadlessBackend backend;
  platform::ScopedBackend scope(backend);
  EverythingShows probe;
  platform::SetScriptProbe(&probe);
  auto window = backend.CreateNativeWindow("fuzz", 0, 0, 800, 600);
  window->Show(true);
  backend.Feed(std::move(events));
  platform::Msg m;
  for (int guard = 0; !backend.ScriptDone() && guard < 100000; ++guard) {
    while (backend.PeekMessage(&m)) backend.DispatchMessage(m);
    backend.WaitMessage(0x7FFFFFFF);
  }
  while (backend.PeekMessage(&m)) backend.DispatchMessage(m);
  platform::SetScriptProbe(nullptr);
  return 0;
}
