// The demo's main road staged end to end (tests/data/whole_road.txt), headless on the virtual
// clock with pattern fonts: from the title a new game through the library, the bookmark's event,
// the corridor, the memory, the rooftop, the gate and the wide night picture, the name entry and
// the book drum, to the ending, the interlude with its letterbox and back to the title. Every
// frame is watched: the scene fades each page stages, the stands on stage, the overlays, the
// continual effects, the music and the view's offset; chosen frames of the window are held
// against tests/frames (test_support/reference_frames.h). Skipped without VESK_DEMO_DIR or
// VESK_REFERENCE_FRAMES.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "adv/widgets/scenario_player.h"
#include "adv/widgets/text_window.h"
#include "core/display.h"
#include "core/instance_mng.h"
#include "scenario/db_read.h"
#include "stage/effect_distortion.h"
#include "stage/sc_director.h"
#include "stage/sc_layer.h"
#include "stage/sepia_sprite.h"
#include "stage/stand_mng.h"
#include "storage/cdb_node.h"
#include "test_support/demo_watch_test_env.h"
#include "test_support/reference_frames.h"

namespace {

// What one frame of the run shows.
struct Moment {
  std::uint32_t t = 0;
  std::string text;       // the page's text (UTF-8)
  std::string fade;       // the page's scene fade type
  bool fading = false;    // the display's scene fader is running
  int stands = 0;         // stand layers on screen with a picture
  std::string overlay;    // "sepia" (a tint), "picture", "" (none)
  int zoom = 0;           // the letterbox zoom mode
  int viewLeft = 0;       // the display's view rectangle, shifted by a shake of the view
  int st1X = 0;           // stand slot 1's layer position, moved by a shake of that stand
  bool distortion = false;  // the distortion shows
  int music = 0;          // the page's music number
  std::set<std::string> continual;  // the page's continual effects
  std::vector<std::uint32_t> spots;  // the window's picture at the test's spots
  bool emptyPlate = false;  // the name plate drawn without a name on it
};

// Drawn: shown with some opacity, and so is everything it lies in.
bool Drawn(VeskJob* job) {
  for (; job; job = job->GetParent()) {
    auto* sprite = dynamic_cast<VeskSprite*>(job);
    if (sprite && (!sprite->IsVisible() || sprite->GetAlpha() == 0)) return false;
  }
  return true;
}

// A frame of the window to hold, taken on the first frame that `when` accepts.
struct Shot {
  const char* name;
  std::function<bool(const std::vector<Moment>&)> when;
  PgxPicture picture;
};

class DemoStageTest : public DemoWatchTest {
 protected:
  void SetUp() override {
    patternFonts_ = true;
    if (ReferenceFrames::Folder().empty()) GTEST_SKIP() << "VESK_REFERENCE_FRAMES names the reference frames";
    DemoWatchTest::SetUp();
  }

  void Watch() override {
    Moment m;
    m.t = Elapsed();
    IGScPlayer* player = GetScenarioPlayer();
    // As config.cfg's setting would have it from the start.
    if (player && !screenEffect_.empty())
      player->GetGlobalDB()->GetString("config/screen/screen_effect")->Set(screenEffect_.c_str());
    // As presented: a scene fade draws over the scene only there.
    if (platform::HeadlessDisplayOutput* out = backend_.LastDisplayOutput(); out && !spots_.empty())
      for (const auto& [x, y] : spots_) m.spots.push_back(out->Pixel(x, y) & 0xFFFFFF);
    IGCDBNode* page = player ? player->GetPageNode() : nullptr;
    if (page) {
      m.text = platform::ToUtf8(ReadDbString(page, "text/text"));
      m.fade = ReadDbString(page, "page_setting/scene_fade/type");
      m.zoom = ReadDbLong(page, "plane/zoom/mode");
      m.music = ReadDbLong(page, "music/no");
      if (IGCDBNode* continual = page->FindNode("effect/continual")) {
        CDBEnum* e = continual->BeginNodes();
        while (IGCDBNode* n = continual->NextNode(e)) m.continual.insert(n->GetName());
        continual->EndNodes(e);
      }
    }
    IGDisplay* display = VeskIfSingleton<IGDisplay>::Get(SID_Display);
    if (display) {
      m.fading = display->GetSceneFader() && display->GetSceneFader()->IsRunning();
      BgRect view{};
      display->GetViewRect(&view);
      m.viewLeft = view.left;
    }
    auto* director = player ? dynamic_cast<VeskScDirector*>(player->GetDirector()) : nullptr;
    if (director) {
      for (int slot = 0; slot < 10; ++slot) {
        auto* layer = dynamic_cast<VeskScLayer*>(director->GetLayer(("st" + std::to_string(slot)).c_str()));
        if (layer && layer->IsVisible() && layer->Content()) ++m.stands;
        if (layer && slot == 1) m.st1X = static_cast<int>(layer->GetPosition()->x);
      }
      if (auto* ov = dynamic_cast<VeskScLayer*>(director->GetLayer("ov")); ov && ov->Content())
        m.overlay = dynamic_cast<VeskScSepiaSprite*>(ov->Content()) ? "sepia" : "picture";
      if (auto* window = dynamic_cast<AVG_TextWindow*>(director->GetTextWindow())) {
        const std::deque<VeskTextCell>& name = window->NameText()->Cells();
        m.emptyPlate = Drawn(window->NameWindow()->Plate()) &&
                       std::none_of(name.begin(), name.end(), [](const VeskTextCell& c) { return c.code > 0; });
      }
    }
    // Faded out, the distortion stays in the tree, transparent, until it leaves with the stage.
    if (auto* distortion = Find<VeskEffectDistortion>()) m.distortion = distortion->GetAlpha() != 0;
    seen_.push_back(m);
    for (Shot& shot : shots_)
      if (shot.picture.pixels.empty() && shot.when(seen_)) Keep(shot.picture);
  }

  // The first job of that class anywhere in the tree, or null.
  template <class T>
  static T* Find(VeskJob* job = nullptr) {
    if (!job) job = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob);
    if (!job) return nullptr;
    if (auto* found = dynamic_cast<T*>(job)) return found;
    T* found = nullptr;
    VeskJobEnum* e = job->BeginChildren();
    while (VeskJob* child = job->NextChild(e))
      if (!found) found = Find<T>(child);
    job->EndChildren(e);
    return found;
  }

  // The window's picture as presented (a shake of the view shifts it, the screen does not).
  void Keep(PgxPicture& shot) {
    platform::HeadlessDisplayOutput* out = backend_.LastDisplayOutput();
    if (!out) return;
    shot.width = static_cast<std::uint32_t>(out->Width());
    shot.height = static_cast<std::uint32_t>(out->Height());
    shot.pixels.clear();
    for (int y = 0; y < out->Height(); ++y)
      for (int x = 0; x < out->Width(); ++x) shot.pixels.push_back(out->Pixel(x, y) | 0xFF000000u);
  }

  // The first frame of the page with that text, from a frame on; seen_.size() when none.
  std::size_t PageStart(const std::string& text, std::size_t from = 0) const {
    for (std::size_t i = from; i < seen_.size(); ++i)
      if (seen_[i].text == text) return i;
    return seen_.size();
  }
  // The page's frames: from its first to the first of another page.
  std::vector<Moment> Page(const std::string& text) const {
    std::vector<Moment> out;
    for (std::size_t i = PageStart(text); i < seen_.size() && seen_[i].text == text; ++i) out.push_back(seen_[i]);
    return out;
  }

  // Taken `ms` into the scene fade of the page that shows `text`.
  static std::function<bool(const std::vector<Moment>&)> IntoFade(std::string text, std::uint32_t ms) {
    return [text, ms](const std::vector<Moment>& seen) {
      const Moment& now = seen.back();
      if (now.text != text || !now.fading) return false;
      for (const Moment& m : seen)
        if (m.text == text && m.fading) return now.t >= m.t + ms;
      return false;
    };
  }
  // Taken `ms` after the page that shows `text` has begun.
  static std::function<bool(const std::vector<Moment>&)> IntoPage(std::string text, std::uint32_t ms) {
    return [text, ms](const std::vector<Moment>& seen) {
      const Moment& now = seen.back();
      if (now.text != text) return false;
      for (const Moment& m : seen)
        if (m.text == text) return now.t >= m.t + ms;
      return false;
    };
  }

  std::vector<Moment> seen_;
  std::vector<Shot> shots_;
  std::string screenEffect_;                 // set in the settings every frame when not empty
  std::vector<std::pair<int, int>> spots_;  // screen points each Moment keeps
};

TEST_F(DemoStageTest, MainRoadStagesEveryFeature) {
  const std::string library = "放課後の図書室は、いつもより静かだった。";
  const std::string pair = "「うん。窓際の棚に挟まってたよ」";
  const std::string knock = "「……その栞、返してもらえるかな」";
  const std::string three = "三人の視線が、一枚の栞に集まった。";
  const std::string walk = "「もう少しだけ、ここで調べてみよう」";
  const std::string corridor = "夕焼けの廊下を、三人で歩いた。";
  const std::string memory = "――あの日も、こんな夕焼けだった。";
  const std::string mono = "窓の外を、白い鳥が横切っていく。";
  const std::string rooftop = "屋上に出ると、風が強く吹いていた。";
  const std::string sayo = "「ここなら、誰にも聞かれないね」";
  const std::string sway = "「風が強いね。栞、飛ばされないように」";
  const std::string bell = "遠くで鐘が鳴り、空がぐにゃりと歪んだ。";
  const std::string calm = "……気のせい、だったのかな。";
  const std::string gate = "気がつくと、雪の積もった校門の前に立っていた。";
  const std::string night = "夜の屋上から、街の灯りが遠くまで続いていた。";
  const std::string leaves = "木の葉が一枚、風に舞って消えた。";
  const std::string sunset = "夕日が、図書室を赤く染めていく。";
  shots_ = {
      {"stage_cross_fade", IntoFade(library, 600), {}},
      {"stage_two_stands", IntoPage(pair, 1600), {}},
      {"stage_shake", [knock](const std::vector<Moment>& s) { return s.back().text == knock && s.back().viewLeft != 0; }, {}},
      {"stage_rule_wipe", IntoFade(corridor, 600), {}},
      {"stage_sepia", IntoPage(memory, 1700), {}},
      {"stage_panel_fade", IntoFade(rooftop, 600), {}},
      {"stage_letterbox", IntoPage(sunset, 1500), {}},
  };

  // tests/data/whole_road.txt, which scripts/measure plays too.
  Play(platform::FileText(VESK_TEST_DATA_DIR "/whole_road.txt"));
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  ASSERT_LT(PageStart("おしまい。"), seen_.size()) << "the run did not reach the end";

  // Each scene change runs the fade its page asks for.
  const std::map<std::string, std::string> fades = {{library, "cross"},   {corridor, "cross"}, {memory, "shadeoff"},
                                                    {mono, "cross"},      {rooftop, "panel"},  {gate, "zoom"},
                                                    {night, "rotate"}};
  for (const auto& [text, type] : fades) {
    SCOPED_TRACE(text);
    const std::vector<Moment> page = Page(text);
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page.front().fade, type);
    EXPECT_TRUE(std::any_of(page.begin(), page.end(), [](const Moment& m) { return m.fading; }));
  }

  // The settings turned the screen effects to their quick setting on the rooftop: the zoom fade
  // after it runs half its 1200 ms, the panel fade before it all of them.
  auto fadeMs = [&](const std::string& text) {
    std::uint32_t from = 0, to = 0;
    for (const Moment& m : Page(text))
      if (m.fading) {
        if (!from) from = m.t;
        to = m.t;
      }
    return to - from;
  };
  EXPECT_NEAR(fadeMs(rooftop), 1200, 50);
  EXPECT_NEAR(fadeMs(gate), 600, 50);
  // The setting "none" (config.cfg's only) is held by ScreenEffectNoneShowsTheNewPictureAtOnce.

  // Stands: one, two, then three on stage; one leaves on the next page.
  auto most = [&](const std::string& text) {
    int n = 0;
    for (const Moment& m : Page(text)) n = std::max(n, m.stands);
    return n;
  };
  EXPECT_EQ(most(pair), 2);
  EXPECT_EQ(most(three), 3);
  EXPECT_EQ(Page(walk).back().stands, 2);

  // The view shakes on the knock, moved 11 pixels in its first frame (the wave starts a quarter
  // period in, at its crest of 12, and the frame comes a few ms later), and is back in place
  // afterwards; on the rooftop only the second stand shakes.
  const std::vector<Moment> knocked = Page(knock);
  const auto shaken = std::find_if(knocked.begin(), knocked.end(), [](const Moment& m) { return m.viewLeft != 0; });
  ASSERT_NE(shaken, knocked.end());
  EXPECT_EQ(shaken->viewLeft, 11);
  EXPECT_EQ(knocked.back().viewLeft, 0);
  std::set<int> swayX;
  for (const Moment& m : Page(sway)) {
    swayX.insert(m.st1X);
    EXPECT_EQ(m.viewLeft, 0);
  }
  EXPECT_GT(swayX.size(), 2u);

  // Overlays: the memory in sepia, then monochrome (both tints), the leaves as a picture.
  EXPECT_EQ(Page(memory).back().overlay, "sepia");
  EXPECT_EQ(Page(mono).back().overlay, "sepia");
  EXPECT_EQ(Page(leaves).back().overlay, "picture");
  EXPECT_EQ(Page(rooftop).back().overlay, "");
  // The letterbox page zooms.
  EXPECT_NE(Page(sunset).back().zoom, 0);

  // The wind loops from the rooftop until the page that stops it; the distortion runs on the
  // bell's page only.
  for (const std::string& text : {rooftop, sayo, sway, bell}) EXPECT_EQ(Page(text).back().continual.count("wind"), 1u) << text;
  EXPECT_EQ(Page(calm).back().continual.count("wind"), 0u);
  EXPECT_TRUE(Page(bell).back().distortion);
  EXPECT_FALSE(Page(gate).back().distortion);

  // The name plate shows with its name or not at all: the stage sets a page up (its effects, its
  // scene fade, the letterbox) before it names the speaker, and the name of the page before is
  // gone by then.
  std::map<std::string, int> emptyPlates;
  for (const Moment& m : seen_)
    if (m.emptyPlate) ++emptyPlates[m.text];
  for (const auto& [text, frames] : emptyPlates) ADD_FAILURE() << "an empty name plate in " << frames << " frames of " << text;

  // Page music: the first track from the library, the third on the rooftop, none at the leaves.
  EXPECT_EQ(Page(library).back().music, 1);
  EXPECT_EQ(Page(rooftop).back().music, 3);
  EXPECT_EQ(Page(leaves).back().music, 0);

  ReferenceFrames frames{ReferenceFrames::Folder()};
  for (const Shot& shot : shots_) frames.Check(shot.name, shot.picture);
}

// With the screen effects set to "none" the first page's 1200 ms cross fade from the title takes
// no time: the fader runs only its own few frames, and the library shows at once, as it is when
// the fade would have ended.
TEST_F(DemoStageTest, ScreenEffectNoneShowsTheNewPictureAtOnce) {
  const std::string library = "放課後の図書室は、いつもより静かだった。";
  screenEffect_ = "none";
  spots_ = {{350, 150}, {150, 130}, {650, 350}};  // the window pane, the books on both sides
  Play(std::string(kNewGameFromTitle) + "1600 wait text:放課後の図書室は\n3600 quit\n");
  const std::vector<Moment> page = Page(library);
  ASSERT_FALSE(page.empty()) << "the run did not reach the first page";
  EXPECT_EQ(page.front().fade, "cross");
  std::uint32_t from = 0, to = 0;
  for (const Moment& m : page)
    if (m.fading) {
      if (!from) from = m.t;
      to = m.t;
    }
  EXPECT_LE(to - from, 50u);
  const auto at = [&](std::uint32_t ms) {
    return *std::find_if(page.begin(), page.end(), [&](const Moment& m) { return m.t >= page.front().t + ms || &m == &page.back(); });
  };
  ASSERT_GE(page.back().t - page.front().t, 1500u);
  EXPECT_EQ(at(50).spots, at(1500).spots);
  EXPECT_NE(at(50).spots, std::vector<std::uint32_t>(spots_.size(), 0u));  // not black
}

// The script check over the whole demo, run by the game's director once the first page shows,
// with the voice files checked too. It reports nothing but its hint for every "$" command the
// scenario player does not know itself, which the game's director handles: those lines name
// exactly the game's own commands.
class DemoScriptCheckTest : public DemoWatchTest {
 protected:
  void Watch() override {
    IGScPlayer* player = GetScenarioPlayer();
    IGCDBNode* page = player ? player->GetPageNode() : nullptr;
    if (checked_ || !page || ReadDbString(page, "text/text").empty()) return;
    checked_ = true;
    player->GetSystemDB()->GetLong("check_avg/behavior/check_fileexist")->Set(1);
    result_ = player->ScriptCheck(player->GetDirector());
  }
  bool checked_ = false;
  HRESULT result_ = E_FAIL;
};

TEST_F(DemoScriptCheckTest, ReportsNothingButTheGameCommands) {
  // The check clears the text window as it goes, so the run only waits for the first page; the
  // check's end waits for a key.
  Play(std::string(kNewGameFromTitle) + "9000 key down Return\n9040 key up Return\n12000 quit\n");
  ASSERT_TRUE(checked_) << "no page showed";
  EXPECT_EQ(result_, S_OK);
  const std::string all = platform::ToUtf8(platform::FileText("debug.txt"));
  const std::string head = "§スクリプトエラーチェック\r\n";
  ASSERT_EQ(all.compare(0, head.size(), head), 0) << all;
  const std::string section = all.substr(head.size(), all.find("\r\n\r\n§") - head.size());
  const std::set<std::string> game = {"$set_title",    "$otherview_begin", "$otherview_end", "$heroine_begin",
                                      "$heroine_end",  "$st_L_begin",      "$st_L_end",      "$logic_main",
                                      "$staffroll",    "$name_entry",      "$M_select"};
  const std::string hint = "] 未定義のシーケンスコマンドかも知れません:";
  std::set<std::string> hinted;
  std::size_t from = 0;
  while (from < section.size()) {
    const std::size_t end = std::min(section.find("\r\n", from), section.size());
    const std::string line = section.substr(from, end - from);
    from = end + 2;
    if (line.rfind("■[エラー発生:", 0) == 0) continue;  // a row's heading
    const std::size_t at = line.find(hint);
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_EQ(game.count(line.substr(at + hint.size())), 1u) << line;
    hinted.insert(line.substr(at + hint.size()));
  }
  EXPECT_EQ(hinted, game);
}

}  // namespace
