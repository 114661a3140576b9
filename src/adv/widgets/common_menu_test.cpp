/*
 * Exercises the popup menu against fake pictures and grid fonts of known sizes. The fixture
 * registers the fonts, makes the frame and highlight pictures with their layers, and offers
 * helpers to add items, open the menu and poll frames. The tests trace the frame size, row places,
 * clicks and cancels, the initial focus, the fades, and the highlight's blink and pulse.
 */
#include "adv/widgets/common_menu.h"

#include <gtest/gtest.h>

#include <cmath>

#include "adv/widgets/system_fonts.h"
#include "test_support/avg_widget_test_env.h"

namespace {

// Captions are written in UTF-8 here and converted, since the menu's captions are Shift-JIS.
std::string Sj(const char* utf8) { return platform::ToSjis(utf8); }
// These are fill colours for the fake pictures; the argument is ignored.
std::uint32_t WindowColour(int) { return 0xFF203040u; }
std::uint32_t SelectColour(int) { return 0xFFC02020u; }

// The frame 48 x 48: rows fill "%text" {8, 6, 40, 42}, the middle {12, 12, 36, 36} stretches;
// the highlight 30 x 20 lines its "%text" {5, 2, 25, 18} up with a caption. Captions are drawn
// in 20-pixel cells, so a caption of n characters is 20n + 10 wide and 26 high.
class CommonMenuTest : public AvgWidgetTest {
 protected:
  void SetUp() override {
    AvgWidgetTest::SetUp();
    const FontDecoration white = WhiteFace();
    maker_->RegisterFont(SysFont20, GridFont(20, 20, 16, 2).get(), &white);
    maker_->RegisterFont(SysFont16, GridFont(16, 16, 13, 2).get(), &white);
    window_ = Picture("pic/parts/common/cmn_window.pgx", 1, 48, 48, WindowColour);
    Layer(window_.get(), "%text", 0, BgRect{8, 6, 40, 42});
    Layer(window_.get(), "%zoom", 0, BgRect{12, 12, 36, 36});
    select_ = Picture("pic/parts/common/cmn_select.pgx", 1, 30, 20, SelectColour);
    Layer(select_.get(), "%text", 0, BgRect{5, 2, 25, 18});
    menu_ = ref_ptr<AvgCommonMenu>(new AvgCommonMenu());
  }
  void TearDown() override {
    menu_.Reset();
    window_.Reset();
    select_.Reset();
    AvgWidgetTest::TearDown();
  }
  void Items(const std::vector<std::pair<int, const char*>>& items) {
    for (const auto& [id, caption] : items) menu_->AddItem(id, Sj(caption).c_str());
  }
  // Attached at (x, y), built, opened; the time of the first idle frame.
  int Open(int x, int y, int t = 100) {
    // Attaching enters the root tree, which builds once; the explicit Build after it replaces that
    // build.
    root_->AddChild(menu_.get(), 1000);
    menu_->Build();
    menu_->SetPosition(x, y, 0);
    menu_->StartEffect("open");
    Step(t);
    while (menu_->IsEffectRunning()) Step(t += 20);
    return t;
  }
  VeskBasicButton* Button(std::size_t k) {
    auto it = menu_->BuiltItems().begin();
    std::advance(it, k);
    return it->button.get();
  }
  // Runs frames 10 ms apart until the menu has a result or a cancel, at most a second.
  int Poll(int t) {
    for (int end = t + 1000; t < end; t += 10) {
      Step(t);
      if (menu_->GetResult() != -1 || menu_->IsCancelled()) break;
    }
    return t;
  }

  ref_ptr<IGBg> window_, select_;
  ref_ptr<AvgCommonMenu> menu_;
};

TEST_F(CommonMenuTest, FrameFitsTheRowsAndRowsStack) {
  // Frame width = widest row + 48 - 32; height = 48 + 4 ceil((48 - 36 + total - 48) / 4).
  const struct {
    std::vector<std::pair<int, const char*>> items;
    int width, height;
    std::vector<int> ys;
  } table[] = {
      {{}, 30 + 16, 48 + 4 * -9, {}},
      {{{0, "はい"}}, 50 + 16, 48 + 4 * -2, {6}},
      {{{0, "タイトル"}, {1, "設定"}, {99, "閉じる"}}, 90 + 16, 48 + 4 * 11, {6, 32, 58}},
  };
  // With no items, maxWidth falls back to the highlight's 30, and a total of 0 gives 48 - 36 - 48
  // = -36. One 26-high row gives -10, rounded up to -8. Three rows give 78 - 36 = 42, rounded up
  // to 44, and stack from the "%text" top of 6 in 26-pixel steps.
  for (const auto& row : table) {
    menu_->ClearItems();
    Items(row.items);
    menu_->Build();
    EXPECT_EQ(menu_->GetSizePtr()->width, row.width) << row.items.size();
    EXPECT_EQ(menu_->GetSizePtr()->height, row.height) << row.items.size();
    ASSERT_EQ(menu_->BuiltItems().size(), row.ys.size());
    for (std::size_t k = 0; k < row.ys.size(); ++k) {
      EXPECT_EQ(Button(k)->GetPosition()->x, 8);
      EXPECT_EQ(Button(k)->GetPosition()->y, row.ys[k]) << k;
      // Every button is as wide as the widest caption, which is the frame width less its 16-pixel
      // margin.
      EXPECT_EQ(Button(k)->GetSizePtr()->width, row.width - 16) << k;
    }
  }
}

TEST_F(CommonMenuTest, ClicksChooseAndCancelInputsCancel) {
  // Menu at (100, 100): rows at y 106 and 132, 66 + 16 wide.
  const struct {
    const char* script;
    int result;
    bool cancelled;
  } table[] = {
      {"10 move 120 140\n20 press left\n30 release left\n", 7, false},
      {"10 move 120 110\n20 press left\n30 release left\n", 3, false},
      {"10 move 20 20\n20 press left\n30 release left\n", -1, true},
      {"10 move 120 110\n20 press right\n30 release right\n", -1, true},
      {"10 key down Escape\n30 key up Escape\n", -1, true},
  };
  // y 140 falls in the second row (132-157) and y 110 in the first; (20, 20) is outside the menu,
  // so the left press there cancels.
  for (const auto& row : table) {
    menu_ = ref_ptr<AvgCommonMenu>(new AvgCommonMenu());
    Items({{3, "はい"}, {7, "いいえ"}});
    // Each row starts 2000 ms after the last, so the clock only moves forward across the fresh
    // menus.
    int t = Open(100, 100, 100 + 2000 * static_cast<int>(&row - table));
    // Each script first parks the pointer at (0, 0).
    Feed(("0 move 0 0\n" + std::string(row.script)).c_str());
    t = Poll(t + 10);
    EXPECT_EQ(menu_->GetResult(), row.result) << row.script;
    EXPECT_EQ(menu_->IsCancelled(), row.cancelled) << row.script;
    menu_->Detach();
    Step(t + 10);
  }
}

TEST_F(CommonMenuTest, InitialFocusComesOnTheSecondIdleFrame) {
  Items({{1, "一"}, {2, "二"}, {3, "三"}});
  menu_->SetInitialFocus(2);
  const int t = Open(0, 0);
  Step(t + 10);
  // The first idle frame only raises the idle count.
  EXPECT_EQ(Focus(), nullptr);
  Step(t + 20);
  EXPECT_EQ(Focus(), Button(1));
  EXPECT_EQ(menu_->GetCurrentId(), 2);
  Step(t + 30);
  ASSERT_NE(menu_->Highlight(), nullptr);
  EXPECT_TRUE(menu_->Highlight()->IsVisible());
  // x = button x - 5 + 1; y = 26 / 2 + (32 - 2) - 16 / 2.
  EXPECT_EQ(menu_->Highlight()->GetPosition()->x, 4);
  EXPECT_EQ(menu_->Highlight()->GetPosition()->y, 35);
  // Width = button width + 30 - 20, height max(26, 20).
  EXPECT_EQ(menu_->Highlight()->GetSizePtr()->width, Button(1)->GetSizePtr()->width + 10);
  EXPECT_EQ(menu_->Highlight()->GetSizePtr()->height, 26);
  DumpScreen("common_menu_focus");
}

TEST_F(CommonMenuTest, OpenAndCloseFadeAndTheChoiceBlinks) {
  Items({{5, "はい"}, {5, "いいえ"}});
  root_->AddChild(menu_.get(), 1000);
  menu_->Build();
  menu_->StartEffect("open");
  const struct {
    int t, alpha;
    bool selected;
  } open[] = {{0, 0, true}, {50, 191, true}, {100, 255, true}, {120, 255, false}};
  // With the quadratic ease out, 50 of 100 ms gives 191; by 120 the effect is over and the menu is
  // unselected.
  for (const auto& row : open) {
    Step(1000 + row.t);
    EXPECT_EQ(menu_->GetAlpha(), row.alpha) << row.t;
    EXPECT_EQ(menu_->IsSelected(), row.selected) << row.t;
  }
  // Two items with one id: the later one holds it.
  menu_->Select(5);
  EXPECT_TRUE(Button(1)->IsOn());
  EXPECT_FALSE(Button(0)->IsOn());
  const int chosen = 1200;
  // This frame's ScanButtons finds the on button, takes its id and starts the highlight's blink
  // clock.
  Step(chosen);
  EXPECT_EQ(menu_->GetResult(), 5);
  EXPECT_TRUE(menu_->IsSelected());
  menu_->StartEffect("close");
  const struct {
    int t, alpha;
    bool highlight;
  } close[] = {{0, 255, false}, {100, 255, false}, {110, 163, false}, {150, 0, true}, {300, 0, false}};
  // The close holds 255 for 100 ms and reaches 163 by 110. The highlight, blinking from 1200, is
  // hidden in the 0-149 and 300-449 steps and shown at 150.
  for (const auto& row : close) {
    Step(chosen + row.t);
    EXPECT_EQ(menu_->GetAlpha(), row.alpha) << row.t;
    EXPECT_EQ(menu_->Highlight()->IsVisible(), row.highlight) << row.t;
    EXPECT_EQ(menu_->Highlight()->GetMatrix(), nullptr);
  }
  EXPECT_FALSE(menu_->IsEffectRunning());
  // Entering the tree built again: still one frame and one button per item.
  int frames = 0, buttons = 0;
  VeskJobEnum* e = menu_->BeginChildren();
  while (VeskJob* child = menu_->NextChild(e)) {
    // This counts picture sprites other than the highlight, which leaves the frames.
    frames += dynamic_cast<VeskSpriteBg*>(child) && child != menu_->Highlight();
    buttons += dynamic_cast<VeskBasicButton*>(child) != nullptr;
  }
  menu_->EndChildren(e);
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(buttons, 2);
}

TEST_F(CommonMenuTest, HighlightPulsesWiderBeforeAChoice) {
  Items({{1, "はい"}});
  menu_->SetInitialFocus(1);
  int t = Open(0, 0);
  Step(t += 10);
  Step(t += 10);
  // After two idle frames the second has given the focus, so the highlight is placed and pulsing.
  const float* m = menu_->Highlight()->GetMatrix();
  ASSERT_NE(m, nullptr);
  // m[0] carries the width scale, between 1 and 1 + 20 / width; m[5], the height scale, stays 1.
  EXPECT_GT(m[0], 1.0f);
  EXPECT_LE(m[0], 1.0f + 20.0f / menu_->Highlight()->GetSizePtr()->width);
  EXPECT_FLOAT_EQ(m[5], 1.0f);
}

}  // namespace
