#include "presentation/sprite/picture_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/cdb_node.h"
#include "test_support/sprite_test_env.h"

namespace {

using PictureBuilderTest = SpriteSceneTest;

// Every pixel names its own place: x in green, y in blue; alpha as asked.
ref_ptr<IGBg> Coordinates(int w, int h, bool alpha) {
  ref_ptr<IGBg> bg = SpriteSceneTest::NewBg(w, h);
  bg->SetHasAlpha(alpha);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bg->GetRowTable()[y][x] = 0xFF000000u | std::uint32_t(x) << 8 | std::uint32_t(y);
  return bg;
}

// The part stretched to w x h by one blit, as the image draws a stretched part.
ref_ptr<IGBg> Stretched(IGBg* source, const BgRect& part, int w, int h) {
  ref_ptr<IGBg> bg = SpriteSceneTest::NewBg(w, h);
  bg->SetHasAlpha(false);
  const BgSize size{w, h};
  bg->Blt(source, 0, 0, 255, &part, &size, nullptr, BG_BLEND_NORMAL);
  return bg;
}

// Which band of a frame a column (or row) lies in: 0 lead border, 1 middle, 2 trail border; the
// trail border wins where the borders overlap. Also the source column in a border or a tiled
// middle.
int Band(int x, int w, int lead, int trail) { return x >= w - trail ? 2 : (x < lead ? 0 : 1); }
int SourceOf(int x, int w, int W, int lead, int trail) {
  switch (Band(x, w, lead, trail)) {
    case 2: return W - (w - x);
    case 0: return x;
    default: return lead + (x - lead) % (W - lead - trail);
  }
}

// Borders copied 1:1; the edges and the middle tiled, or stretched as one blit would stretch
// them.
void ExpectFrame(IGBg* frame, IGBg* source, const FrameBorders& b, bool stretch) {
  std::int32_t w = 0, h = 0, W = 0, H = 0;
  frame->GetSize(&w, &h);
  source->GetSize(&W, &H);
  const int sx[4] = {0, b.left, W - b.right, W}, sy[4] = {0, b.top, H - b.bottom, H};
  const int dx[4] = {0, b.left, w - b.right, w}, dy[4] = {0, b.top, h - b.bottom, h};
  ref_ptr<IGBg> parts[3][3];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      if (stretch && (i == 1 || j == 1) && dx[i + 1] > dx[i] && dy[j + 1] > dy[j])
        parts[j][i] = Stretched(source, BgRect{sx[i], sy[j], sx[i + 1], sy[j + 1]}, dx[i + 1] - dx[i], dy[j + 1] - dy[j]);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int i = Band(x, w, b.left, b.right), j = Band(y, h, b.top, b.bottom);
      const std::uint32_t want =
          parts[j][i] ? parts[j][i]->GetRowTable()[y - dy[j]][x - dx[i]] & 0xFFFFFF
                      : std::uint32_t(SourceOf(x, w, W, b.left, b.right)) << 8 | std::uint32_t(SourceOf(y, h, H, b.top, b.bottom));
      ASSERT_EQ(frame->GetRowTable()[y][x] & 0xFFFFFF, want) << x << "," << y;
    }
}

TEST_F(PictureBuilderTest, FramesKeepTheirBordersAtEverySize) {
  struct Case {
    int W, H, w, h;
    FrameBorders borders;
    bool stretch;
  } cases[] = {
      {32, 32, 100, 40, {8, 8, 8, 8}, false},  // the top edge drawn 6 times from x = 8
      {32, 32, 33, 17, {8, 8, 8, 8}, false},
      {32, 32, 10, 40, {8, 8, 8, 8}, false},  // narrower than both borders: they overlap
      {12, 12, 20, 28, {4, 2, 4, 6}, true},
      {16, 8, 16, 8, {0, 0, 0, 0}, true},     // no borders, the size kept
      {8, 8, 32, 16, {0, 0, 0, 0}, true},     // no borders: the whole stretched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    ref_ptr<IGBg> source = Coordinates(c.W, c.H, false);
    ref_ptr<IGBg> frame = MakeFrameImage(source.get(), nullptr, c.w, c.h, c.borders, c.stretch, c.stretch);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->HasAlpha());
    ExpectFrame(frame.get(), source.get(), c.borders, c.stretch);
  }
}

TEST_F(PictureBuilderTest, AreaOfTheSourceAndDamagedGeometry) {
  ref_ptr<IGBg> source = Coordinates(40, 20, true);
  // The frame of a part of the picture: the part's own coordinates shifted by its corner.
  const BgRect area{20, 4, 32, 16};
  ref_ptr<IGBg> frame = MakeFrameImage(source.get(), &area, 12, 12, FrameBorders{3, 3, 3, 3}, true, true);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->HasAlpha());
  EXPECT_EQ(frame->GetRowTable()[0][0] & 0xFFFFFF, 20u << 8 | 4u);
  EXPECT_EQ(frame->GetRowTable()[11][11] & 0xFFFFFF, 31u << 8 | 15u);
  // Areas beyond the picture, borders wider than the area, no size: nothing read outside.
  const BgRect outside{-30, -30, 100, 100};
  EXPECT_TRUE(MakeFrameImage(source.get(), &outside, 50, 50, FrameBorders{8, 8, 8, 8}, false, false));
  EXPECT_TRUE(MakeFrameImage(source.get(), &area, 30, 30, FrameBorders{20, 20, 20, 20}, false, true));
  EXPECT_TRUE(MakeFrameImage(source.get(), &area, 30, 30, FrameBorders{-5, 0, 0, -5}, false, false));
  ref_ptr<IGBg> out = source;
  EXPECT_EQ(BuildFrameImage(source.get(), nullptr, 0, 10, FrameBorders{0, 0, 0, 0}, true, true, out), E_FAIL);
  EXPECT_FALSE(out);
}

TEST_F(PictureBuilderTest, FrameOptions) {
  struct Case {
    const char* option;
    bool edges, middle;
  } cases[] = {
      {"", true, true},           {"false;false", false, false}, {"FALSE;x", false, true},
      {"true;False", true, false}, {"false", false, true},       {";false", true, true},
      {"false ;false", true, false},
  };
  for (const Case& c : cases) {
    bool edges = !c.edges, middle = !c.middle;
    ParseFrameOption(c.option, &edges, &middle);
    EXPECT_EQ(edges, c.edges) << c.option;
    EXPECT_EQ(middle, c.middle) << c.option;
  }
}

TEST_F(PictureBuilderTest, ZoomFramesFollowTheZoomLayer) {
  ref_ptr<IGBg> source = Coordinates(24, 12, false);
  EXPECT_FALSE(CreateZoomBg(source.get(), nullptr, 50, 30));  // no metadata
  source->SetChunk("info", nullptr);
  IGCDBNode* info = source->GetInfo();
  // Without "%zoom": the whole area stretched.
  ref_ptr<IGBg> plain = CreateZoomBg(source.get(), nullptr, 48, 24);
  ASSERT_TRUE(plain);
  ExpectFrame(plain.get(), source.get(), FrameBorders{0, 0, 0, 0}, true);

  // Cells of 12 x 12; the middle of a cell is {4, 2, 8, 10}: borders 4, 2, 4, 2.
  info->GetLong("PgxInfo/width")->Set(12);
  info->GetLong("PgxInfo/height")->Set(0);  // the picture's height
  IGCDBDataLongArray* rect = info->GetLongArray("LayerInfo/%zoom/0/rect");
  const int zoom[] = {4, 2, 8, 10};
  for (int i = 0; i < 4; ++i) rect->Set(zoom[i], i);
  const BgRect cell{12, 0, 24, 12};
  for (const char* option : {"", "false;false"}) {
    SCOPED_TRACE(option);
    info->GetString("LayerInfo/%zoom/0/option")->Set(option);
    const bool stretch = *option == 0;
    ref_ptr<IGBg> frame = CreateZoomBg(source.get(), &cell, 20, 28);
    ASSERT_TRUE(frame);
    ref_ptr<IGBg> expected = MakeFrameImage(source.get(), &cell, 20, 28, FrameBorders{4, 2, 4, 2}, stretch, stretch);
    for (int y = 0; y < 28; ++y)
      for (int x = 0; x < 20; ++x)
        ASSERT_EQ(frame->GetRowTable()[y][x], expected->GetRowTable()[y][x]) << x << "," << y;
    // The top-right corner comes from the cell's own top-right corner.
    EXPECT_EQ(frame->GetRowTable()[0][19] & 0xFFFFFF, 23u << 8);
  }
}

TEST_F(PictureBuilderTest, ReductionAveragesBlocks) {
  ref_ptr<IGBg> source = NewBg(4, 2);  // with alpha
  const std::uint32_t pixels[2][4] = {{0x10203040, 0x30405060, 0xFF000000, 0x01010101},
                                      {0x50607080, 0x70809000, 0x00000000, 0x02020202}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) source->GetRowTable()[y][x] = pixels[y][x];
  ref_ptr<IGBg> out;
  const BgSize half{2, 1};
  ASSERT_EQ(CreateReducedImage(source.get(), &half, out), S_OK);
  ASSERT_TRUE(out);
  // Channel by channel, truncated: (0x40 + 0x60 + 0x80 + 0x00) / 4 = 0x48 and so on.
  EXPECT_EQ(out->GetRowTable()[0][0], 0x40506048u);
  EXPECT_EQ(out->GetRowTable()[0][1], 0x40000000u);

  // Growing repeats each pixel in a 2 x 2 block.
  const BgSize twice{8, 4};
  ASSERT_EQ(CreateReducedImage(source.get(), &twice, out), S_OK);
  ASSERT_TRUE(out);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(out->GetRowTable()[y][x], pixels[y / 2][x / 2]) << x << "," << y;
  // Without alpha the averaged alpha byte is 0.
  source->SetHasAlpha(false);
  const BgSize whole{1, 1};
  ASSERT_EQ(CreateReducedImage(source.get(), &whole, out), S_OK);
  EXPECT_EQ(out->GetRowTable()[0][0] >> 24, 0u);

  // Nothing for an empty size or an empty source.
  const BgSize none{0, 3};
  EXPECT_EQ(CreateReducedImage(source.get(), &none, out), S_OK);
  EXPECT_FALSE(out);
  ref_ptr<IGBg> empty = CreateBg();
  ASSERT_TRUE(empty);
  EXPECT_EQ(CreateReducedImage(empty.get(), &half, out), S_OK);
  EXPECT_FALSE(out);
}

}  // namespace
