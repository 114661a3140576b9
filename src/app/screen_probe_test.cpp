#include "app/screen_probe.h"

#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "test_support/text_sprite_test_env.h"

namespace {

class ScreenProbeTest : public TextSpriteTestEnv {};

// The tree shows each sprite's class, order, box, visibility, opacity and text; scripts find
// visible sprites by text or by class and count, never hidden ones or what lies under them, nor
// sprites with nothing of a size on the screen.
TEST_F(ScreenProbeTest, DescribesAndFindsWhatShows) {
  ref_ptr<VeskTextSprite> start = NewText(200, 40);
  start->AddText(platform::ToSjis("はじめから").c_str(), nullptr);
  start->SetPosition(100, 200, 0);
  root_->AddChild(start.get(), 10);
  ref_ptr<VeskTextSprite> hidden = NewText(200, 40);
  hidden->AddText(platform::ToSjis("つづきから").c_str(), nullptr);
  hidden->SetPosition(100, 300, 0);
  hidden->SetVisible(false);
  root_->AddChild(hidden.get(), 20);
  ref_ptr<VeskTextSprite> faint = NewText(100, 20);
  faint->AddText("End", nullptr);
  faint->SetPosition(500, 500, 0);
  faint->SetAlpha(128);
  root_->AddChild(faint.get(), 30);
  // A sprite with nothing of a size in it yet, a container of no size of its own around a shown
  // text, and a text parked below the screen's edge.
  ref_ptr<VeskSprite> empty(new VeskSprite);
  root_->AddChild(empty.get(), 40);
  ref_ptr<VeskSprite> frame(new VeskSprite);
  frame->SetPosition(300, 100, 0);
  ref_ptr<VeskTextSprite> inner = NewText(40, 20);
  inner->AddText("in", nullptr);
  frame->AddChild(inner.get(), 0);
  root_->AddChild(frame.get(), 50);
  ref_ptr<VeskTextSprite> parked = NewText(100, 20);
  parked->AddText("Below", nullptr);
  parked->SetPosition(100, 610, 0);
  root_->AddChild(parked.get(), 60);
  FrameAt(0);

  const std::string tree = DescribeJobTree(root_.get());
  EXPECT_NE(tree.find("VeskRootJob order=0"), std::string::npos) << tree;
  EXPECT_NE(tree.find("  VeskTextSprite order=10 box=100,200,200x40 visible=1 opacity=255 text=\"はじめから\""),
            std::string::npos)
      << tree;
  EXPECT_NE(tree.find("visible=0"), std::string::npos) << tree;

  const struct {
    const char* what;
    bool found;
    BgPoint centre;
  } cases[] = {
      {"text:じめか", true, {200, 220}},
      {"text:つづき", false, {}},  // hidden
      {"VeskTextSprite", true, {200, 220}},
      {"VeskTextSprite#1", true, {550, 510}},  // the hidden one is not counted
      {"VeskTextSprite#2", true, {320, 110}},  // the one in the container
      {"VeskTextSprite#3", false, {}},  // neither the hidden nor the parked one counts
      {"NoSuchClass", false, {}},
      {"VeskSprite", true, {320, 110}},  // the empty one does not show yet
      {"VeskSprite#1", false, {}},
      {"text:Below", false, {}},
  };
  for (const auto& c : cases) {
    BgPoint centre{-1, -1};
    EXPECT_EQ(FindOnScreen(root_.get(), c.what, &centre), c.found) << c.what;
    if (c.found) EXPECT_TRUE(centre.x == c.centre.x && centre.y == c.centre.y) << c.what << " " << centre.x << "," << centre.y;
  }
}

}  // namespace
