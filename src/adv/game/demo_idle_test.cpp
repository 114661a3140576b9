// A page that waits for the reader rests, all along the story: the demo's whole road
// (tests/data/whole_road.txt) played headless on the virtual clock with a rest after each page's
// text, counting the frame steps and the frames that change the screen while each page waits
// (tests/play/page_idle.sh plays the same road in a real window and reads the processor time).
// A still page wakes for its wait cursor's blink, a stand's blink and the still frames' longest
// wait; one that keeps ordinary frames (an effect done with its work, a layer left open) runs
// 200 steps a second. Skipped without VESK_DEMO_DIR.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "stage/effect_distortion.h"
#include "test_support/demo_watch_test_env.h"

namespace {

// How long each page rests once its text shows, and the part of the rest that is counted: the
// text has finished typing and the voice has ended by then.
constexpr std::uint32_t kRestMs = 6000;
constexpr std::uint32_t kSettleMs = 3000;
constexpr std::uint32_t kCountedMs = 2500;

class DemoIdlePagesTest : public DemoWatchTest {
 protected:
  void SetUp() override {
    DemoWatchTest::SetUp();
    dumps_ = scratch_.Path("dumps");
    std::filesystem::create_directories(dumps_);
    ::setenv("VESK_TREE_DUMP", dumps_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VESK_TREE_DUMP");
    DemoWatchTest::TearDown();
  }

  struct Moment {
    std::uint32_t t = 0;
    int page = 0;            // the last page whose text has shown, from 1
    bool drew = false;       // the frame changed the screen
    bool distorted = false;  // a distortion runs: the screen moves by design
  };

  void Watch() override {
    Moment m;
    m.t = Elapsed();
    // The script dumps the tree once a page's text shows.
    if (std::filesystem::exists(dumps_ + "/page_" + std::to_string(page_ + 1) + ".txt")) ++page_;
    m.page = page_;
    VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
    IGMultiRects* drawn = root ? root->GetFrameDirtyRects() : nullptr;
    m.drew = drawn && drawn->GetCount() > 0;
    if (IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(SID_Display)) m.drew = m.drew || display->PresentShowedChange();
    if (root)
      for (const VeskRootJob::RenderSegment& s : root->GetSegments())
        if (auto* d = dynamic_cast<VeskEffectDistortion*>(s.owner)) m.distorted = m.distorted || d->GetAlpha() > 0;
    seen_.push_back(m);
  }

  // The road with a rest after each page's text: a dump "page_<n>" as it shows, and every later
  // line moved on by the rest. The pages' texts (the waits') in `pages`.
  static std::string RestingRoad(std::vector<std::string>* pages) {
    std::istringstream in(platform::FileText(VESK_TEST_DATA_DIR "/whole_road.txt"));
    std::string out, line;
    std::uint32_t shift = 0;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const std::size_t space = line.find(' ');
      const std::uint32_t t = static_cast<std::uint32_t>(std::stoul(line.substr(0, space))) + shift;
      const std::string rest = line.substr(space);
      out += std::to_string(t) + rest + "\n";
      if (rest.rfind(" wait text:", 0) == 0) {
        pages->push_back(rest.substr(11));
        out += std::to_string(t) + " dump page_" + std::to_string(pages->size()) + "\n";
        shift += kRestMs;
      }
    }
    return out;
  }

  std::vector<Moment> seen_;
  std::string dumps_;
  int page_ = 0;
};

TEST_F(DemoIdlePagesTest, EveryPageThatWaitsForTheReaderRests) {
  std::vector<std::string> pages;
  Play(RestingRoad(&pages));
  ASSERT_GT(pages.size(), 20u);

  std::size_t from = 0;
  int moving = 0;
  for (std::size_t n = 1; n <= pages.size(); ++n) {
    SCOPED_TRACE(pages[n - 1]);
    while (from < seen_.size() && seen_[from].page < static_cast<int>(n)) ++from;
    ASSERT_LT(from, seen_.size()) << "the page never showed";
    const std::uint32_t start = seen_[from].t + kSettleMs, end = start + kCountedMs;
    int steps = 0, drew = 0;
    bool distorted = false;
    for (std::size_t i = from; i < seen_.size() && seen_[i].t < end; ++i) {
      if (seen_[i].t < start) continue;
      EXPECT_EQ(seen_[i].page, static_cast<int>(n)) << "the page ended before its rest was counted";
      ++steps;
      drew += seen_[i].drew;
      distorted = distorted || seen_[i].distorted;
    }
    if (distorted) {
      ++moving;
      continue;
    }
    // Still frames wait up to 100 ms; the cursor's blink changes cells every 500 ms, and a stand
    // blinks now and then.
    const double seconds = kCountedMs / 1000.0;
    EXPECT_LE(steps / seconds, 30) << steps << " frame steps, " << drew << " of them drew";
    EXPECT_LE(drew / seconds, 6) << drew << " frames drew";
  }
  // The page whose sky the distortion bends moves all the while it waits; no other does.
  EXPECT_EQ(moving, 1);
}

}  // namespace
