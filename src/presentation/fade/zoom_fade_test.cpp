#include "presentation/fade/zoom_fade.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/interface_mng.h"
#include "storage/storage_classes.h"
#include "test_support/filled_picture.h"
#include "test_support/png_dump.h"

namespace {

constexpr int kW = 64, kH = 48;
// A plane offset that puts a picture of the screen's size at the screen's top-left: the zoom
// fade centres on the 800 × 600 design screen.
constexpr std::int32_t kAtLeft = kW / 2 - 400, kAtTop = kH / 2 - 300;

class ZoomRotateFadeTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallStorageClasses();
    InstallRasterClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    old_ = Pattern(0);
    new_ = Pattern(0x800000);
    out_ = FilledPicture(kW, kH, 0x12345678u);
  }
  void TearDown() override {
    old_.Reset();
    new_.Reset();
    out_.Reset();
    ReleaseInterfaceMng();
  }
  static ref_ptr<IGBg> Pattern(std::uint32_t tint) {
    ref_ptr<IGBg> bg = FilledPicture(kW, kH, 0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        bg->GetRowTable()[y][x] = 0xFF000000u | tint | static_cast<std::uint32_t>((y * 4 + 1) << 8 | (x * 4 + 1));
    return bg;
  }
  void Frame(IGFaderPlugin* fade, std::uint32_t duration, std::uint32_t elapsed, const std::string& name) {
    fade->Update(duration, elapsed, new_.get());
    const BgRect all{0, 0, kW, kH};
    fade->Draw(out_.get(), &all, new_.get());
    DumpPngIfAsked(out_.get(), name + "_" + std::to_string(elapsed));
  }
  std::uint32_t At(int x, int y) { return out_->GetRowTable()[y][x]; }
  ref_ptr<IGBg> old_, new_, out_;
};

// The expected pixel of the picture b drawn over a at opacity o.
std::uint32_t Over(std::uint32_t a, std::uint32_t b, int o) {
  ref_ptr<IGBg> d = FilledPicture(1, 1, a), s = FilledPicture(1, 1, b);
  d->Blt(s.get(), 0, 0, o, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
  return d->GetRowTable()[0][0];
}

TEST_F(ZoomRotateFadeTest, ZoomFadeDissolvesBetweenPlanesAlongTheCosineCurve) {
  SfZoomPlane a{kAtLeft, kAtTop, 1.0f, 1.0f, old_};
  SfZoomPlane b{kAtLeft, kAtTop, 1.0f, 1.0f, new_};
  ref_ptr<SfZoomFade> fade(new SfZoomFade(a, b, 7));
  EXPECT_EQ(fade->GetType(), 0x3001u);
  fade->Start(1000, old_.get());
  const struct {
    std::uint32_t elapsed;
    float progress;
  } cases[] = {{0, 0.0f}, {250, 0.1464466f}, {500, 0.5f}, {1000, 1.0f}, {1500, 1.0f}};
  for (const auto& c : cases) {
    Frame(fade.get(), 1000, c.elapsed, "zoom_same");
    EXPECT_NEAR(fade->Progress(), c.progress, 1e-5) << c.elapsed;
    const int steps = static_cast<int>(fade->Progress() * 10000.0f);
    const int opacity = steps >= 10000 ? 255 : static_cast<int>(static_cast<float>(steps) / 10000.0f * 255.0f);
    EXPECT_EQ(At(5, 7), Over(old_->GetRowTable()[7][5], new_->GetRowTable()[7][5], opacity)) << c.elapsed;
  }
  EXPECT_TRUE(SamePixels(out_.get(), new_.get()));
  // Without an old plane picture the new one is drawn opaque from the start.
  ref_ptr<SfZoomFade> alone(new SfZoomFade(SfZoomPlane{kAtLeft, kAtTop, 1.0f, 1.0f, {}}, b, 0));
  alone->Start(1000, old_.get());
  Frame(alone.get(), 1000, 100, "zoom_alone");
  EXPECT_TRUE(SamePixels(out_.get(), new_.get()));
}

TEST_F(ZoomRotateFadeTest, ZoomFadeMovesAndZoomsAboutTheDesignScreensCentre) {
  // From the top-left at 100 % to 16 pixels right at 50 %: at the middle 8 right at 75 %.
  SfZoomPlane a{kAtLeft, kAtTop, 1.0f, 1.0f, old_};
  SfZoomPlane b{kAtLeft + 16, kAtTop, 0.5f, 0.5f, new_};
  ref_ptr<SfZoomFade> fade(new SfZoomFade(a, b, 0));
  fade->Start(1000, old_.get());
  const struct {
    std::uint32_t elapsed;
    int left, top, right, bottom;  // the drawn box; the rest is cleared to 0
  } cases[] = {{0, 0, 0, 64, 48}, {500, 8 + 8, 6, 8 + 8 + 48, 6 + 36}, {1000, 16 + 16, 12, 16 + 16 + 32, 12 + 24}};
  for (const auto& c : cases) {
    Frame(fade.get(), 1000, c.elapsed, "zoom_move");
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        EXPECT_EQ(At(x, y) != 0, inside) << c.elapsed << " at " << x << "," << y;
      }
  }
}

TEST_F(ZoomRotateFadeTest, RotationPosesFollowTheirCurves) {
  const float pi = 3.141592f;
  ref_ptr<SfRotateFade> half_turn(new SfRotateFade(0x3, 0.5f));
  ref_ptr<SfRotateFade> reverse(new SfRotateFade(0x7, 0.5f));
  const struct {
    SfRotateFade* fade;
    float progress;
    SfRotateFade::Pose pose;
  } cases[] = {
      {half_turn.get(), 0.0f, {0.0f, pi, 1.0f, 2.0f}},
      // l = 500: e = 0.75; the old picture at 1 - cos(37.5°), scale 1 + (1 - cos 45°).
      {half_turn.get(), 0.5f, {(1.0f - std::cos(pi * 500 / 1200 / 2)) * pi, pi * 0.25f, 1.2928932f, 1.25f}},
      // The end: the new picture upright at 100 %, the old one turned about 133 degrees at 200 %.
      {half_turn.get(), 1.0f, {(1.0f - std::cos(pi * 1000 / 1200 / 2)) * pi, 0.0f, 2.0f, 1.0f}},
      {reverse.get(), 0.0f, {-0.0f, -pi, 1.0f, 2.0f}},
  };
  for (const auto& c : cases) {
    const SfRotateFade::Pose p = c.fade->PoseAt(c.progress);
    EXPECT_NEAR(p.oldAngle, c.pose.oldAngle, 1e-5) << c.progress;
    EXPECT_NEAR(p.newAngle, c.pose.newAngle, 1e-5) << c.progress;
    EXPECT_NEAR(p.oldScale, c.pose.oldScale, 1e-5) << c.progress;
    EXPECT_NEAR(p.newScale, c.pose.newScale, 1e-5) << c.progress;
  }
  EXPECT_NEAR(half_turn->PoseAt(1.0f).oldAngle * 180.0f / pi, 133.4f, 0.1f);
  BgPoint q[4];
  SfRotateFade::TurnedQuad(800, 600, 0.0f, 1.0f, q);
  EXPECT_EQ((std::vector<int>{q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y}),
            (std::vector<int>{0, 0, 800, 0, 0, 600, 800, 600}));
  SfRotateFade::TurnedQuad(800, 600, pi / 2, 0.5f, q);  // a quarter turn at half size
  EXPECT_EQ((std::vector<int>{q[0].x, q[0].y, q[3].x, q[3].y}), (std::vector<int>{550, 100, 250, 500}));
}

TEST_F(ZoomRotateFadeTest, RotationFadeFramesEndOnTheNewPicture) {
  const struct {
    std::uint32_t flags;
    float turns;
  } cases[] = {{0x0, 1.0f}, {0x3, 0.5f}, {0x1, 1.0f}, {0x6, 0.25f}, {0x30, 0.0f}, {0x41, 2.0f}};
  for (const auto& c : cases) {
    ref_ptr<SfRotateFade> fade(new SfRotateFade(c.flags, c.turns));
    EXPECT_EQ(fade->GetType(), 0x3001u);
    fade->Start(900, old_.get());
    const std::string name = "rotate_" + std::to_string(c.flags);
    Frame(fade.get(), 900, 0, name);
    if (!(c.flags & 0x2) && !(c.flags & 0x20)) EXPECT_TRUE(SamePixels(out_.get(), old_.get())) << c.flags;
    Frame(fade.get(), 900, 300, name);
    EXPECT_NEAR(fade->Progress(), 1.0f - (1.0f / 3 - 1) * (1.0f / 3 - 1), 1e-6);
    if (c.flags == 0) {  // a plain dissolve
      const int opacity = static_cast<int>(fade->Progress() * 255.0f);
      EXPECT_EQ(At(9, 4), Over(old_->GetRowTable()[4][9], new_->GetRowTable()[4][9], opacity));
    }
    EXPECT_FALSE(SamePixels(out_.get(), new_.get())) << c.flags;
    Frame(fade.get(), 900, 900, name);
    if (!(c.flags & 0x1)) {
      EXPECT_TRUE(SamePixels(out_.get(), new_.get())) << c.flags;
    } else {
      // Upright at full size through the quad blit, which reaches the far edges' source points:
      // the new picture over all but the last column and row, nothing of the old one there.
      for (int y = 0; y < kH - 1; ++y)
        for (int x = 0; x < kW - 1; ++x) EXPECT_EQ(At(x, y) & 0xFF0000u, 0x800000u) << c.flags << " " << x << "," << y;
    }
  }
}

}  // namespace
