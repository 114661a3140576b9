// Widgets in a root job fed by the mouse and keyboard of a headless window: hover, focus moving
// with the mouse and the arrow keys, barriers, the modal scope and the input lock.
#include "presentation/widget/ui_sprite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/widget_test_env.h"

namespace {

std::string g_log;  // focus changes, "+A" gained and "-A" lost

class Widget : public VeskUISprite {
 public:
  Widget(char name, int x, int y, int w, int h, bool navigable = true) : name_(name) {
    SetPosition(x, y, 0);
    SetSize(w, h);
    if (navigable) {
      VeskKeyNavigation all{kNavSearch, kNavSearch, kNavSearch, kNavSearch, 0};
      SetKeyNavigation(&all);
    }
  }
  bool ProcessInput(std::uint32_t flags, IGMouse* mouse, IGInput* input) override {
    ++calls;
    last_flags = flags;
    got_mouse = mouse != nullptr;
    got_input = input != nullptr;
    order += name_;
    return false;
  }
  void OnFocusIn() override { g_log += std::string("+") + name_; }
  void OnFocusOut() override { g_log += std::string("-") + name_; }

  int calls = 0;
  std::uint32_t last_flags = 0;
  bool got_mouse = false;
  bool got_input = false;
  static inline std::string order;

 private:
  char name_;
};

class WidgetTest : public WidgetSceneTest {
 protected:
  void SetUp() override {
    WidgetSceneTest::SetUp();
    g_log.clear();
  }
  ref_ptr<Widget> Add(char name, int x, int y, int w, int h, bool navigable = true, VeskJob* parent = nullptr,
                      int order = 0) {
    ref_ptr<Widget> w_(new Widget(name, x, y, w, h, navigable));
    (parent ? parent : root_.get())->AddChild(w_.get(), order);
    return w_;
  }
  // One frame step at engine time t, with a fresh dispatch order.
  void Step(int t) {
    Widget::order.clear();
    WidgetSceneTest::Step(t);
  }
};

TEST_F(WidgetTest, FocusFollowsTheMouseAndTheArrowKeys) {
  auto a = Add('A', 100, 100, 100, 50), b = Add('B', 300, 100, 100, 50);
  Feed("0 move 150 120\n50 key down Right\n70 key up Right\n100 move 160 125\n");
  Step(0);  // the widgets enter the tree
  Step(16);
  EXPECT_EQ(Focus(), a.get());
  Step(50);
  EXPECT_EQ(Focus(), b.get());  // the cone search to the right
  Step(66);
  EXPECT_EQ(Focus(), b.get());  // the mouse held still over A does not take it back
  Step(100);
  EXPECT_EQ(Focus(), a.get());
  EXPECT_EQ(g_log, "+A-A+B-B+A");
  EXPECT_EQ(Widget::order, "BA");  // topmost first
  EXPECT_TRUE(a->got_input);
  EXPECT_TRUE(a->HasFocus());
}

TEST_F(WidgetTest, AWidgetWithoutNavigationLosesTheFocusWhenTheMouseLeaves) {
  auto c = Add('C', 100, 100, 100, 50, false);
  Feed("0 move 150 120\n20 move 700 500\n");
  Step(0);
  Step(16);
  EXPECT_EQ(Focus(), c.get());
  EXPECT_FALSE(c->got_input);  // no keyboard for a widget without a navigation record
  EXPECT_TRUE(c->got_mouse);
  Step(32);
  EXPECT_EQ(Focus(), nullptr);
}

TEST_F(WidgetTest, AnArrowKeyWithNoFocusFocusesTheWidgetNearestTheTop) {
  auto low = Add('L', 0, 300, 50, 50), high = Add('H', 200, 10, 50, 50);
  Add('O', 900, 700, 10, 10);  // off the view
  Feed("20 key down Down\n");
  Step(0);
  Step(16);
  EXPECT_EQ(Focus(), nullptr);
  Step(20);
  EXPECT_EQ(Focus(), high.get());  // 200² + 10·10² < 0 + 10·300²
}

TEST_F(WidgetTest, ABoxOnTopTakesTheFocusAndHidesWhatIsBelow) {
  auto a = Add('A', 100, 100, 100, 50);
  Feed("0 move 150 120\n40 move 151 121\n");
  Step(0);
  Step(16);
  ASSERT_EQ(Focus(), a.get());
  ref_ptr<Widget> box(new Widget('Y', 300, 300, 200, 100));
  box->SetFlags(0x7001);
  root_->AddChild(box.get(), 10);
  Step(32);
  EXPECT_EQ(Focus(), nullptr);
  Step(40);  // moving over A finds nothing through the box
  EXPECT_EQ(Focus(), nullptr);
  EXPECT_EQ(a->calls, 4);  // it still gets its input
  EXPECT_EQ(root_->SetFocusJob(box.get()), S_OK);
}

TEST_F(WidgetTest, ModalScopeBlocksEverythingOutside) {
  ref_ptr<VeskSprite> window(new VeskSprite);
  window->SetFlags(VESK_JOB_SPRITE);
  root_->AddChild(window.get(), 5);
  auto outside = Add('O', 0, 0, 50, 50);
  auto inside = Add('I', 100, 100, 50, 50, true, window.get());
  Step(0);
  Step(16);
  ASSERT_EQ(root_->SetFocusJob(outside.get()), S_OK);
  root_->SetModalScope(window.get());
  EXPECT_EQ(Focus(), nullptr);  // dropped at once
  EXPECT_EQ(root_->SetFocusJob(outside.get()), E_FAIL);
  EXPECT_EQ(root_->SetFocusJob(inside.get()), S_OK);
  Step(32);
  EXPECT_EQ(outside->last_flags, 1u);
  EXPECT_EQ(inside->last_flags, 0u);
  root_->SetModalScope(nullptr);
  Step(48);
  EXPECT_EQ(outside->last_flags, 0u);
}

TEST_F(WidgetTest, InputLockPinsTheFocus) {
  auto a = Add('A', 100, 100, 100, 50), b = Add('B', 300, 100, 100, 50);
  Feed("20 move 350 120\n");
  Step(0);
  Step(16);
  EXPECT_EQ(root_->SetInputLock(a.get()), S_OK);
  EXPECT_EQ(Focus(), a.get());
  EXPECT_EQ(root_->SetInputLock(a.get()), S_OK);
  EXPECT_EQ(root_->SetInputLock(b.get()), E_FAIL);
  EXPECT_EQ(root_->SetFocusJob(b.get()), S_OK);  // answers success, changes nothing
  EXPECT_EQ(root_->SetFocusJob(nullptr), S_OK);
  Step(20);  // hovering B does not move it either
  EXPECT_EQ(Focus(), a.get());
  a->Detach();
  Step(32);
  EXPECT_EQ(root_->GetInputLock(), nullptr);  // leaving the tree frees the lock
  EXPECT_EQ(root_->SetFocusJob(b.get()), S_OK);
  EXPECT_EQ(Focus(), b.get());
}

TEST_F(WidgetTest, DisabledAndSelectedWidgetsCannotTakeTheFocus) {
  ref_ptr<Widget> parent(new Widget('P', 0, 0, 400, 400));
  root_->AddChild(parent.get(), 0);
  auto child = Add('C', 10, 10, 50, 50, true, parent.get());
  auto own = Add('W', 100, 10, 50, 50, true, parent.get());
  own->SetSelected(true);
  parent->SetEnabled(false);
  Step(0);
  Step(16);
  EXPECT_EQ(child->last_flags, 2u);  // inherited from the parent
  EXPECT_EQ(own->last_flags, 1u);    // its own word, not combined
  child->TakeFocus();
  own->TakeFocus();
  EXPECT_EQ(Focus(), nullptr);
  parent->SetEnabled(true);
  own->SetSelected(false);
  Step(32);
  child->TakeFocus();
  EXPECT_TRUE(child->HasFocus());
  child->ReleaseFocus();
  EXPECT_EQ(Focus(), nullptr);
  EXPECT_TRUE(parent->IsEnabled());
  EXPECT_FALSE(own->IsSelected());
}

TEST_F(WidgetTest, LeavingTheTreeGivesTheFocusUp) {
  // A widget that paints gives it up itself, with its hook; any other is forgotten by the root.
  auto a = Add('A', 100, 100, 100, 50), b = Add('B', 300, 100, 100, 50);
  a->SetFlags(a->GetFlags() | VESK_JOB_PAINTS);
  Step(0);
  a->TakeFocus();
  ASSERT_TRUE(a->HasFocus());
  a->Detach();
  Step(16);
  EXPECT_EQ(Focus(), nullptr);
  EXPECT_EQ(g_log, "+A-A");
  b->TakeFocus();
  b->Detach();
  Step(32);
  EXPECT_EQ(Focus(), nullptr);
  EXPECT_EQ(g_log, "+A-A+B");
}

TEST_F(WidgetTest, TheMousesJobHidesTheCursorInTheFramePass) {
  GetInterfaceMng()->RegisterInstance(SID_RootJob, root_.get());
  ref_ptr<VeskMouse> mouse(new VeskMouse);
  Step(0);
  Step(5000);
  EXPECT_TRUE(backend_.IsCursorShown());
  Step(6000);
  EXPECT_FALSE(backend_.IsCursorShown());
  mouse.Reset();
  Step(6016);  // its job, left in the tree until this pass, no longer reaches the mouse
  GetInterfaceMng()->RegisterInstance(SID_RootJob, nullptr);
}

TEST(UISprite, TipsFollowTheHelpLevel) {
  VeskUISprite w;
  EXPECT_EQ(w.GetFlags(), 0x1001u);
  EXPECT_EQ(w.GetTipText(0), nullptr);
  w.SetTipText("tip");
  EXPECT_STREQ(w.GetTipText(0), "tip");
  EXPECT_EQ(w.GetTipText(1), nullptr);
  w.SetHelpLevel(2);
  EXPECT_STREQ(w.GetTipText(1), "tip");
  w.SetTipText(nullptr);
  EXPECT_EQ(w.GetTipText(0), nullptr);
  EXPECT_EQ(w.GetKeyNavigation(), nullptr);
  VeskKeyNavigation n{1, 2, 3, 4, 5};
  w.SetKeyNavigation(&n);
  EXPECT_EQ(w.GetKeyNavigation()->spare, 5);
  w.SetKeyNavigation(nullptr);
  EXPECT_EQ(w.GetKeyNavigation(), nullptr);
  EXPECT_FALSE(w.TakeFocus());  // outside a tree: nothing, no failure
}

}  // namespace
