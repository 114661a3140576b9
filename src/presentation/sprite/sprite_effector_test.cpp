#include "presentation/sprite/sprite_effector.h"

#include <gtest/gtest.h>

#include <vector>

#include "presentation/sprite/sprite_box.h"
#include "test_support/sprite_test_env.h"

namespace {

// A plug-in of a given type that counts its calls and can end the effect.
class CountingPlugin final : public VeskUnknown<IGEffectorPlugin> {
 public:
  explicit CountingPlugin(std::uint32_t type) : type_(type) {}
  std::uint32_t GetType() override { return type_; }
  void Attach(VeskSpriteEffector*) override { ++attached; }
  void Detach() override { ++detached; }
  bool Update(IGBg*) override {
    ++updates;
    return keep;
  }
  void Prepare(IGBg*, IGBg*) override { ++prepared; }
  void Draw(IGBg*, const BgRect*, IGBg*) override { ++drawn; }

  int attached = 0, detached = 0, updates = 0, prepared = 0, drawn = 0;
  bool keep = true;

 private:
  std::uint32_t type_;
};

class SpriteEffectorTest : public SpriteSceneTest {
 protected:
  void SetUp() override {
    SpriteSceneTest::SetUp();
    effector = NewSprite<VeskSpriteEffector>(CLSID_VeskSpriteEffector);
    ASSERT_TRUE(effector);
  }
  void TearDown() override {
    effector = ref_ptr<VeskSpriteEffector>();
    SpriteSceneTest::TearDown();
  }
  // What the display shows: the picture of the last layer.
  std::uint32_t Pixel(int x, int y) {
    return root->GetCurrentDrawTarget()->GetImage()->GetRowTable()[y][x];
  }

  ref_ptr<VeskSpriteEffector> effector;
};

TEST_F(SpriteEffectorTest, FlagWord) {
  EXPECT_EQ(effector->GetFlags(), 1u);
  effector->SetFlags(0x7);  // no effect
  EXPECT_EQ(effector->GetFlags(), 1u);
  effector->SetEnabled(1);
  EXPECT_EQ(effector->GetFlags(), 0x100009u + 2);  // the default plug-in draws the effector
  effector->SetPaused(1);                          // one more render first
  EXPECT_EQ(effector->GetFlags(), 0x10000Bu);
  EXPECT_EQ(effector->GetFlags(), 0x10000Fu);
  EXPECT_EQ(effector->GetFlags(), 0x10000Fu);
  effector->SetPaused(1);  // already paused: no new render
  EXPECT_EQ(effector->GetFlags(), 0x10000Fu);
  effector->RequestRedraw();
  EXPECT_EQ(effector->GetFlags(), 0x10000Bu);
  EXPECT_EQ(effector->GetFlags(), 0x10000Fu);
  ref_ptr<CountingPlugin> quiet(new CountingPlugin(0));
  effector->SetPlugin(quiet.get());
  EXPECT_EQ(effector->GetFlags(), 0x10000Du);
  effector->SetEnabled(0);
  EXPECT_EQ(effector->GetFlags(), 1u);
}

TEST_F(SpriteEffectorTest, OffscreenDirtySetByType) {
  root->AddChild(effector.get(), 0);
  root->FramePass();  // enters the tree: a screen-sized off-screen target
  IGDrawTarget* off = effector->GetOffscreenTarget();
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->GetSize()->width * 100 + off->GetSize()->height, 6448);
  EXPECT_EQ(effector->GetDrawState()->size.width, 64);
  IGMultiRects* dirty = off->GetDirtyRects();

  ref_ptr<CountingPlugin> first(new CountingPlugin(0x8000));
  effector->SetPlugin(first.get());
  dirty->Reset();
  effector->MarkDirty(nullptr);  // draw count 0: all of it
  ASSERT_EQ(dirty->GetCount(), 1);
  EXPECT_EQ(dirty->GetRects()[0].right, 64);
  effector->PostDraw();
  effector->MarkDirty(nullptr);  // draw count 1: emptied
  EXPECT_EQ(dirty->GetCount(), 0);
  effector->PostDraw();
  const BgRect r{0, 0, 16, 32};
  dirty->AddRect(&r);
  effector->MarkDirty(nullptr);  // later: left alone
  EXPECT_EQ(dirty->GetCount(), 1);
  effector->EndLayer();  // no 0x2000: emptied after the layer
  EXPECT_EQ(dirty->GetCount(), 0);

  ref_ptr<IGMultiRects> below(MakeMultiRects());
  const BgRect whole{0, 0, 64, 48};
  const BgSize cell{16, 32};
  below->SetGrid(&whole, &cell);
  below->AddRect(&r);
  ref_ptr<CountingPlugin> follow(new CountingPlugin(0x6000));
  effector->SetPlugin(follow.get());
  effector->MarkDirty(below.get());
  ASSERT_EQ(dirty->GetCount(), 1);
  EXPECT_EQ(dirty->GetRects()[0].right, 16);
  effector->EndLayer();  // 0x2000: kept
  EXPECT_EQ(dirty->GetCount(), 1);

  effector->SetPlugin(nullptr);  // no plug-in: nothing happens
  effector->MarkDirty(nullptr);
  effector->EndLayer();
  EXPECT_EQ(dirty->GetCount(), 1);
}

TEST_F(SpriteEffectorTest, PluginLifecycleAndEndingTheEffect) {
  ref_ptr<CountingPlugin> plugin(new CountingPlugin(0xC001));
  effector->SetPlugin(plugin.get());
  effector->SetEnabled(1);
  root->AddChild(effector.get(), 0);
  root->FramePass();
  EXPECT_EQ(plugin->attached, 1);
  root->FramePass();
  EXPECT_GE(plugin->updates, 1);
  EXPECT_GE(plugin->prepared, 1);
  EXPECT_TRUE(effector->HasParentJob());
  plugin->keep = false;  // the plug-in ends the effect
  root->FramePass();
  root->FramePass();
  EXPECT_FALSE(effector->HasParentJob());
  EXPECT_EQ(plugin->detached, 1);
}

TEST_F(SpriteEffectorTest, DefaultPluginShowsTheChildren) {
  ref_ptr<VeskSpriteBox> below(new VeskSpriteBox());
  below->SetColour(0xFFFF0000u);  // blue, on the screen's own layer
  below->SetPosition(20, 20, 0);
  below->SetSize(8, 8);
  root->AddChild(below.get(), -1);
  ref_ptr<VeskSpriteBox> box(new VeskSpriteBox());
  box->SetColour(0xFF0000FFu);  // red
  box->SetPosition(4, 4, 0);
  box->SetSize(6, 6);
  effector->AddChild(box.get(), 0);
  effector->SetEnabled(1);
  root->AddChild(effector.get(), 0);
  for (int i = 0; i < 3; ++i) root->FramePass();
  ASSERT_EQ(root->GetCurrentDrawTarget(), effector->GetOffscreenTarget());
  EXPECT_EQ(Pixel(4, 4) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel(9, 9) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0x0000FFu);  // what lies below comes through
  // The children went to the effector's layer, not onto the screen's.
  EXPECT_EQ(root->GetDrawTarget()->GetImage()->GetRowTable()[4][4] & 0xFFFFFF, 0u);

  // A move below and a move inside both show in the next frame.
  below->SetPosition(30, 20, 0);
  box->SetPosition(40, 4, 0);
  root->FramePass();
  EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0u);
  EXPECT_EQ(Pixel(30, 20) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(Pixel(4, 4) & 0xFFFFFF, 0u);
  EXPECT_EQ(Pixel(40, 4) & 0xFFFFFF, 0xFF0000u);
}

// A plug-in that draws nothing of its own and looks at what the effector hands it.
class WatchingPlugin final : public VeskUnknown<IGEffectorPlugin> {
 public:
  std::uint32_t GetType() override { return 0x9001; }
  void Attach(VeskSpriteEffector*) override {}
  void Detach() override {}
  bool Update(IGBg* output) override {
    updated = output;
    return true;
  }
  void Prepare(IGBg* offscreen, IGBg* output) override {
    prepared = offscreen;
    preparedOutput = output;
    seen = offscreen->GetRowTable()[5][5];
  }
  void Draw(IGBg* destination, const BgRect*, IGBg* output) override {
    drawnInto = destination;
    drawnFrom = output;
  }

  IGBg* updated = nullptr;
  IGBg* prepared = nullptr;
  IGBg* preparedOutput = nullptr;
  IGBg* drawnInto = nullptr;
  IGBg* drawnFrom = nullptr;
  std::uint32_t seen = 0;
};

TEST_F(SpriteEffectorTest, ThePluginGetsTheSubtreeDrawnOffscreen) {
  ref_ptr<WatchingPlugin> plugin(new WatchingPlugin());
  ref_ptr<VeskSpriteBox> box(new VeskSpriteBox());
  box->SetColour(0xFF00FF00u);
  box->SetPosition(2, 2, 0);
  box->SetSize(8, 8);
  effector->AddChild(box.get(), 0);
  effector->SetPlugin(plugin.get());
  effector->SetEnabled(1);
  root->AddChild(effector.get(), 0);
  root->FramePass();
  root->FramePass();  // the picture of the first frame is handed to the second's Prepare
  IGBg* offscreen = effector->GetOffscreenTarget()->GetImage();
  IGBg* screen = root->GetDrawTarget()->GetImage();
  EXPECT_EQ(plugin->prepared, offscreen);
  EXPECT_EQ(plugin->seen & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(plugin->updated, screen);
  EXPECT_EQ(plugin->preparedOutput, screen);
  EXPECT_EQ(plugin->drawnInto, offscreen);
  EXPECT_EQ(plugin->drawnFrom, screen);
}

// A box that asks its effector for one more rendering from its own update, as an animation
// under a paused effector does.
class RedrawAsker final : public VeskSpriteBox {
 public:
  void Update() override {
    if (ask && effector) effector->RequestRedraw();
    ask = false;
  }
  VeskSpriteEffector* effector = nullptr;
  bool ask = false;
};

// Redraw requests made while a pass runs reach the next pass, however often the pass reads the
// effector's flags.
TEST_F(SpriteEffectorTest, RedrawAskedDuringAPassReachesTheNext) {
  ref_ptr<VeskSpriteBox> below(new VeskSpriteBox());
  below->SetSize(8, 8);
  root->AddChild(below.get(), -1);
  ref_ptr<RedrawAsker> child(new RedrawAsker());
  child->SetSize(6, 6);
  child->effector = effector.get();
  effector->AddChild(child.get(), 0);
  effector->SetEnabled(1);
  root->AddChild(effector.get(), 0);
  for (int i = 0; i < 3; ++i) root->FramePass();
  effector->SetPaused(1);
  for (int i = 0; i < 3; ++i) root->FramePass();
  // Paused: the layers below the effector are not redrawn.
  ASSERT_EQ(root->GetSegments().size(), 2u);
  EXPECT_TRUE(root->GetSegments()[0].skip);

  child->ask = true;
  root->FramePass();  // the request is made in this pass
  root->FramePass();
  EXPECT_FALSE(root->GetSegments()[0].skip);
  root->FramePass();
  EXPECT_TRUE(root->GetSegments()[0].skip);
}

TEST_F(SpriteEffectorTest, ARedrawAskedBeforeAMoveOutOfTheTreeIsKeptForItsReturn) {
  ref_ptr<VeskSpriteBox> below(new VeskSpriteBox());
  below->SetSize(8, 8);
  root->AddChild(below.get(), -1);
  effector->SetEnabled(1);
  root->AddChild(effector.get(), 0);
  for (int i = 0; i < 3; ++i) root->FramePass();
  effector->SetPaused(1);
  for (int i = 0; i < 3; ++i) root->FramePass();
  ASSERT_TRUE(root->GetSegments()[0].skip);

  effector->RequestRedraw();
  ref_ptr<VeskSprite> holder(new VeskSprite());
  holder->AddChild(effector.get(), 0);  // out of the tree, under a parent outside it
  root->FramePass();
  root->AddChild(holder.get(), 0);
  root->FramePass();
  ASSERT_EQ(root->GetSegments().size(), 2u);
  EXPECT_FALSE(root->GetSegments()[0].skip);  // the redraw asked for
  root->FramePass();
  EXPECT_TRUE(root->GetSegments()[0].skip);
}

}  // namespace
