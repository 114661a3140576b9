// The game's two system menus.
#pragma once

// The toolbar's system menu; returns when it has closed.
void RunToolbarSystemMenu();
// The right-button menu; returns when it has closed.
void RunContextSystemMenu();
