// For tests: a root registry with the engine classes up to the sprites (no modules), a root job
// with a small screen, and makers of sprites and pictures through the registry.
#pragma once
#include <gtest/gtest.h>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "presentation/display/draw_target.h"
#include "presentation/sprite/sprite_classes.h"
#include "raster/bg.h"
#include "storage/storage_classes.h"

class SpriteSceneTest : public testing::Test {
 protected:
  static constexpr BgSize kScreen{64, 48};

  void SetUp() override {
    InstallStorageClasses();
    InstallRasterClasses();
    InstallDisplayClasses();
    InstallSpriteClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    root = ref_ptr<VeskRootJob>(new VeskRootJob());
    ASSERT_EQ(root->ResizeScreen(&kScreen), S_OK);
  }
  void TearDown() override {
    root = ref_ptr<VeskRootJob>();
    ReleaseInterfaceMng();
  }

 public:
  // A sprite class made by its class id.
  template <class T>
  static ref_ptr<T> NewSprite(const GUID& clsid) {
    IUnknown* made = nullptr;
    EXPECT_EQ(GetInterfaceMng()->CreateInstance(clsid, &made), S_OK);
    ref_ptr<T> sprite(static_cast<T*>(static_cast<VeskJob*>(made)));
    if (made) made->Release();
    return sprite;
  }
  // A picture with alpha, every pixel 0.
  static ref_ptr<IGBg> NewBg(int w, int h) {
    ref_ptr<IGBg> bg;
    EXPECT_EQ(CreateByClassId(CLSID_VeskBg, bg), S_OK);
    if (bg) bg->Create(w, h, true, false);
    return bg;
  }

 protected:
  ref_ptr<VeskRootJob> root;
};
