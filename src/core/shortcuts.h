// Waiting through frame steps of the current application, and the scene-fade sequence on the
// display's scene fader. Every one of them may end by VeskAppQuitException.
#pragma once
#include <cstdint>

#include "core/display.h"

// The display's scene fader; null without a display.
IGSceneFader* SceneFader();
// One frame step of the current application (nothing without one).
void YieldFrame();
// A frame step after which the caller goes straight on with its next step (a stage being set
// up, a wait for a shake that moves the screen): paced as an ordinary frame even when it draws
// nothing, so that a still screen's growing waits do not hold the steps back. A loop that waits
// for input or for a time must not use it, or an idle screen would not idle.
void StepFrame();
// Frame steps until ms of engine time have passed since the call; none for 0 or less, or
// without a current application.
void WaitTime(int ms);
// The scene-fade sequence: each of its single frame steps is a StepFrame.
// A frame step, then the scene fader freezes the present screen, then a frame step.
void PrepareSceneFade();
// A frame step, the fade starts, a frame step; the caller's own loop runs it on.
void StartSceneFade(IGFaderPlugin* plugin, std::uint32_t ms);
// As StartSceneFade, then frame steps until the fade has ended.
void RunSceneFade(IGFaderPlugin* plugin, std::uint32_t ms);
// A frame step, the running fade ends at once, a frame step.
void FinishSceneFade();
