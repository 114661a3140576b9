/*
 * Drives the real save/load screen frame by frame on the widget test scene and checks what it
 * shows and what it writes. A StepApp stands in the application's frame loop: each frame advances
 * the scene 16 ms and calls the fixture's hook. Run uses that hook to start scripted steps, answer
 * questions by clicking their buttons, and quit a screen that does not close. The base fixture
 * draws small plain pictures with the layout layers the screen reads. DemoSaveLoadTest switches to
 * the demo game's pictures from $VESK_DEMO_DIR. Save files are written in the scratch folder,
 * which is made current in SetUp and restored in TearDown.
 */
#include "adv/game/save_load_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "adv/game/system_commands.h"
#include "adv/widgets/message_box.h"
#include "adv/widgets/system_fonts.h"
#include "core/app.h"
#include "core/core_classes.h"
#include "core/input.h"
#include "platform/files.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/load_bg.h"
#include "scenario/db_read.h"
#include "test_support/avg_widget_test_env.h"
#include "test_support/disk_full_test_env.h"

namespace {

// Colour of picture cell i. Worked: Blue(0) is 0xFF102060 and Blue(1) is 0xFF402060; the
// open/close test expects the latter as the background in load mode.
std::uint32_t Blue(int i) { return 0xFF102060u + std::uint32_t(i) * 0x00300000u; }
std::uint32_t Grey(int i) { return 0xFF404040u + std::uint32_t(i) * 0x00101010u; }

constexpr int kCancel = 0x10000020;

// The game director writes a save's summary; without one here, a save the player reads back
// gets one. Files that fail the player's own checks stay failures.
class ScreenPlayer : public AvgTestPlayer {
 public:
  // The title is read at every call, so a change to title affects only headers read afterwards, as
  // when a slot is reloaded after a save.
  HRESULT ReadSaveHeaderFromFile(const char* path, std::uint8_t* header, ref_ptr<IGBg>& picture,
                                 ref_ptr<IGCDBNode>& info) override {
    const HRESULT hr = AvgTestPlayer::ReadSaveHeaderFromFile(path, header, picture, info);
    if (SUCCEEDED(hr) && info) info->GetString("chaptor/title")->Set(title.c_str());
    return hr;
  }
  std::string title = "chapter";  // what every save read from now on is titled
};

// The screen on the widget scene with small plain pictures: an application whose frame step is
// the scene's (16 ms a frame) and a hook that sees every frame, where the test looks and feeds
// its input script. The save files live in the scratch folder, which is the current folder.
class SaveLoadScreenTest : public AvgWidgetTest {
 protected:
  class StepApp : public VeskAppBase {
   public:
    explicit StepApp(SaveLoadScreenTest* test) : test_(test) {}
    // Runs once per application frame, so one YieldFrame in the screen is one scene step and one
    // hook call.
    void Frame() override {
      // The quit Run requests at frame 600 ends the screen from here. Run catches it as
      // VeskAppQuitException.
      CheckQuit();
      test_->Step(test_->now_ += 16);
      ++test_->frames_;
      if (test_->onFrame_) test_->onFrame_();
    }

   private:
    SaveLoadScreenTest* test_;
  };

  // The demo game's own pictures (built into $VESK_DEMO_DIR) in place of the plain ones.
  virtual bool OnDemoPictures() { return false; }

  void SetUp() override {
    const char* demo = std::getenv("VESK_DEMO_DIR");
    // The skip comes before any set-up. TearDown returns early when root_ is empty.
    if (OnDemoPictures() && (!demo || !*demo)) GTEST_SKIP() << "VESK_DEMO_DIR names the built demo data";
    InstallCoreClasses();
    AvgWidgetTest::SetUp();
    const char* modules = std::getenv("VESK_MODULE_DIR");
    ASSERT_NE(modules, nullptr) << "VESK_MODULE_DIR names the folder holding cipher.so, which saves need";
    for (const char* name : {"/cipher.so", "/picture.so"})
      ASSERT_EQ(GetInterfaceMng()->LoadModule((std::string(modules) + name).c_str()), S_OK) << name;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    // From here on, the screen's relative paths such as "save/data001.sav" resolve inside the
    // scratch folder.
    ASSERT_EQ(::chdir(scratch_.Dir().c_str()), 0);
    std::filesystem::create_directory("save");
    std::filesystem::create_directory("ss");
    GetInterfaceMng()->RegisterInstance(SID_RootJob, root_.get());
    GetInterfaceMng()->RegisterInstance(SID_Input, input_.get());
    // Two input codes drive the same action. The tests close by Escape and by a right click.
    input_->AddKey(kCancel, 27);
    input_->AddKey(kCancel, 2);
    const FontDecoration white = WhiteFace();
    ref_ptr<IGFont> small = GridFont(10, 10, 8, 1);
    // Every system font id is served by the same small grid font with a white face.
    for (const GUID& id : {SysFont10, SysFont12, SysFont16, SysFont16B}) maker_->RegisterFont(id, small.get(), &white);

    screenSystem_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
    screenSystem_->GetString("app/name")->Set("screen");
    // The save stream folder "ss" is the one created above. The tests expect "global.sav" to
    // appear at each close.
    screenSystem_->GetString("savestream/path")->Set("ss");
    screenSystem_->GetString("global_savedata/filename")->Set("global.sav");
    screenPlayer_ = ref_ptr<ScreenPlayer>(new ScreenPlayer());
    ASSERT_EQ(screenPlayer_->Initialize(screenSystem_.get(), false), S_OK);
    ASSERT_EQ(screenPlayer_->TakeSavePoint(), S_OK);
    current_ = screenPlayer_.get();
    app_ = ref_ptr<StepApp>(new StepApp(this));
    MakeCurrentApp(app_.get());
    // With demo pictures, the plain ones below are not made and the base directory points into the
    // demo data.
    if (OnDemoPictures()) {
      bgMng_->SetBaseDirectory((std::string(demo) + "/").c_str());
      return;
    }

    ref_ptr<IGBg> layout = Picture("pic/parts/save/save.pgx", 2, 800, 600, Blue);
    const struct {
      const char* name;
      BgRect rect;
    } layers[] = {{"%ttl_save", {10, 10, 110, 40}},   {"%ttl_load", {10, 10, 110, 40}}, {"%close", {700, 10, 740, 40}},
                  {"%list", {20, 100, 420, 420}},     {"%grid", {0, 0, 200, 80}},       {"%scroll", {430, 100, 450, 420}},
                  {"%slid", {430, 100, 450, 420}},    {"%up", {430, 80, 450, 100}},      {"%down", {430, 420, 450, 440}},
                  {"%info", {460, 100, 780, 420}},    {"%info_num", {470, 110, 500, 130}},
                  {"%info_thumb", {470, 140, 598, 236}}, {"%info_title", {470, 240, 770, 270}},
                  {"%info_text", {470, 280, 770, 410}}};
    for (const auto& layer : layers) Layer(layout.get(), layer.name, 0, layer.rect);
    // Seven page buttons, 50 pixels apart. Worked: page 2 spans x 110–150 and y 50–80, so a click
    // lands at (130, 65).
    for (int n = 0; n < 7; ++n) Layer(layout.get(), "%page", n, BgRect{10 + 50 * n, 50, 50 + 50 * n, 80});
    Picture("pic/parts/save/ttl_save.pgx", 1, 100, 30, Grey);
    Picture("pic/parts/save/ttl_load.pgx", 1, 100, 30, Grey);
    Picture("pic/parts/save/btn_close.pgx", 6, 40, 30, Grey);
    Picture("pic/parts/save/btn_page.pgx", 6, 40, 30, Grey);
    Picture("pic/parts/save/scr_bar.pgx", 2, 20, 320, Grey);
    Picture("pic/parts/save/scr_pick.pgx", 4, 20, 40, Grey);
    Picture("pic/parts/save/scr_up.pgx", 6, 20, 20, Grey);
    Picture("pic/parts/save/scr_down.pgx", 6, 20, 20, Grey);
    // 192x77 is the 200x80 grid cell minus the 8 and 3 pixels the list takes off an item.
    ref_ptr<IGBg> item = Picture("pic/parts/save/data.pgx", 4, 192, 77, Grey);
    Layer(item.get(), "%thumb", 0, BgRect{4, 4, 68, 52});
    Layer(item.get(), "%info", 0, BgRect{72, 4, 188, 24});
    Layer(item.get(), "%info", 1, BgRect{72, 30, 188, 56});
    Layer(item.get(), "%num", 0, BgRect{160, 56, 188, 74});
    Layer(Picture("pic/parts/save/data_non.pgx", 4, 192, 77, Grey).get(), "%num", 0, BgRect{160, 56, 188, 74});
    Picture("pic/parts/save/dig_s.pgx", 10, 9, 16, Grey);
    Picture("pic/parts/save/dig_l.pgx", 10, 15, 20, Grey);
    Picture("pic/parts/save/info_frm.pgx", 1, 320, 320, Grey);
  }
  // Runs in reverse order of SetUp. A failed chdir aborts, because every later test would
  // otherwise run inside this scratch folder.
  void TearDown() override {
    if (!root_) return;
    onFrame_ = nullptr;
    MakeCurrentApp(nullptr);
    app_.Reset();
    current_ = player_.get();
    screenPlayer_.Reset();
    screenSystem_.Reset();
    if (!oldCwd_.empty() && ::chdir(oldCwd_.c_str()) != 0) std::abort();
    AvgWidgetTest::TearDown();
  }

  template <class T>
  static void Collect(VeskJob* job, std::vector<T*>& out) {
    VeskJobEnum* children = job->BeginChildren();
    while (VeskJob* child = job->NextChild(children)) {
      if (T* hit = dynamic_cast<T*>(child)) out.push_back(hit);
      Collect(child, out);
    }
    job->EndChildren(children);
  }
  template <class T>
  std::vector<T*> Find() {
    std::vector<T*> out;
    Collect(root_.get(), out);
    return out;
  }
  std::vector<AVGSaveDataList*> Lists() { return Find<AVGSaveDataList>(); }
  // The screen's page buttons are its only toggles. The close button and the scroll arrows are
  // pulse buttons.
  std::vector<VeskBasicButton*> PageButtons() {
    std::vector<VeskBasicButton*> pages;
    for (VeskBasicButton* button : Find<VeskBasicButton>()) {
      std::int32_t type = 0;
      button->GetButtonType(&type, nullptr);
      if (type == VESK_BUTTON_TOGGLE) pages.push_back(button);
    }
    return pages;
  }
  // The page whose list shows, or -1.
  int VisiblePage() {
    const std::vector<AVGSaveDataList*> lists = Lists();
    for (std::size_t n = 0; n < lists.size(); ++n)
      if (lists[n]->IsVisible()) return static_cast<int>(n);
    return -1;
  }
  // The pointer takes its widget when it moves onto it, so it comes from an empty corner, a
  // frame before.
  void Click(int x, int y) {
    // Times are from the script start: the pointer moves off to (795, 595), reaches the target at
    // 40, presses at 60 and releases at 100.
    Feed(("0 move 795 595\n40 move " + std::to_string(x) + " " + std::to_string(y) + "\n60 press left\n100 release left\n")
             .c_str());
  }
  // The yes/no question the screen put up: a box above every screen, its Yes button before its
  // No button.
  VeskSprite* Question() {
    VeskJobEnum* children = root_->BeginChildren();
    VeskSprite* box = nullptr;
    while (VeskJob* child = root_->NextChild(children))
      if (child->GetOrder() == 100000) box = dynamic_cast<VeskSprite*>(child);
    root_->EndChildren(children);
    return box;
  }
  BgRect LayoutRect(const char* layer, int n = 0) {
    BgRect r{0, 0, 0, 0};
    EXPECT_EQ(GetImageLayerRect(LoadBg("pic/parts/save/save.pgx", 5).get(), layer, n, &r), S_OK) << layer;
    return r;
  }
  static BgPoint Centre(const BgRect& r) { return BgPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // The centre of the slot in display place k of a page (unscrolled), of a page button, of the
  // close button.
  void ClickSlot(int k) {
    const BgRect list = LayoutRect("%list"), grid = LayoutRect("%grid");
    const int w = grid.right - grid.left, h = grid.bottom - grid.top;
    Click(list.left + k % 2 * w + w / 2, list.top + k / 2 * h + h / 2);
  }
  void ClickPage(int n) { Click(Centre(LayoutRect("%page", n)).x, Centre(LayoutRect("%page", n)).y); }
  void ClickClose() { Click(Centre(LayoutRect("%close")).x, Centre(LayoutRect("%close")).y); }
  void Escape() { Feed("0 key down Escape\n40 key up Escape\n"); }
  std::int32_t LastSave() { return ReadDbLong(screenPlayer_->GetGlobalDB(), "/palvorine/system/lastsave"); }
  // A file "save/data%03d.sav" holding the player's save, or the given bytes.
  void WriteSlot(int slot, const std::string& bytes = "") {
    char name[32];
    std::snprintf(name, sizeof name, "save/data%03d.sav", slot);
    if (bytes.empty())
      ASSERT_EQ(screenPlayer_->SaveToFile(name, nullptr), S_OK);
    else
      std::ofstream(name, std::ios::binary) << bytes;
  }
  // Runs the screen. The steps run in order, each 20 frames after the one before while no
  // question is up; a question is answered, Yes when answerYes_ is set, by a click on its button
  // 20 frames after it came. A screen still open after 600 frames is ended by quitting, and
  // counts as closed with a load.
  bool Run(int mode, std::vector<std::function<void()>> steps) {
    frames_ = 0;
    std::size_t next = 0;
    int idle = 0, asked = 0;
    onFrame_ = [&] {
      if (everyFrame_) everyFrame_();
      if (VeskSprite* box = Question()) {
        idle = 0;
        if (++asked == 20) {
          ++questions_;
          std::vector<VeskBasicButton*> buttons;
          Collect(box, buttons);
          EXPECT_EQ(buttons.size(), 2u) << "a question has a Yes and a No button";
          if (buttons.size() != 2) return;
          // Yes and No are picked by position: the first button found is Yes.
          VeskBasicButton* button = buttons[answerYes_ ? 0 : 1];
          std::int32_t w = 0, h = 0;
          button->GetSize(&w, &h);
          // Button positions are relative to the box, so the box's position is added before aiming
          // at the button's centre.
          Click(static_cast<int>(box->GetPosition()->x + button->GetPosition()->x) + w / 2,
                static_cast<int>(box->GetPosition()->y + button->GetPosition()->y) + h / 2);
        }
      } else if (++idle == 20 && next < steps.size()) {
        asked = 0;
        idle = 0;
        steps[next++]();
      }
      if (frames_ == 600) app_->RequestQuit(0);
    };
    // result stays false when the quit exception ends the screen, which is why an unclosed screen
    // counts as closed with a load.
    bool result = false;
    try {
      result = RunSaveLoadScreen(mode);
    } catch (const VeskAppQuitException&) {
      ADD_FAILURE() << "the screen did not close";
    }
    EXPECT_EQ(next, steps.size()) << "steps left when the screen closed";
    onFrame_ = nullptr;
    // Each Run starts on a fresh StepApp.
    app_ = ref_ptr<StepApp>(new StepApp(this));
    MakeCurrentApp(app_.get());
    return result;
  }

  int now_ = 0;
  int frames_ = 0;
  int questions_ = 0;
  bool answerYes_ = true;
  std::function<void()> onFrame_;
  std::function<void()> everyFrame_;  // the test's own look at each frame of Run
  ref_ptr<StepApp> app_;
  ref_ptr<IGCDBNode> screenSystem_;
  ref_ptr<ScreenPlayer> screenPlayer_;
  std::string oldCwd_;
};

// Worked: (41, 5) gives 40/8 = 5, clamped to 4. (41, 7) keeps 5. (-1, 5) gives -2/8, which
// truncates to 0. INT_MIN stays in range because of the 64-bit arithmetic.
TEST(SaveLoadFirstPage, TheLastSlotSavedWithinThePagesOfTheMode) {
  const struct {
    std::int32_t lastSave, pages, first;
  } table[] = {{0, 5, 0},   {1, 5, 0},       {8, 5, 0},        {9, 5, 1},       {40, 5, 4},     {41, 5, 4},
               {57, 5, 4},  {1000, 5, 4},    {INT_MAX, 5, 4},  {-1, 5, 0},      {-9, 5, 0},     {INT_MIN, 5, 0},
               {40, 7, 4},  {41, 7, 5},      {49, 7, 6},       {57, 7, 6},      {INT_MAX, 7, 6}, {INT_MIN, 7, 0}};
  for (const auto& row : table)
    EXPECT_EQ(SaveLoadFirstPage(row.lastSave, row.pages), row.first) << row.lastSave << " of " << row.pages;
}

TEST_F(SaveLoadScreenTest, OpensOnTheLastSavedPageAndClosesByCancelOrButton) {
  const struct {
    int mode;
    std::int32_t lastSave;
    const char* close;
    int page;
    std::size_t pageButtons;
    std::uint32_t background;
  } table[] = {{0, 0, "escape", 0, 5, Blue(0)},  {0, 13, "right", 1, 5, Blue(0)}, {0, 1000, "button", 4, 5, Blue(0)},
               {1, 13, "escape", 1, 7, Blue(1)}, {1, 1000, "button", 6, 7, Blue(1)}, {1, -20, "right", 0, 7, Blue(1)}};
  for (const auto& row : table) {
    // Removing the file first makes its existence after Run prove that this close wrote it.
    std::filesystem::remove("global.sav");
    screenPlayer_->GetGlobalDB()->GetLong("/palvorine/system/lastsave")->Set(row.lastSave);
    int page = -1;
    std::size_t buttons = 0, onButtons = 0;
    std::uint32_t background = 0;
    const bool result = Run(row.mode, {[&] {
                              page = VisiblePage();
                              buttons = PageButtons().size();
                              for (VeskBasicButton* b : PageButtons()) onButtons += b->IsOn();
                              // An empty corner, so the pixel is the background cell the mode
                              // chose.
                              background = Pixel(790, 590);
                              const std::string close = row.close;
                              if (close == "escape")
                                Escape();
                              else if (close == "right")
                                Feed("0 move 300 500\n20 press right\n60 release right\n");
                              else
                                ClickClose();
                            }});
    EXPECT_TRUE(result) << row.mode << " " << row.lastSave;
    EXPECT_EQ(page, row.page) << row.lastSave;
    EXPECT_EQ(buttons, row.pageButtons) << row.lastSave;
    EXPECT_EQ(onButtons, 1u);
    EXPECT_EQ(background, row.background & 0xFFFFFFu);
    // The single step runs at frame 20, so under 40 frames means the close took effect within
    // about 20.
    EXPECT_LT(frames_, 40) << "the screen closed by " << row.close;
    EXPECT_TRUE(std::filesystem::exists("global.sav")) << "the global data is written at every close";
    // One more scene step after the screen returns, after which no list is left in the tree.
    Step(now_ += 16);
    EXPECT_TRUE(Lists().empty());
  }
}

TEST_F(SaveLoadScreenTest, LoadModeOffersOnlySavesAndScrollsTheNamedLists) {
  // Slot 1 is a real save. Slots 2–4 are damaged in the ways marked, and slots 5–8 have no file.
  WriteSlot(1);
  WriteSlot(2, std::string(3000, 'x'));  // foreign
  const std::string save = platform::FileText("save/data001.sav");
  WriteSlot(3, save.substr(0, save.size() - 10));  // cut short
  WriteSlot(4, save.substr(0, 300));               // a header cut in two
  // Gives page 5's "history" list a record, so it has something to scroll.
  ASSERT_EQ(screenPlayer_->SaveStream("history"), S_OK);
  screenPlayer_->GetGlobalDB()->GetLong("/palvorine/system/lastsave")->Set(1);

  std::vector<bool> enabled, valid;
  int previewNumber = -1, afterDisabled = -1, afterCurrent = -1, named = -1;
  bool decided = true, scrollShown = false, slotScrollHidden = true;
  const bool result = Run(1, {[&] {
                                AVGSaveDataList* list = Lists()[0];
                                for (int k = 0; k < 8; ++k) enabled.push_back(list->IsItemEnabled(k));
                                std::vector<AVGSaveDataSprite*> slots;
                                Collect(list, slots);
                                for (AVGSaveDataSprite* slot : slots) valid.push_back(slot->IsValid());
                                std::vector<SaveDataPreview*> previews = Find<SaveDataPreview>();
                                if (!previews.empty() && previews[0]->Number()->IsVisible())
                                  previewNumber = previews[0]->Number()->GetValue();
                                // Slot 2 is disabled, so the click must neither decide it nor
                                // change the page.
                                ClickSlot(1);  // the foreign file: disabled
                              },
                              [&] {
                                decided = Lists()[0]->FocusedEntry() != nullptr;
                                afterDisabled = VisiblePage();
                                // Clicking the page already shown keeps it.
                                ClickPage(0);  // the page shown
                              },
                              [&] {
                                afterCurrent = VisiblePage();
                                for (VeskBasicSlider* bar : Find<VeskBasicSlider>()) slotScrollHidden &= !bar->IsVisible();
                                ClickPage(5);
                              },
                              [&] {
                                named = VisiblePage();
                                std::vector<VeskBasicSlider*> bars = Find<VeskBasicSlider>();
                                // Pages 5 and 6 each have a slider, in page order, and only the
                                // page shown has a visible one.
                                scrollShown = bars.size() == 2 && bars[0]->IsVisible() && !bars[1]->IsVisible();
                                DumpScreen("save_load_history");
                                Escape();
                              }});
  EXPECT_TRUE(result);
  EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, false, false, false, false, false}));
  EXPECT_EQ(valid, (std::vector<bool>{true, false, false, false, false, false, false, false}));
  EXPECT_EQ(previewNumber, 1) << "the cursor starts on the newest save";
  EXPECT_FALSE(decided);
  EXPECT_EQ(afterDisabled, 0);
  EXPECT_EQ(afterCurrent, 0);
  EXPECT_TRUE(slotScrollHidden);
  EXPECT_EQ(named, 5);
  EXPECT_TRUE(scrollShown);
  EXPECT_EQ(questions_, 0);
  ref_ptr<IGStream> pending;
  // No load was handed over, since no question was ever answered.
  EXPECT_FALSE(SUCCEEDED(screenPlayer_->GetPendingLoad(pending)));
}

// Page buttons switched on in one frame are taken in one pass, in page order, each with its own
// transition: the last one on wins, alone on, and the pages before it are passed over: the
// preview never shows their slots.
TEST_F(SaveLoadScreenTest, PageButtonsOnInOneFrameEndOnTheLastOne) {
  // The first slot of each of the five pages, so the preview number shows which page's cursor it
  // follows.
  for (int slot : {1, 9, 17, 25, 33}) WriteSlot(slot);
  const struct {
    const char* what;
    std::int32_t lastSave;  // the page it opens on
    std::vector<int> on;
    std::vector<int> shown;  // the pages the frames show, one after the other
    std::vector<std::int32_t> previews;  // the slots the preview shows, one after the other
  } table[] = {
      {"one", 1, {2}, {0, 2}, {1, 17}},
      {"two", 1, {1, 3}, {0, 1, 3}, {1, 25}},
      {"two below the current page", 33, {0, 2}, {4, 0, 2}, {33, 17}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    screenPlayer_->GetGlobalDB()->GetLong("/palvorine/system/lastsave")->Set(row.lastSave);
    std::vector<int> shown;
    std::vector<std::int32_t> previews;
    everyFrame_ = [&] {
      const int page = VisiblePage();
      if (page >= 0 && (shown.empty() || shown.back() != page)) shown.push_back(page);
      const std::vector<SaveDataPreview*> found = Find<SaveDataPreview>();
      NumberSprite* number = found.empty() ? nullptr : found[0]->Number();
      if (number && number->IsVisible() && (previews.empty() || previews.back() != number->GetValue()))
        previews.push_back(number->GetValue());
    };
    std::vector<int> onAtTheEnd;
    EXPECT_TRUE(Run(0, {[&] {
                          const std::vector<VeskBasicButton*> pages = PageButtons();
                          for (int n : row.on) pages[static_cast<std::size_t>(n)]->SetOn(true);
                        },
                        [] {},  // the transitions run
                        [&] {
                          const std::vector<VeskBasicButton*> pages = PageButtons();
                          for (std::size_t n = 0; n < pages.size(); ++n)
                            if (pages[n]->IsOn()) onAtTheEnd.push_back(static_cast<int>(n));
                          Escape();
                        }}));
    everyFrame_ = nullptr;
    EXPECT_EQ(shown, row.shown);
    EXPECT_EQ(previews, row.previews);
    EXPECT_EQ(onAtTheEnd, std::vector<int>{row.shown.back()});
  }
}

TEST_F(SaveLoadScreenTest, StoredOrderMovesItemsToTheEnd) {
  IGCDBDataLongArray* stored = screenPlayer_->GetGlobalDB()->GetLongArray("saveload/data_index");
  // Each value is appended at the array's current count, giving {3, 0, 42, 3}.
  for (int n : {3, 0, 42, 3}) stored->Set(n, stored->GetCount());
  std::vector<std::int32_t> order;
  Run(0, {[&] {
        AVGSaveDataList* list = Lists()[0];
        list->ApplyStoredOrder();
        for (int k = 0; k < list->GetItemCount(); ++k) order.push_back(list->GetKeyAt(k));
        Escape();
      }});
  // 3 moves to the end, then 0, then 3 again, and 42 has no item and is passed over.
  EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 4, 5, 6, 7, 0, 3}));
}

// The screen on the demo game's pictures, its questions answered by clicks on their buttons.
class DemoSaveLoadTest : public SaveLoadScreenTest {
 protected:
  bool OnDemoPictures() override { return true; }
  // The saves of the folder whose header title is kind.
  std::vector<std::string> Stream(const char* kind) {
    std::vector<std::string> paths;
    screenPlayer_->SetSaveStreamFilter(kind);
    SaveStreamFileInfo file;
    while (screenPlayer_->NextSaveStreamFile(&file)) paths.emplace_back(file.path);
    screenPlayer_->EndSaveStreamEnum();
    return paths;
  }
  // The bytes of the save the player holds as its pending load, then none pending.
  std::string TakePending() {
    ref_ptr<IGStream> pending;
    if (FAILED(screenPlayer_->GetPendingLoad(pending))) return "";
    std::string bytes(pending->GetSize(), '\0');
    pending->Seek(0);
    pending->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    screenPlayer_->SetPendingLoad(nullptr);
    return bytes;
  }
};

TEST_F(DemoSaveLoadTest, SavesOnTwoPagesOverwritesAndLoadsFromEachList) {
  // A visit that saves into slots 3 and 17 (page 2) writes one history save.
  int pageAfterSwitch = -1;
  // Slot index 2 on page 0 is slot 3, and index 0 on page 2 is slot 17. That makes two questions
  // in one visit.
  EXPECT_TRUE(Run(0, {[&] { ClickSlot(2); },
                      [&] { ClickPage(2); },
                      [&] {
                        pageAfterSwitch = VisiblePage();
                        ClickSlot(0);
                      },
                      [&] {
                        DumpScreen("demo_save_screen");
                        // Slot 17 shows its save: the filled frame, not the pale empty one.
                        std::vector<AVGSaveDataSprite*> slots;
                        Collect(Lists()[2], slots);
                        bool shown = false;
                        for (AVGSaveDataSprite* slot : slots)
                          if (slot->Number() && slot->Number()->GetValue() == 17) shown = slot->IsValid();
                        EXPECT_TRUE(shown);
                        const BgRect list = LayoutRect("%list"), grid = LayoutRect("%grid");
                        // The same offset in the left and right cells of the first row, where slot
                        // 17 has a save and slot 18 has none.
                        EXPECT_NE(Pixel(list.left + 200, list.top + 12), Pixel(list.left + grid.right + 200, list.top + 12))
                            << "slot 17 drawn as slot 18, which has no save";
                        Escape();
                      }}));
  EXPECT_EQ(questions_, 2);
  EXPECT_EQ(pageAfterSwitch, 2);
  std::uint8_t header[kSaveHeaderSize];
  for (const char* path : {"save/data003.sav", "save/data017.sav"}) {
    ref_ptr<IGBg> picture;
    ref_ptr<IGCDBNode> info;
    EXPECT_EQ(screenPlayer_->ReadSaveHeaderFromFile(path, header, picture, info), S_OK) << path;
  }
  // Only the clicked slots are written.
  EXPECT_FALSE(std::filesystem::exists("save/data001.sav"));
  EXPECT_EQ(Stream("history").size(), 1u);
  EXPECT_EQ(LastSave(), 17);
  ASSERT_TRUE(std::filesystem::exists("global.sav"));

  // The next visit opens on page 2; a No keeps slot 17, a Yes overwrites it.
  std::filesystem::resize_file("save/data017.sav", std::filesystem::file_size("save/data017.sav") - 1);
  const std::string cut = platform::FileText("save/data017.sav");
  int firstPage = -1;
  answerYes_ = false;
  EXPECT_TRUE(Run(0, {[&] {
                        firstPage = VisiblePage();
                        ClickSlot(0);
                      },
                      [&] {
                        EXPECT_EQ(platform::FileText("save/data017.sav"), cut);
                        answerYes_ = true;
                        ClickSlot(0);
                      },
                      [&] { Escape(); }}));
  EXPECT_EQ(firstPage, 2);
  // Two questions this visit: the No and the Yes. With the two before, that makes four.
  EXPECT_EQ(questions_, 4);
  EXPECT_NE(platform::FileText("save/data017.sav"), cut);
  // One history save per visit, so the second visit adds the second.
  EXPECT_EQ(Stream("history").size(), 2u);

  // Loading: from slot 17, then from the newest history save and from the automatic save.
  ASSERT_EQ(screenPlayer_->SaveStream("autosave"), S_OK);
  const std::vector<std::string> autosaves = Stream("autosave");
  ASSERT_EQ(autosaves.size(), 1u);
  const struct {
    int page;
    std::string file;
  } loads[] = {{-1, "save/data017.sav"}, {5, ""}, {6, autosaves[0]}};
  for (const auto& load : loads) {
    std::vector<std::function<void()>> steps;
    if (load.page >= 0) steps.push_back([&] { ClickPage(load.page); });
    steps.push_back([&] { ClickSlot(0); });
    EXPECT_FALSE(Run(1, steps)) << load.page;
    const std::string pending = TakePending();
    if (!load.file.empty()) {
      EXPECT_EQ(pending, platform::FileText(load.file)) << load.page;
    } else {
      // The newest of the two history saves.
      bool one = false;
      for (const std::string& path : Stream("history")) one = one || pending == platform::FileText(path);
      EXPECT_TRUE(one);
    }
  }
  // One question for each of the three loads.
  EXPECT_EQ(questions_, 7);
  // Loading leaves the stored last save as it was.
  EXPECT_EQ(LastSave(), 17);
}

// Saving over the slot the preview shows: once the slot is read again, the preview shows the
// new save, not what the slot held before.
TEST_F(DemoSaveLoadTest, ThePreviewFollowsASaveOverItsSlot) {
  WriteSlot(1);
  std::string before, after;
  auto previewTitle = [this] {
    std::string text;
    for (SaveDataPreview* preview : Find<SaveDataPreview>())
      if (preview->Title() && preview->Title()->IsVisible())
        for (const VeskTextCell& cell : preview->Title()->Cells())
          if (cell.code > 0) text += static_cast<char>(cell.code);
    return text;
  };
  EXPECT_TRUE(Run(0, {[&] {
                        before = previewTitle();
                        // Only headers read after this are titled "again". The save below makes
                        // the slot's record be read again.
                        screenPlayer_->title = "again";
                        ClickSlot(0);
                      },
                      [&] {
                        after = previewTitle();
                        Escape();
                      }}));
  EXPECT_EQ(questions_, 1);
  EXPECT_EQ(before, "chapter");
  EXPECT_EQ(after, "again");
}

std::vector<std::string> g_notices;
// Keeps the text in UTF-8 with its display time and order, so the failure test can compare whole
// lines.
void RecordNotice(const char* text, int, int displayMs, int order) {
  g_notices.push_back(platform::ToUtf8(text) + " " + std::to_string(displayMs) + " " + std::to_string(order));
}

// A slot save that cannot be written says so above the screen, and the slot keeps what it held:
// a save folder that even root cannot write into (a file in its place), and a disk that fills
// up mid-write.
TEST_F(DemoSaveLoadTest, AFailedSaveSaysSoAndKeepsTheSlot) {
  // Questions still come from the real box, while notices are only recorded.
  static const SystemCommandBoxes boxes{&AskYesNo, &RecordNotice};
  SetSystemCommandBoxes(&boxes);
  WriteSlot(1);
  const std::string old = platform::FileText("save/data001.sav");
  const struct {
    const char* what;
    bool folderIsFile;
    rlim_t sizeLimit;  // 0: none
  } table[] = {{"a file in the folder's place", true, 0}, {"a full disk", false, old.size() / 2}};
  for (const auto& row : table) {
    if (row.folderIsFile) {
      std::filesystem::rename("save", "save.kept");
      std::ofstream("save") << "not a folder";
    }
    g_notices.clear();
    screenPlayer_->GetGlobalDB()->GetLong("/palvorine/system/lastsave")->Set(0);
    {
      // The limit lives only inside this block and is lifted before the file checks below.
      std::optional<ScopedFileSizeLimit> limit;
      if (row.sizeLimit) {
        ASSERT_TRUE(limit.emplace(row.sizeLimit).ok());
      }
      EXPECT_TRUE(Run(0, {[&] { ClickSlot(0); }, [&] { Escape(); }})) << row.what;
    }
    // One notice: the failure message, 4000 ms, at order 100000, which is the order the fixture's
    // Question looks for.
    EXPECT_EQ(g_notices, std::vector<std::string>{"セーブに失敗しました 4000 100000"}) << row.what;
    EXPECT_EQ(LastSave(), 0) << row.what;
    if (row.folderIsFile) {
      std::filesystem::remove("save");
      std::filesystem::rename("save.kept", "save");
    }
    EXPECT_EQ(platform::FileText("save/data001.sav"), old) << row.what;
    // No partial or temporary file is left beside the slot.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("save"), {}), 1) << row.what;
  }
  // A save that is written tells nothing.
  g_notices.clear();
  EXPECT_TRUE(Run(0, {[&] { ClickSlot(0); }, [&] { Escape(); }}));
  EXPECT_TRUE(g_notices.empty());
  EXPECT_NE(platform::FileText("save/data001.sav"), old);
  EXPECT_EQ(LastSave(), 1);
  SetSystemCommandBoxes(nullptr);
}

TEST_F(DemoSaveLoadTest, DamagedAndForeignFilesAreEmptySlotsThatCannotBeLoaded) {
  WriteSlot(9);
  const std::string save = platform::FileText("save/data009.sav");
  WriteSlot(10, std::string(2000, '\x7f'));            // foreign
  WriteSlot(11, save.substr(0, save.size() / 2));      // cut short
  std::string wrongSize = save;
  wrongSize[612] = wrongSize[616] = '\x7f';  // a thumbnail larger than the file
  WriteSlot(12, wrongSize);
  // Slot 9 opens page 1, so Lists()[1] holds slots 9–16.
  screenPlayer_->GetGlobalDB()->GetLong("/palvorine/system/lastsave")->Set(9);
  std::vector<bool> enabled, valid;
  EXPECT_TRUE(Run(1, {[&] {
                        std::vector<AVGSaveDataSprite*> slots;
                        Collect(Lists()[1], slots);
                        for (AVGSaveDataSprite* slot : slots) valid.push_back(slot->IsValid());
                        for (int k = 0; k < 4; ++k) enabled.push_back(Lists()[1]->IsItemEnabled(k));
                        DumpScreen("demo_load_damaged");
                        // Index 1 is slot 10, the foreign file. It is disabled, so no question is
                        // asked.
                        ClickSlot(1);
                      },
                      [&] { Escape(); }}));
  EXPECT_EQ(valid, (std::vector<bool>{true, false, false, false, false, false, false, false}));
  EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(questions_, 0);
}

}  // namespace
