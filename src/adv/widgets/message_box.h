// Message boxes of the game: a timed notice and a modal yes/no question, both drawn by the
// engine's sprites above the stage and run by stepping frames.
#pragma once
#include "core/geometry.h"

// Shows a notice (Shift-JIS markup) at the given order under the root job until displayMs has
// passed (0: until the player reacts); kind 0 or 1 chooses the box's look.
void ShowNotice(const char* text, int kind, int displayMs, int order);
// Asks a yes/no question (Shift-JIS markup) at the given order; defaultButton 1 Yes, 0 No, -1
// none; position null centres the box on the 800 x 600 screen. True for Yes; a cancel answers No.
bool AskYesNo(const char* text, int defaultButton, int order, const BgPoint* position);
