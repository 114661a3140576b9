/*
 * Tests the tint overlay over a screen-filling picture: default grey levels, the truncated mean,
 * how table pictures fill the table, a redraw on a new table alone, tinting of only what lies
 * beneath, clip and matrix, the unrolled row loop, and frames written as PNG when asked.
 */
#include "stage/sepia_sprite.h"

#include <gtest/gtest.h>

#include "presentation/sprite/sprite_bg.h"
#include "stage/bg_filter.h"
#include "test_support/png_dump.h"
#include "test_support/sprite_test_env.h"

namespace {

// A screen-filling picture beneath the overlay and the overlay itself.
class SepiaSpriteTest : public SpriteSceneTest {
 protected:
  void SetUp() override {
    SpriteSceneTest::SetUp();
    below = NewBg(kScreen.width, kScreen.height);
    picture = NewSprite<VeskSpriteBg>(CLSID_VeskSpriteBg);
    picture->SetImage(below.get());
    // The picture is at order 0 and the overlay at 1, so the overlay draws after it and spans the
    // whole screen.
    root->AddChild(picture.get(), 0);
    sepia = ref_ptr<VeskScSepiaSprite>(new VeskScSepiaSprite(nullptr));
    sepia->SetSize(kScreen.width, kScreen.height);
    root->AddChild(sepia.get(), 1);
  }
  void TearDown() override {
    sepia = ref_ptr<VeskScSepiaSprite>();
    picture = ref_ptr<VeskSpriteBg>();
    below = ref_ptr<IGBg>();
    SpriteSceneTest::TearDown();
  }
  void FillBelow(std::uint32_t colour) {
    below->Fill(colour, nullptr);
    // The invalidation makes the next pass repaint the new colour under the overlay.
    picture->Invalidate(0);
  }
  std::uint32_t Screen(int x, int y) { return root->GetCurrentDrawTarget()->GetImage()->GetRowTable()[y][x]; }

  ref_ptr<IGBg> below;
  ref_ptr<VeskSpriteBg> picture;
  ref_ptr<VeskScSepiaSprite> sepia;
};

ref_ptr<IGBg> TablePicture(int w, int h, std::uint32_t (*entry)(int)) {
  ref_ptr<IGBg> t = SpriteSceneTest::NewBg(w, h);
  // Entry i goes to row i / w, column i % w, the same order LoadTable reads.
  for (int i = 0; i < w * h; ++i) t->GetRowTable()[i / w][i % w] = entry(i);
  return t;
}

TEST_F(SepiaSpriteTest, WithoutTableGivesGreyLevels) {
  FillBelow(0xFF1E3C5A);  // R 30, G 60, B 90
  root->FramePass();
  // (30 + 60 + 90) / 3 = 60 = 0x3C; the grey ramp has no alpha byte, so the screen gets
  // 0x003C3C3C.
  EXPECT_EQ(Screen(0, 0), 0x003C3C3Cu);
  EXPECT_EQ(Screen(kScreen.width - 1, kScreen.height - 1), 0x003C3C3Cu);
}

TEST_F(SepiaSpriteTest, GreyLevelIsTheTruncatedMean) {
  // Entry i is red i, so each expected pixel shows the grey level in its red byte.
  sepia->LoadTable(TablePicture(256, 1, [](int i) { return 0xFF000000u | std::uint32_t(i) << 16; }).get());
  const struct {
    std::uint32_t pixel, expected;
  } cases[] = {
      {0xFFFFFFFE, 0x00FE0000},  // (255 + 255 + 254) / 3 = 254
      {0xFFFFFFFF, 0x00FF0000},
      {0xFF000000, 0x00000000},
      {0x00010100, 0x00000000},  // 2 / 3 = 0; alpha plays no part
  };
  for (const auto& c : cases) {
    FillBelow(c.pixel);
    root->FramePass();
    EXPECT_EQ(Screen(5, 5), c.expected) << std::hex << c.pixel;
  }
}

TEST_F(SepiaSpriteTest, TablePictureFillsTheDarkestEntries) {
  const struct {
    int w, h, filled;
  } cases[] = {{16, 16, 256}, {10, 10, 100}, {256, 1, 256}, {300, 2, 256}, {1, 1, 1}};
  // A 10 × 10 picture fills 100 entries, 300 × 2 is cut to 256, and 1 × 1 fills only entry 0; the
  // 0xAB alpha of every entry is cleared.
  for (const auto& c : cases) {
    sepia->LoadTable(TablePicture(c.w, c.h, [](int i) { return 0xAB000000u | std::uint32_t(0x123456 + i); }).get());
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t expected = i < c.filled ? std::uint32_t(0x123456 + i) : std::uint32_t(i) * 0x010101u;
      ASSERT_EQ(sepia->Table()[i], expected) << c.w << "x" << c.h << " entry " << i;
    }
  }
  sepia->LoadTable(nullptr);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(sepia->Table()[i], std::uint32_t(i) * 0x010101u);
}

// A new table alone redraws the whole overlay at the next pass.
TEST_F(SepiaSpriteTest, NewTableIsRedrawnWithoutOtherChange) {
  FillBelow(0xFF646464);
  root->FramePass();
  EXPECT_EQ(Screen(3, 3), 0x00646464u);
  // This second pass changes nothing on screen, so the next redraw can come only from the new
  // table.
  root->FramePass();
  sepia->LoadTable(TablePicture(256, 1, [](int i) { return std::uint32_t(i) << 8; }).get());
  // The new table puts grey 100 in the green byte; the far corner shows that the whole area was
  // redrawn.
  root->FramePass();
  EXPECT_EQ(Screen(3, 3), 0x00006400u);
  EXPECT_EQ(Screen(kScreen.width - 1, 0), 0x00006400u);
}

TEST_F(SepiaSpriteTest, OnlyWhatLiesBelowIsTinted) {
  FillBelow(0xFF1E3C5A);
  ref_ptr<IGBg> top = NewBg(4, 4);
  top->Fill(0xFF1E3C5A, nullptr);
  ref_ptr<VeskSpriteBg> above = NewSprite<VeskSpriteBg>(CLSID_VeskSpriteBg);
  above->SetImage(top.get());
  // The 4 × 4 sprite above covers (8, 8) to (11, 11) and keeps its colour, while (7, 7), just
  // outside it, is tinted.
  above->SetPosition(8, 8, 0);
  root->AddChild(above.get(), 2);
  root->FramePass();
  EXPECT_EQ(Screen(9, 9) & 0xFFFFFF, 0x1E3C5Au);
  EXPECT_EQ(Screen(7, 7), 0x003C3C3Cu);
}

TEST_F(SepiaSpriteTest, ClipLimitsAndMatrixStopsTheRemap) {
  FillBelow(0xFF1E3C5A);
  const BgRect clip{0, 0, 10, 10};
  sepia->SetClipRect(&clip);
  root->FramePass();
  EXPECT_EQ(Screen(9, 9), 0x003C3C3Cu);
  // The clip's right and bottom are exclusive, so (9, 9) is tinted and (10, 10) is not.
  EXPECT_EQ(Screen(10, 10) & 0xFFFFFF, 0x1E3C5Au);

  sepia->SetClipRect(nullptr);
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Draw stops on any matrix state, so even this identity matrix leaves the screen untinted.
  sepia->SetMatrix(shift);
  FillBelow(0xFF1E3C5A);
  root->FramePass();
  EXPECT_EQ(Screen(5, 5) & 0xFFFFFF, 0x1E3C5Au);
}

TEST(RemapGreyRow, EveryLengthAroundTheEightPixelStep) {
  std::uint32_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = 0x00FFFFFFu - std::uint32_t(i);
  // Lengths 0 to 19 cover a tail alone, one full step of eight, and two steps with tails.
  for (int n = 0; n <= 19; ++n) {
    std::vector<std::uint32_t> row(n + 1, 0xFF030303u);  // the pixel past the end stays
    // Grey levels i × 13 reach at most 18 × 13 = 234, and the reversed table shows that each pixel
    // went through its own entry.
    for (int i = 0; i < n; ++i) row[i] = std::uint32_t(i * 13) * 0x010101u;
    RemapGreyRow(row.data(), n, table);
    for (int i = 0; i < n; ++i) ASSERT_EQ(row[i], table[i * 13]) << n << " " << i;
    ASSERT_EQ(row[n], 0xFF030303u);
  }
}

// The overlays and the out-of-focus filter over one colourful scene, for looking at.
TEST_F(SepiaSpriteTest, FramesForLooking) {
  const BgSize size{320, 240};
  ASSERT_EQ(root->ResizeScreen(&size), S_OK);
  below = NewBg(size.width, size.height);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      // A white disc of radius 10 round (240, 60) sits over a red-by-x, green-by-y gradient with a
      // blue checkerboard of 40-pixel squares.
      const bool spot = (x - 240) * (x - 240) + (y - 60) * (y - 60) < 100;
      below->GetRowTable()[y][x] =
          spot ? 0xFFFFFFFFu
               : 0xFF000000u | std::uint32_t(x * 255 / size.width) << 16 | std::uint32_t(y * 255 / size.height) << 8 |
                     std::uint32_t((x / 40 + y / 40) % 2 ? 200 : 40);
    }
  picture->SetImage(below.get());
  sepia->SetSize(size.width, size.height);
  root->FramePass();
  DumpPngIfAsked(root->GetCurrentDrawTarget()->GetImage(), "stage_mono");
  // Pure white maps to entry 255 of the ramp, with alpha cleared.
  EXPECT_EQ(Screen(240, 60), 0x00FFFFFFu);

  sepia->LoadTable(TablePicture(256, 1, [](int i) {
                     // The warm table takes 112% of the grey level for red, capped at 255, 92% for
                     // green and 70% for blue.
                     return std::uint32_t(std::min(255, i * 112 / 100)) << 16 | std::uint32_t(i * 92 / 100) << 8 |
                            std::uint32_t(i * 70 / 100);
                   }).get());
  root->FramePass();
  IGBg* screen = root->GetCurrentDrawTarget()->GetImage();
  DumpPngIfAsked(screen, "stage_sepia");
  const std::uint32_t p = Screen(10, 200);
  EXPECT_GT(p >> 16 & 0xFF, p & 0xFF);  // warm: more red than blue

  ref_ptr<IGBg> blurred = NewBg(1, 1);
  BgFocusOutFilter(below.get(), 7).Apply(blurred.get());
  DumpPngIfAsked(blurred.get(), "stage_focus_out");
  // The centre of the white disc stays pure white after the filter.
  EXPECT_EQ(blurred->GetRowTable()[60][240], 0x00FFFFFFu);
}

}  // namespace
