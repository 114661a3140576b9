// Stand-in until the save/load screen exists: closes at once without a load.
#include "adv/game/save_load_screen.h"

bool RunSaveLoadScreen(int) { return true; }
