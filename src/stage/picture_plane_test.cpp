#include "stage/picture_plane.h"

#include <gtest/gtest.h>

#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_box.h"
#include "test_support/sprite_test_env.h"

namespace {

using PlanePictureTest = SpriteSceneTest;

std::uint32_t At(IGBg* bg, int x, int y) { return bg->GetRowTable()[y][x]; }

// An 800 × 600 picture in four quadrants of their own colour.
constexpr std::uint32_t kQuadrant[4] = {0x00A00000, 0x0000A000, 0x000000A0, 0x00A0A000};
ref_ptr<IGBg> Quadrants() {
  ref_ptr<IGBg> bg;
  EXPECT_EQ(CreateByClassId(CLSID_VeskBg, bg), S_OK);
  bg->Create(800, 600, false, false);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) bg->GetRowTable()[y][x] = kQuadrant[(y >= 300) * 2 + (x >= 400)];
  return bg;
}

TEST_F(PlanePictureTest, PicturesAreRedrawnOnlyWhenScaledOrShifted) {
  const struct {
    const char* what;
    PlaneInfo info;
    double z;
    bool shift;
    bool redrawn;
    std::vector<std::pair<std::pair<int, int>, std::uint32_t>> pixels;  // of the shown picture
  } cases[] = {
      {"plain", {0, 0, 200, 4096, 4096}, 1.0, true, false, {}},
      {"background moved", {50, 0, 255, 4096, 4096}, 1.0, false, false, {}},
      {"event picture moved", {10, 0, 255, 4096, 4096}, 1.0, true, true,
       {{{9, 5}, 0}, {{10, 5}, kQuadrant[0]}, {{409, 5}, kQuadrant[0]}, {{410, 5}, kQuadrant[1]}}},
      {"moved up", {0, -20, 255, 4096, 4096}, 1.0, true, true, {{{5, 279}, kQuadrant[0]}, {{5, 280}, kQuadrant[2]}, {{5, 580}, 0}}},
      {"half size", {0, 0, 255, 2048, 2048}, 1.0, true, true,
       {{{199, 149}, 0}, {{210, 160}, kQuadrant[0]}, {{590, 440}, kQuadrant[3]}, {{600, 450}, 0}}},
      {"factor two", {0, 0, 255, 4096, 4096}, 2.0, true, true, {{{10, 10}, kQuadrant[0]}, {{790, 590}, kQuadrant[3]}}},
      {"background zoomed and moved", {-400, 0, 255, 4096, 4096}, 0.5, false, true,
       {{{50, 200}, kQuadrant[1]}, {{150, 400}, kQuadrant[3]}, {{201, 300}, 0}, {{100, 149}, 0}}},
  };
  for (const auto& c : cases) {
    ref_ptr<IGBg> original = Quadrants();
    ref_ptr<VeskSpriteBg> sprite(new VeskSpriteBg());
    sprite->SetImage(original.get());
    PlacePlanePicture(sprite.get(), c.info, c.z, c.shift);
    EXPECT_EQ(sprite->GetAlpha(), c.info.alpha) << c.what;
    IGBg* shown = nullptr;
    ASSERT_EQ(sprite->GetImage(&shown, nullptr), S_OK);
    ref_ptr<IGBg> hold(shown);
    shown->Release();
    EXPECT_EQ(shown != original.get(), c.redrawn) << c.what;
    std::int32_t w = 0, h = 0;
    shown->GetSize(&w, &h);
    EXPECT_EQ(w, 800) << c.what;
    EXPECT_EQ(h, 600) << c.what;
    EXPECT_EQ(sprite->GetMatrix(), nullptr) << c.what;
    for (const auto& [xy, colour] : c.pixels) EXPECT_EQ(At(shown, xy.first, xy.second) & 0xFFFFFF, colour) << c.what << " " << xy.first << "," << xy.second;
  }
}

TEST_F(PlanePictureTest, OtherSpritesAreScaledAboutTheirCentre) {
  ref_ptr<VeskSpriteBox> box(new VeskSpriteBox());
  box->SetSize(100, 50);
  PlacePlanePicture(box.get(), PlaneInfo{0, 0, 128, 8192, 4096}, 1.5, true);
  EXPECT_EQ(box->GetAlpha(), 128);
  ASSERT_NE(box->GetMatrix(), nullptr);
  EXPECT_EQ(box->ResolveOrigin()->x, 50);
  EXPECT_EQ(box->ResolveOrigin()->y, 25);
  Vec3f corner{0, 0, 0}, out{};
  TransformPoint(&out, box->GetMatrix(), &corner);
  EXPECT_FLOAT_EQ(out.x, 50 - 50 * 3.0f);
  EXPECT_FLOAT_EQ(out.y, 25 - 25 * 1.5f);
}

// The margins of the picture are cut away before the blur: only the centre's colour remains,
// through the filter's tone curve (100 becomes 105).
TEST_F(PlanePictureTest, TheBlurredBackgroundKeepsTheCentreOnly) {
  ref_ptr<IGBg> bg = NewBg(80, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      const bool centre = x >= 9 && x < 71 && y >= 6 && y < 54;  // 80 · 3/26 = 9.2, 60 · 3/26 = 6.9
      bg->GetRowTable()[y][x] = centre ? 0xFF646464 : 0xFFFF0000;
    }
  ref_ptr<IGBg> blurred = MakeBlurredPicture(bg.get());
  ASSERT_TRUE(blurred);
  std::int32_t w = 0, h = 0;
  blurred->GetSize(&w, &h);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 60);
  for (int y = 0; y < 60; y += 7)
    for (int x = 0; x < 80; x += 7) EXPECT_EQ(At(blurred.get(), x, y) & 0xFFFFFF, 0x696969u) << x << "," << y;
  EXPECT_FALSE(MakeBlurredPicture(NewBg(1, 40).get()));
  EXPECT_FALSE(MakeBlurredPicture(nullptr));
}

TEST_F(PlanePictureTest, TheLetterboxHasOpaqueBarsAndAClearMiddle) {
  ref_ptr<IGBg> bars = MakeLetterboxPicture();
  ASSERT_TRUE(bars);
  EXPECT_TRUE(bars->HasAlpha());
  const struct {
    int x, y;
    std::uint32_t pixel;
  } cases[] = {{0, 0, 0xFF000000}, {799, 74, 0xFF000000}, {0, 75, 0}, {400, 300, 0}, {799, 524, 0}, {0, 525, 0xFF000000}, {799, 599, 0xFF000000}};
  for (const auto& c : cases) EXPECT_EQ(At(bars.get(), c.x, c.y), c.pixel) << c.x << "," << c.y;
}

TEST(PlaneOverlayText, FieldsAndDefaults) {
  const struct {
    const char* text;
    PlaneOverlay expected;
  } cases[] = {
      {"sys/ov.png", {"sys/ov.png", 0, 0, 255}},
      {"ov.png,10", {"ov.png", 10, 0, 255}},
      {"ov.png, 10,  -20 ,128", {"ov.png", 10, -20, 128}},
      {"ov.png,1,2,", {"ov.png", 1, 2, 255}},
      {"ov.png,,7", {"ov.png", 0, 7, 255}},
      {"ov.png,abc,5", {"ov.png", 0, 5, 255}},
      {"ov.png,1,2,3,4", {"ov.png", 1, 2, 3}},
      {" ov.png ,3", {" ov.png ", 3, 0, 255}},
      {"", {"", 0, 0, 255}},
      {"\x95\x5C.png,4", {"\x95\x5C.png", 4, 0, 255}},
  };
  for (const auto& c : cases) {
    const PlaneOverlay o = ParseOverlay(c.text);
    EXPECT_EQ(o.file, c.expected.file) << c.text;
    EXPECT_EQ(o.x, c.expected.x) << c.text;
    EXPECT_EQ(o.y, c.expected.y) << c.text;
    EXPECT_EQ(o.alpha, c.expected.alpha) << c.text;
  }
}

TEST(PlaneFileNames, SuffixesAndLargeStands) {
  const struct {
    const char* file;
    const char* suffix;
    const char* expected;
  } suffixes[] = {{"a.pgx", "_b", "a_b.pgx"}, {"cg/ev.01.png", "_n", "cg/ev.01_n.png"}, {"noext", "_b", "noext"}, {"a.pgx", "", "a.pgx"}};
  for (const auto& c : suffixes) EXPECT_EQ(InsertViewSuffix(c.file, c.suffix), c.expected) << c.file;
  const struct {
    const char* path;
    const char* expected;
  } large[] = {{"pic/st/a.stx", "pic/st/l_a.stx"},
               {"pic\\st\\a.stx", "pic\\st/l_a.stx"},
               {"a.stx", "l_a.stx"},
               {"pic/\x95\x5C.stx", "pic/l_\x95\x5C.stx"},  // the second byte of a character is no separator
               {"pic/st/", "pic/st/l_"}};
  for (const auto& c : large) EXPECT_EQ(LargeStandPath(c.path), c.expected) << c.path;
}

}  // namespace
