// The game's one scenario player as the game's windows reach it. The windows are made before the
// player is bound to their director, so they look the player up at each use; the game's
// application object supplies it (tests supply their own).
#pragma once
#include "scenario/sc_player.h"

using ScenarioPlayerSource = IGScPlayer* (*)();

// Null clears the source; GetScenarioPlayer then answers null.
void SetScenarioPlayerSource(ScenarioPlayerSource source);
IGScPlayer* GetScenarioPlayer();
