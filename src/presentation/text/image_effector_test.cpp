// Decorated copies of small pictures: sizes and placement with edges and shadows, the grown
// coverage of the edge, and faces that replace or tint the picture.
#include "presentation/text/image_effector.h"

#include <gtest/gtest.h>

#include "test_support/text_test_env.h"

namespace {

class ImageEffectorTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    ASSERT_EQ(CreateByClassId(CLSID_VeskImageEffector, effector_), S_OK);
  }
  void TearDown() override {
    effector_ = {};
    TextTest::TearDown();
  }
  ref_ptr<IGBg> Decorate(const ImageDecoration& d, IGBg* source) {
    ref_ptr<IGBg> out;
    IUnknown** slot = out.MakeOutSlot();
    EXPECT_EQ(effector_->MakeDecorated(&d, source, reinterpret_cast<IGBg**>(slot)), S_OK);
    return out;
  }
  static std::uint32_t At(IGBg* bg, int x, int y) { return bg->GetRowTable()[y][x]; }
  static std::tuple<int, int> SizeOf(IGBg* bg) {
    std::int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    return {w, h};
  }
  // An opaque picture of w × h in one colour, with alpha.
  static ref_ptr<IGBg> Solid(int w, int h, std::uint32_t argb) {
    ref_ptr<IGBg> bg = Glyph(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), 255));
    bg->Fill(argb, nullptr);
    return bg;
  }
  static constexpr DecorationColor kRed = DecorationColor::FromRgba(0xFF0000FF);
  static constexpr DecorationColor kBlue = DecorationColor::FromRgba(0x0000FFFF);

  ref_ptr<IGImageEffector> effector_;
};

TEST_F(ImageEffectorTest, SizesAndPlacements) {
  struct Case {
    const char* name;
    std::int32_t edge, dx, dy;
    std::tuple<int, int> size;
    int px, py;  // where the picture's top-left pixel lands
  } cases[] = {
      {"plain", -1, 0, 0, {10, 10}, 0, 0},
      {"edge 2", 2, 0, 0, {14, 14}, 2, 2},
      {"shadow (-3, 4)", -1, -3, 4, {13, 14}, 3, 0},
      {"shadow (2, -1) and edge 1", 1, 2, -1, {14, 13}, 1, 2},
  };
  ref_ptr<IGBg> source = Solid(10, 10, 0xFF00FF00);
  for (const Case& c : cases) {
    ImageDecoration d;
    if (c.edge >= 0) {
      d.edgeMode = 1;
      d.edgeSize = c.edge;
      d.edgeColor1 = kRed;
    }
    if (c.dx || c.dy) {
      d.shadowMode = 1;
      d.shadowDx = c.dx;
      d.shadowDy = c.dy;
      d.shadowColor1 = kBlue;
    }
    ref_ptr<IGBg> out = Decorate(d, source.get());
    EXPECT_EQ(SizeOf(out.get()), c.size) << c.name;
    EXPECT_EQ(At(out.get(), c.px, c.py), 0xFF00FF00u) << c.name;
    EXPECT_EQ(At(out.get(), c.px + 9, c.py + 9), 0xFF00FF00u) << c.name;
  }
  // The shadow of (-3, 4) sits at (0, 4): its lowest row is below the picture.
  ImageDecoration d;
  d.shadowMode = 1;
  d.shadowDx = -3;
  d.shadowDy = 4;
  d.shadowColor1 = kBlue;
  ref_ptr<IGBg> out = Decorate(d, source.get());
  EXPECT_EQ(At(out.get(), 0, 13), 0xFF0000FFu);
  EXPECT_EQ(At(out.get(), 0, 3), 0u);
  EXPECT_EQ(At(out.get(), 12, 13), 0u);
}

TEST_F(ImageEffectorTest, EdgeCoverageIsTheCappedSumOfTheGrownSquare) {
  // One pixel of alpha 40 in a 3 × 3 picture; edge 1 in white: its 3 × 3 neighbourhood in the
  // 5 × 5 result holds coverage 40, the picture's own pixel is face over edge.
  std::vector<std::uint8_t> alpha(9, 0);
  alpha[4] = 40;
  ref_ptr<IGBg> source = Glyph(3, 3, alpha);
  ImageDecoration d;
  d.edgeMode = 1;
  d.edgeSize = 1;
  d.edgeColor1 = DecorationColor::FromRgba(0xFFFFFFFF);
  ref_ptr<IGBg> out = Decorate(d, source.get());
  EXPECT_EQ(SizeOf(out.get()), std::make_tuple(5, 5));
  EXPECT_EQ(At(out.get(), 1, 1) >> 24, 40u);
  EXPECT_EQ(At(out.get(), 3, 3) >> 24, 40u);
  EXPECT_EQ(At(out.get(), 0, 0), 0u);
  EXPECT_EQ(At(out.get(), 4, 2), 0u);
  // Seven pixels of 40 in reach: 280, capped at 255.
  std::vector<std::uint8_t> many(9, 40);
  ref_ptr<IGBg> full = Decorate(d, Glyph(3, 3, many).get());
  EXPECT_EQ(At(full.get(), 0, 0) >> 24, 40u);
  EXPECT_EQ(At(full.get(), 2, 2) >> 24, 255u);
}

TEST_F(ImageEffectorTest, FacesReplaceOrTintThePicture) {
  // A green picture whose left half is opaque and right half transparent.
  ref_ptr<IGBg> source = Glyph(4, 2, {255, 255, 0, 0, 255, 255, 0, 0});
  for (int i = 0; i < 8; ++i) source->GetRowTable()[i / 4][i % 4] &= 0xFF00FF00u;
  ImageDecoration d;
  d.faceMode = 1;
  d.faceColor1 = kRed;
  ref_ptr<IGBg> red = Decorate(d, source.get());
  EXPECT_EQ(At(red.get(), 0, 0), 0xFFFF0000u);  // the shape in red, the green gone
  EXPECT_EQ(At(red.get(), 3, 1), 0u);
  d.faceColor1 = DecorationColor::FromRgba(0xFF000080);
  ref_ptr<IGBg> tint = Decorate(d, source.get());
  const std::uint32_t p = At(tint.get(), 0, 0);
  EXPECT_EQ(p >> 24, 255u);
  EXPECT_NEAR(static_cast<int>(p >> 16 & 0xFF), 128, 2);  // red at half over green
  EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), 127, 2);
  // A vertical gradient from red toward blue over the two rows, as the glyph faces run.
  d.faceMode = 2;
  d.faceColor1 = kRed;
  d.faceColor2 = kBlue;
  ref_ptr<IGBg> grad = Decorate(d, source.get());
  EXPECT_EQ(At(grad.get(), 0, 0), 0xFFFF0000u);
  EXPECT_EQ(At(grad.get(), 0, 1), 0xFF7F007Fu);
  // Mode 0 keeps the picture itself.
  d.faceMode = 0;
  EXPECT_EQ(At(Decorate(d, source.get()).get(), 1, 1), 0xFF00FF00u);
}

TEST_F(ImageEffectorTest, ImpossibleSizesAreRefused) {
  ref_ptr<IGBg> source = Solid(4, 4, 0xFFFFFFFF);
  ImageDecoration d;
  d.edgeMode = 1;
  d.edgeSize = 0x40000000;
  IGBg* out = nullptr;
  EXPECT_EQ(effector_->MakeDecorated(&d, source.get(), &out), VESK_E_EFFECTOR_IMAGE);
  EXPECT_EQ(out, nullptr);
  d.edgeSize = -5;  // no outline at all
  d.shadowMode = 1;
  d.shadowDx = INT32_MIN;
  EXPECT_EQ(effector_->MakeDecorated(&d, source.get(), &out), VESK_E_EFFECTOR_IMAGE);
  EXPECT_EQ(effector_->MakeDecorated(&d, nullptr, &out), E_FAIL);
}

}  // namespace
