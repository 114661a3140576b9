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
#include "storage/cdb_node.h"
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
    ref_ptr<IGBg> bg = CreateBlankBg(w, h, true, false);
    EXPECT_TRUE(bg);
    return bg;
  }

 protected:
  ref_ptr<VeskRootJob> root;
};

// Layout metadata for test pictures: num cells of w x h (the node is returned), and a rectangle
// item at a path of the node.
inline IGCDBNode* DescribeCells(IGBg* picture, int num, int w, int h) {
  picture->SetChunk("info", nullptr);
  IGCDBNode* info = picture->GetInfo();
  info->GetLong("PgxInfo/num")->Set(num);
  info->GetLong("PgxInfo/width")->Set(w);
  info->GetLong("PgxInfo/height")->Set(h);
  return info;
}
inline void SetInfoRect(IGCDBNode* info, const char* path, const BgRect& r) {
  IGCDBDataLongArray* rect = info->GetLongArray(path);
  const std::int32_t values[4] = {r.left, r.top, r.right, r.bottom};
  for (int i = 0; i < 4; ++i) rect->Set(values[i], i);
}

// A parts sheet of num cells of w x h side by side, cell i filled with colour(i), with its cell
// metadata.
inline ref_ptr<IGBg> SolidCells(int num, int w, int h, std::uint32_t (*colour)(int)) {
  ref_ptr<IGBg> sheet = SpriteSceneTest::NewBg(num * w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < num * w; ++x) sheet->GetRowTable()[y][x] = colour(x / w);
  DescribeCells(sheet.get(), num, w, h);
  return sheet;
}
