// Stand-in until the logos and the title screen exist: no logos; the title starts a new game
// once, then quits.
#include "adv/game/app_class.h"

void AppClass::ShowLogos() {}
int AppClass::RunTitleScreen(int previousChoice) { return previousChoice == 0 ? 1 : 13; }
