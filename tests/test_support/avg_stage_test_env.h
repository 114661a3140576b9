// For tests that run the game's director: the game's widget scene of avg_widget_test_env.h with
// the root job filed as the stage's root and a current application whose frame step is the
// scene's, 16 ms of engine time a frame.
#pragma once
#include "core/app.h"
#include "core/core_classes.h"
#include "test_support/avg_widget_test_env.h"

class AvgStageTest : public AvgWidgetTest {
 protected:
  class StepApp : public VeskAppBase {
   public:
    explicit StepApp(AvgStageTest* test) : test_(test) {}
    void Frame() override {
      CheckQuit();
      test_->Step(test_->now_ += 16);
    }

   private:
    AvgStageTest* test_;
  };

  void SetUp() override {
    InstallCoreClasses();
    AvgWidgetTest::SetUp();
    GetInterfaceMng()->RegisterInstance(SID_RootJob, root_.get());
    app_ = ref_ptr<StepApp>(new StepApp(this));
    MakeCurrentApp(app_.get());
  }
  void TearDown() override {
    MakeCurrentApp(nullptr);
    app_.Reset();
    GetInterfaceMng()->RegisterInstance(SID_RootJob, nullptr);
    AvgWidgetTest::TearDown();
  }

  int now_ = 0;
  ref_ptr<StepApp> app_;
};
