/*
 * Tests both system menus on a toolbar test scene whose frames the test drives. SetUp registers a
 * font, the frame pictures, the root job, the window and an app manager. The manager's current
 * SceneApp advances the scene ten time units per frame and hands any open menu to onFrame_. Run
 * opens a menu, records its items, place and size on the first frame, and makes its choice once
 * the open effect is over. It then checks that the menu has left the tree. A window hook counts
 * WM_CLOSE messages and marks them handled.
 */
#include "adv/game/system_menu.h"

#include <gtest/gtest.h>

#include <functional>

#include "adv/widgets/common_menu.h"
#include "adv/widgets/system_fonts.h"
#include "core/app.h"
#include "core/callback.h"
#include "core/window.h"
#include "platform/window_messages.h"
#include "test_support/toolbar_test_env.h"

namespace {

// Captions are compared in the menu's own encoding, so the expected UTF-8 text is converted first.
std::string Sj(const char* utf8) { return platform::ToSjis(utf8); }

// The application whose frame step is the test scene's, with a hook run after each step.
class SceneApp : public VeskAppBase {
 public:
  explicit SceneApp(std::function<void()> step) : step_(std::move(step)) {}
  // The menu's wait loops call this, so each frame they wait is one step of the test scene.
  void Frame() override { step_(); }

 private:
  std::function<void()> step_;
};

// The menus on a 48 x 48 frame and a 30 x 20 highlight; captions in 20-pixel cells.
class SystemMenuTest : public ToolbarSceneTest {
 protected:
  void SetUp() override {
    ToolbarSceneTest::SetUp();
    const FontDecoration white = WhiteFace();
    maker_->RegisterFont(SysFont20, GridFont(20, 20, 16, 2).get(), &white);
    ref_ptr<IGBg> frame = Picture("pic/parts/common/cmn_window.pgx", 1, 48, 48, Grey);
    Layer(frame.get(), "%text", 0, BgRect{8, 6, 40, 42});
    Layer(frame.get(), "%zoom", 0, BgRect{12, 12, 36, 36});
    ref_ptr<IGBg> select = Picture("pic/parts/common/cmn_select.pgx", 1, 30, 20, TipColour);
    Layer(select.get(), "%text", 0, BgRect{5, 2, 25, 18});
    // The menu code finds the root job and the window through these registrations, and the hook
    // sees the WM_CLOSE sent when the quit item is chosen.
    GetInterfaceMng()->RegisterInstance(SID_RootJob, root_.get());
    GetInterfaceMng()->RegisterInstance(SID_Window, window_.get());
    window_->AddHook(hook_.get());
    manager_ = ref_ptr<VeskAppManager>(new VeskAppManager());
    GetInterfaceMng()->RegisterInstance(SID_AppManager, manager_.get());
    app_ = ref_ptr<SceneApp>(new SceneApp([this] {
      Step(t_ += 10);
      // onFrame_ is called only while a menu is under the root job.
      if (AvgCommonMenu* menu = OpenMenu(); menu && onFrame_) onFrame_(menu);
    }));
    manager_->SetCurrentApp(app_.get());
  }
  void TearDown() override {
    manager_->SetCurrentApp(nullptr);
    window_->RemoveHook(hook_.get());
    ToolbarSceneTest::TearDown();
  }
  // The menu under the root job, if one is there.
  AvgCommonMenu* OpenMenu() {
    AvgCommonMenu* found = nullptr;
    VeskJobEnum* e = root_->BeginChildren();
    // If more than one menu is a child, the last one in enumeration order is returned.
    while (VeskJob* child = root_->NextChild(e))
      if (auto* menu = dynamic_cast<AvgCommonMenu*>(child)) found = menu;
    root_->EndChildren(e);
    return found;
  }
  long Hook(HWND, unsigned message, unsigned, long, VeskWindowCallbackInfo& info) {
    if (message == WM_CLOSE) {
      ++closes_;
      // Marking the close as handled keeps the test window open while closes_ counts it.
      info.handled = true;
    }
    return 0;
  }
  // Runs the menu, choosing the id once it is idle (-1: Escape); what it showed.
  struct Seen {
    std::vector<std::pair<int, std::string>> items;
    Vec3f position{0, 0, 0};
    BgSize size{0, 0};
  };
  Seen Run(bool context, int choose) {
    Seen seen;
    bool chosen = false;
    onFrame_ = [&](AvgCommonMenu* menu) {
      // The menu's items, place and size are recorded once, on the first frame it is seen.
      if (seen.items.empty()) {
        for (const AvgCommonMenuItem& item : menu->BuiltItems()) seen.items.emplace_back(item.id, item.caption);
        seen.position = *menu->GetPosition();
        seen.size = *menu->GetSizePtr();
      }
      // Nothing is chosen while the open effect runs or after the one choice; choose -1 feeds an
      // Escape press and release instead of selecting.
      if (chosen || menu->IsEffectRunning()) return;
      chosen = true;
      if (choose == -1)
        Feed("0 key down Escape\n20 key up Escape\n");
      else
        menu->Select(choose);
    };
    // Posts and closes are cleared so that each run's counts are its own.
    recorder_->posted.clear();
    closes_ = 0;
    if (context)
      RunContextSystemMenu();
    else
      RunToolbarSystemMenu();
    onFrame_ = nullptr;
    Step(t_ += 10);
    EXPECT_EQ(OpenMenu(), nullptr) << "the menu left the tree";
    return seen;
  }

  ref_ptr<VeskAppManager> manager_;
  ref_ptr<SceneApp> app_;
  ref_ptr<IGWindowHook> hook_ = MakeCallbackProc(&SystemMenuTest::Hook, this);
  std::function<void(AvgCommonMenu*)> onFrame_;
  int closes_ = 0;
  int t_ = 100;
};

TEST_F(SystemMenuTest, ItemsAndWhatEachChoiceDoes) {
  using Items = std::vector<std::pair<int, std::string>>;
  const Items toolbar{{0, Sj("タイトルへ戻る")}, {1, Sj("設定")},   {3, Sj("ウィンドウ消去")},
                      {4, Sj("スキップ")},       {5, Sj("ゲーム終了")}, {99, Sj("閉じる")}};
  const Items context{{0, Sj("タイトルへ戻る")}, {1, Sj("ゲーム設定")}, {2, Sj("音響設定")}, {3, Sj("ウィンドウ消去")},
                      {4, Sj("スキップ")},       {5, Sj("ゲーム終了")}, {99, Sj("閉じる")}};
  Items memoryContext = context;
  memoryContext[0].second = Sj("回想を終了する");
  // Choices 5, 99 and -1 post nothing, and only 5 counts a close. For example, the right-button
  // row choosing 2 posts "volume".
  const struct {
    bool context, memory;
    int choose;
    const Items& items;
    const char* request;  // null: none
    int closes;
  } table[] = {
      {false, false, 0, toolbar, "return", 0},     {false, false, 1, toolbar, "config", 0},
      {false, false, 3, toolbar, "win_hide", 0},   {false, false, 4, toolbar, "skip_to_menu", 0},
      {false, false, 5, toolbar, nullptr, 1},      {false, false, 99, toolbar, nullptr, 0},
      {false, false, -1, toolbar, nullptr, 0},     {true, false, 1, context, "config", 0},
      {true, false, 2, context, "volume", 0},      {true, false, 5, context, nullptr, 1},
      {true, true, 0, memoryContext, "return", 0}, {true, false, -1, context, nullptr, 0},
  };
  for (const auto& row : table) {
    // The flag is redefined for each row so the first item's caption follows row.memory.
    recorder_->DefineFlag("%memory%", false, row.memory ? 1 : 0, true);
    const Seen seen = Run(row.context, row.choose);
    EXPECT_EQ(seen.items, row.items) << row.context << row.choose;
    const std::vector<std::pair<std::string, std::string>> posts =
        row.request ? std::vector<std::pair<std::string, std::string>>{{row.request, ""}}
                    : std::vector<std::pair<std::string, std::string>>{};
    EXPECT_EQ(recorder_->posted, posts) << row.context << row.choose;
    EXPECT_EQ(closes_, row.closes) << row.context << row.choose;
    // The recorder's pending request is cancelled so it does not carry into the next row.
    recorder_->CancelRequest();
  }
}

TEST_F(SystemMenuTest, PlacedBesideTheToolbarOrAtThePointerInsideTheScreen) {
  // Six rows of 26 pixels: the toolbar menu is 48 + 4 ceil((12 + 156 - 48) / 4) = 168 high.
  const struct {
    const char* position;
    int x, y;
  } table[] = {{"bottom", 0, 540 - 168}, {"top", 0, 60}, {"up", 0, 60}, {"left", 0, 540 - 168}};
  // The "left" row shows that any word but "top" or "up" places the menu as for the bottom bar, at
  // y 540 - 168 = 372.
  for (const auto& row : table) {
    SetGlobalString("/config/screen/toolbar_position", row.position);
    const Seen seen = Run(false, 99);
    EXPECT_EQ(seen.size.height, 168);
    EXPECT_EQ(seen.position.x, row.x) << row.position;
    EXPECT_EQ(seen.position.y, row.y) << row.position;
  }
  const struct {
    int px, py;
    bool right, bottom;
  } pointer[] = {{790, 590, true, true}, {0, 0, false, false}, {300, 200, false, false}};
  // At (790, 590) both edges would overflow, so the menu is pulled back to 800 - width and 600 -
  // height. At (0, 0) and (300, 200) it opens at the pointer itself.
  for (const auto& row : pointer) {
    Feed(("0 move " + std::to_string(row.px) + " " + std::to_string(row.py) + "\n").c_str());
    // The move is fed and two frames are stepped before the menu opens, so the pointer it reads is
    // the one fed.
    Step(t_ += 10);
    Step(t_ += 10);
    const Seen seen = Run(true, 99);
    EXPECT_EQ(seen.position.x, row.right ? 800 - seen.size.width : row.px) << row.px;
    EXPECT_EQ(seen.position.y, row.bottom ? 600 - seen.size.height : row.py) << row.py;
  }
}

// x 420 lies inside a menu starting at x 400, and y 370 lies in the third row's span from 358 to
// 384. The click therefore chooses id 2, which posts "volume".
TEST_F(SystemMenuTest, ClickingAnItemWithTheMouse) {
  Feed("0 move 400 300\n");
  Step(t_ += 10);
  // The context menu at (400, 300): "音響設定" is the third row, y 300 + 6 + 2 * 26.
  bool clicked = false;
  onFrame_ = [&](AvgCommonMenu* menu) {
    if (clicked || menu->IsEffectRunning()) return;
    clicked = true;
    DumpScreen("context_menu_open");
    // The click is fed only once the open effect is over, so it lands on a built, idle menu.
    Feed("0 move 420 370\n20 press left\n40 release left\n");
  };
  recorder_->posted.clear();
  RunContextSystemMenu();
  EXPECT_EQ(recorder_->posted, (std::vector<std::pair<std::string, std::string>>{{"volume", ""}}));
}

}  // namespace
