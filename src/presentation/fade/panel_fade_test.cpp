#include "presentation/fade/panel_fade.h"

#include <gtest/gtest.h>

#include "core/interface_mng.h"
#include "storage/storage_classes.h"
#include "test_support/filled_picture.h"
#include "test_support/png_dump.h"

namespace {

class PanelFadeTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallStorageClasses();
    InstallRasterClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
  }
  void TearDown() override { ReleaseInterfaceMng(); }
  // Every pixel a different colour, so that a misplaced pixel shows.
  static ref_ptr<IGBg> Pattern(int w, int h) {
    ref_ptr<IGBg> bg = FilledPicture(w, h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bg->GetRowTable()[y][x] = 0xFF000000u | static_cast<std::uint32_t>(y << 12 | x);
    return bg;
  }
};

TEST_F(PanelFadeTest, PanelsCoverTheScreenOnAPlaneOfWholePanels) {
  const struct {
    int w, h, side, panels, plane_w, plane_h, dy;
  } cases[] = {
      {800, 600, 100, 48, 800, 600, 0},
      {1024, 600, 128, 40, 1024, 640, 20},
      {64, 48, 8, 48, 64, 48, 0},
      {10, 50, 9, 12, 18, 54, 2},  // a tall picture: the plane wider than the picture
  };
  for (const auto& c : cases) {
    ref_ptr<IGBg> old_picture = Pattern(c.w, c.h);
    ref_ptr<SfPanelFade> fade(new SfPanelFade(0));
    EXPECT_EQ(fade->GetType(), 0x3001u);
    fade->Start(1000, old_picture.get());
    EXPECT_EQ(fade->Side(), c.side) << c.w;
    EXPECT_EQ(static_cast<int>(fade->Panels().size()), c.panels) << c.w;
    std::int32_t pw = 0, ph = 0;
    fade->Plane()->GetSize(&pw, &ph);
    EXPECT_EQ(pw, c.plane_w) << c.w;
    EXPECT_EQ(ph, c.plane_h) << c.w;
    EXPECT_EQ(fade->Plane()->GetRowTable()[c.dy][(c.plane_w - c.w) / 2 + 1], old_picture->GetRowTable()[0][1]) << c.w;
  }
}

TEST_F(PanelFadeTest, StartTimesFollowTheOrderTableLatestFirst) {
  ref_ptr<IGBg> screen = Pattern(800, 600);
  const struct {
    int table;
    std::uint32_t duration;
    int w, h;
    std::uint32_t first_start;  // of the latest panel, first in the list
    std::int32_t first_x, first_y;
  } cases[] = {
      {0, 1000, 800, 600, 48 * 500 / 49, 750, 550},   // panel 48, bottom right, at 489 ms
      {9, 1000, 800, 600, 48 * 500 / 49, 750, 550},   // an unknown table is table 0
      {2, 1000, 800, 600, 47 * 500 / 48, 50, 50},     // from the middle outwards: top left last
      {0, 1000, 1024, 600, 40 * 500 / 41, 960, 556},  // five rows: the largest of the first 40 values
      {5, 1001, 800, 600, 48 * 501 / 49, 750, 50},    // T = 500, the spread 501
  };
  for (const auto& c : cases) {
    ref_ptr<IGBg> old_picture = Pattern(c.w, c.h);
    ref_ptr<SfPanelFade> fade(new SfPanelFade(c.table));
    fade->Start(c.duration, old_picture.get());
    EXPECT_EQ(fade->PanelTime(), c.duration / 2);
    const auto& panels = fade->Panels();
    EXPECT_EQ(panels.front().start, c.first_start) << c.table;
    EXPECT_EQ(panels.front().centreX, c.first_x) << c.table;
    EXPECT_EQ(panels.front().centreY, c.first_y) << c.table;
    for (std::size_t i = 1; i < panels.size(); ++i) EXPECT_GE(panels[i - 1].start, panels[i].start);
  }
  // Table 6 starts two pairs of panels together; equal starts keep the row-major order.
  ref_ptr<SfPanelFade> fade(new SfPanelFade(6));
  fade->Start(1000, screen.get());
  int together = 0;
  const auto& panels = fade->Panels();
  for (std::size_t i = 1; i < panels.size(); ++i) {
    if (panels[i - 1].start != panels[i].start) continue;
    ++together;
    EXPECT_TRUE(panels[i - 1].centreY < panels[i].centreY ||
                (panels[i - 1].centreY == panels[i].centreY && panels[i - 1].centreX < panels[i].centreX));
  }
  EXPECT_EQ(together, 4);  // 20, 19, 13 and 14 twice each
}

TEST_F(PanelFadeTest, APanelTurnsGrowsAndFadesOverItsHalfOfTheDuration) {
  ref_ptr<IGBg> old_picture = Pattern(800, 600);
  ref_ptr<SfPanelFade> fade(new SfPanelFade(0));
  fade->Start(1000, old_picture.get());
  // The top-left panel (value 1) starts at 10 ms and ends at 510 ms.
  auto top_left = [&]() -> const SfPanelFade::Panel& { return fade->Panels().back(); };
  ASSERT_EQ(top_left().start, 10u);
  const struct {
    std::uint32_t elapsed;
    int alpha;
    BgPoint corners[4];
  } cases[] = {
      {0, 255, {{0, 0}, {100, 0}, {1, 100}, {100, 101}}},  // unturned, the lower corners as ever
      {10, 255, {{0, 0}, {100, 0}, {1, 100}, {100, 101}}},
      // d = 250: e = 0.75, 22.5 degrees, scale 1 + 0.2 sin 45°.
      {260, 63, {{19, -24}, {124, 19}, {-23, 81}, {80, 125}}},
      {510, 0, {{28, -31}, {131, 28}, {-30, 72}, {71, 133}}},  // 30 degrees at 1.2
      {2000, 0, {{28, -31}, {131, 28}, {-30, 72}, {71, 133}}},
  };
  for (const auto& c : cases) {
    fade->Update(1000, c.elapsed, nullptr);
    EXPECT_EQ(top_left().alpha, c.alpha) << c.elapsed;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(top_left().destination[i].x, c.corners[i].x) << c.elapsed << " corner " << i;
      EXPECT_EQ(top_left().destination[i].y, c.corners[i].y) << c.elapsed << " corner " << i;
    }
  }
}

// Before its start a panel is drawn unturned, but its corners are not a square's: its left column
// and bottom row sample their neighbours and the lower-left pixel (below the last row the two
// leftmost) shows the new picture. Panels of an odd side meet their neighbours as even ones do.
TEST_F(PanelFadeTest, FramesGoFromTheOldPictureToTheNewOneExactly) {
  const struct {
    int w, h, table;
    std::uint32_t duration;
  } cases[] = {{64, 48, 0, 1000}, {70, 41, 3, 777}, {64, 48, 7, 1}, {64, 48, 1, 0}};
  for (const auto& c : cases) {
    ref_ptr<IGBg> old_picture = Pattern(c.w, c.h);
    ref_ptr<IGBg> new_picture = FilledPicture(c.w, c.h, 0xFF3060C0u);
    ref_ptr<IGBg> out = FilledPicture(c.w, c.h, 0);
    ref_ptr<SfPanelFade> fade(new SfPanelFade(c.table));
    fade->Start(c.duration, old_picture.get());
    const BgRect all{0, 0, c.w, c.h};
    auto frame = [&](std::uint32_t elapsed) {
      fade->Update(c.duration, elapsed, new_picture.get());
      fade->Draw(out.get(), &all, new_picture.get());
      DumpPngIfAsked(out.get(), "panel_" + std::to_string(c.table) + "_" + std::to_string(elapsed));
    };
    if (c.duration >= 2) {
      frame(0);
      const int side = fade->Side();
      // Panels lie on the plane of whole panels, centred on the picture.
      const int dx = ((c.w + side - 1) / side * side - c.w) / 2, dy = ((c.h + side - 1) / side * side - c.h) / 2;
      int shown_through = 0;
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          if (out->GetRowTable()[y][x] != 0xFF3060C0u) continue;
          ++shown_through;
          EXPECT_TRUE((y + dy) % side == side - 1 && (x + dx) % side <= 1) << x << "," << y;
        }
      if (side % 2 == 0) EXPECT_EQ(shown_through, c.w / side * (c.h / side + 1)) << c.table;
      frame(c.duration / 2);
      EXPECT_FALSE(SamePixels(out.get(), old_picture.get())) << c.table;
      EXPECT_FALSE(SamePixels(out.get(), new_picture.get())) << c.table;
    }
    frame(c.duration);
    EXPECT_TRUE(SamePixels(out.get(), new_picture.get())) << c.table;
  }
}

}  // namespace
