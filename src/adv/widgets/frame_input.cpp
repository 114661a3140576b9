/*
 * Collects the mouse and key devices a widget reads in one frame. The job's root is tried first;
 * the application's singletons fill whichever device is still missing. Pointer then reads the
 * position from the mouse, else from the input, else gives (0, 0).
 */
#include "adv/widgets/frame_input.h"

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/root_job.h"

BgPoint FrameInput::Pointer() {
  const platform::Point* p = mouse ? mouse->GetPosition() : input ? input->GetMousePoint() : nullptr;
  return p ? BgPoint{p->x, p->y} : BgPoint{0, 0};
}

FrameInput GetFrameInput(VeskJob* job) {
  FrameInput devices;
  if (VeskRootJob* root = job ? job->GetRoot() : nullptr) {
    IGMouse* mouse = nullptr;
    IGInput* input = nullptr;
    root->GetInputDevices(&mouse, &input);
    devices.mouse = ref_ptr<IGMouse>(mouse);
    devices.input = ref_ptr<IGInput>(input);
    if (mouse) mouse->Release();
    if (input) input->Release();
  }
  // Also reached when job is null or has no root, so a widget outside any tree still gets the
  // application's devices.
  if (!devices.input) devices.input = ref_ptr<IGInput>(VeskIfSingleton<IGInput>::Get(SID_Input));
  if (!devices.mouse) devices.mouse = ref_ptr<IGMouse>(VeskIfSingleton<IGMouse>::Get(SID_Mouse));
  return devices;
}
