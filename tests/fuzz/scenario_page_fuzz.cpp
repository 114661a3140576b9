// Feeds an arbitrary scenario table to page building: every row of the file (up to a limit)
// is built into one page in turn, as the run builds them, with the lasting effects aged against
// label changes in between.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics.h"
#include "core/ref_ptr.h"
#include "platform/backend.h"
#include "scenario/scenario.h"
#include "storage/mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 15)) return 0;
  platform::UseHeadless();
  g_WarningBox.enabled = false;

  ref_ptr<VeskScenario> player(new VeskScenario());
  player->InitPageState();
  ref_ptr<IGStream> s(new VeskMemStream());
  s->Write(data, static_cast<std::uint32_t>(size));
  s->Seek(0);
  if (FAILED(player->AppendFile(s.get(), "fuzz"))) return 0;
  if (FAILED(player->Go("__label_0__"))) std::abort();
  CallStackLevel* level = player->CurrentLevel();
  const std::int32_t rows = level->file->table.GetRaw()->RowCount();
  for (std::int32_t row = 1; row < rows && row < 400; ++row) {
    level->row = row;
    IGCDBNode* page = player->GetPageNode();
    if (player->BuildPage(page, page) != S_OK) std::abort();
    page->GetNode("effect/continual")->GetNode("e")->CopyFrom(page->GetNode("effect/line/0"));
    if (row % 7 == 0) player->UpdateSequenceInfo();
  }
  return 0;
}
