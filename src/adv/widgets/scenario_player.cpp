/*
 * Keeps the source in a file-local pointer and calls it afresh at each lookup.
 */
#include "adv/widgets/scenario_player.h"

namespace {
ScenarioPlayerSource g_source = nullptr;
}  // namespace

void SetScenarioPlayerSource(ScenarioPlayerSource source) { g_source = source; }

IGScPlayer* GetScenarioPlayer() { return g_source ? g_source() : nullptr; }
