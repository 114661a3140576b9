// Stand-in until the system menus exist: they close at once.
#include "adv/game/system_menu.h"

void RunToolbarSystemMenu() {}
void RunContextSystemMenu() {}
