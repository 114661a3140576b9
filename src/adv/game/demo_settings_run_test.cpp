// The settings screen opened from the running game (toolbar, system button, "設定") on the demo
// data, over a story of the test's own whose pages play music: the first visit changes the text
// window's density, the text speed, the display mode and the music and effect volumes and is
// cancelled; the second makes the same changes and confirms them. Watched frame by frame: the
// window's density and the volumes take effect while the screen is open (the music and the
// chime measured on the mixed sound), cancel puts everything back, OK switches the display, types
// the next page at once and writes the global save. Skipped without VESK_DEMO_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "adv/widgets/scenario_player.h"
#include "adv/widgets/text_window.h"
#include "app/screen_probe.h"
#include "core/window.h"
#include "scenario/db_read.h"
#include "sound/music_mng.h"
#include "sound/se_mng.h"
#include "stage/sc_director.h"
#include "storage/cdb_node.h"
#include "storage/seal_stream.h"
#include "test_support/demo_watch_test_env.h"

namespace {

// The global save data as written, or null.
ref_ptr<VeskCDBNode> SavedGlobal() {
  ref_ptr<VeskSealStream> file(new VeskSealStream());
  if (!file->LoadFile("save/data0000.sav", true)) return {};
  file->Seek(0);
  ref_ptr<VeskCDBNode> node(new VeskCDBNode());
  if (node->Load(file.get()) == 0) return {};
  return node;
}

std::string SavedDensity() {
  ref_ptr<VeskCDBNode> node = SavedGlobal();
  return node ? ReadDbString(node.get(), "config/screen/textwindow_alpha") : "no file";
}

// What one frame showed.
struct Moment {
  std::uint32_t t = 0;
  int page = 0;  // 0 none, 1 the screen page, 2 the volume page
  int alpha = -1;  // the text window's frame
  bool typing = false;
  std::string text;  // the page's text
  std::int32_t music = 0, se = 0;
  int fullScreen = -1;
  std::size_t mixed = 0;
};

class DemoRunSettingsTest : public DemoWatchTest {
 protected:
  void Watch() override {
    Moment m;
    m.t = Elapsed();
    VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
    BgPoint centre;
    if (root && FindOnScreen(root, "AvgConfigPage_Screen", &centre)) m.page = 1;
    else if (root && FindOnScreen(root, "AvgConfigPage_Volume", &centre)) m.page = 2;
    IGScPlayer* player = GetScenarioPlayer();
    auto* director = player ? dynamic_cast<VeskScDirector*>(player->GetDirector()) : nullptr;
    if (auto* window = director ? dynamic_cast<AVG_TextWindow*>(director->GetTextWindow()) : nullptr) {
      m.alpha = window->Frame()->GetAlpha();
      m.typing = window->IsEffectRunning();
    }
    if (IGCDBNode* node = player ? player->GetPageNode() : nullptr)
      m.text = platform::ToUtf8(ReadDbString(node, "text/text"));
    if (IGMusicMng* music = GetMusicMng()) m.music = music->GetVolume();
    if (IGSeMng* se = GetSeMng()) m.se = se->GetVolume();
    if (IGWindow* window = VeskIfSingleton<IGWindow>::Get(SID_Window))
      if (auto* native = static_cast<platform::HeadlessWindow*>(window->GetHandle())) m.fullScreen = native->FullScreenKind();
    m.mixed = Mixed();
    // What the global save holds as each visit ends.
    if (!seen_.empty() && seen_.back().page && !m.page) savedDensity_[seen_.size()] = SavedDensity();
    // Each change of screen kept for a look.
    if (!seen_.empty() && m.page != seen_.back().page) Screen("demo_settings_run_" + std::to_string(seen_.size()));
    seen_.push_back(m);
  }

  // Loudness of what was mixed in the ms [from, to) of the run.
  double LoudnessBetween(std::uint32_t from, std::uint32_t to) {
    std::optional<std::size_t> a, b;
    for (const Moment& m : seen_) {
      if (!a && m.t >= from) a = m.mixed;
      if (!b && m.t >= to) b = m.mixed;
    }
    return a && b ? Loudness(*a, *b) : -1;
  }

  std::vector<Moment> seen_;
  std::map<std::size_t, std::string> savedDensity_;  // by the first frame without the screen
};

// The popup list of a row of the screen page opened, a choice made with the keys.
std::string PickOnScreenPage(int at, int row, const char* keys) {
  std::string s = std::to_string(at) + " move 517 " + std::to_string(96 + 32 * row) + "\n" + std::to_string(at + 20) +
                  " press left\n" + std::to_string(at + 60) + " release left\n";
  int t = at + 800;
  for (const char* k = keys; *k; ++k, t += 200) {
    const char* name = *k == 'U' ? "Up" : *k == 'D' ? "Down" : "Return";
    s += std::to_string(t) + " key down " + name + "\n" + std::to_string(t + 40) + " key up " + name + "\n";
  }
  return s;
}

std::string Drag(int at, int fromX, int toX, int y) {
  return std::to_string(at) + " move " + std::to_string(fromX) + " " + std::to_string(y) + "\n" + std::to_string(at + 40) +
         " press left\n" + std::to_string(at + 100) + " move " + std::to_string((fromX + toX) / 2) + " " +
         std::to_string(y) + "\n" + std::to_string(at + 160) + " move " + std::to_string(toX) + " " + std::to_string(y) +
         "\n" + std::to_string(at + 220) + " release left\n";
}

// From the page: the toolbar slid in, its system button, the menu's "設定"; then on the screen
// page the density (one up: "濃い"), the text speed (one up: "高速") and the display mode (two
// down: 32-bit full screen); on the volume page the music slider to its left end.
std::string VisitSettings(int at) {
  std::string s = std::to_string(at) + " move 400 300\n" + std::to_string(at + 500) + " move 400 590\n" +
                  std::to_string(at + 1200) + " click AvgToolBarButton#0\n" + std::to_string(at + 2000) +
                  " click VeskBasicButton#1\n" + std::to_string(at + 2100) + " wait AvgConfigPage_Screen\n";
  const int p = at + 2100;
  s += PickOnScreenPage(p + 800, 3, "UR") + PickOnScreenPage(p + 2400, 1, "UR") + PickOnScreenPage(p + 4000, 0, "DDR");
  s += std::to_string(p + 6000) + " move 396 52\n" + std::to_string(p + 6020) + " press left\n" +
       std::to_string(p + 6060) + " release left\n";
  s += Drag(p + 7000, 422, 250, 96);
  return s;
}

TEST_F(DemoRunSettingsTest, ChangesShowAtOnceCancelRestoresAndOkKeepsThem) {
  const std::string project = "%filename%,%macro%\r\nsettings_run,\r\n";
  std::string table = "%line%,%seq%,%music%,%voice%,%truename%,%name%,%text%\r\n1,@demo_start,,,,,\r\n";
  for (int i = 1; i <= 4; ++i)
    table += std::to_string(i + 1) + ",,1,,,," + std::vector<std::string>{"一枚目。", "二枚目。", "三枚目。", "四枚目。"}[i - 1] + "\r\n";
  for (const auto& [path, utf8] : {std::pair{"scenario/_project.csv", project}, std::pair{"scenario/settings_run.csv", table}}) {
    const std::string sjis = platform::SjisText(utf8.c_str());
    ASSERT_TRUE(platform::WriteFileAtomically(path, sjis.data(), sjis.size()));
  }

  // The first visit: the effects slider to its right end (the chime at full volume), then to its
  // left end (the chime at the least), then cancel. The second: OK. Then the pages clicked on.
  std::string script = kNewGameFromTitle;
  script += "1600 wait text:一枚目\n";
  script += VisitSettings(3000);
  // The effects row's sample button, right of its slider.
  const std::string testButton = " move 561 128\n";
  script += Drag(3000 + 2100 + 8000, 467, 519, 128) + "13700" + testButton + "13720 press left\n13760 release left\n" +
            Drag(3000 + 2100 + 9600, 512, 250, 128) + "15300" + testButton + "15320 press left\n15360 release left\n";
  script += "16500 move 702 558\n16520 press left\n16560 release left\n";
  script += VisitSettings(19000);
  script += "30000 move 570 558\n30020 press left\n30060 release left\n";
  for (int t = 32000; t <= 36000; t += 1000)
    script += std::to_string(t) + " move 400 300\n" + std::to_string(t + 20) + " press left\n" + std::to_string(t + 60) +
              " release left\n";
  script += "36100 wait AvgTitleButton#5\n37600 click AvgTitleButton#5\n90000 quit\n";
  Play(script);
  EXPECT_LT(Elapsed(), 80000u) << "the run did not reach the title's Quit";
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());

  // The two visits: spans of frames with the settings screen up.
  std::vector<std::pair<std::size_t, std::size_t>> visits;
  // A page change may leave a frame or two with neither page fully on the screen: a visit ends
  // only when the screen stays gone for a second.
  for (std::size_t i = 0; i < seen_.size(); ++i)
    if (!seen_[i].page) continue;
    else if (visits.empty() || i > visits.back().second + 60) visits.push_back({i, i});
    else visits.back().second = i;
  ASSERT_EQ(visits.size(), 2u);
  // The frame where a value first meets the condition, from a frame on.
  auto first = [&](std::size_t from, auto condition) {
    for (std::size_t i = from; i < seen_.size(); ++i)
      if (condition(seen_[i])) return i;
    return seen_.size();
  };
  const std::size_t end = seen_.size();

  const Moment before = seen_[visits[0].first - 1];
  EXPECT_EQ(before.alpha, 175);
  EXPECT_EQ(before.music, -800);
  EXPECT_EQ(before.se, -200);
  EXPECT_EQ(before.fullScreen, platform::FULLSCREEN_NONE);
  EXPECT_TRUE(std::any_of(seen_.begin(), seen_.begin() + visits[0].first,
                          [](const Moment& m) { return m.text == "一枚目。" && m.typing; }));

  // The first visit: the density shows on the screen page, the music falls on the volume page.
  const std::size_t dense = first(visits[0].first, [](const Moment& m) { return m.alpha == 255; });
  ASSERT_LT(dense, visits[0].second);
  EXPECT_EQ(seen_[dense].page, 1);
  const std::size_t quiet = first(visits[0].first, [](const Moment& m) { return m.music == -5000; });
  ASSERT_LT(quiet, visits[0].second);
  EXPECT_EQ(seen_[quiet].page, 2);
  const std::uint32_t opened = seen_[visits[0].first].t, hushed = seen_[quiet].t;
  const double music = LoudnessBetween(opened - 1000, opened), musicLow = LoudnessBetween(hushed + 100, hushed + 1100);
  EXPECT_GT(music, 500);
  EXPECT_LT(musicLow, music / 20) << music;
  // The chime of the effects' test button at the effects volume: full, then the least.
  const std::size_t loudSe = first(quiet, [](const Moment& m) { return m.se == 0; });
  const std::size_t softSe = first(loudSe, [](const Moment& m) { return m.se == -5000; });
  ASSERT_LT(softSe, visits[0].second);
  // The test button is clicked 460 ms after each slider reached its end.
  const double chime = LoudnessBetween(seen_[loudSe].t + 400, seen_[loudSe].t + 900);
  const double chimeLow = LoudnessBetween(seen_[softSe].t + 400, seen_[softSe].t + 900);
  EXPECT_GT(chime, music);
  EXPECT_LT(chimeLow, chime / 20) << chime;

  // Cancelled: everything as before, the music as loud as it was, nothing written.
  const Moment cancelled = seen_[visits[0].second + 1];
  EXPECT_EQ(cancelled.alpha, 175);
  EXPECT_EQ(cancelled.music, -800);
  EXPECT_EQ(cancelled.se, -200);
  EXPECT_EQ(cancelled.fullScreen, platform::FULLSCREEN_NONE);
  ASSERT_TRUE(savedDensity_.count(visits[0].second + 1) && savedDensity_.count(visits[1].second + 1));
  EXPECT_NE(savedDensity_[visits[0].second + 1], "1");
  EXPECT_NEAR(LoudnessBetween(cancelled.t + 200, cancelled.t + 1200), music, music / 5);

  // Confirmed: kept; the display goes full screen, the next page shows at once.
  const std::size_t after = first(visits[1].second + 1, [](const Moment& m) { return m.fullScreen == platform::FULLSCREEN_MODE; });
  ASSERT_LT(after, end);
  EXPECT_LE(seen_[after].t - seen_[visits[1].second].t, 100u);
  EXPECT_EQ(seen_[after].alpha, 255);
  EXPECT_EQ(seen_[after].music, -5000);
  EXPECT_EQ(savedDensity_[visits[1].second + 1], "1");
  const std::size_t second = first(after, [](const Moment& m) { return m.text == "二枚目。"; });
  ASSERT_LT(second, end);
  EXPECT_TRUE(std::none_of(seen_.begin() + second, seen_.end(), [](const Moment& m) { return m.typing; }));
  EXPECT_LT(LoudnessBetween(seen_[second].t, seen_[second].t + 1000), music / 20);

  // The global save data holds the confirmed settings.
  ref_ptr<VeskCDBNode> node = SavedGlobal();
  ASSERT_TRUE(node);
  EXPECT_EQ(ReadDbString(node.get(), "config/screen/textwindow_alpha"), "1");
  EXPECT_EQ(ReadDbString(node.get(), "config/screen/text_speed"), "high");
  EXPECT_EQ(ReadDbString(node.get(), "config/screen/screen"), "full32");
  EXPECT_EQ(ReadDbLong(node.get(), "config/volume/bgm"), -10);
  EXPECT_EQ(ReadDbLong(node.get(), "config/volume/se"), -2);
  // And the settings file the display mode.
  EXPECT_NE(platform::FileText("config.cfg").find("screen=full32"), std::string::npos);
}

// The volume page opened from the title: a click on the music slider's track whose press and
// release land in one frame, as a quick click often does, then a drag on 真白's row. The click
// places the music thumb and lets the input go; the drag moves 真白's slider, not the music's.
class DemoSliderClickWatch : public DemoWatchTest {
 protected:
  void Watch() override {
    IGScPlayer* player = GetScenarioPlayer();
    IGCDBNode* global = player ? player->GetGlobalDB() : nullptr;
    if (!global) return;
    music_.push_back(ReadDbLong(global, "/config/volume/bgm"));
    voice_.push_back(ReadDbLong(global, platform::SjisText("/config/volume/name/真白").c_str()));
    if (!seenVolumePage_) {
      VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
      BgPoint centre;
      seenVolumePage_ = root && FindOnScreen(root, "AvgConfigPage_Volume", &centre);
    }
  }
  std::vector<std::int32_t> music_, voice_;
  bool seenVolumePage_ = false;
};

// Ms from the press on the music track to its release: 0 puts both in one frame.
class DemoSliderClickTest : public DemoSliderClickWatch, public testing::WithParamInterface<int> {};

TEST_P(DemoSliderClickTest, AClickOnOneSliderLetsTheNextOneDrag) {
  std::string script = "0 wait AvgTitleButton#5\n1500 click AvgTitleButton#3\n1600 wait AvgConfigPage_Screen\n";
  script += "3000 move 396 52\n3020 press left\n3060 release left\n3100 wait AvgConfigPage_Volume\n";
  script += "3700 move 450 96\n3700 press left\n" + std::to_string(3700 + GetParam()) + " release left\n";
  script += "4300 move 399 223\n4300 press left\n4400 move 440 223\n4450 move 488 223\n4500 release left\n";
  script += "5000 quit\n";
  Play(script);
  if (IsSkipped()) return;
  ASSERT_TRUE(seenVolumePage_);
  ASSERT_FALSE(music_.empty());
  // The music thumb went where the click was; 真白's followed the drag.
  EXPECT_NE(music_.front(), music_.back());
  EXPECT_NE(voice_.back(), voice_.front());
  // Once the drag on 真白's row began, the music stayed where the click put it.
  const auto voiceMoved = std::find_if(voice_.begin(), voice_.end(), [&](std::int32_t v) { return v != voice_.front(); });
  ASSERT_NE(voiceMoved, voice_.end());
  const std::ptrdiff_t from = voiceMoved - voice_.begin();
  EXPECT_TRUE(std::all_of(music_.begin() + from, music_.end(), [&](std::int32_t v) { return v == music_.back(); }));
}

INSTANTIATE_TEST_SUITE_P(ReleaseAfter, DemoSliderClickTest, testing::Values(0, 50));

}  // namespace
