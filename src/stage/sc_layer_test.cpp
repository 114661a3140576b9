/*
 * Tests VeskScLayer on a sprite tree driven by a virtual engine clock. Each test puts the layer
 * under the root, sets contents, advances time with FrameAt (one frame pass at that clock time)
 * and then checks opacities, parentage, plane placement or screen pixels.
 */
#include "stage/sc_layer.h"

#include <gtest/gtest.h>

#include "presentation/sprite/sprite_box.h"
#include "test_support/engine_clock.h"
#include "test_support/sprite_test_env.h"

namespace {

class ScLayerTest : public SpriteSceneTest {
 protected:
  static constexpr std::uint32_t kStart = 3000;
  void SetUp() override {
    SpriteSceneTest::SetUp();
    clock_.Install();
    layer = ref_ptr<VeskScLayer>(new VeskScLayer());
    root->AddChild(layer.get(), 0);
    // One pass so that the layer is already in the tree before any content arrives.
    FrameAt(0);
  }
  void TearDown() override {
    layer.Reset();
    SpriteSceneTest::TearDown();
  }
  void FrameAt(std::int32_t t) {
    clock_.At(t);
    root->FramePass();
  }
  // A box filling the screen in one colour (0xAABBGGRR).
  static ref_ptr<VeskSpriteBox> Box(std::uint32_t colour, std::int32_t w = kScreen.width, std::int32_t h = kScreen.height) {
    ref_ptr<VeskSpriteBox> b(new VeskSpriteBox());
    b->SetColour(colour);
    b->SetSize(w, h);
    return b;
  }
  // The alpha byte is masked off. Pixels read back in the reverse byte order of the box colour, so
  // a red box 0xFF0000FF reads as 0xFF0000.
  std::uint32_t Screen(int x, int y) { return root->GetCurrentDrawTarget()->GetImage()->GetRowTable()[y][x] & 0xFFFFFF; }

  VirtualEngineClock clock_{kStart};
  ref_ptr<VeskScLayer> layer;
};

TEST_F(ScLayerTest, Construction) {
  EXPECT_EQ(layer->GetFlags(), 1u);
  EXPECT_FALSE(layer->IsFading());
  EXPECT_EQ(layer->Content(), nullptr);
  EXPECT_EQ(layer->GetPlaneInfo().zoomX, 4096);
  EXPECT_EQ(layer->GetPlaneInfo().alpha, 255);
}

// One second: the new content is opaque from about 533 ms, the old one fades from 300 to 800 ms
// and goes at the end.
TEST_F(ScLayerTest, CrossFadeOfOneSecond) {
  ref_ptr<VeskSpriteBox> red = Box(0xFF0000FF), blue = Box(0xFFFF0000);
  layer->SetContent(red.get(), 0);
  FrameAt(0);
  EXPECT_EQ(Screen(1, 1), 0xFF0000u);
  FrameAt(10);
  // The fade clock restarts at clock time 10, so each case time below is 10 ms past its fade time:
  // 310 is 300 ms in, where the old content is still exactly 255, and 810 is 800 ms in, where it
  // reaches 0.
  layer->SetContent(blue.get(), 1000);
  EXPECT_TRUE(layer->IsFading());
  const struct {
    std::int32_t t;
    int incomingLow, incomingHigh;  // inclusive bounds
    int old;                        // -1: fading, strictly between 0 and 255
  } cases[] = {{10, 0, 0, 255},      {309, 1, 254, 255}, {310, 1, 254, 255}, {320, 1, 254, -1},
               {530, 200, 254, -1},  {550, 255, 255, -1}, {700, 255, 255, -1}, {810, 255, 255, 0},
               {1009, 255, 255, 0}};
  for (const auto& c : cases) {
    FrameAt(c.t);
    // The incoming content stays in its slot for the whole fade, up to 999 ms in.
    ASSERT_EQ(layer->Incoming(), blue.get()) << c.t;
    EXPECT_GE(blue->GetAlpha(), c.incomingLow) << c.t;
    EXPECT_LE(blue->GetAlpha(), c.incomingHigh) << c.t;
    if (c.old < 0) {
      EXPECT_GT(red->GetAlpha(), 0) << c.t;
      EXPECT_LT(red->GetAlpha(), 255) << c.t;
    } else {
      EXPECT_EQ(red->GetAlpha(), c.old) << c.t;
    }
  }
  // 1000 ms in: IsFading turns false, and Update promotes blue and detaches red.
  FrameAt(1010);
  EXPECT_FALSE(layer->IsFading());
  EXPECT_EQ(layer->Content(), blue.get());
  EXPECT_EQ(layer->Incoming(), nullptr);
  EXPECT_FALSE(red->HasParent());
  EXPECT_EQ(blue->GetAlpha(), 255);
  FrameAt(1020);
  EXPECT_EQ(Screen(1, 1), 0x0000FFu);
}

TEST_F(ScLayerTest, SameContentDoesNothing) {
  ref_ptr<VeskSpriteBox> red = Box(0xFF0000FF);
  layer->SetContent(red.get(), 0);
  // Same sprite: the 500 ms is ignored and no fade starts.
  layer->SetContent(red.get(), 500);
  EXPECT_FALSE(layer->IsFading());
  EXPECT_EQ(layer->Incoming(), nullptr);
  EXPECT_EQ(layer->Content(), red.get());
}

TEST_F(ScLayerTest, NewContentDuringAFadeCompletesItFirst) {
  ref_ptr<VeskSpriteBox> a = Box(0xFF0000FF), b = Box(0xFF00FF00), c = Box(0xFFFF0000);
  layer->SetContent(a.get(), 0);
  layer->SetContent(b.get(), 1000);
  FrameAt(100);
  // Interrupts the first fade 100 ms in.
  layer->SetContent(c.get(), 1000);
  EXPECT_EQ(layer->Content(), b.get());
  EXPECT_EQ(b->GetAlpha(), 255);  // the target it was handed with
  EXPECT_EQ(layer->Incoming(), c.get());
  EXPECT_TRUE(layer->IsFading());
  FrameAt(110);  // the tree applies removals between passes
  EXPECT_FALSE(a->HasParent());
  EXPECT_LT(c->GetAlpha(), 20);  // 10 ms into the new fade
}

TEST_F(ScLayerTest, NullContentEmptiesTheLayer) {
  ref_ptr<VeskSpriteBox> a = Box(0xFF0000FF);
  layer->SetContent(a.get(), 0);
  // Fades to nothing: the current content falls and there is no incoming content.
  layer->SetContent(nullptr, 200);
  FrameAt(150);
  EXPECT_LT(a->GetAlpha(), 255);
  // 240 ms into a 200 ms fade, so it has finished and the layer is empty.
  FrameAt(250);
  EXPECT_EQ(layer->Content(), nullptr);
  EXPECT_FALSE(a->HasParent());
  layer->SetContent(a.get(), 0);
  // A null content with 0 ms detaches the content at once.
  layer->SetContent(nullptr, 0);
  EXPECT_EQ(layer->Content(), nullptr);
  EXPECT_FALSE(a->HasParent());
}

TEST_F(ScLayerTest, PlaneInfoPlacesTheContent) {
  layer->ApplyPlaneInfo(PlaneInfo{7, 0, 128, 4096, 4096});  // no content: stored only
  EXPECT_EQ(layer->GetPlaneInfo().alpha, 128);
  ref_ptr<VeskSpriteBox> a = Box(0xFF0000FF, 640, 480);
  layer->SetContent(a.get(), 0);
  layer->ApplyPlaneInfo(PlaneInfo{30, 0, 0x1C0, 4096, 4096});
  EXPECT_EQ(a->GetPosition()->x, 30);
  // 0 - 480 + 600 = 120.
  EXPECT_EQ(a->GetPosition()->y, 120);
  EXPECT_EQ(a->GetAlpha(), 0xC0);
  // Zoom 1.0 both ways leaves the content without a matrix.
  EXPECT_EQ(a->GetMatrix(), nullptr);
  layer->ApplyPlaneInfo(PlaneInfo{0, 100, 255, 8192, 4096});
  // 100 - 480 + 600 = 220; zoomX 8192 creates a matrix.
  EXPECT_EQ(a->GetPosition()->y, 220);
  ASSERT_NE(a->GetMatrix(), nullptr);
  const PlaneInfo extreme{INT32_MAX, INT32_MIN, -1, 1, INT32_MAX};
  EXPECT_EQ(layer->ApplyPlaneInfo(extreme), S_OK);  // no overflow, whatever the data says
}

TEST_F(ScLayerTest, LeavingTheTreeEndsTheFadeAndComingBackReattaches) {
  ref_ptr<VeskSpriteBox> a = Box(0xFF0000FF), b = Box(0xFFFF0000);
  layer->SetContent(a.get(), 0);
  layer->SetContent(b.get(), 1000);
  FrameAt(400);
  // Leaving the tree 400 ms into the fade ends it; b becomes the content and is removed once the
  // layer is off the tree.
  layer->Detach();
  FrameAt(410);
  EXPECT_FALSE(layer->IsFading());
  EXPECT_EQ(layer->Content(), b.get());
  EXPECT_FALSE(a->HasParent());
  EXPECT_FALSE(b->HasParent());
  // Re-attaching the layer makes OnEnterRoot put b back under it.
  root->AddChild(layer.get(), 0);
  FrameAt(420);
  EXPECT_EQ(b->GetParent(), layer.get());
  EXPECT_EQ(Screen(1, 1), 0x0000FFu);
}

}  // namespace
