// For tests of the game's blocking routines (boxes, screens): the game's widget scene as the
// running game has it. The routines reach the root job and the input through the registry, the
// scenario player's cancel action is bound (Escape, the right mouse button), and the current
// application's frame step is one scene step 10 ms further on. Call runs a routine with an input
// script whose times count from the call.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "core/app.h"
#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "platform/virtual_keys.h"

class StepApp : public VeskAppBase {
 public:
  explicit StepApp(std::function<void()> step) : step_(std::move(step)) {}
  void Frame() override {
    CheckQuit();
    step_();
  }

 private:
  std::function<void()> step_;
};

template <class Scene>
class BlockingScene : public Scene {
 protected:
  static constexpr int kFrameMs = 10;
  static constexpr int kCancel = 0x10000020;
  // A routine still waiting this long after its call is ended by a quit.
  static constexpr int kRunLimitMs = 60000;

  void SetUp() override {
    Scene::SetUp();
    if (!this->root_) return;
    GetInterfaceMng()->RegisterInstance(SID_RootJob, this->root_.get());
    GetInterfaceMng()->RegisterInstance(SID_Input, this->input_.get());
    this->input_->AddKey(kCancel, VK_ESCAPE);
    this->input_->AddKey(kCancel, VK_RBUTTON);
    app_ = ref_ptr<StepApp>(new StepApp([this] {
      this->Step(now_ += kFrameMs);
      if (onFrame_) onFrame_();
      if (now_ > callTime_ + kRunLimitMs) app_->RequestQuit(0);
    }));
    MakeCurrentApp(app_.get());
  }
  void TearDown() override {
    if (!this->root_) return;
    MakeCurrentApp(nullptr);
    app_.Reset();
    GetInterfaceMng()->RegisterInstance(SID_Input, nullptr);
    GetInterfaceMng()->RegisterInstance(SID_RootJob, nullptr);
    Scene::TearDown();
  }
  // Runs the routine with the script fed at its start; false when it had to be ended.
  bool Call(const char* script, const std::function<void()>& routine) {
    callTime_ = now_ += 1000;
    this->Step(now_);
    this->Feed(script);
    try {
      routine();
    } catch (const VeskAppQuitException&) {
      return false;
    }
    return true;
  }
  // The last child of the root job of that class, or null.
  template <class T>
  T* FindChild() {
    T* found = nullptr;
    VeskJobEnum* e = this->root_->BeginChildren();
    while (VeskJob* job = this->root_->NextChild(e))
      if (auto* child = dynamic_cast<T*>(job)) found = child;
    this->root_->EndChildren(e);
    return found;
  }
  // Milliseconds since the call.
  int Since() const { return now_ - callTime_; }

  ref_ptr<StepApp> app_;
  std::function<void()> onFrame_;
  int now_ = 1000;
  int callTime_ = 0;
};
