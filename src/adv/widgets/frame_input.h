// This frame's mouse and keys as the game's widgets read them: the devices of the root a job
// hangs under, else the application's. Either may be missing (a widget outside any tree in a
// test); then nothing reads as pressed and the pointer is at (0, 0).
#pragma once
#include <cstdint>

#include "core/geometry.h"
#include "core/input.h"
#include "core/job.h"
#include "core/mouse.h"
#include "core/ref_ptr.h"

struct FrameInput {
  ref_ptr<IGMouse> mouse;
  ref_ptr<IGInput> input;

  // The logical code's state word.
  std::uint32_t State(int code) { return input ? input->GetKeyState(code) : 0; }
  // Pressed in this frame.
  bool Pressed(int code) { return (State(code) & kKeyPressed) != 0; }
  // The mouse's position, else the one the input copied.
  BgPoint Pointer();
};

FrameInput GetFrameInput(VeskJob* job);
