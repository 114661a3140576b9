// The pace of the demo's frames where the screen changes with no sprite redrawn: the page whose
// shake moves the whole view (demo.csv row 5), played headless on the virtual clock from the
// title. Skipped without VESK_DEMO_DIR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/display.h"
#include "core/instance_mng.h"
#include "presentation/text/text_sprite.h"
#include "test_support/demo_watch_test_env.h"

namespace {

class DemoPacingTest : public DemoWatchTest {
 protected:
  // The pattern fonts, as the other stage tests of this program draw with: a glyph cached here
  // is one they may meet.
  void SetUp() override {
    patternFonts_ = true;
    DemoWatchTest::SetUp();
  }

  struct Moment {
    std::uint32_t t = 0;
    int viewLeft = 0;     // the view's offset: the shake of the whole screen moves it
    bool fading = false;  // the page's scene fade runs
    std::size_t shaken = 0, before = 0;  // characters begun of the shaken page and the one before
  };

  void Watch() override {
    Moment m;
    m.t = Elapsed();
    if (IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(SID_Display)) {
      BgRect view{};
      display->GetViewRect(&view);
      m.viewLeft = view.left;
      m.fading = display->GetSceneFader() && display->GetSceneFader()->IsRunning();
    }
    VeskJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
    m.shaken = Shown(root, platform::SjisText("その栞、返して"));
    m.before = Shown(root, platform::SjisText("窓際の棚"));
    seen_.push_back(m);
  }

  // Cells under way in the text sprites that hold the text (Shift-JIS).
  static std::size_t Shown(VeskJob* job, const std::string& text) {
    if (!job) return 0;
    std::size_t n = 0;
    if (auto* sprite = dynamic_cast<VeskTextSprite*>(job)) {
      std::string sjis;
      std::size_t under_way = 0;
      for (VeskTextCell cell : sprite->Cells()) {
        if (cell.code > 0xFF) sjis += static_cast<char>(cell.code >> 8);
        sjis += static_cast<char>(cell.code & 0xFF);
        under_way += cell.sprite && cell.sprite->GetProgress() > 0;
      }
      if (sjis.find(text) != std::string::npos) n += under_way;
    }
    VeskJobEnum* e = job->BeginChildren();
    while (VeskJob* child = job->NextChild(e)) n += Shown(child, text);
    job->EndChildren(e);
    return n;
  }

  // The first frame from `from` on that meets the condition; seen_.size() when none.
  template <class F>
  std::size_t First(std::size_t from, F condition) const {
    while (from < seen_.size() && !condition(seen_[from])) ++from;
    return from;
  }

  std::vector<Moment> seen_;
};

TEST_F(DemoPacingTest, AShakeOfTheWholeScreenKeepsTheFramePaceAndTheTextFollowsAtOnce) {
  // New game, then each page clicked on once its wait cursor shows, up to the shaken one.
  std::string script = kNewGameFromTitle;
  std::uint32_t t = 1600;
  for (const char* page : {"放課後の図書室は", "遅かったね", "窓際の棚"}) {
    script += std::to_string(t) + " wait text:" + page + "\n" + std::to_string(t) + " wait AvgWaitCursor\n" +
              std::to_string(t + 100) + " click AvgWaitCursor\n";
    t += 200;
  }
  script += std::to_string(t) + " wait text:その栞、返して\n" + std::to_string(t) + " wait AvgWaitCursor\n" +
            std::to_string(t + 500) + " quit\n";
  Play(script);

  // The shake: from the first frame whose view is moved to the frame that puts it back.
  const std::size_t first = First(0, [](const Moment& m) { return m.viewLeft != 0; });
  ASSERT_LT(first, seen_.size()) << "the view never moved";
  std::size_t back = first;
  for (std::size_t i = first; i < seen_.size(); ++i)
    if (seen_[i].viewLeft != 0) back = i + 1;
  const std::size_t text = First(back, [](const Moment& m) { return m.shaken > 0; });
  ASSERT_LT(text, seen_.size()) << "the text never showed";
  // 800 ms of shake, then the page's scene fade and its text, all at the ordinary 5 ms a frame.
  EXPECT_GE(seen_[back].t - seen_[first].t, 800u);
  for (std::size_t i = first + 1; i <= text; ++i) EXPECT_EQ(seen_[i].t - seen_[i - 1].t, 5u) << "at " << seen_[i].t;
  // The page stages its scene fade at once, and its text begins as far into the fade as the
  // text of the page before, which has no shake, does into its own.
  const std::size_t fade = First(back, [](const Moment& m) { return m.fading; });
  EXPECT_LE(seen_[fade].t - seen_[back].t, 15u);
  const std::size_t beforeText = First(0, [](const Moment& m) { return m.before > 0; });
  ASSERT_LT(beforeText, first);
  std::size_t beforeFade = beforeText;
  while (beforeFade > 0 && seen_[beforeFade - 1].fading) --beforeFade;
  EXPECT_EQ(seen_[text].t - seen_[fade].t, seen_[beforeText].t - seen_[beforeFade].t);
}

}  // namespace
