// Runs an arbitrary scenario file: first every row in check mode (as the script check does),
// then the file from its start with a director that answers every page and menu and stops the
// run after a fixed number of its calls (every loop of a scenario passes a label row, whose
// chapter title is such a call).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics.h"
#include "core/ref_ptr.h"
#include "platform/backend.h"
#include "scenario/scenario.h"
#include "storage/mem_stream.h"

namespace {

struct StepLimit {};

class Director : public VeskUnknown<IGScDirector> {
 public:
  HRESULT Init(IGScPlayer*) override { return S_OK; }
  HRESULT Shutdown() override { return S_OK; }
  HRESULT WriteSaveInfo(IGCDBNode*) override { return S_OK; }
  VESK_SC_SEQ_RESULT PlayTextPage() override { return Step(); }
  HRESULT ShowChapterTitle(const char*) override { return Step(); }
  VESK_SC_SEQ_RESULT PlayMenuPage(IGCDBNode* menu) override {
    IGCDBDataLongArray* order = menu->GetLongArray("menu_info/order");
    menu->GetLong("result/id")->Set(order->GetCount() ? order->Get(calls_ % order->GetCount()) : 0);
    return Step();
  }
  HRESULT CheckPage(IGScPlayer*, IGCDBNode*, IGStream*) override { return S_OK; }
  VESK_SC_SEQ_RESULT ExecCommand(IGCDBNode*) override { return Step(); }
  HRESULT RunHistory(IGCDBNode*, std::int32_t) override { return S_OK; }
  void OnConfigChanged() override {}

 private:
  VESK_SC_SEQ_RESULT Step() {
    if (++calls_ > 300) throw StepLimit();
    return SC_SEQ_CONTINUE;
  }
  std::int32_t calls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 14)) return 0;
  platform::UseHeadless();
  g_WarningBox.enabled = false;

  ref_ptr<IGCDBNode> system(new VeskCDBNode());
  ref_ptr<VeskScenario> player(new VeskScenario());
  if (player->Initialize(system.get(), false) != S_OK) std::abort();
  player->DefineFlag("a", true, 1, true);
  player->DefineFlag("$g", false, 0, true);
  ref_ptr<IGStream> s(new VeskMemStream());
  s->Write(data, static_cast<std::uint32_t>(size));
  s->Seek(0);
  if (FAILED(player->AppendFile(s.get(), "fuzz"))) return 0;

  if (FAILED(player->Go("__label_0__"))) std::abort();
  const std::int32_t rows = player->CurrentLevel()->file->table.GetRaw()->RowCount();
  for (std::int32_t row = 1; row < rows && row < 400; ++row) {
    player->CurrentLevel()->row = row;
    if (player->ClassifyLine() == SC_ROW_COMMAND) player->ExecCommand(true);
    if (player->IsCallStackEmpty() || player->CurrentLevel()->row != row) std::abort();  // check mode moves nothing
  }

  player->Restart("__label_0__");
  ref_ptr<Director> director(new Director());
  try {
    player->Run(director.get());
  } catch (const StepLimit&) {
  }
  if (player->GetRunDepth() != 0 || player->GetDirector() != nullptr) std::abort();
  return 0;
}
