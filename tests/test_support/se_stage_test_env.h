// For tests of the page effects that play sound effects.
#pragma once
#include "core/interface_mng.h"
#include "test_support/recording_se_mng.h"
#include "test_support/stage_test_env.h"

// A started and initialised director with a recording sound-effect manager filed as the service.
template <class Director>
class SeStageTest : public StageSceneTest {
 protected:
  void SetUp() override {
    StageSceneTest::SetUp();
    se_ = ref_ptr<RecordingSeMng>(new RecordingSeMng());
    GetInterfaceMng()->RegisterInstance(SID_SeMng, se_.get());
    director_ = ref_ptr<Director>(new Director());
    director_->Start();
    director_->Init(player_.get());
  }
  void TearDown() override {
    director_->Shutdown();
    director_->Stop();
    director_.Reset();
    GetInterfaceMng()->RegisterInstance(SID_SeMng, nullptr);
    StageSceneTest::TearDown();
  }

  ref_ptr<RecordingSeMng> se_;
  ref_ptr<Director> director_;
};
