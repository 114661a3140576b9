// A headless main window with the engine clock, the mouse and keyboard input, driven frame by
// frame by input scripts on a virtual clock.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/mouse.h"
#include "core/window.h"
#include "platform/headless/headless_backend.h"
#include "platform/time_source.h"

class InputTestEnv : public testing::Test {
 protected:
  // Frame(t) runs at platform time kStart + t, the time t of every script fed before it. The
  // engine clock starts far from 0, so that the first frames are not taken for the time after
  // an activation.
  static constexpr std::uint32_t kStart = 1000;

  void SetUp() override {
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    clock_ = new VeskCounter;
    clock_->Init(100000);
    VeskIfSingleton<IGCounter>::Set(SID_Counter, clock_);  // as the application's Init does
    clock_->Tick();
    window_ = ref_ptr<VeskWindow>(new VeskWindow);
    window_->Create("main", WS_CAPTION | WS_VISIBLE, 100, 50, 800, 600, nullptr, nullptr);
    mouse_ = ref_ptr<VeskMouse>(new VeskMouse);
    mouse_->Init(window_.get());
    GetInterfaceMng()->RegisterInstance(SID_Mouse, mouse_.get());
    input_ = ref_ptr<VeskInput>(new VeskInput);
  }
  void TearDown() override {
    mouse_->Init(nullptr);
    input_.Reset();
    mouse_.Reset();
    window_.Reset();
    ReleaseInterfaceMng();
  }
  void Feed(const char* script) { ASSERT_TRUE(backend_.Feed(script)); }
  // The frame at engine time t: the messages due by then are pumped (each shown to onMessage_
  // first, as a dialog sees them), then the clock, the mouse and the input are updated as the
  // frame step does.
  void Frame(int t, bool active = true) {
    vc_.clock().Set(kStart + static_cast<std::uint32_t>(t));
    platform::Msg m;
    while (backend_.PeekMessage(&m)) {
      if (onMessage_) onMessage_(m);
      backend_.DispatchMessage(m);
    }
    clock_->Tick();
    mouse_->Update(active);
    input_->Update(active);
  }

  platform::ScopedVirtualClock vc_{kStart};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
  VeskCounter* clock_ = nullptr;  // held by the registry
  ref_ptr<VeskWindow> window_;
  ref_ptr<VeskMouse> mouse_;
  ref_ptr<VeskInput> input_;
  std::function<void(const platform::Msg&)> onMessage_;
};
