// Feeds arbitrary text to the command-row splitter, the effect-tag parser, the emotion markers
// and the scenario text markup: none may crash or loop, and what they give must hold together.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "core/ref_ptr.h"
#include "platform/backend.h"
#include "platform/sjis.h"
#include "scenario/scenario.h"
#include "scenario/scenario_markup.h"

namespace {

class Sink : public IGScTextTarget {
 public:
  HRESULT AddText(const char* text, const char*, std::int32_t) override {
    if (!text) std::abort();
    bytes += std::string(text).size();
    return S_OK;
  }
  std::size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 14)) return 0;
  platform::UseHeadless();
  g_WarningBox.enabled = false;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* c = text.c_str();  // stops at an embedded NUL, as the cells do

  static ref_ptr<VeskScenario> player;
  if (!player) {
    player = ref_ptr<VeskScenario>(new VeskScenario());
    player->InitPageState();
  }

  ScCommandLine line;
  const HRESULT split = SplitCommandLine(c, line, player.get());
  if (split == S_OK && line.command[0] != '$') std::abort();
  if (line.command.size() > kScCommandFieldMax) std::abort();
  for (const std::string& p : line.params)
    if (p.size() > kScCommandFieldMax) std::abort();

  std::vector<ScTextTag> tags;
  ParseTextTags(c, tags, player.get());
  for (const ScTextTag& t : tags)
    if (t.name.empty()) std::abort();

  std::string marked = c;
  ReplaceEmotionMarkers(marked);
  if (marked.size() > std::string(c).size()) std::abort();

  Sink sink;
  AddScenarioText(&sink, c, nullptr);
  return 0;
}
