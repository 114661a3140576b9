// Which backend the platform layer serves: the real one (SDL2: windows, message boxes, audio)
// or the headless one, which needs no display and behaves deterministically for tests.
//
// Headless when UseHeadless(true) was called; until a call, when the environment variable
// VESK_HEADLESS is "1" at the first query. Tests call UseHeadless() before touching anything
// that would show something; the game and the end-to-end runs use the variable.
#pragma once

namespace platform {

bool IsHeadless();
void UseHeadless(bool on = true);

}  // namespace platform
