// The gallery screen.
#pragma once

// What the title loop and the running game do to show the gallery: the screen made, its menu
// run from sub-window 0, its selection run until the player leaves, the screen released.
void RunGalleryScreen();
