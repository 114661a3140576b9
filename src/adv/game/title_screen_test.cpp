#include "adv/game/title_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "presentation/sprite/easing.h"
#include "presentation/sprite/sprite_box.h"
#include "test_support/avg_widget_test_env.h"
#include "test_support/blocking_scene_test_env.h"
#include "test_support/demo_data_test_env.h"
#include "test_support/page_stage_test_env.h"

namespace {

std::uint32_t Backdrop(int) { return 0xFF305070u; }
std::uint32_t LogoOne(int) { return 0xFF804020u; }
std::uint32_t LogoTwo(int) { return 0xFF208040u; }
std::uint32_t Bar(int) { return 0xFFE0C040u; }
// Cell i of every button pattern: its state look.
std::uint32_t ButtonCell(int i) { return 0xFF000000u | std::uint32_t(0x40 + 0x20 * i) << 8 | 0x20; }

// The title's scene: a display whose scene fader runs each fade for its time, a music manager
// that lists its calls, "pic/tavelo.dat" in the current folder, and the game's application
// object over the scene's player.
template <class Scene>
class TitleScene : public BlockingScene<Scene> {
 protected:
  void SetUp() override {
    BlockingScene<Scene>::SetUp();
    if (!this->root_) return;
    // Made once the engine clock is filed: the fader's clock looks for it.
    display_ = ref_ptr<FaderDisplay<RecordingFader>>(new FaderDisplay<RecordingFader>());
    music_ = ref_ptr<RecordingMusic>(new RecordingMusic());
    VeskIfSingleton<IGDisplay>::Set(SID_Display, display_.get());
    VeskIfSingleton<IGMusicMng>::Set(SID_MusicMng, music_.get());
    std::filesystem::create_directory("pic");
    ASSERT_TRUE(platform::WriteFileAtomically("pic/tavelo.dat", "data", 4));
    game_ = ref_ptr<AppClass>(new AppClass);
    game_->Player() = ref_ptr<IGScPlayer>(this->player_.get());
  }
  void TearDown() override {
    if (!this->root_) return;
    game_->Player().Reset();
    game_.Reset();
    VeskIfSingleton<IGMusicMng>::Set(SID_MusicMng, nullptr);
    VeskIfSingleton<IGDisplay>::Set(SID_Display, nullptr);
    display_.Reset();
    music_.Reset();
    BlockingScene<Scene>::TearDown();
  }
  // The title's answer to the script; 0 when it never answered.
  int Title(const char* script) {
    int result = 0;
    EXPECT_TRUE(this->Call(script, [&] { result = game_->RunTitleScreen(0); }));
    return result;
  }
  // The pointer comes from one pixel to the left, so the hover is seen as a move.
  static std::string Click(int at, int x, int y) {
    return std::to_string(at - 10) + " move " + std::to_string(x - 1) + " " + std::to_string(y) + "\n" +
           std::to_string(at) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" + std::to_string(at + 10) +
           " press left\n" + std::to_string(at + 30) + " release left\n";
  }
  std::vector<AvgTitleButton*> Buttons() {
    std::vector<AvgTitleButton*> found;
    VeskJobEnum* e = this->root_->BeginChildren();
    while (VeskJob* job = this->root_->NextChild(e))
      if (auto* b = dynamic_cast<AvgTitleButton*>(job)) found.push_back(b);
    this->root_->EndChildren(e);
    return found;
  }

  ref_ptr<FaderDisplay<RecordingFader>> display_;
  ref_ptr<RecordingMusic> music_;
  ref_ptr<AppClass> game_;
};

// Buttons 200 x 32 at (300, 300 + 40 n), rows of the bar 240 x 36 at (280, 298 + 40 n).
class TitleScreenTest : public TitleScene<AvgWidgetTest> {
 protected:
  void SetUp() override {
    TitleScene::SetUp();
    ref_ptr<IGBg> title = Picture("pic/parts/title/title.pgx", 1, 800, 600, Backdrop);
    for (int n = 0; n < 6; ++n) {
      Layer(title.get(), "%btn", n, BgRect{300, 300 + 40 * n, 500, 332 + 40 * n});
      Layer(title.get(), "%sel", n, BgRect{280, 298 + 40 * n, 520, 334 + 40 * n});
    }
    ref_ptr<IGBg> sheet = Picture("pic/parts/title/btn.pgx", 6, 200, 6 * 32, ButtonCell);
    for (int n = 0; n < 6; ++n) Layer(sheet.get(), "%parts", n, BgRect{0, 32 * n, 200, 32 * n + 32});
    Picture("pic/parts/title/sel.pgx", 1, 240, 36, Bar);
    Picture("parts/title/torv.pgx", 1, 800, 600, LogoOne);
    Picture("parts/title/qel.pgx", 1, 800, 600, LogoTwo);
  }
  // A click in the middle of button n.
  static std::string ClickButton(int at, int n) { return Click(at, 400, 316 + 40 * n); }
};

TEST_F(TitleScreenTest, EachButtonReturnsItsAction) {
  Global()->GetLong("exitcount")->Set(1);
  const struct {
    std::string script;
    int result;
  } table[] = {
      {ClickButton(4000, 0), 1},  {ClickButton(4000, 1), 2}, {ClickButton(4000, 2), 3},
      {ClickButton(4000, 3), 4},  {ClickButton(4000, 4), 7}, {ClickButton(4000, 5), 13},
      {"4000 key down Down\n4020 key up Down\n4100 key down Down\n4120 key up Down\n4200 key down Return\n4220 key up Return", 2},
  };
  for (const auto& row : table) {
    EXPECT_EQ(Title(row.script.c_str()), row.result) << row.script;
    Step(now_ += kFrameMs);
    EXPECT_TRUE(Buttons().empty()) << "title objects left in the tree";
  }
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
}

TEST_F(TitleScreenTest, GalleryFollowsTheExitCount) {
  const struct {
    bool set;
    int exitCount;
    int result;
  } table[] = {{false, 0, 13}, {true, 0, 13}, {true, 2, 7}, {true, -1, 7}};
  for (const auto& row : table) {
    if (row.set) Global()->GetLong("exitcount")->Set(row.exitCount);
    else Global()->RemoveData("exitcount");
    // The gallery is clicked first, then quit.
    const std::string script = ClickButton(4000, 4) + ClickButton(4500, 5);
    EXPECT_EQ(Title(script.c_str()), row.result) << row.exitCount;
    EXPECT_EQ(Global()->GetLong("exitcount")->Get(), row.exitCount);
  }
}

TEST_F(TitleScreenTest, EntranceWhiteFadeButtonsAndHighlight) {
  Global()->GetLong("exitcount")->Set(1);
  struct Sample {
    int t, white, barAlpha, barY;
    std::vector<std::pair<int, int>> buttons;  // positions
    std::vector<int> alphas;
  };
  std::vector<Sample> samples;
  int whiteGone = 0;  // the white fade's last frame
  onFrame_ = [&] {
    VeskSpriteBox* white = FindChild<VeskSpriteBox>();
    AvgTitleButtonSelect* highlight = FindChild<AvgTitleButtonSelect>();
    if (!white || !highlight) return;
    Sample s{Since(), white->GetAlpha(), highlight->GetBar()->GetAlpha(), int(highlight->GetBar()->GetPosition()->y), {}, {}};
    for (AvgTitleButton* b : Buttons()) {
      s.buttons.emplace_back(int(b->GetPosition()->x), int(b->GetPosition()->y));
      s.alphas.push_back(b->GetAlpha());
    }
    if (!whiteGone && s.white == 0) whiteGone = s.t - kFrameMs;
    samples.push_back(s);
    if (s.t == whiteGone + 2000) DumpScreen("title_screen");
  };
  // The hook sees the white box's opacity one frame after it was set.
  whiteGone = 0;
  // Button 3 hovered once everything is in place, then quit.
  EXPECT_EQ(Title(("4500 move 400 430\n" + ClickButton(5500, 5)).c_str()), 13);
  ASSERT_GT(whiteGone, 0);
  ASSERT_EQ(display_->fader->fades.size(), 1u);
  EXPECT_EQ(display_->fader->fades[0].ms, 600u);
  const int start = whiteGone - 1200;  // the white fade's first frame
  for (const Sample& s : samples) {
    const int w = s.t - whiteGone;
    const int f = s.t - kFrameMs - start;  // into the white fade when the opacity was set
    if (f <= 0) EXPECT_EQ(s.white, 255) << s.t;
    else if (f < 1200) EXPECT_EQ(s.white, int(255 * (1 - f / 1200.0))) << s.t;
    else EXPECT_EQ(s.white, 0) << s.t;
    ASSERT_EQ(s.buttons.size(), 6u);
    for (int i = 0; i < 6; ++i) {
      const int a = w - 200 * i;  // into button i's rise
      if (w <= 0) EXPECT_EQ(s.buttons[i], std::make_pair(800, 600)) << s.t;
      else if (a < 0) EXPECT_EQ(s.buttons[i], std::make_pair(800, 300 + 40 * i)) << s.t;
      else if (a < 400) EXPECT_EQ(s.buttons[i].second, 300 + 40 * i + EaseInt(VESK_EASE_QUAD_OUT, 400, a, 40, 0)) << s.t;
      else if (a > 400) EXPECT_EQ(s.buttons[i], std::make_pair(300, 300 + 40 * i)) << s.t;
      if (a >= 0 && a < 400) EXPECT_EQ(s.alphas[i], EaseInt(VESK_EASE_LINEAR, 400, a, 0, 255)) << s.t;
    }
    if (w < 1400) EXPECT_EQ(s.barAlpha, 0) << s.t;
    if (w >= 1400 && w < 1800) EXPECT_EQ(s.barAlpha, 255 * (w - 1400) / 400) << s.t;
    if (w >= 1800) EXPECT_EQ(s.barAlpha, 255) << s.t;
    // The bar rests on row 0 until button 3 takes the focus, then glides there in 300 ms.
    if (s.t < 4500) EXPECT_EQ(s.barY, 298) << s.t;
    if (s.t >= 4500 + 300 + kFrameMs && s.t < 5500) EXPECT_EQ(s.barY, 298 + 3 * 40) << s.t;
    if (s.t > 4500 && s.t < 4500 + 300) EXPECT_TRUE(s.barY > 298 && s.barY <= 418) << s.t;
  }
}

TEST_F(TitleScreenTest, PressBeforeTheHighlightIsAccepted) {
  int whiteGone = 0;
  onFrame_ = [&] {
    VeskSpriteBox* white = FindChild<VeskSpriteBox>();
    if (white && white->GetAlpha() == 0 && !whiteGone) whiteGone = Since() - kFrameMs;
  };
  // Button 0 is in place 400 ms after the white fade; the bar shows from 1400 ms.
  EXPECT_EQ(Title(ClickButton(2500, 0).c_str()), 1);
  ASSERT_GT(whiteGone, 0);
  EXPECT_LT(Since(), whiteGone + 1400);
}

TEST_F(TitleScreenTest, MusicIsAskedForEachTimeAndTheArchiveIsNeeded) {
  EXPECT_EQ(Title(ClickButton(4000, 5).c_str()), 13);
  EXPECT_EQ(Title(ClickButton(4000, 5).c_str()), 13);
  // The manager goes on with a file already playing.
  const std::vector<std::string> calls = {"play music/bgm_03.wav 1 0 0 0", "play music/bgm_03.wav 1 0 0 0"};
  EXPECT_EQ(music_->calls, calls);
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());

  std::filesystem::remove("pic/tavelo.dat");
  EXPECT_EQ(Title(ClickButton(4000, 5).c_str()), 13);
  ASSERT_EQ(platform::headless::MessageBoxes().size(), 1u);
  EXPECT_NE(platform::headless::MessageBoxes()[0].text.find("tavelo.dat"), std::string::npos);
}

TEST_F(TitleScreenTest, LogosCrossFadeAndIgnoreKeys) {
  const char* scripts[] = {"", "100 key down Escape\n120 key up Escape\n900 press left\n920 release left"};
  std::vector<int> durations;
  for (const char* script : scripts) {
    std::vector<std::pair<int, std::uint32_t>> shown;  // (time, colour of the logo)
    onFrame_ = [&] {
      if (VeskSpriteBg* logo = FindChild<VeskSpriteBg>(); logo && logo->IsVisible())
        if (shown.empty() || shown.back().second != Pixel(400, 300)) shown.emplace_back(Since(), Pixel(400, 300));
    };
    display_->fader->fades.clear();
    ASSERT_TRUE(Call(script, [&] { game_->ShowLogos(); }));
    durations.push_back(Since());
    ASSERT_EQ(display_->fader->fades.size(), 2u);
    EXPECT_EQ(display_->fader->fades[0].ms, 1000u);
    EXPECT_EQ(display_->fader->fades[1].ms, 1000u);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].second, LogoOne(0) & 0xFFFFFFu);
    EXPECT_EQ(shown[1].second, LogoTwo(0) & 0xFFFFFFu);
    EXPECT_GE(shown[1].first, 1000);
    Step(now_ += kFrameMs);
    EXPECT_EQ(FindChild<VeskSpriteBg>(), nullptr);
  }
  EXPECT_EQ(durations[0], durations[1]);
  EXPECT_GE(durations[0], 2000);
}

using DemoTitleScreenTest = TitleScene<DemoDataTest>;

// The logos and the title on the demo's own pictures, looked at in the dumps: the menu is
// played with the keys, the gallery button stays disabled without an exit count.
TEST_F(DemoTitleScreenTest, LogosAndTitleOnTheDemoPictures) {
  bool logo = false;
  onFrame_ = [&] {
    if (!logo && Since() >= 1500 && FindChild<VeskSpriteBg>()) {
      logo = true;
      DumpScreen("demo_logo");
    }
  };
  ASSERT_TRUE(Call("", [&] { game_->ShowLogos(); }));
  EXPECT_TRUE(logo);
  std::vector<AvgTitleButton*> buttons;
  bool dumped = false;
  onFrame_ = [&] {
    if (dumped || Since() < 3900) return;
    dumped = true;
    DumpScreen("demo_title");
    buttons = Buttons();
    ASSERT_EQ(buttons.size(), 6u);
    EXPECT_FALSE(buttons[4]->IsEnabled());
    for (AvgTitleButton* b : buttons) EXPECT_NE(Pixel(int(b->GetPosition()->x) + 20, int(b->GetPosition()->y) + 20), 0u);
  };
  // Down twice to the load button, Enter.
  EXPECT_EQ(Title("4000 key down Down\n4020 key up Down\n4100 key down Down\n4120 key up Down\n4200 key down Return\n4220 key up Return"), 2);
  EXPECT_TRUE(dumped);
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
}

}  // namespace
