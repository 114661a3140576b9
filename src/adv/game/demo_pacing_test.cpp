// The pace of the demo's frames where the screen changes with no sprite redrawn: the page whose
// shake moves the whole view (demo.csv row 5), played headless on the virtual clock from the
// title, with the demo's own shake and with shakes put in its place that come to rest before
// their end. Skipped without VESK_DEMO_DIR.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/instance_mng.h"
#include "presentation/text/text_sprite.h"
#include "stage/effect_shake.h"
#include "test_support/demo_watch_test_env.h"

namespace {

struct ShakeRow {
  const char* name;
  const char* shake;         // the row's shake command, in place of the demo's own
  std::uint32_t durationMs;  // how long it runs
};

// The demo's own shake ends at a swing's peak; the decaying one comes to rest about 70 ms before
// its end, and the slow one moves a pixel at a time about every 100 ms.
const ShakeRow kRows[] = {
    {"demo", "<shake x='12,200,50' time=800>", 800},
    {"decaying", "<shake x='12,200,50' time='800,800,0'>", 800},
    {"slow", "<shake x='3,2000,0' time=2000>", 2000},
};

class DemoPacingTest : public DemoWatchTest, public testing::WithParamInterface<ShakeRow> {
 protected:
  // The pattern fonts, as the other stage tests of this program draw with: a glyph cached here
  // is one they may meet.
  void SetUp() override {
    patternFonts_ = true;
    DemoWatchTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(PutShake(GetParam().shake));
  }

  // The scenario tables are loose in the copy the run plays: the shaken row gets the row's shake.
  static void PutShake(const std::string& shake) {
    const char* path = "scenario/demo.csv";
    std::string table;
    {
      std::ifstream in(path, std::ios::binary);
      table.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string own = kRows[0].shake;
    const std::size_t at = table.find(own);
    ASSERT_NE(at, std::string::npos) << "the demo's shake is no longer " << own;
    table.replace(at, own.size(), shake);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << table;
  }

  struct Moment {
    std::uint32_t t = 0;
    int viewLeft = 0;      // the view's offset: the shake of the whole screen moves it
    bool shaking = false;  // a shake runs
    bool fading = false;   // the page's scene fade runs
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
    m.shaking = Shaking(root);
    m.shaken = Shown(root, platform::SjisText("その栞、返して"));
    m.before = Shown(root, platform::SjisText("窓際の棚"));
    seen_.push_back(m);
  }

  static bool Shaking(VeskJob* job) {
    if (!job) return false;
    if (dynamic_cast<Effect_ShakeLayer*>(job)) return true;
    bool found = false;
    VeskJobEnum* e = job->BeginChildren();
    while (VeskJob* child = job->NextChild(e)) found = found || Shaking(child);
    job->EndChildren(e);
    return found;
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

TEST_P(DemoPacingTest, AShakeOfTheWholeScreenKeepsTheFramePaceAndTheTextFollowsAtOnce) {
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

  // The shake: from its first frame to the first frame it has left.
  const std::size_t first = First(0, [](const Moment& m) { return m.shaking; });
  ASSERT_LT(first, seen_.size()) << "the shake never ran";
  const std::size_t end = First(first, [](const Moment& m) { return !m.shaking; });
  ASSERT_LT(end, seen_.size()) << "the shake never ended";
  ASSERT_LT(First(first, [](const Moment& m) { return m.viewLeft != 0; }), end) << "the view never moved";
  const std::size_t text = First(end, [](const Moment& m) { return m.shaken > 0; });
  ASSERT_LT(text, seen_.size()) << "the text never showed";
  // The whole shake, then the page's scene fade and its text, all at the ordinary 5 ms a frame:
  // neither the shake's last, restful swings nor the steps of the staging after it wait as a
  // still screen does.
  EXPECT_GE(seen_[end].t - seen_[first].t, GetParam().durationMs);
  std::vector<std::uint32_t> steps;
  for (std::size_t i = first + 1; i <= text; ++i) steps.push_back(seen_[i].t - seen_[i - 1].t);
  EXPECT_EQ(steps, std::vector<std::uint32_t>(steps.size(), 5u)) << "the shake left after step " << end - first;
  // The page stages its scene fade at once, and its text begins as far into the fade as the
  // text of the page before, which has no shake, does into its own.
  const std::size_t fade = First(end, [](const Moment& m) { return m.fading; });
  EXPECT_LE(seen_[fade].t - seen_[end].t, 15u);
  const std::size_t beforeText = First(0, [](const Moment& m) { return m.before > 0; });
  ASSERT_LT(beforeText, first);
  std::size_t beforeFade = beforeText;
  while (beforeFade > 0 && seen_[beforeFade - 1].fading) --beforeFade;
  EXPECT_EQ(seen_[text].t - seen_[fade].t, seen_[beforeText].t - seen_[beforeFade].t);
}

INSTANTIATE_TEST_SUITE_P(DemoPacingShakes, DemoPacingTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<ShakeRow>& row) { return std::string(row.param.name); });

}  // namespace
