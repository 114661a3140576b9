/*
 * Tests VeskBgInfo against a 256 × 32 blank picture whose info node the test creates and fills.
 * The cell cases vary the stored count, including damaged values, against a fixed 64 × 32 cell
 * size. The layer cases cover numbering gaps, a wrong item kind, a short array, options, and a
 * picture with nothing to find.
 */
#include "presentation/image/bg_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/picture_test_env.h"

namespace {

std::vector<int> V(const BgRect& r) { return {r.left, r.top, r.right, r.bottom}; }

class BgInfoTest : public PictureRegistryTest {
 protected:
  bool LoadsModules() const override { return false; }
  void SetUp() override {
    PictureRegistryTest::SetUp();
    bg_ = CreateBlankBg(256, 32, true, false);
    ASSERT_TRUE(bg_);
  }
  // Gives the picture an info node; returns it.
  IGCDBNode* Info() {
    if (!bg_->GetInfo()) bg_->SetChunk("info", nullptr);
    return bg_->GetInfo();
  }
  ref_ptr<IGBg> bg_;
};

TEST_F(BgInfoTest, Cells) {
  {
    VeskBgInfo none(bg_.get());
    BgRect r{};
    EXPECT_EQ(none.GetCellCount(), 1);
    // Without metadata any cell number gives the whole picture.
    none.GetCellRect(3, &r);
    EXPECT_EQ(V(r), (std::vector<int>{0, 0, 256, 32}));
  }
  struct Case {
    int num, n;
    std::vector<int> rect;
    int count;
  } cases[] = {
      {4, 2, {128, 0, 192, 32}, 4}, {4, 9, {192, 0, 256, 32}, 4}, {4, -1, {-64, 0, 0, 32}, 4},
      {0, 2, {0, 0, 256, 32}, 1},   {-3, 0, {0, 0, 256, 32}, 1},
      // Cells at least a pixel wide: no more of them than the picture's 256 columns.
      {0x7FFFFFFF, 2, {128, 0, 192, 32}, 256}, {0x7FFFFFFF, 1000, {16320, 0, 16384, 32}, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.num) + " cells, cell " + std::to_string(c.n));
    // The same keys are overwritten for each case, and a fresh VeskBgInfo reads them.
    Info()->GetLong("PgxInfo/num")->Set(c.num);
    Info()->GetLong("PgxInfo/width")->Set(64);
    Info()->GetLong("PgxInfo/height")->Set(32);
    VeskBgInfo info(bg_.get());
    BgRect r{};
    EXPECT_EQ(info.GetCellRect(c.n, &r), S_OK);
    EXPECT_EQ(V(r), c.rect);
    EXPECT_EQ(info.GetCellCount(), c.count);
  }
}

TEST_F(BgInfoTest, Layers) {
  IGCDBNode* info = Info();
  for (int n : {0, 1, 3}) {
    IGCDBDataLongArray* rect = info->GetLongArray(("LayerInfo/%btn/" + std::to_string(n) + "/rect").c_str());
    // Rectangle n holds n × 10 + i, so each result shows which rectangle was read.
    for (int i = 0; i < 4; ++i) rect->Set(n * 10 + i, i);
  }
  info->GetString("LayerInfo/%btn/1/option")->Set("wide");
  info->GetLong("LayerInfo/%bad/0/rect")->Set(7);
  IGCDBDataLongArray* two = info->GetLongArray("LayerInfo/%short/0/rect");
  two->Set(5, 0);
  two->Set(6, 1);
  VeskBgInfo layout(bg_.get());
  // Rectangle 2 is missing, so the count stops there even though 3 exists.
  EXPECT_EQ(layout.GetLayerCount("%btn"), 2);
  EXPECT_EQ(layout.GetLayerCount("%none"), 0);
  BgRect r{};
  ASSERT_EQ(layout.GetLayerRect("%btn", 3, &r), S_OK);
  EXPECT_EQ(V(r), (std::vector<int>{30, 31, 32, 33}));
  EXPECT_EQ(GetImageLayerRect(bg_.get(), "%btn", 1, &r), S_OK);
  EXPECT_EQ(V(r), (std::vector<int>{10, 11, 12, 13}));
  EXPECT_EQ(layout.GetLayerRect("%btn", 2, &r), E_FAIL);
  EXPECT_EQ(layout.GetLayerRect("%bad", 0, &r), E_FAIL);  // a single integer, not an array
  ASSERT_EQ(layout.GetLayerRect("%short", 0, &r), S_OK);
  // The two stored values fill left and top, and the missing right and bottom read 0.
  EXPECT_EQ(V(r), (std::vector<int>{5, 6, 0, 0}));
  EXPECT_EQ(two->GetCount(), 2);  // the picture's metadata is only read
  EXPECT_STREQ(layout.GetLayerOption("%btn", 1), "wide");
  EXPECT_STREQ(layout.GetLayerOption("%btn", 0), "");
  EXPECT_EQ(layout.GetLayerOption("%btn", 2), nullptr);

  // A fresh picture with no layers to find: each query gives 0, E_FAIL or null.
  ref_ptr<IGBg> bare = CreateBg();
  ASSERT_TRUE(bare);
  VeskBgInfo none(bare.get());
  EXPECT_EQ(none.GetLayerCount("%btn"), 0);
  EXPECT_EQ(none.GetLayerRect("%btn", 0, &r), E_FAIL);
  EXPECT_EQ(none.GetLayerOption("%btn", 0), nullptr);
  EXPECT_EQ(GetImageLayerRect(bare.get(), "%btn", 0, &r), E_FAIL);
}

}  // namespace
