/*
 * Tests the settings widgets, pages and screen by feeding them timed input scripts on a fake frame
 * clock. ConfigScene installs an application whose Frame advances a 16 ms clock, quits once the
 * clock passes limit_ and calls hook_. This lets a test look at state in the middle of a blocking
 * RunConfigScreen. Click and Key build the move, press and key lines for Feed, and Str and Long
 * read results back from the global database. ConfigTest draws small grey pictures with named
 * layers for each picture the widgets load, so the click coordinates follow from those rectangles;
 * DemoSettingsTest runs on the demo game's pictures instead.
 */
#include "adv/game/config_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "core/app.h"
#include "core/core_classes.h"
#include "core/shortcuts.h"
#include "presentation/image/load_bg.h"
#include "presentation/text/startup_fonts.h"
#include "adv/game/config_page.h"
#include "adv/game/director.h"
#include "adv/widgets/common_menu.h"
#include "adv/widgets/system_fonts.h"
#include "adv/widgets/text_fonts.h"
#include "platform/sjis.h"
#include "presentation/text/font_maker.h"
#include "storage/cdb_node.h"
#include "test_support/avg_widget_test_env.h"
#include "test_support/demo_data_test_env.h"
#include "test_support/job_tree_boxes.h"

namespace {

// Opaque grey for index i, brightened by 0x10 per channel per step; for example, i = 2 gives
// 0xFF606060.
std::uint32_t Grey(int i) { return 0xFF404040u + 0x101010u * static_cast<std::uint32_t>(i); }

// The settings widgets, pages and screen on the widget scene with small pictures of their own:
// an application whose frame step is the scene's (16 ms a frame) and runs a per-frame hook.
// Screen layout: the page area from (80, 60); the volume page's sliders in column 9 (x 278),
// 200 pixels of track with a 10-pixel thumb; buttons at the window's layers.
template <class Scene>
class ConfigScene : public Scene {
 protected:
  class StepApp : public VeskAppBase {
   public:
    explicit StepApp(ConfigScene* test) : test_(test) {}
    // A run that does not end by itself is cut off by the quit of the frame step.
    void Frame() override {
      if (test_->now_ > test_->limit_) RequestQuit(0);
      CheckQuit();
      // now_ advances 16 ms before Step, so the first frame runs at 16 and hooks compare now_ with
      // multiples of 16 such as 400, 1104 or 1504.
      test_->Step(test_->now_ += 16);
      if (test_->hook_) test_->hook_();
    }

   private:
    ConfigScene* test_;
  };

  // The root job is registered under SID_RootJob so the screen code's Root() finds it, and this
  // app is made current so its Frame drives the frames.
  void SetUp() override {
    InstallCoreClasses();
    Scene::SetUp();
    if (this->IsSkipped()) return;
    GetInterfaceMng()->RegisterInstance(SID_RootJob, this->root_.get());
    app_ = ref_ptr<StepApp>(new StepApp(this));
    MakeCurrentApp(app_.get());
    const FontDecoration white = WhiteFace();
    // Both system faces are 20-pixel grid fonts; the scrolling-menu test's 26-pixel rows (20 plus
    // margins of 3 and 3) rest on this.
    this->maker_->RegisterFont(SysFont16, GridFont(20, 20, 16, 2).get(), &white);
    this->maker_->RegisterFont(SysFont20, GridFont(20, 20, 16, 2).get(), &white);
  }
  // The hook is dropped first so it cannot run against a fixture that is being torn down.
  void TearDown() override {
    hook_ = nullptr;
    MakeCurrentApp(nullptr);
    app_.Reset();
    if (GetInterfaceMng()) GetInterfaceMng()->RegisterInstance(SID_RootJob, nullptr);
    Scene::TearDown();
  }
  void RequestQuitNow() { app_->RequestQuit(0); }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) YieldFrame();
  }
  // A click at (x, y) starting t ms after the script is fed.
  static std::string Click(int t, int x, int y) {
    // The move comes at t, the press at t + 32 and the release at t + 80; for example, Click(600,
    // 710, 550) presses at 632.
    return std::to_string(t) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" + std::to_string(t + 32) +
           " press left\n" + std::to_string(t + 80) + " release left\n";
  }
  static std::string Key(int t, const char* name) {
    // Key down at t and up 48 ms later, which spans three 16 ms frames.
    return std::to_string(t) + " key down " + name + "\n" + std::to_string(t + 48) + " key up " + name + "\n";
  }
  // A null database string reads as empty, so unset keys compare equal to "".
  std::string Str(const char* key) {
    const char* v = this->Global()->GetString(key)->Get();
    return v ? v : "";
  }
  std::int32_t Long(const char* key) { return this->Global()->GetLong(key)->Get(); }
  // Every job of the type in the tree under job, depth first.
  template <class T>
  static void Find(VeskJob* job, std::vector<T*>& out) {
    if (auto* t = dynamic_cast<T*>(job)) out.push_back(t);
    VeskJobEnum* e = job->BeginChildren();
    while (VeskJob* c = job->NextChild(e)) Find(c, out);
    job->EndChildren(e);
  }

  // Fake clock in milliseconds, advanced only by StepApp; limit_ allows 60 s of it per run.
  int now_ = 0;
  int limit_ = 60000;
  // Called once per frame after the step; TearDown clears it.
  std::function<void()> hook_;
  ref_ptr<StepApp> app_;
};

class ConfigTest : public ConfigScene<AvgWidgetTest> {
 protected:
  void SetUp() override {
    ConfigScene<AvgWidgetTest>::SetUp();

    // Picture makes a grey picture at a path the widgets load, and Layer adds the named rectangles
    // they read positions and areas from.
    ref_ptr<IGBg> text = Picture("parts/config/cfg_textbtn.pgx", 6, 40, 28, Grey);
    Layer(text.get(), "%zoom", 0, BgRect{8, 8, 32, 20});
    Picture("parts/config/cfg_pick.pgx", 6, 10, 20, Grey);
    Picture("parts/config/cfg_slider_base.pgx", 1, 200, 20, Grey);
    // The bar's "%sld_area" covers all of its 200 pixels, which is the track the slider test
    // measures.
    ref_ptr<IGBg> bar = Picture("pic/parts/config/cfg_slider_bar.pgx", 1, 200, 20, Grey);
    Layer(bar.get(), "%sld_area", 0, BgRect{0, 0, 200, 20});
    ref_ptr<IGBg> vbar = Picture("parts/config/cfg_slider_bar_v.pgx", 1, 12, 40, Grey);
    Layer(vbar.get(), "%zoom", 0, BgRect{0, 10, 12, 30});
    Picture("parts/config/cfg_pick_v.pgx", 6, 12, 12, Grey);
    ref_ptr<IGBg> window = Picture("pic/parts/common/cmn_window.pgx", 1, 40, 40, Grey);
    Layer(window.get(), "%text", 0, BgRect{10, 10, 30, 30});
    Layer(window.get(), "%zoom", 0, BgRect{12, 12, 28, 28});
    ref_ptr<IGBg> select = Picture("pic/parts/common/cmn_select.pgx", 1, 20, 20, Grey);
    Layer(select.get(), "%text", 0, BgRect{2, 2, 18, 18});
    ref_ptr<IGBg> query = Picture("pic/parts/common/cmn_window_yesno.pgx", 1, 320, 120, Grey);
    Layer(query.get(), "%text", 0, BgRect{20, 10, 300, 50});
    Layer(query.get(), "%zoom", 0, BgRect{40, 40, 280, 60});
    Layer(query.get(), "%yes", 0, BgRect{40, 70, 80, 90});
    Layer(query.get(), "%no", 0, BgRect{200, 70, 240, 90});
    // Button sheets: six cells 40 wide, one 20-pixel row per pattern.
    for (const char* sheet : {"pic/parts/common/cmn_buttons.pgx", "parts/config/cfg_pagebtn.pgx"}) {
      ref_ptr<IGBg> b = Picture(sheet, 6, 40, 160, Grey);
      for (int n = 0; n < 8; ++n) Layer(b.get(), "%parts", n, BgRect{0, 20 * n, 40, 20 * n + 20});
    }
    // Window frame layout: the page area starts at (80, 60); default, OK and cancel sit at x 500,
    // 600 and 700 with y 540–560; tab n is at x 100 + 100n, y 20–40. The screen tests click inside
    // these, such as (610, 550) for OK.
    ref_ptr<IGBg> frame = Picture("pic/parts/config/cfg_window.pgx", 1, 800, 600, Grey);
    Layer(frame.get(), "%text", 0, BgRect{80, 60, 718, 508});
    Layer(frame.get(), "%default", 0, BgRect{500, 540, 540, 560});
    Layer(frame.get(), "%ok", 0, BgRect{600, 540, 640, 560});
    Layer(frame.get(), "%cancel", 0, BgRect{700, 540, 740, 560});
    for (int n = 0; n < 3; ++n) Layer(frame.get(), "%page", n, BgRect{100 + 100 * n, 20, 140 + 100 * n, 40});
  }
};

// A list on its own, in a 400 x 300 page at (0, 0).
class ConfigListTest : public ConfigTest {
 protected:
  // The list sits at (50, 40) and is 300 × 28, so the clicks at (200, 60) below land on it. It is
  // bound to the display mode key, and window is its flagged choice.
  void SetUp() override {
    ConfigTest::SetUp();
    page_ = ref_ptr<VeskSprite>(new VeskSprite());
    page_->SetSize(400, 300);
    root_->AddChild(page_.get(), 10);
    list_ = ref_ptr<AvgCfgList>(new AvgCfgList("mode"));
    list_->SetSize(300, 28);
    list_->SetPosition(50, 40, 0);
    page_->AddChild(list_.get(), 100);
    list_->Bind("/config/screen/screen");
    list_->AddChoice("window", "window", true);
    list_->AddChoice("full16", "full16", false);
    list_->AddChoice("full32", "full32", false);
  }
  // The widgets are released before the base class tears down the scene.
  void TearDown() override {
    list_.Reset();
    page_.Reset();
    ConfigTest::TearDown();
  }
  ref_ptr<VeskSprite> page_;
  ref_ptr<AvgCfgList> list_;
};

TEST_F(ConfigListTest, ShowsTheStoredChoiceAndWritesThePickedOneWhenThePopupCloses) {
  Global()->GetString("/config/screen/screen")->Set("full32");
  Run(2);
  // Index 2, because full32 was the third choice added.
  EXPECT_EQ(list_->MatchedIndex(), 2);
  ASSERT_NE(list_->ValueLook(), nullptr);
  AvgTextButtonParts* first = list_->ValueLook();

  // Click opens the popup (raised above later rows), Down then Return picks the choice after the
  // current one: the key changes in the frame the popup closes, the alias shows only then.
  std::string changes;
  // Adds one character per frame, '!' in each frame where the list reports a changed name.
  hook_ = [&] { changes += list_->GetChangedName().empty() ? "." : "!"; };
  // From full32 (index 2), the Up key at 400 ms moves the choice to full16 (index 1), and Return
  // at 500 ms picks it.
  Feed((Click(16, 200, 60) + Key(400, "Up") + Key(500, "Return")).c_str());
  Run(8);
  ASSERT_NE(list_->Popup(), nullptr);
  // While the popup is open, the list's order is raised from 100 to 200, and it returns to 100
  // once the popup closes.
  EXPECT_EQ(list_->GetOrder(), 200);
  EXPECT_TRUE(list_->IsActive());
  Run(40);
  EXPECT_EQ(Str("/config/screen/screen"), "full16");
  EXPECT_EQ(list_->Popup(), nullptr);
  EXPECT_FALSE(list_->IsActive());
  EXPECT_EQ(list_->GetOrder(), 100);
  EXPECT_EQ(std::count(changes.begin(), changes.end(), '!'), 1) << changes;
  EXPECT_EQ(list_->MatchedIndex(), 1);
  EXPECT_NE(list_->ValueLook(), first);

  // Escape closes the popup without a write, and the alias is still reported.
  changes.clear();
  Feed((Click(16, 200, 60) + Key(400, "Escape")).c_str());
  Run(40);
  EXPECT_EQ(Str("/config/screen/screen"), "full16");
  EXPECT_EQ(std::count(changes.begin(), changes.end(), '!'), 1) << changes;

  // A value written elsewhere shows in the next frame; a reset writes the default.
  Global()->GetString("/config/screen/screen")->Set("window");
  Run(1);
  EXPECT_EQ(list_->MatchedIndex(), 0);
  Global()->GetString("/config/screen/screen")->Set("full32");
  // ResetToDefault writes at once, without waiting for a frame; window is the flagged choice.
  list_->ResetToDefault();
  EXPECT_EQ(Str("/config/screen/screen"), "window");
}

TEST_F(ConfigListTest, DefaultsAndUnboundLists) {
  // The later of two flagged choices is the default.
  list_->AddChoice("again", "again", true);
  list_->ResetToDefault();
  EXPECT_EQ(Str("/config/screen/screen"), "again");

  // Unbound: never written, no value shown; without choices: no popup and no reset.
  ref_ptr<AvgCfgList> loose(new AvgCfgList("x"));
  loose->SetSize(300, 28);
  page_->AddChild(loose.get(), 50);
  loose->AddChoice("a", "a", true);
  loose->ResetToDefault();
  Run(2);
  EXPECT_EQ(loose->ValueLook(), nullptr);
  ref_ptr<AvgCfgList> empty(new AvgCfgList("y"));
  empty->Bind("/config/screen/empty");
  empty->ResetToDefault();
  // Resetting a list with no choices still creates its key, as a string node of the same type as
  // any other string key, holding nothing.
  EXPECT_EQ(Global()->FindData("/config/screen/empty")->GetType(), Global()->GetString("/config/x")->GetType());
  EXPECT_EQ(Str("/config/screen/empty"), "");
  empty->Button()->SetOn(true);
  page_->AddChild(empty.get(), 40);
  Run(3);
  EXPECT_EQ(empty->Popup(), nullptr);
  EXPECT_EQ(empty->GetState(), AvgCfgList::CLOSED);
}

// With only entry 0 configured, all six button states share entry 0's picture.
TEST_F(ConfigTest, TextButtonLookFallsBackToEntriesZeroAndThree) {
  ref_ptr<AvgTextButtonParts> look(
      new AvgTextButtonParts(LoadBg("parts/config/cfg_textbtn.pgx", 5).get(), 0, false));
  look->BuildCell("ab");
  for (int state = 0; state < 6; ++state) {
    ASSERT_TRUE(look->Entries().count(state)) << state;
    EXPECT_EQ(look->Entries().at(state).picture.get(), look->Entries().at(0).picture.get()) << state;
  }
  ref_ptr<AvgTextButtonParts> second(
      new AvgTextButtonParts(LoadBg("parts/config/cfg_textbtn.pgx", 5).get(), 0, false));
  // An entry for state 3 also serves state 4, while state 1 still falls back to entry 0.
  second->SetEntry(3, 0, 0, FONTID_System10, FONTID_System10);
  second->BuildCell("ab");
  EXPECT_EQ(second->Entries().at(4).picture.get(), second->Entries().at(3).picture.get());
  EXPECT_NE(second->Entries().at(4).picture.get(), second->Entries().at(0).picture.get());
  EXPECT_EQ(second->Entries().at(1).picture.get(), second->Entries().at(0).picture.get());
}

TEST_F(ConfigTest, SliderWritesEachStepOnceAndFollowsTheDatabase) {
  Global()->GetLong("/config/volume/bgm")->Set(-4);
  ref_ptr<AvgCfgSlider> slider(new AvgCfgSlider());
  slider->Bind("/config/volume/bgm");
  // Eleven values, -10 to 0, over 190 pixels of travel (a 200-pixel track less the 10-pixel
  // thumb): 19 pixels per step. -4 is 6 steps in, so the thumb is at 114.
  slider->Slider()->SetRangeX(-10, 0, 1);
  slider->SetDefaultValue(-5);
  slider->SetAlias("bgm");
  slider->SetPosition(100, 100, 0);
  root_->AddChild(slider.get(), 10);
  Run(2);
  EXPECT_EQ(slider->Slider()->GetValueXRounded(), -4);
  // Thumb of -4 at x 114 (190 pixels of travel); the bar ends at its centre.
  EXPECT_EQ(static_cast<int>(slider->Slider()->GetThumbPosition()->x), 114);
  std::int32_t w = 0, h = 0;
  slider->Bar()->GetSize(&w, &h);
  // 119 is 114 plus half of the 10-pixel thumb.
  EXPECT_EQ(w, 119);

  // A drag from -4 to -1: every value on the way written, the alias once at the release.
  std::string changes;
  hook_ = [&] { changes += slider->GetChangedName().empty() ? "." : "!"; };
  // The press lands on the thumb's centre, 100 + 114 + 5 = 219, followed by six 10-pixel moves.
  // Sixty pixels is just over three 19-pixel steps, so -4 ends at -1.
  std::string script = std::to_string(16) + " move 219 110\n" + std::to_string(48) + " press left\n";
  for (int i = 1; i <= 6; ++i) script += std::to_string(48 + 32 * i) + " move " + std::to_string(219 + 10 * i) + " 110\n";
  script += std::to_string(300) + " release left\n";
  Feed(script.c_str());
  // 24 frames reach 384 ms, which is past the release at 300.
  Run(24);
  EXPECT_EQ(Long("/config/volume/bgm"), -1);
  EXPECT_EQ(std::count(changes.begin(), changes.end(), '!'), 1) << changes;

  // Written elsewhere: the thumb follows; reset writes the default.
  Global()->GetLong("/config/volume/bgm")->Set(-10);
  Run(2);
  EXPECT_EQ(slider->Slider()->GetValueXRounded(), -10);
  slider->ResetToDefault();
  EXPECT_EQ(Long("/config/volume/bgm"), -5);
}

TEST_F(ConfigTest, PagesResetTheirOwnKeysToTheTableDefaults) {
  const struct {
    const char* page;
    std::vector<std::pair<const char*, std::string>> strings;
    std::vector<std::pair<const char*, std::int32_t>> longs;
  } table[] = {
      {"input",
       {{"/config/screen/mouse_move", "disable"},
        {"/config/screen/mouse_hide", "5sec"},
        {"/config/avg/message_skip", "readonly"},
        {"/config/history/screen_replay", "enable"},
        {"/config/history/voice_auto_replay", "enable"},
        {"/config/system/cpu_share", "0"},
        {"/config/system/max_save/history", "100"},
        {"/config/system/max_save/autosave", "20"},
        {"/config/key_config/right_button", "window_hide"},
        {"/config/key_config/middle_button", "autoplay"}},
       {{"/config/avg/autoplay_speed", 0}}},
      {"volume",
       {{"/config/avg/music_over_voice", "disable"}},
       {{"/config/volume/bgm", -5},
        {"/config/volume/se", -2},
        {"/config/volume/voice", -2},
        {"/config/volume/name/小夜", 0},
        {"/config/volume/name/真白", 0},
        {"/config/volume/name/紬", 0},
        {"/config/volume/name/詩織", 0}}},
      {"screen",
       {{"/config/screen/screen", "window"},
        {"/config/screen/text_speed", "normal"},
        {"/config/screen/screen_effect", "normal"},
        {"/config/screen/textwindow_alpha", "0"},
        {"/config/screen/textsize_adj", "0"}},
       {}},
  };
  // For each page: clear the config tree, set a marker outside the page's keys and a wrong value
  // on each of its keys. The reset must then restore each table default and leave the marker
  // alone.
  for (const auto& row : table) {
    SCOPED_TRACE(row.page);
    Global()->RemoveNode("config");
    Global()->GetString("/config/marker")->Set("kept");
    // Keys are passed through ToSjis because some of them hold non-ASCII names.
    for (const auto& [key, value] : row.strings) Global()->GetString(platform::ToSjis(key).c_str())->Set("x");
    for (const auto& [key, value] : row.longs) Global()->GetLong(platform::ToSjis(key).c_str())->Set(-9);
    std::int32_t tab = -1;
    ref_ptr<AvgConfigPage> page = BuildConfigPage(row.page, &tab);
    ASSERT_TRUE(page);
    page->ResetToDefaults();
    for (const auto& [key, value] : row.strings) EXPECT_EQ(Str(platform::ToSjis(key).c_str()), value) << key;
    for (const auto& [key, value] : row.longs) EXPECT_EQ(Long(platform::ToSjis(key).c_str()), value) << key;
    EXPECT_EQ(Str("/config/marker"), "kept");
  }
  // An unknown page name builds nothing, and a null pattern pointer is accepted.
  EXPECT_FALSE(BuildConfigPage("sound", nullptr));
}

TEST_F(ConfigTest, FontListOffersTheFacesInByteOrderWithTheGothicFaceAsDefault) {
  IGCDBNode* list = maker_->GetFontList()->GetNode("fontlist");
  const std::string gothic = platform::ToSjis("ＭＳ ゴシック");
  // Four faces are added out of order; the test expects the choices to come out sorted by bytes.
  for (const std::string& name : {gothic + "X", std::string("IPAGothic"), gothic, std::string("IPA")})
    list->GetNode(name.c_str());
  ref_ptr<AvgConfigPage> page = BuildConfigPage("screen", nullptr);
  ASSERT_TRUE(page);
  AvgCfgList* fonts = nullptr;
  for (auto& entry : page->Items())
    if (auto* l = dynamic_cast<AvgCfgList2*>(entry.item.get())) fonts = l;
  ASSERT_NE(fonts, nullptr);
  std::vector<std::string> names;
  for (const auto& choice : fonts->Choices()) names.push_back(choice.value);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);
  EXPECT_NE(std::find(names.begin(), names.end(), "IPA"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "IPAGothic"), names.end());
  // The reset picks the gothic face by name, wherever it falls in the sorted list.
  page->ResetToDefaults();
  EXPECT_EQ(Str("/config/screen/textfont"), gothic);

  // Out of range is ignored.
  page->AddChoiceToItem(-1, "a", "a", true);
  page->AddChoiceToItem(1000, "a", "a", true);
}

TEST_F(ConfigTest, ScrollingMenuLaysRowsOnAGridAndGuardsTheEmptyList) {
  // Rows 26 high (20-pixel glyphs, margins 3 and 3); frame "%text" 20 of 40 pixels.
  const struct {
    int items, rows;
    bool slider;
    int viewHeight, frameHeight;
  } table[] = {{12, 8, true, 208, 228}, {5, 8, false, 208, 228}, {0, 8, false, 0, 20}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.items);
    ref_ptr<AvgCommonMenu2> menu(new AvgCommonMenu2(row.rows));
    for (int i = 0; i < row.items; ++i) menu->AddItem(i, ("item" + std::to_string(i)).c_str());
    root_->AddChild(menu.get(), 10);
    menu->Build();
    EXPECT_EQ(menu->Slider() != nullptr, row.slider);
    std::int32_t w = 0, h = 0;
    menu->List()->GetSize(&w, &h);
    EXPECT_EQ(h, row.viewHeight);
    EXPECT_EQ(menu->RowHeight(), row.items ? 26 : 0);
    menu->GetSize(&w, &h);
    EXPECT_EQ(h, row.frameHeight);
    if (menu->Slider()) {
      menu->Slider()->GetSize(&w, &h);
      EXPECT_EQ(h, row.viewHeight + 40);
    }
    Run(2);
    // Each menu is detached and given a frame before the next row's menu is built.
    menu->Detach();
    Run(1);
  }
}

TEST_F(ConfigTest, ScrollingMenuMovesToTheInitialFocusAndReportsAChoiceOnce) {
  ref_ptr<AvgCommonMenu2> menu(new AvgCommonMenu2(4));
  for (int i = 0; i < 10; ++i) menu->AddItem(100 + i, ("item" + std::to_string(i)).c_str());
  // Focus goes to id 107, the eighth item, beyond the four visible rows.
  menu->SetInitialFocus(107);
  root_->AddChild(menu.get(), 10);
  menu->Build();
  menu->StartEffect("open");
  // Twelve frames, 192 ms, for the open effect and the scroll to the focus.
  Run(12);
  std::int32_t cursor = -1;
  EXPECT_TRUE(menu->List()->GetCursor(&cursor));
  EXPECT_EQ(cursor, 107);
  EXPECT_EQ(menu->GetResult(), -1);
  // The list's own choice becomes the result once.
  menu->List()->SetConfirmed(105);
  Run(1);
  EXPECT_EQ(menu->GetResult(), 105);
  std::int32_t confirmed = -1;
  EXPECT_FALSE(menu->List()->GetConfirmed(&confirmed));
  Feed(Key(16, "Escape").c_str());
  bool cancelled = false;
  // Latched in the hook so that a report lasting a single frame is not missed.
  hook_ = [&] { cancelled = cancelled || menu->IsCancelled(); };
  Run(6);
  EXPECT_TRUE(cancelled);
  menu->Detach();
  Run(1);
}

// The volume page's music slider lies in row 0 at (278, 66); a drag past its right end gives 0.
TEST_F(ConfigTest, ScreenKeepsChangesOnOkAndPutsTheSnapshotBackOnCancel) {
  // OK saves the global data to this file, so if the file is absent after a cancel, nothing was
  // saved.
  const std::string saved = scratch_.Dir() + "/global.sav";
  System()->GetString("global_savedata/filename")->Set(saved.c_str());
  Global()->GetLong("/config/volume/bgm")->Set(-4);
  Global()->GetString("/config/avg/music_over_voice")->Set("disable");
  // Drag the bgm thumb to the right end, then cancel.
  const std::string drag = "100 move 327 76\n140 press left\n200 move 480 76\n260 release left\n";
  Feed((drag + Click(600, 710, 550)).c_str());
  std::int32_t during = 0;
  hook_ = [&] {
    // At 400 ms the drag is over but the screen is still open; the widget has already written 0,
    // which the cancel then undoes.
    if (now_ == 400) during = Long("/config/volume/bgm");
  };
  RunConfigScreen("volume", false);
  EXPECT_EQ(during, 0);
  EXPECT_EQ(Long("/config/volume/bgm"), -4);
  EXPECT_FALSE(std::filesystem::exists(saved));

  // The same with OK: kept, and the global data written.
  Feed((drag + Click(600, 610, 550)).c_str());
  RunConfigScreen("volume", false);
  EXPECT_EQ(Long("/config/volume/bgm"), 0);
  Global()->GetLong("/config/volume/bgm")->Set(-9);
  // bgm is overwritten with -9 and the saved global data is reloaded; getting 0 back shows that OK
  // saved it.
  ASSERT_EQ(player_->LoadGlobal(), S_OK);
  EXPECT_EQ(Long("/config/volume/bgm"), 0);

  // Escape leaves as cancel.
  Global()->GetLong("/config/volume/bgm")->Set(-3);
  Feed((drag + Key(600, "Escape")).c_str());
  RunConfigScreen("volume", false);
  EXPECT_EQ(Long("/config/volume/bgm"), -3);
}

TEST_F(ConfigTest, ResetAsksFirstAndRestoresOnlyThePageShown) {
  Global()->GetLong("/config/volume/bgm")->Set(-1);
  Global()->GetString("/config/avg/music_over_voice")->Set("down");
  Global()->GetString("/config/screen/text_speed")->Set("high");
  // The question answered No (Escape), then Yes (Left from the default No, then Return); OK.
  Feed((Click(100, 510, 550) + Key(700, "Escape") + Click(1600, 510, 550) + Key(2200, "Left") +
        Key(2400, "Return") + Click(3400, 610, 550))
           .c_str());
  std::int32_t afterNo = 0;
  hook_ = [&] {
    // 1504 ms falls after the No answer and before the second click on default.
    if (now_ == 1504) afterNo = Long("/config/volume/bgm");
  };
  RunConfigScreen("volume", false);
  EXPECT_EQ(afterNo, -1);
  // Only the volume page's keys return to their defaults (bgm -5, music_over_voice disable);
  // text_speed belongs to the screen page and stays high.
  EXPECT_EQ(Long("/config/volume/bgm"), -5);
  EXPECT_EQ(Str("/config/avg/music_over_voice"), "disable");
  EXPECT_EQ(Str("/config/screen/text_speed"), "high");
}

TEST_F(ConfigTest, TabsSwitchPagesAndAnUnknownPageShowsOnlyTheBackdrop) {
  std::vector<std::string> shown;
  AvgConfigPage* last = nullptr;
  auto children = [](VeskJob* job) {
    std::vector<VeskJob*> out;
    VeskJobEnum* e = job->BeginChildren();
    while (VeskJob* c = job->NextChild(e)) out.push_back(c);
    job->EndChildren(e);
    return out;
  };
  // Records each new page seen under the screen sprite, which is found as the root child at order
  // 1000.
  hook_ = [&] {
    for (VeskJob* screen : children(root_.get()))
      if (screen->GetOrder() == 1000)
        for (VeskJob* j : children(screen))
          if (auto* p = dynamic_cast<AvgConfigPage*>(j); p && p != last) {
            last = p;
            shown.push_back(dynamic_cast<AvgConfigPage_Volume*>(p)   ? "volume"
                            : dynamic_cast<AvgConfigPage_Screen*>(p) ? "screen"
                                                                     : "input");
          }
  };
  // Click tab 1 (input, x 200–240), then tab 0 (screen) twice; the second press is on the page
  // already shown and changes nothing. Then cancel.
  Feed((Click(100, 220, 30) + Click(400, 120, 30) + Click(700, 120, 30) + Click(1000, 710, 550)).c_str());
  RunConfigScreen("volume", false);
  EXPECT_EQ(shown, (std::vector<std::string>{"volume", "input", "screen"}));

  hook_ = nullptr;
  const int start = now_;
  // No page runs, so the time is the 320 ms fade-in plus the 500 ms fade-out, with under 100 ms of
  // frame slack.
  RunConfigScreen("nothing", true);
  EXPECT_GE(now_ - start, 320 + 500);
  EXPECT_LT(now_ - start, 320 + 500 + 100);
}

}  // namespace

// A player that answers a running game's director.
class DirectedPlayer : public AvgTestPlayer {
 public:
  // Returns whatever director the test sets, null until then.
  IGScDirector* GetDirector() override { return director; }
  IGScDirector* director = nullptr;
};

// Cell height of the first text font, or 0 when the maker, the lookup or the font is missing; the
// font reference is released after reading.
std::int32_t TextFontHeight() {
  IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(SID_FontMaker);
  IGFont* font = nullptr;
  if (!maker || FAILED(maker->GetFontInfo(TextFontIds[0], &font, nullptr)) || !font) return 0;
  std::int32_t w = 0, h = 0;
  font->GetCellSize(&w, &h);
  font->Release();
  return h;
}

TEST_F(ConfigTest, ScreenPageReappliesTheRunningGamesTextSettings) {
  ref_ptr<DirectedPlayer> player(new DirectedPlayer());
  ASSERT_EQ(player->Initialize(system_.get(), false), S_OK);
  current_ = player.get();
  ref_ptr<AvgDirector> director(new AvgDirector(false));
  ASSERT_EQ(director->Start(), 0);
  director->Init(player.get());
  player->director = director.get();
  IGCDBNode* global = player->GetGlobalDB();
  global->GetString("/config/screen/textfont")->Set(platform::ToSjis("ＭＳ ゴシック").c_str());
  global->GetString("/config/screen/textsize_adj")->Set("0");
  director->SetupText();
  // The gothic face at size adjustment 0 is 24 pixels high.
  ASSERT_EQ(TextFontHeight(), 24);

  // The size list (row 5) closes: the new size reaches the text window's fonts in that frame.
  ref_ptr<AvgConfigPage> page = BuildConfigPage("screen", nullptr);
  // Same grid as the screen uses. The page is placed at (0, 0), so row 5 spans y 160–192.
  page->SetLayout(29, 14, 22, 32);
  page->SetSize(638, 448);
  page->LayoutItems();
  root_->AddChild(page.get(), 20);
  // -3 is written before the click so that closing the size list applies it.
  global->GetString("/config/screen/textsize_adj")->Set("-3");
  std::string changed;
  hook_ = [&] {
    // Apply returns the alias of an item that changed in this frame; the hook records it together
    // with the font height at that moment.
    const std::string c = page->Apply(nullptr);
    if (!c.empty()) changed = c + ":" + std::to_string(TextFontHeight());
  };
  Feed((Click(50, 400, 180) + Key(500, "Escape")).c_str());
  Run(60);
  // 24 − 3 = 21 pixels.
  EXPECT_EQ(changed, "textsize_adj:21");

  // A reset of the page re-applies too.
  global->GetString("/config/screen/textsize_adj")->Set("3");
  // The reset writes the default of 0, and the height is back to 24 without a frame.
  page->ResetToDefaults();
  EXPECT_EQ(TextFontHeight(), 24);
  hook_ = nullptr;
  page->Detach();
  // The director is unhooked from the player before it is shut down and stopped; current_ returns
  // to the fixture's player at the end.
  player->director = nullptr;
  director->Shutdown();
  ASSERT_EQ(director->Stop(), 0);
  Run(2);
  current_ = player_.get();
}

// The settings screen on the demo game's pictures, with the faces installed here.
class DemoSettingsTest : public ConfigScene<DemoDataTest> {};

// The faces are more than the popup's ten rows: its scroll bar stands inside the frame's rim.
TEST_F(DemoSettingsTest, FontListOffersTheInstalledIpaFaces) {
  // The font list's value button in row 4 of the screen page; its popup, then Escape twice.
  Feed((Click(300, 500, 230) + Key(1200, "Escape") + Key(1600, "Escape")).c_str());
  std::vector<std::string> faces;
  int rows = 0;
  std::vector<BgRect> menu, bar;
  hook_ = [&] {
    // Samples one frame, at 1104 ms, after the popup has opened and before the first Escape at
    // 1200.
    if (now_ != 1104) return;
    std::vector<AvgCfgList2*> lists;
    Find(root_.get(), lists);
    if (lists.size() == 1)
      for (const auto& choice : lists[0]->Choices()) faces.push_back(choice.value);
    std::vector<AvgCommonMenu2*> menus;
    Find(root_.get(), menus);
    if (menus.size() == 1) {
      rows = menus[0]->List()->GetItemCount();
      menu = ShownBoxes(menus[0], "AvgCommonMenu2 ");
      bar = ShownBoxes(menus[0], "AvgBasicSliderBase ");
    }
    DumpScreen("settings_font_list");
  };
  RunConfigScreen("", false);
  EXPECT_TRUE(std::any_of(faces.begin(), faces.end(), [](const std::string& f) { return f.rfind("IPA", 0) == 0; }));
  // Every face has a row in the popup.
  EXPECT_EQ(rows, static_cast<int>(faces.size()));
  EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end()));
  ASSERT_EQ(menu.size(), 1u);
  ASSERT_EQ(bar.size(), 1u);
  // The scroll bar must lie at least 2 pixels inside the menu's box on every side.
  EXPECT_GE(bar[0].left, menu[0].left + 2);
  EXPECT_LE(bar[0].right, menu[0].right - 2);
  EXPECT_GE(bar[0].top, menu[0].top + 2);
  EXPECT_LE(bar[0].bottom, menu[0].bottom - 2);
}

// The display mode's popup on the demo pictures, the pointer on its first item: through a whole
// pulse of the highlight (2 s) the bar stays inside the frame's 2-pixel rim, and the frame is
// opaque, so that the captions under the popup never show through its items.
TEST_F(DemoSettingsTest, PopupHighlightStaysInsideItsOpaqueFrame) {
  Feed((Click(300, 517, 96) + "900 move 500 180\n" + Key(3400, "Escape") + Key(3800, "Escape")).c_str());
  int frames = 0;
  hook_ = [&] {
    // Checks run from 1100 to 3200 ms, longer than the 2 s pulse; frames without a shown highlight
    // are skipped.
    if (now_ < 1100 || now_ > 3200) return;
    std::vector<AvgCommonMenu*> menus;
    Find(root_.get(), menus);
    ASSERT_EQ(menus.size(), 1u);
    const std::vector<BgRect> menu = ShownBoxes(menus[0], "AvgCommonMenu ");
    const std::vector<BgRect> bar = ShownBoxes(menus[0], "VeskSpriteBg order=1 ");
    ASSERT_EQ(menu.size(), 1u);
    if (bar.empty()) return;
    ++frames;
    EXPECT_GE(bar[0].left, menu[0].left + 2) << now_;
    EXPECT_LE(bar[0].right, menu[0].right - 2) << now_;
    EXPECT_GE(bar[0].top, menu[0].top + 2) << now_;
    EXPECT_LE(bar[0].bottom, menu[0].bottom - 2) << now_;
  };
  RunConfigScreen("", false);
  // More than 100 of the roughly 131 sampled frames must have shown the highlight.
  EXPECT_GT(frames, 100);

  ref_ptr<IGBg> frame = LoadBg("pic/parts/common/cmn_window.pgx", 5);
  ASSERT_TRUE(frame);
  std::int32_t w = 0, h = 0;
  frame->GetSize(&w, &h);
  // The alpha byte, the top byte of each 32-bit pixel, must be 0xFF along the middle row and
  // column inside the 2-pixel rim.
  for (int x = 2; x < w - 2; ++x) EXPECT_EQ(frame->GetRowTable()[h / 2][x] >> 24, 0xFFu) << x;
  for (int y = 2; y < h - 2; ++y) EXPECT_EQ(frame->GetRowTable()[y][w / 2] >> 24, 0xFFu) << y;
}

// The volume page on the demo pictures: each sample button beside its slider, centred on the
// slider's row within a pixel, with a gap to the next row's button.
TEST_F(DemoSettingsTest, SampleButtonsStandApartBesideTheirSliders) {
  ref_ptr<AvgConfigPage> page = BuildConfigPage("volume", nullptr);
  ASSERT_TRUE(page);
  // Only the 22 × 32 cell is given, with no column or row counts.
  page->SetLayout(0, 0, 22, 32);
  page->LayoutItems();
  std::vector<BgRect> buttons;
  for (auto& entry : page->Items()) {
    auto* slider = dynamic_cast<AvgCfgSlider2*>(entry.item.get());
    if (!slider) continue;
    const Vec3f* at = slider->GetPosition();
    const BgSize size = *slider->GetSizePtr();
    const Vec3f* off = slider->TestButton()->GetPosition();
    const BgSize bs = *slider->TestButton()->GetSizePtr();
    const auto left = static_cast<std::int32_t>(at->x + off->x), top = static_cast<std::int32_t>(at->y + off->y);
    const BgRect b{left, top, left + bs.width, top + bs.height};
    SCOPED_TRACE(buttons.size());
    // Each button must be at least 4 pixels right of its slider, centred on the slider's row
    // within a pixel, and at least 4 pixels below the previous button.
    EXPECT_GE(b.left, static_cast<std::int32_t>(at->x) + size.width + 4);
    EXPECT_NEAR((b.top + b.bottom) / 2.0, at->y + size.height / 2.0, 1.0);
    if (!buttons.empty()) EXPECT_GE(b.top - buttons.back().bottom, 4);
    buttons.push_back(b);
  }
  // Two sliders, plus one per featured speaker.
  EXPECT_EQ(buttons.size(), 2u + kFeaturedSpeakers);
}
