// For tests: widgets in a root job with an 800 x 600 screen, fed by the mouse and keyboard of a
// headless window; Step(t) runs one frame step at engine time t.
#pragma once
#include "core/root_job.h"
#include "presentation/display/draw_target.h"
#include "raster/bg.h"
#include "test_support/input_test_env.h"

class WidgetSceneTest : public InputTestEnv {
 protected:
  void SetUp() override {
    InstallRasterClasses();
    InstallDisplayClasses();
    InputTestEnv::SetUp();
    root_ = ref_ptr<VeskRootJob>(new VeskRootJob);
    const BgSize size{800, 600};
    ASSERT_EQ(root_->ResizeScreen(&size), S_OK);
    const BgRect screen{0, 0, 800, 600};
    root_->SetScreenRects(&screen, &screen);
    root_->SetInputDevices(mouse_.get(), input_.get());
  }
  void TearDown() override {
    root_->FlushPass();
    root_.Reset();
    InputTestEnv::TearDown();
  }
  // Input, then the frame pass.
  void Step(int t) {
    Frame(t);
    root_->FramePass();
  }
  VeskJob* Focus() { return root_->GetFocusJob(); }

  ref_ptr<VeskRootJob> root_;
};
