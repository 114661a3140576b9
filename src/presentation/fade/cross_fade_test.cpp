/*
 * Checks SfCrossFade through its accessors, with a fresh interface manager around each test. One
 * test checks that the plain fade matches the packed formula and writes only its clip. Others pin
 * table entries at both ends of a fade and check that smaller rules are tiled from the offset. The
 * last checks that a same-size rule is inverted in place and that a two-pixel rule wipe changes
 * its bright pixel first.
 */
#include "presentation/fade/cross_fade.h"

#include <gtest/gtest.h>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "presentation/image/bg_mng.h"
#include "storage/storage_classes.h"
#include "test_support/filled_picture.h"

namespace {

class CrossFadeTest : public testing::Test {
 protected:
  // Registers the class sets before the manager exists; Rule and the fade both create alpha maps
  // by class id through it.
  void SetUp() override {
    InstallStorageClasses();
    InstallRasterClasses();
    InstallImageClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
  }
  void TearDown() override { ReleaseInterfaceMng(); }
  static ref_ptr<IGBg> Picture(int w, int h, std::uint32_t fill) { return FilledPicture(w, h, fill); }
  // A rule w × h whose value at (x, y) is f(x, y).
  template <class F>
  static ref_ptr<IGAlphaMap> Rule(int w, int h, F f) {
    // Rule writes through the pitch, so padded rows still put f(x, y) at (x, y).
    ref_ptr<IGAlphaMap> map;
    EXPECT_EQ(CreateByClassId(CLSID_VeskAlphaMap, map), S_OK);
    map->Create(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) map->GetData()[y * map->GetPitch() + x] = static_cast<std::uint8_t>(f(x, y));
    return map;
  }
  static std::uint32_t At(IGBg* bg, int x, int y) { return bg->GetRowTable()[y][x]; }
};

TEST_F(CrossFadeTest, PlainFadeFollowsThePackedFormulaAndEndsOnTheNewPicture) {
  ref_ptr<IGBg> old_picture = Picture(4, 2, 0xC8C8C8C8u);  // 200 in every byte
  ref_ptr<IGBg> new_picture = Picture(4, 2, 0x64646464u);  // 100
  ref_ptr<IGBg> out = Picture(4, 2, 0);
  // Curve 0 is linear, so at 255 of 510 ms the level is about 127, allowed to be off by one.
  ref_ptr<SfCrossFade> fade(new SfCrossFade(0));  // linear
  EXPECT_EQ(fade->GetType(), 0xE001u);
  fade->Start(510, old_picture.get());
  const BgRect all{0, 0, 4, 2};
  const struct {
    std::uint32_t elapsed;
    std::uint8_t level;
  } frames[] = {{0, 255}, {255, 127}, {510, 0}};
  for (const auto& f : frames) {
    fade->Update(510, f.elapsed, new_picture.get());
    EXPECT_NEAR(fade->Level(), f.level, 1) << f.elapsed;
    fade->Draw(out.get(), &all, new_picture.get());
    // 100 + 2 × floor(100 × level × 128 / 65536): 198 at level 255, 150 at 128, 100 at 0.
    const std::uint32_t c = 100 + 2 * ((100u * fade->Level() * 128) >> 16);
    // Every byte of a pixel carries the same value, so multiplying by 0x01010101 repeats c in each
    // channel.
    EXPECT_EQ(At(out.get(), 3, 1), c * 0x01010101u) << f.elapsed;
  }
  // At level 0 the weight is 0, so the kernel returns the new channel unchanged.
  EXPECT_EQ(At(out.get(), 0, 0), 0x64646464u);  // the last frame is the new picture exactly
  // Only the clip is written.
  ref_ptr<IGBg> partial = Picture(4, 2, 0x01010101u);
  const BgRect left{0, 0, 2, 2};
  // Halfway, so pixels inside the clip leave their 0x01 fill; column 2 lies outside because right
  // is exclusive.
  fade->Update(510, 255, new_picture.get());
  fade->Draw(partial.get(), &left, new_picture.get());
  EXPECT_NE(At(partial.get(), 1, 0), 0x01010101u);
  EXPECT_EQ(At(partial.get(), 2, 0), 0x01010101u);
}

// The rule is all zeros; the table depends only on softness and level, not on the rule's contents.
TEST_F(CrossFadeTest, WeightTableSweepsFromTheBrightestRuleValues) {
  ref_ptr<IGBg> old_picture = Picture(8, 8, 0);
  const struct {
    std::uint8_t softness;
    std::uint32_t elapsed;  // of 255 ms, linear: level = 255 - elapsed
    int index;
    std::uint16_t weight;
  } cases[] = {
      {32, 0, 0, 32640},   {32, 0, 254, 32640}, {32, 0, 255, 247 * 128},  // level 255: the band starts at 255
      {32, 255, 0, 0},     {32, 255, 255, 0},                             // level 0: all new
      {0, 0, 254, 32640},  {0, 0, 255, 0},      {0, 255, 0, 0},            // no band: a hard edge
  };
  for (const auto& c : cases) {
    // A new fade for each case, since Start consumes the source rule.
    ref_ptr<SfCrossFade> fade(new SfCrossFade(Rule(8, 8, [](int, int) { return 0; }).get(), c.softness, false,
                                              nullptr, 0));
    fade->Start(255, old_picture.get());
    // Update ignores its picture argument, so null is enough here.
    fade->Update(255, c.elapsed, nullptr);
    EXPECT_EQ(fade->Weights()[c.index], c.weight) << int(c.softness) << " " << c.elapsed << " " << c.index;
  }
}

TEST_F(CrossFadeTest, SmallerRulesAreTiledFromTheOffsetAndInverted) {
  ref_ptr<IGBg> old_picture = Picture(800, 600, 0);
  // (x + 3y) & 255 makes each tiled pixel traceable to its source column and row.
  ref_ptr<IGAlphaMap> rule = Rule(256, 256, [](int x, int y) { return (x + 3 * y) & 255; });
  const BgPoint offset{300, 10};
  ref_ptr<SfCrossFade> fade(new SfCrossFade(rule.get(), 16, false, &offset, 0));
  fade->Start(100, old_picture.get());
  IGAlphaMap* map = fade->RuleMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetSize()->width, 800);
  // Offset 300 wraps to column 300 mod 256 = 44; row offset 10 is below 256.
  EXPECT_EQ(map->GetData()[0], (44 + 3 * 10) & 255);  // source column 44, row 10
  // (799, 599) samples source (843 mod 256, 609 mod 256) = (75, 97), giving (75 + 291) & 255 =
  // 110.
  EXPECT_EQ(map->GetData()[599 * map->GetPitch() + 799], ((799 + 44) % 256 + 3 * ((599 + 10) % 256)) & 255);
  // A rule of the screen's size is used as it is; invert turns white into black.
  ref_ptr<IGAlphaMap> same = Rule(800, 600, [](int, int) { return 255; });
  ref_ptr<SfCrossFade> inverted(new SfCrossFade(same.get(), 16, true, nullptr, 0));
  inverted->Start(100, old_picture.get());
  // Same size, so the fade holds the caller's map itself.
  EXPECT_EQ(inverted->RuleMap(), same.get());
  // The inversion was written into that shared map: 255 became 0.
  EXPECT_EQ(same->GetData()[0], 0);
}

TEST_F(CrossFadeTest, RuleWipeChangesBrightPixelsFirstAndEndsOnTheNewPicture) {
  ref_ptr<IGBg> old_picture = Picture(2, 1, 0xFF000000u);
  ref_ptr<IGBg> new_picture = Picture(2, 1, 0xFFFFFFFFu);
  ref_ptr<IGBg> out = Picture(2, 1, 0);
  ref_ptr<IGBg> rule_picture = Picture(2, 1, 0xFF000000u);
  rule_picture->GetRowTable()[0][1] = 0xFFFFFFFFu;  // white on the right
  // Softness 0 gives a hard edge, so each pixel is either fully old or fully new.
  ref_ptr<SfCrossFade> fade(new SfCrossFade(rule_picture.get(), 0, false, nullptr, 0));
  fade->Start(300, old_picture.get());
  const BgRect all{0, 0, 2, 1};
  // Halfway the level is near 127, so the dark rule value keeps full old weight while the bright
  // one is already new.
  fade->Update(300, 150, new_picture.get());
  fade->Draw(out.get(), &all, new_picture.get());
  EXPECT_EQ(At(out.get(), 0, 0), 0xFF000000u);  // black rule: still old
  EXPECT_EQ(At(out.get(), 1, 0), 0xFFFFFFFFu);  // white rule: new already
  // At the full duration every weight is 0 and both pixels show the new picture.
  fade->Update(300, 300, new_picture.get());
  fade->Draw(out.get(), &all, new_picture.get());
  EXPECT_EQ(At(out.get(), 0, 0), 0xFFFFFFFFu);
  // Inverted, white changes last.
  ref_ptr<IGBg> rule2 = Picture(2, 1, 0xFF000000u);
  rule2->GetRowTable()[0][1] = 0xFFFFFFFFu;
  // Inverted, the dark pixel now has the high rule value and changes first.
  ref_ptr<SfCrossFade> inverted(new SfCrossFade(rule2.get(), 0, true, nullptr, 0));
  inverted->Start(300, old_picture.get());
  inverted->Update(300, 150, new_picture.get());
  inverted->Draw(out.get(), &all, new_picture.get());
  EXPECT_EQ(At(out.get(), 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(At(out.get(), 1, 0), 0xFF000000u);
}

}  // namespace
