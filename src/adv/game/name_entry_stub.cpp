// Stand-in until the name entry exists: nothing is asked.
#include "adv/game/director.h"

bool AvgDirector::RunNameEntry() { return true; }
