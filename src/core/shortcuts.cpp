#include "core/shortcuts.h"

#include "core/app.h"
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/instance_mng.h"

IGSceneFader* SceneFader() {
  IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(SID_Display);
  return display ? display->GetSceneFader() : nullptr;
}

void YieldFrame() {
  if (IGApp* app = GetCurrentApp()) app->Frame();
}

void StepFrame() {
  NoteChangeIn(0);
  YieldFrame();
}

void WaitTime(int ms) {
  if (ms <= 0) return;
  VeskTimeCounter counter;
  counter.Set(0, 0);
  // Without an application no frame step runs, so the engine clock would never reach ms.
  while (counter.GetTime() < ms && GetCurrentApp()) {
    counter.NoteChangeAt(ms);
    YieldFrame();
  }
}

void PrepareSceneFade() {
  StepFrame();
  if (IGSceneFader* fader = SceneFader()) fader->Start();
  StepFrame();
}

void StartSceneFade(IGFaderPlugin* plugin, std::uint32_t ms) {
  StepFrame();
  if (IGSceneFader* fader = SceneFader()) fader->SetPlugin(plugin, ms);
  StepFrame();
}

void RunSceneFade(IGFaderPlugin* plugin, std::uint32_t ms) {
  StartSceneFade(plugin, ms);
  // The fader may be replaced meanwhile (a new screen size): ask for it each time.
  while (IGSceneFader* fader = SceneFader()) {
    if (!fader->IsRunning()) break;
    YieldFrame();
  }
}

void FinishSceneFade() {
  StepFrame();
  if (IGSceneFader* fader = SceneFader()) fader->Cancel();
  StepFrame();
}
