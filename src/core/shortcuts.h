// Waiting through frame steps of the current application, and the scene-fade sequence on the
// display's scene fader. Every one of them may end by VeskAppQuitException.
#pragma once
#include <cstdint>

#include "core/display.h"

// The display's scene fader; null without a display.
IGSceneFader* SceneFader();
// One frame step of the current application (nothing without one).
void YieldFrame();
// Frame steps until ms of engine time have passed since the call; none for 0 or less, or
// without a current application.
void WaitTime(int ms);
// A frame step, then the scene fader freezes the present screen, then a frame step.
void PrepareSceneFade();
// A frame step, the fade starts, a frame step; the caller's own loop runs it on.
void StartSceneFade(IGFaderPlugin* plugin, std::uint32_t ms);
// As StartSceneFade, then frame steps until the fade has ended.
void RunSceneFade(IGFaderPlugin* plugin, std::uint32_t ms);
// A frame step, the running fade ends at once, a frame step.
void FinishSceneFade();
