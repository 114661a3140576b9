// For tests on the demo game's own pictures (built by the demo_data step into $VESK_DEMO_DIR):
// the game's widget scene with the picture and cipher modules loaded and the image manager
// reading the demo folder. Skipped when the variable is not set.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support/avg_widget_test_env.h"

// Over any scene derived from AvgWidgetTest.
template <class Scene>
class DemoDataTestOn : public Scene {
 protected:
  void SetUp() override {
    const char* demo = std::getenv("VESK_DEMO_DIR");
    if (!demo || !*demo) GTEST_SKIP() << "VESK_DEMO_DIR names the built demo data";
    Scene::SetUp();
    const char* modules = std::getenv("VESK_MODULE_DIR");
    ASSERT_NE(modules, nullptr);
    for (const char* name : {"/cipher.so", "/picture.so"})
      ASSERT_EQ(GetInterfaceMng()->LoadModule((std::string(modules) + name).c_str()), S_OK) << name;
    this->bgMng_->SetBaseDirectory((std::string(demo) + "/").c_str());
  }
  void TearDown() override {
    if (this->root_) Scene::TearDown();
  }
};

using DemoDataTest = DemoDataTestOn<AvgWidgetTest>;
