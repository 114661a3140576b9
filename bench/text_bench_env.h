// Shared set-up of the benchmarks that lay out and draw text: the engine's classes, a clock
// and the start-up font maker, made once per process.
#pragma once
#include "app/app.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "presentation/text/startup_fonts.h"

inline void SetupTextBench() {
  static const bool ready = [] {
    InstallEngineClasses();
    CreateInterfaceMng();
    auto* clock = new VeskCounter;
    clock->Init(0);
    VeskIfSingleton<IGCounter>::Set(SID_Counter, clock);
    ref_ptr<IGFontMaker> maker;
    CreateStartupFontMaker(maker);
    return true;
  }();
  (void)ready;
}
