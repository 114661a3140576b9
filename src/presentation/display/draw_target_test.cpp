/*
 * Tests the 2D draw target as made through the class registry. Before Resize it has no image and
 * Clear does nothing. After Resize the image and dirty grid exist, and Clear follows the colour
 * word's alpha and byte order.
 */
#include "presentation/display/draw_target.h"

#include <gtest/gtest.h>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "raster/bg.h"

namespace {

class DrawTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallRasterClasses();
    InstallDisplayClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    ASSERT_EQ(CreateByClassId(CLSID_VeskDrawTarget2D, target), S_OK);
  }
  void TearDown() override {
    // The target's reference is dropped before the interface manager is released, so no reference
    // to it is held once the manager is gone.
    target = ref_ptr<IGDrawTarget>();
    ReleaseInterfaceMng();
  }
  ref_ptr<IGDrawTarget> target;
};

TEST_F(DrawTargetTest, ResizeMakesTheImageAndTheGrid) {
  EXPECT_EQ(target->GetRenderMode(), 1);
  EXPECT_EQ(target->GetImage(), nullptr);
  EXPECT_EQ(target->Clear(nullptr), 0);  // nothing to clear yet
  const BgSize size{800, 600};
  ASSERT_EQ(target->Resize(&size), S_OK);
  IGBg* image = target->GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetSizeRef()->width, 800);
  EXPECT_FALSE(image->HasAlpha());
  EXPECT_EQ(target->GetSize()->height, 600);
  const BgRect r{10, 10, 20, 20};
  // Counted only because Resize laid a grid; before one exists a real rectangle is dropped.
  target->GetDirtyRects()->AddRect(&r);
  EXPECT_EQ(target->GetDirtyRects()->GetCount(), 1);
}

TEST_F(DrawTargetTest, ClearFillsWithTheColourWordUnlessItsAlphaIsZero) {
  const BgSize size{4, 2};
  ASSERT_EQ(target->Resize(&size), S_OK);
  IGBg* image = target->GetImage();
  image->Fill(0x123456, nullptr);
  target->SetClearColour(0x00332211);  // alpha 0: nothing happens
  EXPECT_EQ(target->Clear(nullptr), 0);
  EXPECT_EQ(image->GetPixels()[0], 0x123456u);
  target->SetClearColour(0xFF332211);  // 0xAABBGGRR
  const BgRect r{1, 0, 3, 1};
  // The rectangle {1,0,3,1} covers pixels 1 and 2 of the first row, so pixels 0 and 3 keep the
  // earlier 0x123456 fill.
  EXPECT_EQ(target->Clear(&r), 0);
  EXPECT_EQ(image->GetPixels()[0], 0x123456u);
  EXPECT_EQ(image->GetPixels()[1], 0x112233u);
  EXPECT_EQ(image->GetPixels()[2], 0x112233u);
  EXPECT_EQ(image->GetPixels()[3], 0x123456u);
}

}  // namespace
