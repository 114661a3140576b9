// Stand-in until the settings screen exists: closes at once.
#include "adv/game/config_screen.h"

int RunConfigScreen(const std::string&, bool) { return 0; }
