#include "presentation/fade/shading_off_fade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "storage/storage_classes.h"
#include "test_support/filled_picture.h"

namespace {

class ShadingOffTest : public testing::Test {
 protected:
  static constexpr int kW = 16, kH = 12;
  void SetUp() override {
    InstallStorageClasses();
    InstallRasterClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    old_ = Picture(kW, kH, 0xFF204060u);
    new_ = Picture(kW, kH, 0xFFC0A080u);
    for (int x = 0; x < kW; ++x) new_->GetRowTable()[kH / 2][x] = 0xFF000000u;  // a dark line
  }
  void TearDown() override {
    old_.Reset();
    new_.Reset();
    ReleaseInterfaceMng();
  }
  static ref_ptr<IGBg> Picture(int w, int h, std::uint32_t fill) { return FilledPicture(w, h, fill); }
  // The fade's picture at elapsed of duration, drawn over a screen of noise.
  ref_ptr<IGBg> Frame(SfShadingOffFade* fade, std::uint32_t duration, std::uint32_t elapsed) {
    ref_ptr<IGBg> out = Picture(kW, kH, 0xFF123456u);
    fade->Update(duration, elapsed, new_.get());
    const BgRect all{0, 0, kW, kH};
    fade->Draw(out.get(), &all, new_.get());
    return out;
  }
  ref_ptr<IGBg> old_, new_;
};

TEST_F(ShadingOffTest, BoxBlurAveragesElevenByElevenWithItsOwnRounding) {
  ref_ptr<IGBg> a = Picture(kW, kH, 0xFFFFFFFFu);
  ShadeBoxBlur(a.get());
  EXPECT_EQ(a->GetRowTable()[0][0], 0xFEFEFEFEu);  // 255 × 121 × 541 / 65536 = 254.7: 254
  EXPECT_EQ(a->GetRowTable()[kH - 1][kW - 1], 0xFEFEFEFEu);
  // One bright pixel spreads as floor(255 × 541 / 65536) = 2 over its 11 × 11 square.
  ref_ptr<IGBg> b = Picture(30, 30, 0);
  b->GetRowTable()[15][15] = 0x00FF0000u;
  ShadeBoxBlur(b.get());
  EXPECT_EQ(b->GetRowTable()[15][15], 0x00020000u);
  EXPECT_EQ(b->GetRowTable()[20][20], 0x00020000u);
  EXPECT_EQ(b->GetRowTable()[21][15], 0u);
  // Beyond the edges the edge pixels repeat: a corner pixel counts 6 × 6 times in the corner's
  // square, floor(36 × 255 × 541 / 65536) = 75, and once in the square 5 pixels in.
  ref_ptr<IGBg> c = Picture(kW, kH, 0);
  c->GetRowTable()[0][0] = 0x000000FFu;
  ShadeBoxBlur(c.get());
  EXPECT_EQ(c->GetRowTable()[0][0], 75u);
  EXPECT_EQ(c->GetRowTable()[5][5], 2u);
  EXPECT_EQ(c->GetRowTable()[6][0], 0u);
}

TEST_F(ShadingOffTest, StepsAreThreeBlursDeepAndModesStartOldAndEndNew) {
  for (int mode : {0, 1, 2}) {
    ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(mode, 0));
    EXPECT_EQ(fade->GetType(), 0x3001u);
    fade->Start(900, old_.get());
    fade->Prepare(900, old_.get(), new_.get());
    ASSERT_EQ(fade->Steps().size(), 3u) << mode;
    int w = 0, h = 0;
    fade->Steps()[0]->GetSize(&w, &h);
    EXPECT_EQ(w, kW);
    // Mode 1 starts from the blurred new picture, the others from the old one.
    ref_ptr<IGBg> first = Frame(fade.get(), 900, 0);
    if (mode != 1) EXPECT_TRUE(SamePixels(first.get(), old_.get())) << mode;
    ref_ptr<IGBg> last = Frame(fade.get(), 900, 900);
    EXPECT_TRUE(SamePixels(last.get(), new_.get())) << mode;
    fade->End();
    EXPECT_TRUE(fade->Steps().empty());
  }
}

TEST_F(ShadingOffTest, PhasesFollowTheEasedTime) {
  ref_ptr<SfShadingOffFade> both(new SfShadingOffFade(2, 0));
  both->Prepare(1200, old_.get(), new_.get());
  const struct {
    std::uint32_t elapsed;
    int phase;
  } frames[] = {{0, 0}, {1200, 4}};
  for (const auto& f : frames) {
    both->Update(1200, f.elapsed, new_.get());
    EXPECT_EQ(both->Phase(), f.phase) << f.elapsed;
  }
  // The phase never goes back, and ends at the last.
  int last = 0;
  for (std::uint32_t t = 0; t <= 1200; t += 50) {
    both->Update(1200, t, new_.get());
    EXPECT_GE(both->Phase(), last);
    last = both->Phase();
  }
  ref_ptr<SfShadingOffFade> normal(new SfShadingOffFade(0, 0));
  normal->Prepare(900, old_.get(), new_.get());
  normal->Update(900, 0, new_.get());
  EXPECT_EQ(normal->Level(), 0);
  EXPECT_EQ(normal->Fraction(), 0);
  normal->Update(900, 450, new_.get());
  EXPECT_NEAR(normal->Level(), 127, 1);  // the cosine S-curve halfway
  normal->Update(900, 900, new_.get());
  EXPECT_EQ(normal->Phase(), 3);
  EXPECT_EQ(normal->Level(), 255);
}

TEST_F(ShadingOffTest, AnyDurationEndsOnTheNewPicture) {
  // Durations of 4, 5 and 8 ms end past the last phase; under 3 ms (4 in mode 2) the phases
  // have no length at all.
  for (int mode : {0, 1, 2})
    for (std::uint32_t duration : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 11u, 100u}) {
      ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(mode, 0));
      fade->Prepare(duration, old_.get(), new_.get());
      for (std::uint32_t t = 0; t < duration; ++t) Frame(fade.get(), duration, t);
      ref_ptr<IGBg> last = Frame(fade.get(), duration, duration);
      EXPECT_TRUE(SamePixels(last.get(), new_.get())) << mode << " " << duration;
    }
}

// The steps against a direct reference (the picture padded with its edge pixels afresh before
// every pass, every window summed afresh), for heights on both sides of the window's, and the
// same pixels when a later fade prepares in the buffers an earlier one let go, and when normal
// mode, running frame by frame as the only holder of the old picture, makes step 1 in the old
// picture's memory and step 2 in step 0's.
TEST_F(ShadingOffTest, StepsAreTheRepeatedBlurInNewAndReusedBuffers) {
  std::mt19937 rng(5);
  const struct {
    int w, h;
  } sizes[] = {{13, 7}, {9, 1}, {6, 12}, {3, 30}};
  for (const auto& size : sizes) {
    const int w = size.w, h = size.h;
    const int pw = w + 11, ph = h + 11;
    ref_ptr<IGBg> picture = Picture(w, h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) picture->GetRowTable()[y][x] = rng();
    // Reference: the picture's bytes blurred n times.
    auto blurred = [&](int n) {
      std::vector<std::uint8_t> img(pw * ph * 4);
      auto at = [&](std::vector<std::uint8_t>& v, int x, int y, int c) -> std::uint8_t& { return v[(y * pw + x) * 4 + c]; };
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 4; ++c) at(img, x + 5, y + 5, c) = static_cast<std::uint8_t>(picture->GetRowTable()[y][x] >> (8 * c));
      for (int pass = 0; pass < n; ++pass) {
        for (int y = 0; y < ph; ++y)
          for (int x = 0; x < pw; ++x)
            for (int c = 0; c < 4; ++c)
              at(img, x, y, c) = at(img, std::clamp(x, 5, w + 4), std::clamp(y, 5, h + 4), c);
        std::vector<std::uint8_t> next = img;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
              std::uint32_t sum = 0;
              for (int dy = 0; dy < 11; ++dy)
                for (int dx = 0; dx < 11; ++dx) sum += at(img, x + dx, y + dy, c);
              at(next, x + 5, y + 5, c) = static_cast<std::uint8_t>(sum * 541 / 65536);
            }
        img = next;
      }
      std::vector<std::uint8_t> inside;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 4; ++c) inside.push_back(at(img, x + 5, y + 5, c));
      return inside;
    };
    const std::vector<std::uint8_t> want[3] = {blurred(3), blurred(11), blurred(19)};
    auto bytes = [&](IGBg* bg) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(bg->GetPixels());
      return std::vector<std::uint8_t>(p, p + w * h * 4);
    };
    for (int mode : {0, 2}) {
      std::vector<std::vector<std::uint8_t>> first;
      for (int run = 0; run < 2; ++run) {
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(mode, 0));
        fade->Prepare(900, picture.get(), picture.get());
        ASSERT_EQ(fade->Steps().size(), 3u);
        for (int i = 0; i < 3; ++i) {
          const std::vector<std::uint8_t> got = bytes(fade->Steps()[i].get());
          if (run == 0) first.push_back(got);
          else EXPECT_EQ(got, first[i]) << "mode " << mode << " step " << i;
          if (mode == 0) EXPECT_EQ(got, want[i]) << w << "x" << h << " step " << i;
        }
      }
    }
    ref_ptr<IGBg> old = Picture(w, h, 0);
    old->CopyFrom(picture.get());
    IGBg* const oldMemory = old.get();
    ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(0, 0));
    fade->Prepare(900, old.get(), picture.get());
    old.Reset();
    IGBg* const stepZero = fade->MadeSteps()[0].GetRaw();
    for (std::uint32_t t = 0; t <= 900; t += 15) {
      fade->Update(900, t, picture.get());
      const int phase = fade->Phase();
      if (phase >= 3) break;
      ASSERT_EQ(fade->MadeSteps().size(), static_cast<std::size_t>(phase) + 1) << t;
      EXPECT_EQ(bytes(fade->MadeSteps()[phase].GetRaw()), want[phase]) << w << "x" << h << " phase " << phase;
      if (phase == 1) EXPECT_EQ(fade->MadeSteps()[1].GetRaw(), oldMemory);
      if (phase == 2) EXPECT_EQ(fade->MadeSteps()[2].GetRaw(), stepZero);
    }
    EXPECT_EQ(fade->MadeSteps().size(), 3u);
  }
}

// Normal mode makes each step in the frame whose phase first shows it, never two in one frame
// of a fade that runs frame by frame; the buffers a fade lets go serve the next preparation, and
// a fade of another size replaces them.
TEST_F(ShadingOffTest, NormalModeMakesEachStepWhenItsPhaseComesInKeptBuffers) {
  ReleaseShadingOffBuffers();
  ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(0, 0));
  fade->Prepare(900, old_.get(), new_.get());
  EXPECT_EQ(fade->MadeSteps().size(), 1u);
  std::size_t made = 1;
  for (std::uint32_t t = 0; t <= 900; t += 15) {
    Frame(fade.get(), 900, t);
    if (fade->Phase() < 3) EXPECT_EQ(fade->MadeSteps().size(), static_cast<std::size_t>(fade->Phase()) + 1) << t;
    EXPECT_LE(fade->MadeSteps().size(), made + 1) << t;
    made = fade->MadeSteps().size();
  }
  EXPECT_EQ(made, 3u);
  EXPECT_EQ(ShadingOffBuffersKept(kW, kH), 0);
  fade->End();
  // Step 2 was made in step 0's memory; the old picture is the test's.
  EXPECT_EQ(ShadingOffBuffersKept(kW, kH), 2);
  ref_ptr<SfShadingOffFade> next(new SfShadingOffFade(0, 0));
  next->Prepare(900, old_.get(), new_.get());
  EXPECT_EQ(ShadingOffBuffersKept(kW, kH), 1);
  next->End();
  ref_ptr<IGBg> wider = Picture(kW + 1, kH, 0xFF102030u);
  ref_ptr<SfShadingOffFade> other(new SfShadingOffFade(1, 0));
  other->Prepare(900, wider.get(), wider.get());
  other->End();
  EXPECT_EQ(ShadingOffBuffersKept(kW, kH), 0);
  EXPECT_EQ(ShadingOffBuffersKept(kW + 1, kH), 3);
  ReleaseShadingOffBuffers();
  EXPECT_EQ(ShadingOffBuffersKept(kW + 1, kH), 0);
}

}  // namespace
