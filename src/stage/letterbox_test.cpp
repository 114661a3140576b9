#include <gtest/gtest.h>

#include <map>

#include "core/shortcuts.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/sprite/sprite_box.h"
#include "stage/sc_layer.h"
#include "test_support/page_stage_test_env.h"

namespace {

class LetterboxTest : public PageStageTest {
 protected:
  static ref_ptr<IGCDBNode> ZoomPage(std::int32_t mode, std::int32_t time = 0) {
    ref_ptr<IGCDBNode> page(new VeskCDBNode());
    page->GetLong("plane/zoom/mode")->Set(mode);
    page->GetLong("plane/zoom/time")->Set(time);
    page->GetString("plane/overlap/name")->Set("#obi");
    return page;
  }
  // The box sprites on the root job at the bars' order, top bar first.
  std::vector<VeskSpriteBox*> Bars() {
    std::vector<VeskSpriteBox*> bars;
    VeskJobEnum* it = root->BeginChildren();
    while (VeskJob* job = root->NextChild(it))
      if (auto* box = dynamic_cast<VeskSpriteBox*>(job); box && job->GetOrder() == 10001) bars.push_back(box);
    root->EndChildren(it);
    return bars;
  }
  // Bar positions (top y, bottom y) by engine time since the fade's start, frame by frame.
  std::map<std::int32_t, std::pair<int, int>> Slide(IGCDBNode* page, IGCDBNode* previous, std::uint32_t fade_ms) {
    std::map<std::int32_t, std::pair<int, int>> seen;
    PrepareSceneFade();
    ref_ptr<SfCrossFade> fade(new SfCrossFade(4));
    StartSceneFade(fade.get(), fade_ms);
    const std::int32_t start = app_->now;
    on_frame = [&](std::int32_t) {
      std::vector<VeskSpriteBox*> bars = Bars();
      if (bars.size() == 2)
        seen[app_->now - start] = {int(bars[0]->GetPosition()->y), int(bars[1]->GetPosition()->y)};
      if (!seen.empty()) EXPECT_TRUE(IsChildOf(window_.get(), root.get(), 10002));
    };
    director_->ZoomLetterbox(page, previous);
    on_frame = nullptr;
    return seen;
  }
  VeskScLayer* Overlay() { return dynamic_cast<VeskScLayer*>(director_->GetLayer("ov")); }
};

TEST_F(LetterboxTest, BarsSlideInWhileTheSceneFadeLasts) {
  ref_ptr<IGCDBNode> page = ZoomPage(1, 800);
  const auto seen = Slide(page.get(), ZoomPage(0).get(), 2000);
  ASSERT_FALSE(seen.empty());
  // Sine ease: at half the time the top bar is at -75·(1 - sin(π/4)) = -21.
  const struct {
    std::int32_t t;
    int top, bottom;
  } cases[] = {{400, -21, 546}, {800, 0, 525}, {1200, 0, 525}};
  for (const auto& c : cases) {
    // The frame step shows the positions set in the pass before it: look one frame later.
    auto it = seen.lower_bound(c.t + 16);
    ASSERT_NE(it, seen.end()) << c.t;
    EXPECT_EQ(it->second, std::make_pair(c.top, c.bottom)) << c.t;
  }
  EXPECT_TRUE(Bars().empty());
  EXPECT_TRUE(IsChildOf(window_.get(), director_->GetRootSprite(), 100));
  ASSERT_NE(Overlay(), nullptr);
  EXPECT_NE(Overlay()->Content(), nullptr);
  EXPECT_FALSE(Fader()->IsRunning());
  EXPECT_EQ(Fader()->fades.back().ms, 0u);  // the bars' picture cuts in
}

TEST_F(LetterboxTest, BarsSlideOutAndTheOverlayIsForgotten) {
  ref_ptr<IGCDBNode> page = ZoomPage(0);
  const auto seen = Slide(page.get(), ZoomPage(1).get(), 600);
  ASSERT_FALSE(seen.empty());
  // Zoom time 0 is 1800 ms; the fade ends first and the bars go where they stood.
  EXPECT_LT(seen.rbegin()->first, 700);
  const auto [top, bottom] = seen.begin()->second;
  EXPECT_LE(top, 0);
  EXPECT_GE(bottom, 525);
  EXPECT_GT(seen.rbegin()->second.first, -75);
  EXPECT_STREQ(page->GetString("/plane/overlap/name")->Get(), "");
  EXPECT_EQ(Overlay()->Content(), nullptr);
}

TEST_F(LetterboxTest, AnUnchangedModeOrNoFadeMovesNothing) {
  const std::int32_t frames = app_->frames;
  director_->ZoomLetterbox(ZoomPage(1).get(), ZoomPage(1).get());
  EXPECT_EQ(app_->frames, frames);
  EXPECT_TRUE(IsChildOf(window_.get(), director_->GetRootSprite(), 100));

  // No fade: the loop does not run and the bars never leave (0, 600).
  std::vector<std::pair<int, int>> seen;
  on_frame = [&](std::int32_t) {
    for (VeskSpriteBox* bar : Bars()) seen.push_back({int(bar->GetPosition()->x), int(bar->GetPosition()->y)});
  };
  director_->ZoomLetterbox(ZoomPage(1).get(), ZoomPage(0).get());
  for (const auto& p : seen) EXPECT_EQ(p, std::make_pair(0, 600));
  EXPECT_NE(Overlay()->Content(), nullptr);
}

}  // namespace
