// The image and box sprites drawn by real frame passes into a small draw target, and VeskString.
#include "presentation/sprite/sprite_bg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "presentation/image/picture_packer.h"
#include "presentation/sprite/sprite_box.h"
#include "presentation/sprite/sprite_matrix.h"
#include "presentation/sprite/string.h"
#include "storage/cdb_node.h"
#include "test_support/sprite_test_env.h"

namespace {

// Reads the top-left 64 x 48 pixels row by row into one list with the alpha byte masked off, so
// that two pictures compare by colour alone; the picture must be at least that large.
std::vector<std::uint32_t> Colours(IGBg* image) {
  std::vector<std::uint32_t> p;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) p.push_back(image->GetRowTable()[y][x] & 0xFFFFFF);
  return p;
}

// Turns the rectangle into a list so that a failed EXPECT_EQ prints all four edges.
std::vector<int> V(const BgRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Cell n of the four-cell picture is one colour: 0xFF000000 | n * 0x40.
constexpr std::uint32_t CellColour(int n) { return 0xFF000000u | std::uint32_t(n + 1) * 0x40; }

// Gives the picture metadata: num cells of w x h, and one part rectangle at the path.
IGCDBNode* Describe(IGBg* picture, int num, int w, int h, const char* path, const BgRect& part) {
  // DescribeCells gives the picture's metadata its cell layout, then SetInfoRect adds one part
  // rectangle under the given path; the returned node lets a test inspect the metadata afterwards.
  IGCDBNode* info = DescribeCells(picture, num, w, h);
  SetInfoRect(info, path, part);
  return info;
}

// The scene base supplies root, its draw target and the sprite and picture helpers; this fixture
// adds the four-cell picture that most tests draw from.
class SpriteBgTest : public SpriteSceneTest {
 protected:
  void SetUp() override {
    SpriteSceneTest::SetUp();
    // 4 cells of 8 x 4, and "%text" rectangle 0 = {2, 1, 6, 3}.
    cells = SolidCells(4, 8, 4, [](int i) { return CellColour(i); });
    // The cells sit side by side, so the picture is 32 x 4 and cell n covers x 8n to 8n + 8; for
    // example, cell 0 is 0xFF000040.
    SetInfoRect(cells->GetInfo(), "LayerInfo/%text/0/rect", BgRect{2, 1, 6, 3});
  }
  void TearDown() override {
    // Releases the picture before the base tears the scene down.
    cells = ref_ptr<IGBg>();
    SpriteSceneTest::TearDown();
  }
  // Returns the raw pixel with alpha included; callers mask it off before comparing.
  std::uint32_t Pixel(int x, int y) { return root->GetDrawTarget()->GetImage()->GetRowTable()[y][x]; }
  // The colours of the screen; the screen picture has no alpha.
  std::vector<std::uint32_t> Screen() { return Colours(root->GetDrawTarget()->GetImage()); }

  ref_ptr<IGBg> cells;
};

// The source rectangle follows the last of SetImage, SetCell and SetLayer: the first cell, a cell
// past the end taken as the last one, a described part, or an empty rectangle for an undescribed
// part. Sizes are checked as w * 100 + h, so 8 x 4 reads as 804.
TEST_F(SpriteBgTest, SourceRectanglesFromCellsAndLayers) {
  auto s = NewSprite<VeskSpriteBg>(CLSID_VeskSpriteBg);
  EXPECT_EQ(s->GetFlags(), 3u);
  BgRect r{};
  // Before a picture is set, choosing a cell or a part and reading the source rectangle all fail.
  EXPECT_EQ(s->SetCell(0), E_FAIL);
  EXPECT_EQ(s->SetLayer("%text", 0), E_FAIL);
  EXPECT_EQ(s->GetSourceRect(&r), E_FAIL);

  std::int32_t w = 0, h = 0;
  ASSERT_EQ(s->SetImage(cells.get()), S_OK);
  s->GetSourceRect(&r);
  s->GetSize(&w, &h);
  EXPECT_EQ(V(r), (std::vector<int>{0, 0, 8, 4}));
  EXPECT_EQ(w * 100 + h, 804);
  s->SetCell(9);  // the last cell
  s->GetSourceRect(&r);
  // Cell 9 does not exist, so the last cell, 3, is used: x from 3 * 8 = 24 to 32.
  EXPECT_EQ(V(r), (std::vector<int>{24, 0, 32, 4}));
  s->SetLayer("%text", 0);
  s->GetSourceRect(&r);
  EXPECT_EQ(V(r), (std::vector<int>{2, 1, 6, 3}));
  s->SetLayer("%text", 2);  // not described: an empty sprite
  s->GetSourceRect(&r);
  s->GetSize(&w, &h);
  // The undescribed part leaves both the rectangle and the size at zero.
  EXPECT_EQ(V(r), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(w * 100 + h, 0);
  // A null rectangle takes the whole picture, all four cells.
  ASSERT_EQ(s->SetImageRect(cells.get(), nullptr), S_OK);
  s->GetSourceRect(&r);
  EXPECT_EQ(V(r), (std::vector<int>{0, 0, 32, 4}));

  // A picture without metadata is one cell.
  ref_ptr<IGBg> plain = NewBg(5, 3);
  s->SetImageLayer(plain.get(), "%text", 0);
  s->GetSourceRect(&r);
  // Without metadata no part exists, so the layer gives an empty rectangle, while the plain
  // SetImage below gives the whole 5 x 3 picture.
  EXPECT_EQ(V(r), (std::vector<int>{0, 0, 0, 0}));
  s->SetImage(plain.get());
  s->GetSourceRect(&r);
  EXPECT_EQ(V(r), (std::vector<int>{0, 0, 5, 3}));

  // Null drops the image and keeps the size.
  EXPECT_EQ(s->SetImage(nullptr), S_OK);
  s->GetSize(&w, &h);
  // 503 is the 5 x 3 size of the plain picture, kept after the image is gone.
  EXPECT_EQ(w * 100 + h, 503);
  IGBg* out = nullptr;
  EXPECT_EQ(s->GetImage(&out, &r), E_FAIL);
}

// An 8 x 4 cell at (10, 5) covers x 10 to 17 and y 5 to 8, so (17, 8) is its last pixel and (18,
// 8), (9, 5) and (10, 9) stay black. SetSize stretches cell 1 of the second sprite to 16 x 8,
// covering x 30 to 45 and y 20 to 27.
TEST_F(SpriteBgTest, DrawsItsCellAtItsPositionAndStretched) {
  auto s = NewSprite<VeskSpriteBg>(CLSID_VeskSpriteBg);
  s->SetImage(cells.get());
  s->SetCell(2);
  s->SetPosition(10, 5, 0);
  auto big = NewSprite<VeskSpriteBg>(CLSID_VeskSpriteBg);
  big->SetImage(cells.get());
  big->SetCell(1);
  big->SetPosition(30, 20, 0);
  big->SetSize(16, 8);
  root->AddChild(s.get(), 0);
  root->AddChild(big.get(), 1);
  root->FramePass();
  for (auto [x, y, colour] : std::vector<std::tuple<int, int, std::uint32_t>>{
           {10, 5, CellColour(2)}, {17, 8, CellColour(2)}, {18, 8, 0}, {9, 5, 0}, {10, 9, 0},
           {30, 20, CellColour(1)}, {45, 27, CellColour(1)}, {46, 27, 0}, {45, 28, 0}}) {
    // Alpha is masked on both sides, so only colour is compared; the coordinates print on failure.
    EXPECT_EQ(Pixel(x, y) & 0xFFFFFF, colour & 0xFFFFFF) << x << "," << y;
  }
  // Hiding the image leaves nothing behind.
  s->SetImage(nullptr);
  // The next frame pass must repaint the area the dropped image covered.
  root->FramePass();
  EXPECT_EQ(Pixel(10, 5) & 0xFFFFFF, 0u);
}

// The same fill straight into a picture like the screen, for comparison.
std::vector<std::uint32_t> Reference(const std::function<void(IGBg*)>& fill) {
  ref_ptr<IGBg> bg = CreateBlankBg(64, 48, false, false);
  EXPECT_TRUE(bg);
  // Opaque black reads as 0 once Colours masks the alpha, the same as an empty screen pixel in the
  // tests above.
  bg->Fill(0xFF000000u, nullptr);
  fill(bg.get());
  return Colours(bg.get());
}

// A picture whose every pixel differs, so that a wrong source pixel shows.
ref_ptr<IGBg> Gradient(int w, int h) {
  // Red is 7 per column, green is 30 per row and blue is fixed at 0x40; for the 32 x 8 and 16 x 8
  // pictures here this peaks at 31 * 7 = 217 and 7 * 30 = 210, both within a byte.
  ref_ptr<IGBg> bg = SpriteSceneTest::NewBg(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bg->GetRowTable()[y][x] = 0xFF000000u | std::uint32_t(x * 7) << 16 | std::uint32_t(y * 30) << 8 | 0x40;
  return bg;
}

// Writes the screen as a PNG into $VESK_TEST_PNG_DIR when it is set, for looking at.
void DumpIfAsked(IGBg* image, const char* name) {
  const char* dir = std::getenv("VESK_TEST_PNG_DIR");
  // Without the variable nothing is written.
  if (!dir) return;
  PgxPicture picture;
  // The PNG takes the image's size, then its pixels row by row from the top.
  image->GetSize(reinterpret_cast<std::int32_t*>(&picture.width), reinterpret_cast<std::int32_t*>(&picture.height));
  for (std::uint32_t y = 0; y < picture.height; ++y)
    for (std::uint32_t x = 0; x < picture.width; ++x) picture.pixels.push_back(image->GetRowTable()[y][x]);
  const std::vector<std::uint8_t> png = EncodePng(picture);
  std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// One image sprite per way of drawing; the screen must equal the same blit made by hand.
TEST_F(SpriteBgTest, EachShapeDrawsWithItsBlit) {
  // Each case gives a fresh sprite this 16 x 8 gradient, and its draw function repeats by hand the
  // one blit the sprite should pick for that shape.
  ref_ptr<IGBg> picture = Gradient(16, 8);
  struct Case {
    const char* name;
    std::function<void(VeskSpriteBg*)> set;
    // The expected draw, given the sprite's current state.
    std::function<void(IGBg*, IGBg*, const SpriteDrawState&)> draw;
  } cases[] = {
      {"plain",
       [](VeskSpriteBg* s) { s->SetPosition(10, 6, 0); },
       [](IGBg* bg, IGBg* src, const SpriteDrawState&) { bg->Blt(src, 10, 6, 255, nullptr, nullptr, nullptr, 0); }},
      {"offset, half opacity, additive",
       [](VeskSpriteBg* s) {
         // The offset is subtracted from the position: (10 - 3, 6 - 2) gives the (7, 4) of the
         // expected blit.
         s->SetPosition(10, 6, 0);
         s->SetOffset(3, 2);
         s->SetAlpha(128);
         s->SetBlendType(BG_BLEND_ADD);
       },
       [](IGBg* bg, IGBg* src, const SpriteDrawState&) { bg->Blt(src, 7, 4, 128, nullptr, nullptr, nullptr, BG_BLEND_ADD); }},
      {"scaled by a matrix: an upright stretched blit",
       [](VeskSpriteBg* s) {
         s->SetPosition(20, 10, 0);
         s->SetOrigin(0, 0, 0);
         // With the origin at the top-left, scaling 16 x 8 by 2 and 3 stays at (20, 10) and fills
         // 32 x 24, which an upright matrix draws as a stretched blit.
         s->SetTransformScale(2, 3);
         s->GetTransform().Apply(s);
       },
       [](IGBg* bg, IGBg* src, const SpriteDrawState&) {
         const BgSize size{32, 24};
         bg->Blt(src, 20, 10, 255, nullptr, &size, nullptr, 0);
       }},
      {"sheared: a parallelogram",
       [](VeskSpriteBg* s) {
         s->SetPosition(20, 10, 0);
         s->SetOrigin(0, 0, 0);
         // A shear of 0.75 moves the bottom edge 0.75 * 8 = 6 pixels right: the top corners are
         // (20, 10) and (36, 10), and the bottom-left is (26, 18).
         s->GetTransform().track.shearX = 0.75f;
         s->GetTransform().Apply(s);
       },
       [](IGBg* bg, IGBg* src, const SpriteDrawState&) {
         const BgPoint at[3] = {{20, 10}, {36, 10}, {26, 18}};
         bg->BltParallelogram(src, nullptr, at, 255, nullptr, 0);
       }},
      {"in perspective: a quadrilateral",
       [](VeskSpriteBg* s) {
         // Large enough that the far side is a whole pixel shorter than the near one; less
         // is drawn as a parallelogram.
         s->SetPosition(30, 24, 0);
         s->SetTransformScale(3, 3);
         s->GetTransform().track.rotationX = 1.2f;
         s->GetTransform().track.projection = 1;
         s->GetTransform().Apply(s);
       },
       [](IGBg* bg, IGBg* src, const SpriteDrawState& st) {
         const BgPoint from[4] = {{0, 0}, {16, 0}, {0, 8}, {16, 8}};
         BgPoint to[4];
         // The expected quad uses the sprite's own corners, truncated toward zero as the draws
         // truncate them, so only the choice of blit is under test.
         for (int i = 0; i < 4; ++i) to[i] = BgPoint{std::int32_t(st.corners[i].x), std::int32_t(st.corners[i].y)};
         EXPECT_NE((to[3].x - to[2].x) - (to[1].x - to[0].x), 0);
         // The bottom edge, corners 2 to 3, must be at least a whole pixel shorter than the top
         // edge, or this case would exercise the parallelogram path instead.
         EXPECT_LE((st.corners[3].x - st.corners[2].x) - (st.corners[1].x - st.corners[0].x), -1.0f);
         bg->BltQuad(src, from, to, 255, nullptr, false, 0);
       }},
  };
  // Each case compares the screen with the hand-made blit, then detaches the sprite and checks
  // that one more frame pass restores a black screen, so no case leaves pixels behind for the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = NewSprite<VeskSpriteBg>(CLSID_VeskSpriteBg);
    ASSERT_EQ(s->SetImage(picture.get()), S_OK);
    c.set(s.get());
    root->AddChild(s.get(), 0);
    root->FramePass();
    // The state is copied after the frame pass, so the expected draw sees the corners used for
    // this frame.
    const SpriteDrawState state = *s->GetDrawState();
    EXPECT_EQ(Screen(), Reference([&](IGBg* bg) { c.draw(bg, picture.get(), state); }));
    // Only the perspective case, cases[4], is dumped.
    if (&c == &cases[4]) DumpIfAsked(root->GetDrawTarget()->GetImage(), "image_sprite_perspective");
    s->Detach();
    root->FramePass();
    EXPECT_EQ(Screen(), Reference([](IGBg*) {}));
  }
}

// Every pixel a transformed image sprite writes lies in the area its draw state marks dirty: the
// bounds of its corners, however they fall between pixels, scaled about a pivot as a zooming
// button, turned to any angle (a parallelogram whose fourth corner the blit works out from three
// truncated ones), sheared, or in perspective (a quadrilateral).
TEST_F(SpriteBgTest, ATransformedSpriteWritesOnlyInsideTheAreaItMarks) {
  ref_ptr<IGBg> picture = Gradient(16, 8);
  const struct {
    const char* name;
    float scale, turn, shear, tilt;
  } shapes[] = {{"zoomed", 1.66f, 0, 0, 0}, {"shrunk", 0.73f, 0, 0, 0}, {"sheared", 1, 0, 0.6f, 0},
                {"tilted in perspective", 2.2f, 0, 0, 1.1f}};
  auto s = NewSprite<VeskSpriteBg>(CLSID_VeskSpriteBg);
  ASSERT_EQ(s->SetImage(picture.get()), S_OK);
  root->AddChild(s.get(), 0);
  ref_ptr<IGBg> canvas = NewBg(kScreen.width, kScreen.height);
  const BgRect whole{0, 0, kScreen.width, kScreen.height};
  int cases = 0;
  for (const auto& shape : shapes)
    for (int step = 0; step < 48; ++step) {
      // The zoomed and tilted shapes keep a turn of 0, and the others turn 0.131 further per step;
      // at moves the position 0.37 per step, so the corners land on fractions of a pixel.
      const float turn = shape.scale == 1.66f || shape.tilt ? 0 : step * 0.131f, at = step * 0.37f;
      // Clears the previous step's transform so that each step starts from the same state.
      s->ResetTransform(true);
      VeskSpriteMatrix& m = s->GetTransform();
      const Vec3f where{22 + at, 17 + at * 0.61f, 0};
      s->SetPositionVec(&where);
      s->SetOriginMode(0x22);
      m.SetScale(shape.scale, shape.scale);
      m.track.rotationZ = turn;
      m.track.shearX = shape.shear;
      m.track.rotationY = shape.tilt;
      m.track.projection = shape.tilt ? 1 : 0;
      m.Apply(s.get());
      root->FramePass();
      const SpriteDrawState state = *s->GetDrawState();
      // The sprite is drawn again into its own canvas cleared to 0; every gradient pixel is
      // opaque, so any non-zero pixel there is one the sprite wrote.
      canvas->Fill(0, nullptr);
      // The whole canvas is passed as the dirty area, so no dirty rectangle cuts the draw short.
      s->Draw(canvas.get(), const_cast<SpriteDrawState*>(&state), &whole);
      // The draw target's dirty set works out the bounds this state marks; it is reset before and
      // after, so only this state counts and no marks reach the next frame pass.
      IGMultiRects* marks = root->GetDrawTarget()->GetDirtyRects();
      marks->Reset();
      marks->AddDrawState(&state);
      const BgRect* b = marks->GetBounds();
      ASSERT_NE(b, nullptr) << shape.name << " " << step;
      const BgRect bounds = *b;
      marks->Reset();
      int outside = 0;
      // The bounds are half-open: right and bottom are the first column and row outside.
      for (int y = 0; y < kScreen.height; ++y)
        for (int x = 0; x < kScreen.width; ++x)
          if (canvas->GetRowTable()[y][x] && !(bounds.left <= x && x < bounds.right && bounds.top <= y && y < bounds.bottom))
            ++outside;
      EXPECT_EQ(outside, 0) << shape.name << " " << step << ": corners (" << state.corners[0].x << ", " << state.corners[0].y
                            << ") (" << state.corners[1].x << ", " << state.corners[1].y << ") (" << state.corners[2].x
                            << ", " << state.corners[2].y << ") (" << state.corners[3].x << ", " << state.corners[3].y
                            << "), marked {" << bounds.left << ", " << bounds.top << ", " << bounds.right << ", "
                            << bounds.bottom << "}";
      ++cases;
    }
  // 4 shapes times 48 steps is 192, which confirms that every step ran.
  EXPECT_EQ(cases, 4 * 48);
}

// Cells and part rectangles of a layout picture, with the sprite's clip.
TEST_F(SpriteBgTest, CellsAndPartsOfALayoutPictureDraw) {
  // A 32 x 8 gradient split into four 8 x 8 cells; part 1 of "%bar" is {17, 2, 29, 6}, which is 12
  // x 4.
  ref_ptr<IGBg> layout = Gradient(32, 8);
  IGCDBNode* info = Describe(layout.get(), 4, 8, 8, "LayerInfo/%bar/1/rect", BgRect{17, 2, 29, 6});
  // The none sprite below reads entry 0 of "%bar", which has no rect.
  info->GetNode("LayerInfo/%bar/0");

  auto cell = NewSprite<VeskSpriteBg>(CLSID_VeskSpriteBg);
  cell->SetImage(layout.get());
  // Cell 2 of the 8-wide cells is source x 16 to 24, the c rectangle of the expected draw.
  cell->SetCell(2);
  cell->SetPosition(4, 4, 0);
  auto bar = NewSprite<VeskSpriteBg>(CLSID_VeskSpriteBg);
  ASSERT_EQ(bar->SetImageLayer(layout.get(), "%bar", 1), S_OK);
  bar->SetPosition(20, 30, 0);
  // The 12-wide part placed at x 20 covers x 20 to 31; the clip's right edge at 26 keeps x 20 to
  // 25.
  const BgRect clip{0, 0, 26, 48};  // cuts the part's right half
  bar->SetClipRect(&clip);
  auto none = NewSprite<VeskSpriteBg>(CLSID_VeskSpriteBg);
  ASSERT_EQ(none->SetImageLayer(layout.get(), "%bar", 0), S_OK);  // a node without "rect"
  none->SetPosition(40, 4, 0);
  // Starting at -1 shows that GetSize wrote both values.
  std::int32_t w = -1, h = -1;
  none->GetSize(&w, &h);
  // The entry without a rect gives a 0 x 0 size, so it draws nothing and has no blit in the
  // expected draw.
  EXPECT_EQ(w * 100 + h, 0);
  for (auto* s : {cell.get(), bar.get(), none.get()}) root->AddChild(s, 0);
  root->FramePass();
  EXPECT_EQ(Screen(), Reference([&](IGBg* bg) {
              const BgRect c{16, 0, 24, 8}, p{17, 2, 29, 6};
              bg->Blt(layout.get(), 4, 4, 255, &c, nullptr, nullptr, 0);
              bg->Blt(layout.get(), 20, 30, 255, &p, nullptr, &clip, 0);
            }));
  // Screen x 25 is column 5 of the part, so source x 17 + 5 = 22 on row 2: red 22 * 7 = 154, green
  // 2 * 30 = 60, blue 0x40.
  EXPECT_EQ(Pixel(25, 30) & 0xFFFFFF, (22u * 7) << 16 | (2u * 30) << 8 | 0x40);
  // x 26 is the first column the clip removes.
  EXPECT_EQ(Pixel(26, 30) & 0xFFFFFF, 0u);
  // The metadata was only read.
  EXPECT_EQ(info->FindData("LayerInfo/%bar/0/rect"), nullptr);
  DumpIfAsked(root->GetDrawTarget()->GetImage(), "image_sprite_layout");
}

// UpdateDrawState returns true only when what would be drawn changes: the first update, a new
// blend, other source pixels or another picture; setting the same picture and rectangle again
// returns false.
TEST_F(SpriteBgTest, ChangeReports) {
  auto s = NewSprite<VeskSpriteBg>(CLSID_VeskSpriteBg);
  s->SetImage(cells.get());
  IGDrawTarget* t = root->GetDrawTarget();
  EXPECT_TRUE(s->UpdateDrawState(nullptr, t));
  EXPECT_FALSE(s->UpdateDrawState(nullptr, t));
  s->SetBlendType(BG_BLEND_ADD);
  EXPECT_TRUE(s->UpdateDrawState(nullptr, t));
  EXPECT_FALSE(s->UpdateDrawState(nullptr, t));
  const BgRect same{0, 0, 8, 4};
  s->SetImageRect(cells.get(), &same);
  // Cell 0 is already {0, 0, 8, 4}, so naming it again changes nothing.
  EXPECT_FALSE(s->UpdateDrawState(nullptr, t));
  const BgRect other{8, 0, 16, 4};
  s->SetSourceRect(&other);  // same size, other pixels
  EXPECT_TRUE(s->UpdateDrawState(nullptr, t));
  // Another picture counts as a change even at the same size and rectangle.
  s->SetImageRect(NewBg(8, 4).get(), &other);
  EXPECT_TRUE(s->UpdateDrawState(nullptr, t));
}

// Colour alpha 0x80 at full opacity and a full colour at opacity 128 must give the same screen,
// because both multiply to a coverage of 128 in the box's draw.
TEST_F(SpriteBgTest, BoxColourWordAndCoverage) {
  // FillColour swaps the red and blue bytes and drops alpha: red 0x10 moves to the top byte, green
  // 0x20 stays, and blue 0xFF moves to the bottom byte.
  EXPECT_EQ(VeskSpriteBox::FillColour(0x80FF2010u), 0x1020FFu);  // 0xAABBGGRR to 0xRRGGBB
  struct Case {
    std::uint32_t colour;
    std::uint8_t opacity;
  } cases[] = {{0x80FF0000u, 255}, {0xFFFF0000u, 128}};
  const BgRect area{4, 6, 14, 11};
  // The 0xFF blue byte of the case colours becomes fill colour 0x0000FF; the area is the position
  // (4, 6) plus the 10 x 5 size.
  const auto expected = Reference([&](IGBg* bg) { bg->FillRect(0x0000FF, 128, &area, nullptr, 0); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    auto box = NewSprite<VeskSpriteBox>(CLSID_VeskSpriteBox);
    std::uint32_t colour = 0;
    box->GetColour(&colour);
    // A new box starts as opaque white.
    EXPECT_EQ(colour, 0xFFFFFFFFu);
    box->SetColour(c.colour);
    box->SetAlpha(c.opacity);
    box->SetPosition(4, 6, 0);
    box->SetSize(10, 5);
    root->AddChild(box.get(), 0);
    root->FramePass();
    EXPECT_EQ(Screen(), expected);
    // Detaching and one more frame pass clear the box before the next case.
    box->Detach();
    root->FramePass();
  }
}

TEST_F(SpriteBgTest, TransformedBoxes) {
  // Rotated: a quadrilateral fill at its corners.
  auto box = NewSprite<VeskSpriteBox>(CLSID_VeskSpriteBox);
  box->SetColour(0xFF00FF00u);
  box->SetPosition(30, 20, 0);
  box->SetSize(12, 8);
  box->SetOrigin(0, 0, 0);
  box->GetTransform().track.rotationZ = 0.5f;
  box->GetTransform().Apply(box.get());
  root->AddChild(box.get(), 0);
  root->FramePass();
  const Vec3f* c = box->GetDrawState()->corners;
  BgPoint corners[4];
  // The corners are truncated toward zero as the box's draw truncates them before FillQuad.
  for (int i = 0; i < 4; ++i) corners[i] = BgPoint{std::int32_t(c[i].x), std::int32_t(c[i].y)};
  // The top edge is no longer level, so the box takes the quadrilateral path.
  EXPECT_NE(corners[1].y, corners[0].y);
  EXPECT_EQ(Screen(), Reference([&](IGBg* bg) { bg->FillQuad(corners, 0x00FF00, 255, nullptr, 0); }));
  box->Detach();
  root->FramePass();

  // Under a parent that only moves it: a rectangle at its screen position.
  auto parent = ref_ptr<VeskSprite>(new VeskSprite());
  float move[16];
  MakeTranslationMatrix(move, 5, 7, 0);
  parent->SetMatrix(move);
  auto inner = NewSprite<VeskSpriteBox>(CLSID_VeskSpriteBox);
  inner->SetColour(0xFF0000FFu);
  inner->SetPosition(3, 2, 0);
  inner->SetSize(6, 4);
  parent->AddChild(inner.get(), 0);
  root->AddChild(parent.get(), 0);
  root->FramePass();
  // The inner box gets a matrix from its parent but stays upright, so it is filled as a rectangle
  // from (3 + 5, 2 + 7) to (8 + 6, 9 + 4).
  ASSERT_TRUE(inner->GetDrawState()->hasMatrix);
  const BgRect at{8, 9, 14, 13};
  // 0xFF0000FF has 0xFF in its red byte, so the fill colour is 0xFF0000.
  EXPECT_EQ(Screen(), Reference([&](IGBg* bg) { bg->FillRect(0xFF0000, 255, &at, nullptr, 0); }));
}

// The capacity is the smallest power of two above length + 1, where the extra byte holds the
// terminator: 3 needs 4 bytes and gets 8, and 7 needs 8 and gets 16.
TEST(VeskString, CapacityIsAPowerOfTwoAboveTheLength) {
  struct Case {
    std::int32_t n, capacity;
  } cases[] = {{0, 2}, {1, 4}, {2, 4}, {3, 8}, {6, 8}, {7, 16}, {100, 128}};
  for (const Case& c : cases) {
    VeskString s;
    s.SetLength(c.n);
    EXPECT_EQ(s.capacity, c.capacity) << c.n;
    EXPECT_EQ(s.length, c.n);
    // SetLength writes a 0 terminator at data[n].
    EXPECT_EQ(s.data[c.n], 0);
  }
  VeskString s;
  s.Format("LayerInfo/%s/%d", "%text", 12);
  EXPECT_STREQ(s.c_str(), "LayerInfo/%text/12");
  // "LayerInfo/%text/12" has 18 characters, and the power of two above 19 is 32.
  EXPECT_EQ(s.capacity, 32);
  s.SetLength(3);  // keeps its first bytes
  EXPECT_STREQ(s.c_str(), "Lay");
  // Shrinking the length lowers the capacity as well, to 8 for a length of 3.
  EXPECT_EQ(s.capacity, 8);
}

}  // namespace
