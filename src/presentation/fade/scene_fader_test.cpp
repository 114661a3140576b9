#include "presentation/fade/scene_fader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/core_classes.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "platform/headless/headless_backend.h"
#include "platform/time_source.h"
#include "presentation/display/display.h"
#include "presentation/display/draw_target.h"
#include "presentation/fade/cross_fade.h"
#include "presentation/fade/panel_fade.h"
#include "presentation/fade/zoom_fade.h"
#include "presentation/image/bg_mng.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_box.h"
#include "presentation/sprite/sprite_classes.h"
#include "storage/storage_classes.h"
#include "test_support/filled_picture.h"
#include "test_support/png_dump.h"

namespace {

// Records its calls, frame by frame, and draws the new picture on a left part in proportion to
// the progress and the old picture on the rest.
class RecordingFade final : public VeskUnknown<IGFaderPlugin> {
 public:
  explicit RecordingFade(std::uint32_t type, std::vector<std::string>& log) : type_(type), log_(log) {}
  std::uint32_t GetType() override { return type_; }
  void Start(std::uint32_t duration, IGBg* old_picture) override {
    log_.push_back("start " + std::to_string(duration));
    old_ = ref_ptr<IGBg>(old_picture);
  }
  void Prepare(std::uint32_t, IGBg*, IGBg*) override { log_.push_back("prepare"); }
  void Update(std::uint32_t duration, std::uint32_t elapsed, IGBg*) override {
    log_.push_back("update " + std::to_string(elapsed));
    progress_ = duration ? static_cast<int>(elapsed * 100 / duration) : 100;
  }
  void End() override { log_.push_back("end"); }
  void Draw(IGBg* destination, const BgRect* clip, IGBg* new_picture) override {
    log_.push_back("draw");
    const int split = destination->GetRect()->right * progress_ / 100;
    const BgRect old_part{split, 0, destination->GetRect()->right, destination->GetRect()->bottom};
    const BgRect new_part{0, 0, split, destination->GetRect()->bottom};
    BgRect c;
    if (old_ && IntersectRect(&c, old_part, *clip))
      destination->Blt(old_.get(), 0, 0, 255, nullptr, nullptr, &c, BG_BLEND_NORMAL);
    if (new_picture && IntersectRect(&c, new_part, *clip))
      destination->Blt(new_picture, 0, 0, 255, nullptr, nullptr, &c, BG_BLEND_NORMAL);
  }

 private:
  std::uint32_t type_;
  std::vector<std::string>& log_;
  ref_ptr<IGBg> old_;
  int progress_ = 0;
};

class SceneFaderTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallCoreClasses();
    InstallStorageClasses();
    InstallRasterClasses();
    InstallImageClasses();
    InstallDisplayClasses();
    InstallSpriteClasses();
    InstallFadeClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    clock_ = new VeskCounter;
    clock_->Init(0);
    VeskIfSingleton<IGCounter>::Set(SID_Counter, clock_);
    window_ = ref_ptr<VeskWindow>(new VeskWindow);
    window_->Create("main", 0x12CB0000u, 0, 0, 64, 48, nullptr, nullptr);
    display_ = ref_ptr<VeskDisplayDx9>(new VeskDisplayDx9);
    ASSERT_EQ(display_->Create(window_.get(), 64, 48, 32, false, 64, 48, 32, DISPLAY_TYPE_WINDOW), S_OK);
    box_ = NewBox(0xFF0000FFu);  // red (0xAABBGGRR)
    display_->GetRootJob()->AddChild(box_.get(), 0);
    Frame();
    Frame();
  }
  void TearDown() override {
    box_.Reset();
    display_->Term();
    display_.Reset();
    window_.Reset();
    ReleaseInterfaceMng();
  }
  ref_ptr<VeskSpriteBox> NewBox(std::uint32_t colour) {
    IUnknown* made = nullptr;
    EXPECT_EQ(GetInterfaceMng()->CreateInstance(CLSID_VeskSpriteBox, &made), S_OK);
    ref_ptr<VeskSpriteBox> box(static_cast<VeskSpriteBox*>(static_cast<VeskJob*>(made)));
    made->Release();
    box->SetSize(64, 48);
    box->SetColour(colour);
    return box;
  }
  // One frame step's clock tick and present, 100 ms apart; the calls of the frame are logged.
  void Frame() {
    vc_.clock().Advance(100);
    clock_->Tick();
    log_.push_back("|");
    display_->Present(true);
  }
  std::string Log() {
    std::string s;
    for (const auto& e : log_) s += e + (e == "|" ? "" : ";");
    return s;
  }
  std::uint32_t Shown(int x, int y) { return backend_.LastDisplayOutput()->Pixel(x, y) & 0xFFFFFFu; }
  // How many pixels of the last output show the colour.
  int CountShown(std::uint32_t colour) {
    int n = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) n += Shown(x, y) == colour;
    return n;
  }
  void DumpShown(const std::string& name) {
    ref_ptr<IGBg> copy = FilledPicture(64, 48, 0);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) copy->GetRowTable()[y][x] = backend_.LastDisplayOutput()->Pixel(x, y);
    DumpPngIfAsked(copy.get(), name);
  }

  platform::ScopedVirtualClock vc_{1000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
  VeskCounter* clock_ = nullptr;
  ref_ptr<VeskWindow> window_;
  ref_ptr<VeskDisplayDx9> display_;
  ref_ptr<VeskSpriteBox> box_;
  std::vector<std::string> log_;
};

TEST_F(SceneFaderTest, AFadeRunsItsTimelineOverTheFrozenScreen) {
  IGSceneFader* fader = display_->GetSceneFader();
  ASSERT_NE(fader, nullptr);
  EXPECT_EQ(Shown(10, 10), 0xFF0000u);
  fader->Start();
  EXPECT_TRUE(fader->IsStarted());
  Frame();  // the screen is frozen
  EXPECT_TRUE(fader->IsRunning());
  box_->SetColour(0xFFFF0000u);  // blue underneath, unseen
  Frame();
  EXPECT_EQ(Shown(10, 10), 0xFF0000u);
  log_.clear();
  fader->SetPlugin(new RecordingFade(FADER_TYPE_SHAPE, log_), 400);
  EXPECT_FALSE(fader->IsStarted());
  for (int i = 0; i < 6; ++i) Frame();
  // Halfway: the new scene on the left half, the frozen old one on the right.
  EXPECT_EQ(Shown(10, 10), 0x0000FFu);
  EXPECT_EQ(Shown(50, 10), 0xFF0000u);
  for (int i = 0; i < 9 && fader->IsRunning(); ++i) Frame();
  EXPECT_FALSE(fader->IsRunning());
  // Start in the first frame, Prepare and the first Draw in the third, the counter running from
  // the fifth; elapsed reaches the duration exactly once.
  EXPECT_EQ(Log(), "|start 400;|update 100;|prepare;update 0;draw;|update 0;draw;|update 100;draw;"
                   "|update 200;draw;|update 300;draw;|update 400;draw;|end;");
  Frame();
  EXPECT_EQ(Shown(10, 10), 0x0000FFu);  // the new scene shows directly
}

TEST_F(SceneFaderTest, AFadeOfNoTimeEndsWithoutDrawing) {
  IGSceneFader* fader = display_->GetSceneFader();
  fader->Start();
  Frame();
  log_.clear();
  fader->SetPlugin(new RecordingFade(FADER_TYPE_BLEND, log_), 0);
  for (int i = 0; i < 4; ++i) Frame();
  // The effect ends in the second frame; the effector leaves the tree at the next pass.
  EXPECT_EQ(Log(), "|start 0;|update 0;|end;|");
  EXPECT_FALSE(fader->IsRunning());
}

TEST_F(SceneFaderTest, StartTwiceKeepsOneFreezeAndCancelEndsIt) {
  IGSceneFader* fader = display_->GetSceneFader();
  fader->Start();
  Frame();
  const std::size_t children = display_->GetRootJob()->GetDrawList().size();
  fader->Start();
  Frame();
  EXPECT_EQ(display_->GetRootJob()->GetDrawList().size(), children);
  fader->SetPlugin(new RecordingFade(FADER_TYPE_SHAPE, log_), 1000);
  Frame();
  Frame();
  Frame();
  log_.clear();
  EXPECT_EQ(fader->Cancel(), S_OK);
  Frame();
  EXPECT_FALSE(fader->IsRunning());
  EXPECT_NE(Log().find("end;"), std::string::npos);
  // Without a freeze, a plug-in is ignored.
  log_.clear();
  ref_ptr<IGFaderPlugin> ignored(new RecordingFade(FADER_TYPE_SHAPE, log_));
  fader->SetPlugin(ignored.get(), 100);
  Frame();
  EXPECT_EQ(Log(), "|");
}

TEST_F(SceneFaderTest, AStartAfterACancelInTheSameStepBeginsANewFade) {
  IGSceneFader* fader = display_->GetSceneFader();
  fader->Start();
  Frame();
  fader->SetPlugin(new RecordingFade(FADER_TYPE_SHAPE, log_), 1000);
  for (int i = 0; i < 4; ++i) Frame();
  box_->SetColour(0xFF00FF00u);  // green
  Frame();
  log_.clear();
  fader->Cancel();
  fader->Start();
  EXPECT_TRUE(fader->IsStarted());
  Frame();  // the old fade ends and the screen freezes again
  EXPECT_TRUE(fader->IsRunning());
  box_->SetColour(0xFFFF0000u);  // blue underneath, unseen
  Frame();
  EXPECT_EQ(Shown(10, 10), 0x00FF00u);
  fader->SetPlugin(new RecordingFade(FADER_TYPE_SHAPE, log_), 400);
  Frame();
  EXPECT_EQ(Log(), "|end;||start 400;");
  for (int i = 0; i < 9 && fader->IsRunning(); ++i) Frame();
  EXPECT_FALSE(fader->IsRunning());
  EXPECT_EQ(Shown(10, 10), 0x0000FFu);
}

TEST_F(SceneFaderTest, ANewScreenSizeMakesANewFader) {
  ref_ptr<IGSceneFader> first(display_->GetSceneFader());
  display_->SetScreenSize(32, 24, 32);
  Frame();
  EXPECT_NE(display_->GetSceneFader(), nullptr);
  EXPECT_NE(display_->GetSceneFader(), first.get());
}

TEST_F(SceneFaderTest, ShapeFadesTurnTheFrozenScreenIntoTheNewOne) {
  // Planes that put a 64 × 48 picture on the whole screen (the zoom fade centres on 400, 300).
  const SfZoomPlane red{32 - 400, 24 - 300, 1.0f, 1.0f, FilledPicture(64, 48, 0xFFFF0000u)};
  const SfZoomPlane blue{32 - 400, 24 - 300, 1.0f, 1.0f, FilledPicture(64, 48, 0xFF0000FFu)};
  const struct {
    const char* name;
    IGFaderPlugin* (*make)(const SfZoomPlane&, const SfZoomPlane&);
    int shown_through;  // pixels of the first frame that show the new screen
  } fades[] = {
      // The lower-left pixel of each 8-pixel panel, and of the bottom row the two leftmost.
      {"panel", [](const SfZoomPlane&, const SfZoomPlane&) -> IGFaderPlugin* { return new SfPanelFade(1); }, 48 + 8},
      {"zoom", [](const SfZoomPlane& a, const SfZoomPlane& b) -> IGFaderPlugin* { return new SfZoomFade(a, b, 0); },
       0},
      {"rotate", [](const SfZoomPlane&, const SfZoomPlane&) -> IGFaderPlugin* { return new SfRotateFade(0x3, 0.5f); },
       0},
  };
  IGSceneFader* fader = display_->GetSceneFader();
  for (const auto& f : fades) {
    box_->SetColour(0xFF0000FFu);  // red
    Frame();
    fader->Start();
    Frame();
    box_->SetColour(0xFFFF0000u);  // blue underneath, unseen
    Frame();
    fader->SetPlugin(f.make(red, blue), 500);
    std::vector<int> red_shown, blue_shown;
    for (int i = 0; i < 12 && fader->IsRunning(); ++i) {
      Frame();
      red_shown.push_back(CountShown(0xFF0000u));
      blue_shown.push_back(CountShown(0x0000FFu));
      DumpShown(std::string("fader_") + f.name + "_" + std::to_string(i));
    }
    EXPECT_FALSE(fader->IsRunning()) << f.name;
    ASSERT_GE(red_shown.size(), 7u) << f.name;
    // The fade's first drawn frame is the old screen; at 200 of 500 ms it is neither screen; the
    // end is the new screen exactly.
    EXPECT_EQ(red_shown[2], 64 * 48 - f.shown_through) << f.name;
    EXPECT_LT(red_shown[5], 64 * 48) << f.name;
    EXPECT_LT(blue_shown[5], 64 * 48) << f.name;
    Frame();
    EXPECT_EQ(CountShown(0x0000FFu), 64 * 48) << f.name;
  }
}

// A cross fade draws and presents only where the frozen and the live screen differ, or where the
// live screen changed, and only in frames whose level moved; yet every frame shows what blending
// the two whole screens gives. (The window output uploads the bounds of a frame's areas.)
TEST_F(SceneFaderTest, ACrossFadeDrawsOnlyWhereTheScreensDifferYetShowsTheWholeBlend) {
  const struct {
    const char* name;
    bool rule;
    std::vector<BgRect> patches;  // where the new picture differs from the old one
    bool moving;                   // a box moves over the new scene while the fade runs
  } cases[] = {
      {"plain, one patch", false, {{20, 10, 26, 15}}, false},
      {"rule, patches across cells", true, {{8, 4, 11, 6}, {40, 30, 64, 48}}, false},
      {"nothing differs", false, {}, false},
      {"plain, a box moving under the fade", false, {{20, 10, 26, 15}}, true},
  };
  const BgRect all{0, 0, 64, 48};
  IGSceneFader* fader = display_->GetSceneFader();
  IGBg* live = display_->GetRootJob()->GetDrawTarget()->GetImage();
  for (const auto& c : cases) {
    ref_ptr<IGBg> first = FilledPicture(64, 48, 0x00402010u);
    ref_ptr<IGBg> next = FilledPicture(64, 48, 0x00402010u);
    BgRect bounds{64, 48, 0, 0};
    for (const BgRect& p : c.patches) {
      next->Fill(0x0010C040u, &p);
      bounds = BgRect{std::min(bounds.left, p.left), std::min(bounds.top, p.top), std::max(bounds.right, p.right),
                      std::max(bounds.bottom, p.bottom)};
    }
    const std::uint64_t area =
        c.patches.empty() ? 0 : std::uint64_t(bounds.right - bounds.left) * (bounds.bottom - bounds.top);
    ref_ptr<VeskSpriteBg> scene(new VeskSpriteBg);
    scene->SetImage(first.get());
    scene->SetSourceRect(nullptr);
    ref_ptr<VeskSpriteBox> mover = NewBox(0xFFFF0000u);
    mover->SetSize(4, 4);
    mover->SetPosition(30, 40, 0);
    mover->SetVisible(false);
    display_->GetRootJob()->AddChild(scene.get(), 1);
    display_->GetRootJob()->AddChild(mover.get(), 2);
    Frame();
    Frame();
    fader->Start();
    Frame();
    scene->SetImage(next.get());  // the whole screen is drawn anew, unseen
    Frame();
    ref_ptr<IGAlphaMap> rule;
    if (c.rule) {
      ASSERT_EQ(CreateByClassId(CLSID_VeskAlphaMap, rule), S_OK);
      rule->Create(64, 48);
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) rule->GetData()[y * rule->GetPitch() + x] = static_cast<std::uint8_t>(x * 4 + y);
    }
    ref_ptr<SfCrossFade> fade(c.rule ? new SfCrossFade(rule.get(), 16, false, nullptr, 0) : new SfCrossFade(0));
    fader->SetPlugin(fade.get(), 1000);
    ref_ptr<IGBg> expected = FilledPicture(64, 48, 0);
    int previous = -1;
    bool shown_fade = false;
    for (int frame = 1; frame <= 20 && fader->IsRunning(); ++frame) {
      if (c.moving && frame == 5) mover->SetVisible(true);  // over a part that agreed
      if (c.moving && frame == 7) mover->SetPosition(22, 12, 0);  // over the patch's edge
      if (c.moving && frame == 9) mover->SetVisible(false);
      const std::uint64_t before = backend_.LastDisplayOutput()->UploadedBytes();
      Frame();
      const std::uint64_t uploaded = backend_.LastDisplayOutput()->UploadedBytes() - before;
      if (frame < 3) continue;  // the frozen screen until the fade draws, in its third frame
      fade->Draw(expected.get(), &all, live);
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
          ASSERT_EQ(Shown(x, y), expected->GetRowTable()[y][x] & 0xFFFFFFu)
              << c.name << ", frame " << frame << " at " << x << ", " << y;
      // The first drawing covers the whole screen drawn anew; then only the differing area,
      // and the box's areas while it moves (all within 20, 10 - 34, 44).
      if (frame > 3 && fader->IsRunning() && !c.moving) {
        EXPECT_EQ(uploaded, fade->Level() == previous ? 0u : area * 4) << c.name << ", frame " << frame;
        shown_fade |= uploaded > 0;
      }
      if (frame > 3 && fader->IsRunning() && c.moving)
        EXPECT_LE(uploaded, 14u * 34u * 4u) << c.name << ", frame " << frame;
      previous = fade->Level();
    }
    EXPECT_FALSE(fader->IsRunning()) << c.name;
    EXPECT_EQ(previous, 0) << c.name;
    EXPECT_EQ(shown_fade, !c.patches.empty() && !c.moving) << c.name;
    Frame();
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(Shown(x, y), live->GetRowTable()[y][x] & 0xFFFFFFu) << c.name << " after the fade at " << x << ", " << y;
    scene->Detach();
    mover->Detach();
    Frame();
  }
}

// A cross fade that tells which frozen screen it was given and may hold on to it after its end.
class HoldingFade final : public SfCrossFade {
 public:
  explicit HoldingFade(bool keep) : SfCrossFade(0), keep_(keep) {}
  void Start(std::uint32_t duration, IGBg* old_picture) override {
    given = old_picture;
    if (keep_) held = ref_ptr<IGBg>(old_picture);
    SfCrossFade::Start(duration, old_picture);
  }
  IGBg* given = nullptr;
  ref_ptr<IGBg> held;

 private:
  bool keep_;
};

// The next fade freezes the screen into the picture an ended fade froze it in, unless that fade
// still holds it; its off-screen picture, the ended fade's too, shows the new frozen screen whole.
TEST_F(SceneFaderTest, AFadeFreezesTheScreenIntoThePictureAnEndedFadeLetGo) {
  IGSceneFader* fader = display_->GetSceneFader();
  for (bool keep : {false, true}) {
    box_->SetColour(0xFF0000FFu);  // red
    Frame();
    fader->Start();
    Frame();
    box_->SetColour(0xFFFF0000u);  // blue
    ref_ptr<HoldingFade> first(new HoldingFade(keep));
    fader->SetPlugin(first.get(), 300);
    for (int i = 0; i < 10 && fader->IsRunning(); ++i) Frame();
    ASSERT_FALSE(fader->IsRunning());
    box_->SetColour(0xFF00FFFFu);  // yellow, shown directly
    Frame();
    ASSERT_EQ(Shown(10, 10), 0xFFFF00u);

    fader->Start();
    Frame();
    EXPECT_EQ(CountShown(0xFFFF00u), 64 * 48) << keep;  // not the ended fade's last frame
    box_->SetColour(0xFF00FF00u);  // green
    ref_ptr<HoldingFade> second(new HoldingFade(false));
    fader->SetPlugin(second.get(), 300);
    Frame();
    ASSERT_NE(second->given, nullptr);
    EXPECT_EQ(second->given == first->given, !keep) << keep;
    EXPECT_EQ(second->given->GetRowTable()[10][10] & 0xFFFFFFu, 0xFFFF00u) << keep;
    if (keep) EXPECT_EQ(first->held->GetRowTable()[10][10] & 0xFFFFFFu, 0xFF0000u);
    for (int i = 0; i < 10 && fader->IsRunning(); ++i) Frame();
    EXPECT_FALSE(fader->IsRunning());
    Frame();
    EXPECT_EQ(CountShown(0x00FF00u), 64 * 48) << keep;
  }
}

}  // namespace
