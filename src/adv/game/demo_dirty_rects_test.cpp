// The dirty areas of the program's frame passes held against the truth, on the demo data: after
// every frame that drew, the screen as the pass left it must equal the same sprites redrawn over
// the whole screen. Played headless by an input script over a story of the test's own, through
// the moments whose transformed sprites move: the toolbar's buttons zooming under the pointer
// (across the bar, along the bottom edge, and one clicked under its tip, whose menu opens over
// it) and the choice drum entering, turning by the wheel and leaving. The toolbar's frames and the
// drum's are held apart, so that each part fails on its own. Each differing frame is named with
// its clock time, the count and the box of the pixels that differ, and kept (both pictures) in
// $VESK_TEST_PNG_DIR when that is set. Skipped when VESK_DEMO_DIR is not set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "adv/game/select_drum.h"
#include "adv/game/toolbar.h"
#include "adv/widgets/common_menu.h"
#include "adv/widgets/scenario_player.h"
#include "core/engine_classes.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "presentation/image/picture_packer.h"
#include "raster/bg.h"
#include "scenario/scenario.h"
#include "test_support/demo_run_test_env.h"

namespace {

// What a checked frame showed.
enum Shown : int { NOTHING = 0, TOOLBAR = 1, DRUM = 2 };

struct Miss {
  int shown;  // Shown bits
  int frame;
  std::uint32_t ms;  // since the run began
  int pixels;
  BgRect box;
};

// What the redraw showed that the pass had not drawn, frame by frame.
class CheckedApp : public AppClass {
 public:
  void Frame() override {
    AppClass::Frame();
    ++frames;
    VeskRootJob* root = GetRootJob();
    IGDrawTarget* target = root ? root->GetDrawTarget() : nullptr;
    IGMultiRects* drawn = root ? root->GetFrameDirtyRects() : nullptr;
    // Held against the truth while a toolbar button or the drum is on the screen.
    const int shown = Watch(root);
    if (!target || !drawn || drawn->GetCount() == 0 || !shown) return;
    IGBg* screen = target->GetImage();
    std::int32_t w = 0, h = 0;
    screen->GetSize(&w, &h);
    std::uint32_t* const* rows = screen->GetRowTable();
    passed.resize(static_cast<std::size_t>(w) * h);
    for (std::int32_t y = 0; y < h; ++y) std::copy_n(rows[y], w, passed.begin() + std::ptrdiff_t{y} * w);
    root->RedrawWhole();
    ++checked;
    Miss miss{shown, frames, platform::NowMs() - start, 0, {w, h, 0, 0}};
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x)
        if ((rows[y][x] ^ passed[std::size_t(y) * w + x]) & 0xFFFFFFu) {
          ++miss.pixels;
          miss.box = BgRect{std::min(miss.box.left, x), std::min(miss.box.top, y), std::max(miss.box.right, x + 1),
                            std::max(miss.box.bottom, y + 1)};
        }
    if (!miss.pixels) return;
    misses.push_back(miss);
    if (misses.size() <= 8) Keep(miss, w, h, rows);
  }

  // What the run went through (a button zoomed, a menu opened over a grown button, the drum
  // turned), and whether a toolbar button shows on the screen or the drum is drawn.
  int Watch(VeskRootJob* root) {
    int shown = NOTHING;
    bool grown = false, menu = false;
    for (const VeskRootJob::JobListEntry& e : root->GetDrawList()) {
      auto* button = dynamic_cast<AvgToolBarButton*>(e.job);
      const SpriteDrawState* st = button ? button->GetDrawState() : nullptr;
      if (st && st->visible && (st->hasMatrix ? st->corners[0].y : st->position.y) < 600) {
        grown = grown || button->GetScale() > 1.3f;
        shown |= TOOLBAR;
      }
      if (auto* drum = dynamic_cast<SelectDrum*>(e.job)) {
        turned = turned || drum->GetState() == SelectDrum::TURNING;
        shown |= DRUM;
      }
      menu = menu || dynamic_cast<AvgCommonMenu*>(e.job);
    }
    zoomed = zoomed || grown;
    menuOverGrown = menuOverGrown || (menu && grown);
    return shown;
  }

  void Keep(const Miss& miss, std::int32_t w, std::int32_t h, std::uint32_t* const* rows) {
    const char* dir = std::getenv("VESK_TEST_PNG_DIR");
    if (!dir) return;
    PgxPicture pass, whole;
    pass.width = whole.width = static_cast<std::uint32_t>(w);
    pass.height = whole.height = static_cast<std::uint32_t>(h);
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) {
        pass.pixels.push_back(passed[std::size_t(y) * w + x] | 0xFF000000u);
        whole.pixels.push_back(rows[y][x] | 0xFF000000u);
      }
    for (const auto& [picture, kind] : {std::pair{&pass, "pass"}, std::pair{&whole, "whole"}}) {
      const std::vector<std::uint8_t> png = EncodePng(*picture);
      std::ofstream(std::string(dir) + "/dirty_rects_" + std::to_string(miss.frame) + "_" + kind + ".png",
                    std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
  }

  std::uint32_t start = platform::NowMs();
  int frames = 0, checked = 0;
  bool zoomed = false, menuOverGrown = false, turned = false;
  std::vector<std::uint32_t> passed;
  std::vector<Miss> misses;
};

// The misses of frames that showed the part.
std::vector<Miss> Showing(const std::vector<Miss>& misses, int part) {
  std::vector<Miss> found;
  for (const Miss& m : misses)
    if (m.shown & part) found.push_back(m);
  return found;
}

std::string Describe(const std::vector<Miss>& misses) {
  std::ostringstream out;
  for (std::size_t i = 0; i < misses.size() && i < 12; ++i) {
    const Miss& m = misses[i];
    out << "frame " << m.frame << " at " << m.ms << " ms: " << m.pixels << " pixels in {" << m.box.left << ", "
        << m.box.top << ", " << m.box.right << ", " << m.box.bottom << "}\n";
  }
  return out.str();
}

using DemoDirtyRectsTest = DemoRunTest;

TEST_F(DemoDirtyRectsTest, ZoomingButtonsAndTheTurningDrumLeaveNoPixelStale) {
  UseStory("dirty_rects", "%line%,%seq%,%voice%,%truename%,%name%,%text%,%comment%\r\n"
                          "1,@demo_start,,,,,\r\n2,,,,,一枚目。,\r\n3,$M_select,,,,,\r\n4,,,,,二枚目。,\r\n");
  std::string s = kDemoNewGame;
  int t = 2000;
  auto at = [&s, &t](int dt, const std::string& line) { s += std::to_string(t += dt) + " " + line + "\n"; };
  at(0, "wait text:一枚目");
  at(2500, "move 400 590");
  // Over the bar's buttons one after another, resting on each long enough to zoom in and out,
  // then along the bottom edge, then onto the save button and away.
  at(400, "move 26 576");
  for (int x = 46; x < 540; x += 20) at(70, "move " + std::to_string(x) + " 576");
  for (int x = 300; x >= 100; x -= 10) at(30, "move " + std::to_string(x) + " 599");
  for (int y : {590, 580, 576, 570}) at(60, "move 186 " + std::to_string(y));
  // The system button under its tip, clicked: its menu opens while the button is still grown, in
  // a frame drawn in pieces that cut across the button; the menu's last item closes it.
  at(300, "move 26 590");
  at(300, "move 26 576");
  at(600, "press left");
  at(40, "release left");
  at(0, "wait AvgCommonMenu");
  at(600, "move 87 513");
  at(100, "press left");
  at(40, "release left");
  at(300, "move 400 300");
  at(1500, "press left");
  at(40, "release left");
  // The drum: entered, turned a notch at a time and two at once, a panel chosen, and gone.
  at(0, "wait SelectDrum");
  at(1800, "wheel -1");
  at(700, "wheel 1");
  at(700, "wheel -1");
  at(100, "wheel -1");
  at(1300, "move 400 330");
  at(300, "press left");
  at(40, "release left");
  at(0, "wait text:二枚目");
  at(3000, "quit");
  ASSERT_TRUE(backend_.Feed(s));

  InstallEngineClasses();
  ASSERT_EQ(CreateInterfaceMng(), S_OK);
  ref_ptr<CheckedApp> app(new CheckedApp);
  {
    AppDescriptor descriptor;
    descriptor.window_class = "Tavelo_APP_CLASS";
    descriptor.title = "dirty rects";
    descriptor.confirm_close = true;
    app->SetDescriptor(&descriptor, nullptr);
    app->LoadConfig("config.cfg");
    RegisterScenarioFactory(GetInterfaceMng());
    app->Run();
  }
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  EXPECT_TRUE(app->zoomed) << "no toolbar button zoomed";
  EXPECT_TRUE(app->menuOverGrown) << "the system menu never opened over its grown button";
  EXPECT_TRUE(app->turned) << "the drum never turned";
  EXPECT_GT(app->checked, 100);
  for (const auto& [part, name] : {std::pair{TOOLBAR, "toolbar"}, std::pair{DRUM, "drum"}}) {
    const std::vector<Miss> misses = Showing(app->misses, part);
    EXPECT_TRUE(misses.empty()) << misses.size() << " frames of the " << name << " of " << app->checked
                                << " checked differ from a whole redraw:\n"
                                << Describe(misses);
  }
  app.Reset();
  ReleaseInterfaceMng();
}

}  // namespace
