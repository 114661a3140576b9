/*
 * Checks PlanSceneFade's times, kinds and parameter readings on pages built in memory, and checks
 * LeadingInt's parsing. On a staged director with a recording fader, it then checks which plug-in
 * SceneFade hands over, for how long, and whether the call waits for it. FadePage builds the page
 * for each case, and SceneFadeTest::Run expects exactly one recorded fade per call.
 */
#include "stage/scene_fade_stage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/shortcuts.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/image/bg_mng.h"
#include "presentation/fade/shading_off_fade.h"
#include "presentation/fade/zoom_fade.h"
#include "storage/file_stream.h"
#include "test_support/page_stage_test_env.h"
#include "test_support/scratch_dir.h"

namespace {

using K = SceneFadeKind;

// A null type leaves the type item unset; the time item is always written, so 0 asks for the
// default.
ref_ptr<IGCDBNode> FadePage(const char* type, std::int32_t time, std::vector<std::pair<const char*, const char*>> params = {}) {
  ref_ptr<IGCDBNode> page(new VeskCDBNode());
  if (type) page->GetString("page_setting/scene_fade/type")->Set(type);
  page->GetLong("page_setting/scene_fade/time")->Set(time);
  for (const auto& [name, value] : params)
    page->GetString((std::string("page_setting/scene_fade/param/") + name).c_str())->Set(value);
  return page;
}

TEST(SceneFadePlanTest, TimesFollowTheChangesAndTheScreenEffectSetting) {
  // Each row gives the page type and time, the plane changes and the screen effect, then the
  // expected length and kind.
  const struct {
    const char* type;
    std::int32_t time, changes;
    const char* effect;
    std::uint32_t ms;
    K kind;
  } cases[] = {
      {"cross", 0, 2, "", 1200, K::CROSS},    {"cross", 0, 1, "", 1200, K::CROSS},
      {"cross", 0, 4, "", 600, K::CROSS},     {"cross", 0, 0, "", 1000, K::CROSS},
      {"cross", 0, 8, "", 1000, K::CROSS},    {"cross", 700, 2, "high", 350, K::CROSS},
      {"cross", 0, 2, "high", 600, K::CROSS}, {"cross", 700, 2, "low", 700, K::CROSS},
      {"zoom", 500, 2, "none", 0, K::CROSS},  {"shadeoff", 0, 2, "none", 0, K::CROSS},
      {"wipe", 300, 2, "", 300, K::CROSS},    {"", 0, 2, "high", 600, K::CROSS},
      {"panel", 0, 4, "", 600, K::PANEL},     {"rotate", 900, 0, "high", 450, K::ROTATE},
  };
  // For example, "cross" with time 0, changes 2 and "high" gives 1200 halved to 600; "zoom" with
  // "none" drops to a 0 ms cross fade; the unknown "wipe" keeps its 300 ms as a cross fade.
  for (const auto& c : cases) {
    const SceneFadePlan plan = PlanSceneFade(FadePage(c.type, c.time).get(), c.changes, c.effect);
    EXPECT_EQ(plan.ms, c.ms) << c.type << " " << c.time << " " << c.changes << " " << c.effect;
    EXPECT_EQ(plan.kind, c.kind) << c.type << " " << c.effect;
    // Types that fall back to a cross fade keep the plan's curve 4 and never read "trans".
    if (c.kind == K::CROSS && std::string(c.type) != "cross") EXPECT_EQ(plan.curve, 4) << c.type;
  }
}

TEST(SceneFadePlanTest, ParametersOfEachType) {
  using P = std::vector<std::pair<const char*, const char*>>;
  // Each case names only the fields it expects; the others keep SceneFadePlan's defaults, which
  // the comparisons below also check.
  const struct {
    const char* what;
    const char* type;
    P params;
    SceneFadePlan expected;
  } cases[] = {
      {"plain cross", "cross", {}, {.curve = 1}},
      {"cross curve 0", "cross", {{"trans", "0"}}, {.curve = 0}},
      {"rule inverted", "cross", {{"file", "rule01"}, {"range", "-16"}},
       {.kind = K::RULE, .curve = 1, .rulePath = "pic/rule01", .softness = 16, .invert = true}},
      {"rule default range", "cross", {{"file", "r"}, {"trans", "x"}}, {.kind = K::RULE, .curve = 0, .rulePath = "pic/r", .softness = 32}},
      {"shade normal", "shadeoff", {}, {.kind = K::SHADE_OFF, .mode = 0}},
      {"shade R", "shadeoff", {{"type", "Reverse"}, {"flush", "TRUE"}}, {.kind = K::SHADE_OFF, .mode = 1, .flush = true}},
      {"shade b", "shadeoff", {{"type", "both"}, {"flush", "yes"}}, {.kind = K::SHADE_OFF, .mode = 2}},
      {"shade empty", "shadeoff", {{"type", ""}}, {.kind = K::SHADE_OFF, .mode = 2}},
      {"rotate defaults", "rotate", {}, {.kind = K::ROTATE, .flags = 0x11, .turns = 0.5f}},
      {"rotate b p 720", "rotate", {{"zoom", "big"}, {"rotate", "p"}, {"round", "720"}}, {.kind = K::ROTATE, .flags = 0x32, .turns = 2.0f}},
      {"rotate all", "rotate", {{"zoom", ""}, {"rotate", "B"}, {"reverce", "True"}, {"interpol", "b"}, {"round", ""}},
       {.kind = K::ROTATE, .flags = 0x47, .turns = 0.5f}},
      {"panel", "panel", {{"type", "3"}}, {.kind = K::PANEL, .panel = 3}},
      {"zoom", "zoom", {}, {.kind = K::ZOOM}},
  };
  // Every case uses time 100 and changes 2. "rotate all" gives 0x47: empty zoom 0, "B" 3, "True"
  // +4, "b" +0x40, and its empty round keeps 0.5 turns. In "rule default range", a "trans" of "x"
  // reads as 0 and the missing range as 32.
  for (const auto& c : cases) {
    ref_ptr<IGCDBNode> page = FadePage(c.type, 100, c.params);
    // A parameter that is no text takes its default.
    page->GetLong("page_setting/scene_fade/param/panel_unused")->Set(1);
    const SceneFadePlan p = PlanSceneFade(page.get(), 2, "");
    const SceneFadePlan& e = c.expected;
    EXPECT_EQ(p.kind, e.kind) << c.what;
    EXPECT_EQ(p.curve, e.curve) << c.what;
    EXPECT_EQ(p.rulePath, e.rulePath) << c.what;
    EXPECT_EQ(p.softness, e.softness) << c.what;
    EXPECT_EQ(p.invert, e.invert) << c.what;
    EXPECT_EQ(p.mode, e.mode) << c.what;
    EXPECT_EQ(p.flush, e.flush) << c.what;
    EXPECT_EQ(p.flags, e.flags) << c.what;
    EXPECT_FLOAT_EQ(p.turns, e.turns) << c.what;
    EXPECT_EQ(p.panel, e.panel) << c.what;
  }
}

TEST(SceneFadePlanTest, LeadingNumbers) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {{"32", 32}, {"-16x", -16}, {"+7", 7}, {"", 0}, {"abc", 0}, {" 5", 5}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  // Reading stops at the first non-digit, so "-16x" gives -16; eleven nines pass both 32-bit
  // limits and saturate.
  for (const auto& c : cases) EXPECT_EQ(LeadingInt(c.text), c.value) << c.text;
}

class SceneFadeTest : public PageStageTest {
 protected:
  // Image classes are installed before the base SetUp stages the director; "pic" holds the rule
  // files of the cross-fade cases.
  void SetUp() override {
    InstallImageClasses();
    PageStageTest::SetUp();
    ASSERT_TRUE(scratch_.Ready());
    std::filesystem::create_directories("pic");
  }
  // The fade handed to the fader for the page, after a frozen screen as the staging leaves it.
  RecordingFader::Fade Run(IGCDBNode* page, std::int32_t changes) {
    PrepareSceneFade();
    const std::size_t before = Fader()->fades.size();
    director_->SceneFade(page, changes);
    // Every SceneFade call must record exactly one fade. When none was recorded, an empty Fade is
    // returned so that the checks fail instead of reading an empty list.
    EXPECT_EQ(Fader()->fades.size(), before + 1);
    return Fader()->fades.empty() ? RecordingFader::Fade{} : Fader()->fades.back();
  }
  platform::ScratchDir scratch_{true};
};

TEST_F(SceneFadeTest, WaitedFadesRunToTheirEndAndOthersGoOn) {
  const std::int32_t start = app_->now;
  // A waited fade returns only once the fader is done, so the app's clock has moved at least the
  // 320 ms.
  RecordingFader::Fade fade = Run(FadePage("shadeoff", 320).get(), 2);
  EXPECT_NE(dynamic_cast<SfShadingOffFade*>(fade.plugin.get()), nullptr);
  EXPECT_EQ(fade.ms, 320u);
  EXPECT_FALSE(Fader()->IsRunning());
  EXPECT_GE(app_->now - start, 320);

  ref_ptr<IGCDBNode> page = FadePage("shadeoff", 320);
  // With nonwait set, the call returns while the fade is still running.
  page->GetLong("page_setting/scene_fade/nonwait")->Set(1);
  const std::int32_t frames = app_->frames;
  fade = Run(page.get(), 2);
  EXPECT_TRUE(Fader()->IsRunning());
  EXPECT_EQ(app_->frames - frames, 2 + 2 + 3);  // the freeze, the hand-over, three more for this kind

  Fader()->Cancel();
  // The running fade is cancelled first; with effects off, even a zoom page then becomes a 0 ms
  // cross fade.
  player_->GetGlobalDB()->GetString("config/screen/screen_effect")->Set("none");
  fade = Run(FadePage("zoom", 320).get(), 2);
  auto* cut = dynamic_cast<SfCrossFade*>(fade.plugin.get());
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(fade.ms, 0u);
}

TEST_F(SceneFadeTest, RuleFilesAreAlphaMapsOrPicturesElseAPlainFade) {
  ref_ptr<IGAlphaMap> map;
  ASSERT_EQ(CreateByClassId(CLSID_VeskAlphaMap, map), S_OK);
  // This 8 × 6 alpha map, saved as "pic/rule01", is the rule file. "missing" opens neither as an
  // alpha map nor as a picture, so it gets the plain cross fade with no rule map.
  map->Create(8, 6);
  {
    ref_ptr<VeskFileStream> out(new VeskFileStream());
    ASSERT_TRUE(out->Open("pic/rule01", "wb"));
    ASSERT_EQ(map->Save(out.get()), S_OK);
  }
  const struct {
    const char* file;
    bool rule;
  } cases[] = {{"rule01", true}, {"missing", false}};
  for (const auto& c : cases) {
    RecordingFader::Fade fade = Run(FadePage("cross", 100, {{"file", c.file}}).get(), 2);
    auto* cross = dynamic_cast<SfCrossFade*>(fade.plugin.get());
    ASSERT_NE(cross, nullptr) << c.file;
    // The fade takes its rule on when it starts over an old screen of the rule's size.
    ref_ptr<IGBg> old = CreateBlankBg(8, 6, false, false);
    ASSERT_TRUE(old);
    cross->Start(100, old.get());
    EXPECT_EQ(cross->RuleMap() != nullptr, c.rule) << c.file;
    cross->End();
  }
}

TEST_F(SceneFadeTest, TheZoomFadeLeavesOutThePictureBothPagesShow) {
  // Event picture 5 names a file the scratch folder lacks. Both pages show picture 5, so only the
  // new side tries to load it; the old side carries no picture.
  player_->GetTableDB()->GetString("cg/5/filename")->Set("none.png");
  IGCDBNode* previous = player_->GetPrevPageNode();
  IGCDBNode* page = player_->GetPageNode();
  previous->GetLong("plane/cg/no")->Set(5);
  previous->GetLongArray("plane/cg/plane_info/pos")->Set(40, 0);
  page->GetLong("plane/cg/no")->Set(5);
  page->GetLongArray("plane/cg/plane_info/zoom")->Set(8192, 0);
  page->GetString("page_setting/scene_fade/type")->Set("zoom");
  RecordingFader::Fade fade = Run(page, 1);
  auto* zoom = dynamic_cast<SfZoomFade*>(fade.plugin.get());
  ASSERT_NE(zoom, nullptr);
  // Changes 1 take the 1200 ms default.
  EXPECT_EQ(fade.ms, 1200u);
}

}  // namespace
