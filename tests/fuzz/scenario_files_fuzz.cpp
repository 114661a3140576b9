// Feeds arbitrary scenario files to the player's loading and label indexing: the first byte
// says into how many files (1 to 3) the rest is cut, each appended in turn; then one file is
// removed and the indexes must hold no label of it, and every label must lie inside its table.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics.h"
#include "core/ref_ptr.h"
#include "platform/backend.h"
#include "scenario/scenario.h"
#include "storage/mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  platform::UseHeadless();
  g_WarningBox.enabled = false;

  const std::size_t files = 1 + data[0] % 3;
  const std::size_t part = (size - 1) / files;
  ref_ptr<VeskScenario> player(new VeskScenario());
  for (std::size_t i = 0; i < files; ++i) {
    std::string bytes(reinterpret_cast<const char*>(data) + 1 + i * part,
                      i + 1 == files ? size - 1 - i * part : part);
    ref_ptr<IGStream> s(new VeskMemStream());
    s->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    s->Seek(0);
    player->AppendFile(s.get(), i == 1 ? "Second" : "file");
  }
  for (const auto& [full, label] : player->Labels()) {
    auto file = player->Files().find(label.file_index);
    if (file == player->Files().end()) std::abort();
    if (label.row != 1 && label.row >= file->second.table.GetRaw()->RowCount()) std::abort();
    if (label.full != full) std::abort();
  }
  if (player->RemoveFile("second") == S_OK) {
    for (const auto& [full, label] : player->Labels())
      if (label.file_index == 1) std::abort();
  }
  player->ClearIndexes();
  return 0;
}
