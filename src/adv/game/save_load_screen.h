// The save/load screen.
#pragma once

// mode 0 save, 1 load. Runs until the screen closes: true when it closed without a load, false
// when a save was handed to the scenario player as its pending load (load mode only).
bool RunSaveLoadScreen(int mode);
