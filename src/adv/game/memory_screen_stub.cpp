// Stand-in until the gallery exists: nothing to show.
#include "adv/game/memory_screen.h"

void RunGalleryScreen() {}
