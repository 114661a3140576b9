// The choice drum on the demo game's own data (built by the demo_data step into $VESK_DEMO_DIR):
// the panels from the picture folder and from the archive "arc2.v2", the JPEG background,
// turned by the wheel and chosen by a click. Skipped when the variable is not set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "adv/game/select_drum.h"
#include "presentation/image/load_bg.h"
#include "test_support/demo_data_test_env.h"
#include "test_support/game_screen_test_env.h"
#include "test_support/job_tree_boxes.h"

namespace {

// The game runs in its data folder: archive paths ("|arc2.v2/...") are found from there.
class DemoDrumTest : public DemoDataTestOn<GameScreenTest> {
 protected:
  void SetUp() override {
    DemoDataTestOn<GameScreenTest>::SetUp();
    if (!root_) return;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(::chdir(std::getenv("VESK_DEMO_DIR")), 0);
  }
  void TearDown() override {
    DemoDataTestOn<GameScreenTest>::TearDown();
    if (!oldCwd_.empty() && ::chdir(oldCwd_.c_str()) != 0) std::abort();
  }
  std::string oldCwd_;
};

TEST_F(DemoDrumTest, PanelsFromFolderAndArchiveTurnAndOneIsChosen) {
  for (const char* path : {"pic/parts/select/thumb_web1a.pgx", "|arc2.v2/parts/select/thumb_web2a.pgx",
                           "|arc2.v2/parts/select/thumb_web2b.pgx", "pic/parts/select/thumb.pgx",
                           "pic/parts/select/layout.pgx", "pic/bg/bg029a.jpg"})
    EXPECT_TRUE(LoadBg(path, 5)) << path;
  bool scripted = false, clicked = false;
  onFrame_ = [&] {
    SelectDrum* drum = FindOnRoot<SelectDrum>();
    if (!drum || drum->GetState() != SelectDrum::READY || !backend_.ScriptDone() || clicked) return;
    if (!scripted) {
      DumpScreen("demo_drum_ready.png");
      // Two notches turn the archive's first panel to the front.
      Feed("0 move 400 300\n16 wheel -1\n100 wheel -1\n");
      scripted = true;
    } else if (drum->GetIndex() == 2) {
      DumpScreen("demo_drum_turned.png");
      // The arrow buttons stand clear of every panel, so that no title lies under them.
      const std::vector<BgRect> panels = ShownBoxes(root_.get(), "DrumPanel order=");
      const std::vector<BgRect> arrows = ShownBoxes(root_.get(), "VeskBasicButton order=200 ");
      EXPECT_EQ(panels.size(), 6u);
      EXPECT_EQ(arrows.size(), 2u);
      for (const BgRect& a : arrows)
        for (const BgRect& p : panels)
          EXPECT_FALSE(Overlap(a, p))
              << "arrow at " << a.left << "," << a.top << " over a panel at " << p.left << "," << p.top << " to "
              << p.right << "," << p.bottom;
      // The archive's green panel stands framed in front.
      const std::uint32_t p = Pixel(400, 330);
      EXPECT_GT(p >> 8 & 0xFF, p >> 16 & 0xFF);
      ClickAt(400, 330);
      clicked = true;
    }
  };
  EXPECT_TRUE(RunSelectDrum());
  EXPECT_TRUE(clicked);
  EXPECT_EQ(player_->GetFlag("%jump%"), 2);
  EXPECT_EQ(FindOnRoot<SelectDrum>(), nullptr);
}

}  // namespace
