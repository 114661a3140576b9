// Stand-in until the choice drum exists: nothing to choose.
#include "adv/game/select_drum.h"

bool RunSelectDrum() { return true; }
