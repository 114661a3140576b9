// The list's items, order, filter, layout and looks, and its input and scrolling driven by input
// scripts on the virtual clock.
#include "presentation/widget/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/sprite/sprite_classes.h"
#include "storage/storage_classes.h"
#include "test_support/widget_test_env.h"

namespace {

class ListTest : public WidgetSceneTest {
 protected:
  void SetUp() override {
    InstallStorageClasses();
    InstallSpriteClasses();
    WidgetSceneTest::SetUp();
  }
  // A list of count items (keys 10, 11, ...) with 40 x 30 cells at (100, 100).
  ref_ptr<VeskBasicList> Make(int count, int columns, int w, int h) {
    const BgSize cell{40, 30};
    ref_ptr<VeskBasicList> list(new VeskBasicList(&cell, columns));
    list->SetPosition(100, 100, 0);
    list->SetSize(w, h);
    for (int i = 0; i < count; ++i) list->AddItem(10 + i, nullptr, 0);
    return list;
  }
  static std::vector<int> Order(VeskBasicList* list) {
    std::vector<int> keys;
    for (int i = 0; i < list->GetItemCount(); ++i) keys.push_back(list->GetKeyAt(i));
    return keys;
  }
  // The state strings of the looks that are the list's children, in position order.
  static std::vector<std::string> Looks(VeskBasicList* list) {
    std::vector<std::string> out;
    VeskJobEnum* e = list->BeginChildren();
    while (VeskJob* job = list->NextChild(e)) {
      auto* look = dynamic_cast<VeskSpriteParts*>(job);
      if (!look) continue;
      std::string s;
      for (int i = 0; const char* name = look->GetState(i); ++i) s += std::string(i ? "|" : "") + name;
      out.push_back(s);
    }
    list->EndChildren(e);
    return out;
  }
};

TEST_F(ListTest, ItemsAndOrder) {
  ref_ptr<VeskBasicList> list = Make(4, 1, 40, 120);
  ref_ptr<IGBg> image = CreateBg();
  ASSERT_TRUE(image);
  list->AddItem(11, image.get(), 0);  // a known key moves to the end, its image kept
  EXPECT_EQ(Order(list.get()), (std::vector<int>{10, 12, 13, 11}));
  EXPECT_EQ(list->GetItemImage(11), nullptr);
  list->SetItem(12, image.get());  // keeps its place, takes the image
  EXPECT_EQ(Order(list.get()), (std::vector<int>{10, 12, 13, 11}));
  EXPECT_EQ(list->GetItemImage(12), image.get());
  list->SetItem(20, nullptr);
  list->MoveItem(20, 1);
  list->MoveItem(99, 0);
  EXPECT_EQ(Order(list.get()), (std::vector<int>{10, 20, 12, 13, 11}));
  EXPECT_EQ(list->GetIndexOf(99), 5);
  EXPECT_EQ(list->GetKeyAt(5), -1);
  EXPECT_EQ(list->GetKeyAt(-1), -1);
  // Swaps: an index above the last is the last; others outside are ignored.
  list->SwapItems(0, 9);
  list->SwapItems(-1, 2);
  list->SwapItemsByKey(20, 12);
  list->SwapItemsByKey(20, 99);
  EXPECT_EQ(Order(list.get()), (std::vector<int>{11, 12, 20, 13, 10}));
  // Texts, the caption and the tip.
  EXPECT_EQ(list->SetItemText(99, "x"), E_FAIL);
  EXPECT_EQ(list->GetItemText(99), nullptr);
  EXPECT_EQ(list->GetTipText(0), nullptr);
  list->SetTipText("caption");
  EXPECT_STREQ(list->GetTipText(0), "caption");
  list->SetItemText(12, "twelve");
  list->SetCursor(12);
  EXPECT_STREQ(list->GetTipText(5), "twelve");
  // Enabled flags; cursor and confirmed keys; removal clears them.
  EXPECT_TRUE(list->IsItemEnabled(12));
  EXPECT_EQ(list->SetItemEnabled(99, false), E_FAIL);
  EXPECT_FALSE(list->IsItemEnabled(99));
  list->SetConfirmed(12);
  list->SetCursor(77);
  std::int32_t key = 0;
  EXPECT_FALSE(list->GetCursor(&key));
  list->SetCursor(12);
  list->RemoveItem(12);
  EXPECT_FALSE(list->GetCursor(&key));
  EXPECT_FALSE(list->GetConfirmed(&key));
  EXPECT_EQ(list->GetItemCount(), 4);
  list->RemoveAllItems();
  EXPECT_EQ(list->GetItemCount(), 0);
  list->SwapItems(0, 0);  // an empty list: nothing to swap
}

// Hides odd keys and puts higher keys first.
class EvenDescending : public VeskBasicListFilter {
 public:
  bool IsHidden(std::int32_t key) override { return key % 2 != 0; }
  bool Less(std::int32_t a, std::int32_t b) override { return a > b; }
};

TEST_F(ListTest, FiltersHideAndSort) {
  ref_ptr<VeskBasicList> list = Make(5, 1, 40, 300);
  ref_ptr<EvenDescending> filter(new EvenDescending());
  list->SetFilter(filter.get());
  list->UpdateItemStates(false);
  EXPECT_EQ(Order(list.get()), (std::vector<int>{14, 12, 10}));
  EXPECT_EQ(list->GetItemCount(), 3);
  list->AddItem(11, nullptr, 0);  // hidden: no place to move from
  EXPECT_EQ(Order(list.get()), (std::vector<int>{14, 12, 10}));
  list->SetFilter(nullptr);
  EXPECT_EQ(Order(list.get()), (std::vector<int>{10, 11, 12, 13, 14}));
}

TEST_F(ListTest, LayoutAndLooks) {
  ref_ptr<VeskBasicList> list = Make(7, 3, 120, 60);  // shows two of the three rows
  EXPECT_EQ(list->SetSelectMode(0), S_OK);
  EXPECT_EQ(list->SetSelectMode(1), E_FAIL);
  list->SetItemEnabled(11, false);
  list->SetCursor(12);
  list->SetConfirmed(10);
  list->UpdateItemStates(false);
  EXPECT_EQ(list->GetContentSize().width * 1000 + list->GetContentSize().height, 120090);
  EXPECT_EQ(Looks(list.get()), (std::vector<std::string>{"confirm", "disable", "select", "", "", ""}));
  list->SetCursor(11);
  list->UpdateItemStates(true);
  EXPECT_EQ(Looks(list.get()), (std::vector<std::string>{"confirm|disable", "disable|select", "disable", "disable",
                                                          "disable", "disable"}));
  // Item 4 of the grid sits at (40, 30).
  VeskJobEnum* e = list->BeginChildren();
  int index = 0;
  while (VeskJob* job = list->NextChild(e)) {
    if (index++ != 4) continue;
    const Vec3f* p = dynamic_cast<VeskSpriteParts*>(job)->GetPosition();
    EXPECT_EQ(p->x, 40);
    EXPECT_EQ(p->y, 30);
  }
  list->EndChildren(e);
}

TEST(ListGrid, CursorMoves) {
  struct Case {
    int index, direction, count, columns;
    bool wrap;
    int expected;
  } cases[] = {
      {7, VESK_LIST_RIGHT, 8, 3, false, 7}, {6, VESK_LIST_DOWN, 8, 3, true, 0},  {6, VESK_LIST_LEFT, 8, 3, true, 7},
      {1, VESK_LIST_UP, 7, 3, true, 4},     {1, VESK_LIST_UP, 8, 3, true, 7},    {1, VESK_LIST_UP, 8, 3, false, 1},
      {2, VESK_LIST_RIGHT, 8, 3, false, 2}, {2, VESK_LIST_RIGHT, 8, 3, true, 0}, {3, VESK_LIST_LEFT, 8, 3, false, 3},
      {3, VESK_LIST_LEFT, 8, 3, true, 5},   {4, VESK_LIST_DOWN, 8, 3, false, 7}, {5, VESK_LIST_DOWN, 8, 3, false, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ListGridMove(c.index, c.direction, c.count, c.columns, c.wrap), c.expected)
        << c.index << " " << c.direction << " " << c.count << " " << c.wrap;
}

TEST_F(ListTest, ScrollingClampsJumpsAndAnimates) {
  ref_ptr<VeskBasicList> list = Make(30, 1, 40, 90);  // content 40 x 900
  list->SetKeyNavigation(nullptr);  // no keyboard: no cursor for the view to follow
  root_->AddChild(list.get(), 0);
  Step(0);
  const BgPoint far{0, 5000};
  list->ScrollTo(&far, false);
  EXPECT_EQ(list->GetScrollPosition().y, 810);
  list->SetScrollTiming(100, 300);
  const BgPoint back{0, 400};
  list->ScrollTo(&back, true);  // 410 pixels: beyond the limit, a jump
  EXPECT_EQ(list->GetScrollPosition().y, 400);
  const BgPoint near{0, 300};
  list->ScrollTo(&near, true);  // 100 pixels: animated over 100 ms
  std::vector<int> path;
  for (int t = 16; t <= 144; t += 16) {
    Step(t);
    path.push_back(list->GetScrollPosition().y);
  }
  // At 16 ms of 100 the ease-out has gone 1 - 0.84² = 29.44 % of the way: 370.56, truncated.
  EXPECT_EQ(path.front(), 370);
  EXPECT_EQ(path.back(), 300);
  for (std::size_t i = 1; i < path.size(); ++i) EXPECT_LE(path[i], path[i - 1]);
  // An item already centred does not move the view.
  list->ScrollToItem(list->GetKeyAt(11), false);  // cell 330..360: centre 345 at 300 + 45
  EXPECT_EQ(list->GetScrollPosition().y, 300);
}

// Logs its hooks: c cursor changed (with the key), k confirmed, d confirmed while disabled,
// m moved.
class LoggingList : public VeskBasicList {
 public:
  LoggingList(const BgSize* cell, std::int32_t columns) : VeskBasicList(cell, columns) {}
  void OnCursorChanged(std::int32_t key) override { log += "c" + std::to_string(key); }
  void OnConfirm(std::int32_t key) override { log += "k" + std::to_string(key); }
  void OnConfirmDisabled(std::int32_t key) override { log += "d" + std::to_string(key); }
  void OnItemMoved(std::int32_t key) override { log += "m" + std::to_string(key); }
  // The spare hooks, which the list never calls.
  void OnReserved1() override { log += "r1"; }
  void OnReserved2() override { log += "r2"; }
  void OnReserved3() override { log += "r3"; }
  std::string log;
};

struct ListCase {
  const char* name;
  const char* script;  // frames every 16 ms up to 160
  bool reorderable;
  const char* log;
  std::vector<int> order;
  int confirmed;
  int away = -1;  // the frame in which the list is taken out of the tree, to come back in the next
  int mute = -1;  // the frame in which the mouse hides its buttons, so that a release goes unseen
};

// Nine items 10..18 in 3 columns of 40 x 30 cells, the list 120 x 60 at (100, 100).
const ListCase kListCases[] = {
    {"the first item takes the cursor, arrows move it, return confirms", "5 move 110 110\n20 key down Right\n25 key up Right\n"
     "40 key down Down\n45 key up Down\n60 key down Return\n70 key up Return\n",
     false, "c10c11c14k14", {10, 11, 12, 13, 14, 15, 16, 17, 18}, 14},
    {"page down moves a page of rows, stopping at the last row", "5 move 110 110\n20 key down PageDown\n25 key up PageDown\n",
     false, "c10c16", {10, 11, 12, 13, 14, 15, 16, 17, 18}, -1},
    {"a click confirms the item under the mouse", "5 move 110 110\n20 move 150 110\n40 press left\n60 release left\n",
     false, "c10c11k11", {10, 11, 12, 13, 14, 15, 16, 17, 18}, 11},
    {"a click pressed and released within one frame confirms the item", "5 move 110 110\n20 move 150 110\n40 press left\n41 release left\n",
     false, "c10c11k11", {10, 11, 12, 13, 14, 15, 16, 17, 18}, 11},
    {"a click released 11 pixels away confirms nothing", "5 move 110 110\n20 move 150 110\n40 press left\n50 move 161 110\n60 release left\n",
     false, "c10c11", {10, 11, 12, 13, 14, 15, 16, 17, 18}, -1},
    {"an item dragged to a new place", "5 move 110 110\n20 move 150 110\n40 press left\n50 move 190 110\n70 move 191 140\n90 release left\n",
     true, "c10c11m11", {10, 12, 13, 14, 15, 11, 16, 17, 18}, -1},
    {"an item dragged out of the content goes back", "5 move 110 110\n20 move 150 110\n40 press left\n50 move 190 110\n70 move 400 400\n90 release left\n",
     true, "c10c11", {10, 11, 12, 13, 14, 15, 16, 17, 18}, -1},
    {"a list taken out of the tree mid-drag ends the drag as cancelled", "5 move 110 110\n20 move 150 110\n40 press left\n"
     "50 move 190 110\n70 move 191 140\n",
     true, "c10c11", {10, 11, 12, 13, 14, 15, 16, 17, 18}, -1, 96},
    // The button goes up in the frame in which the pointer first lies more than 10 pixels from
    // the press: the drag begins and ends in that frame, as the release would end it.
    {"a drag whose move and release come within one frame drops the item", "5 move 110 110\n20 move 150 110\n40 press left\n"
     "50 move 190 110\n52 move 191 140\n54 release left\n",
     true, "c10c11m11", {10, 12, 13, 14, 15, 11, 16, 17, 18}, -1},
    {"a drag whose move and release come within one frame outside the content goes back", "5 move 110 110\n20 move 150 110\n"
     "40 press left\n50 move 400 400\n54 release left\n",
     true, "c10c11", {10, 11, 12, 13, 14, 15, 16, 17, 18}, -1},
    // A second press while the button is held cancels it (the release was lost).
    {"a drag cancelled in the frame the pointer moves away goes back", "5 move 110 110\n20 move 150 110\n40 press left\n"
     "50 move 191 140\n54 press left\n",
     true, "c10c11", {10, 11, 12, 13, 14, 15, 16, 17, 18}, -1},
    {"a press cancelled in its own frame confirms nothing", "5 move 110 110\n20 move 150 110\n40 press left\n42 press left\n",
     false, "c10c11", {10, 11, 12, 13, 14, 15, 16, 17, 18}, -1},
    {"a press whose release goes unseen confirms nothing", "5 move 110 110\n20 move 150 110\n40 press left\n60 release left\n",
     false, "c10c11", {10, 11, 12, 13, 14, 15, 16, 17, 18}, -1, -1, 64},
    {"a drag whose release goes unseen drops the item", "5 move 110 110\n20 move 150 110\n40 press left\n"
     "50 move 190 110\n70 move 191 140\n90 release left\n",
     true, "c10c11m11", {10, 12, 13, 14, 15, 11, 16, 17, 18}, -1, -1, 96},
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListInputTest : public ListTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListInputTest, Scripts) {
  const ListCase& c = GetParam();
  const BgSize cell{40, 30};
  ref_ptr<LoggingList> list(new LoggingList(&cell, 3));
  list->SetPosition(100, 100, 0);
  list->SetSize(120, 60);
  for (int i = 0; i < 9; ++i) list->AddItem(10 + i, nullptr, 0);
  list->SetReorderable(c.reorderable);
  root_->AddChild(list.get(), 0);
  Feed(c.script);
  for (int t = 0; t <= 160; t += 16) {
    if (t == c.away) list->Detach();
    if (t == c.away + 16) root_->AddChild(list.get(), 0);
    Frame(t);
    if (t == c.mute) mouse_->SuppressButtons();
    root_->FramePass();
  }
  EXPECT_EQ(list->log, c.log);
  EXPECT_EQ(Order(list.get()), c.order);
  std::int32_t confirmed = -1;
  list->GetConfirmed(&confirmed);
  EXPECT_EQ(confirmed, c.confirmed);
  EXPECT_EQ(root_->GetInputLock(), nullptr);
  int drag_sprites = 0;  // the drag sprite is the one child that inherits nothing
  VeskJobEnum* e = list->BeginChildren();
  while (VeskJob* job = list->NextChild(e))
    if (auto* sprite = dynamic_cast<VeskSprite*>(job); sprite && sprite->GetInheritFlags() == 0) ++drag_sprites;
  list->EndChildren(e);
  EXPECT_EQ(drag_sprites, 0);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListInputTest, testing::ValuesIn(kListCases));

// A list that opens under a pointer at rest: the first click confirms the item under the pointer,
// not the cursor the list started with.
TEST_F(ListTest, AListThatOpensUnderAStillPointerConfirmsTheClickedItem) {
  Feed("5 move 150 110\n40 press left\n42 release left\n");
  Step(0);
  Step(16);
  const BgSize cell{40, 30};
  ref_ptr<LoggingList> list(new LoggingList(&cell, 3));
  list->SetPosition(100, 100, 0);
  list->SetSize(120, 60);
  for (int i = 0; i < 9; ++i) list->AddItem(10 + i, nullptr, 0);
  root_->AddChild(list.get(), 0);
  for (int t = 32; t <= 80; t += 16) Step(t);
  EXPECT_EQ(list->log, "c10c11k11");
  std::int32_t confirmed = -1;
  list->GetConfirmed(&confirmed);
  EXPECT_EQ(confirmed, 11);
  EXPECT_EQ(root_->GetInputLock(), nullptr);
}

TEST_F(ListTest, TheWheelScrollsRowsUntilAnItemIsConfirmed) {
  ref_ptr<VeskBasicList> list = Make(30, 1, 40, 90);
  list->SetScrollTiming(0, 0);
  list->SetScrollMargin(0);
  root_->AddChild(list.get(), 0);
  Feed("5 move 110 110\n20 wheel -1\n");
  for (int t = 0; t <= 48; t += 16) Step(t);
  EXPECT_EQ(list->GetScrollPosition().y, 90);
  list->SetConfirmed(list->GetKeyAt(3));
  Feed("60 wheel -1\n");
  for (int t = 64; t <= 96; t += 16) Step(t);
  EXPECT_EQ(list->GetScrollPosition().y, 90);
}

TEST_F(ListTest, LinkedScrollButtonsAndBars) {
  ref_ptr<VeskBasicList> list = Make(30, 1, 40, 90);
  list->SetKeyNavigation(nullptr);
  list->SetScrollTiming(0, 0);
  ref_ptr<VeskSpriteParts> look(new VeskSpriteParts());
  look->SetSize(20, 20);
  ref_ptr<VeskBasicButton> down(new VeskBasicButton(look.get(), VESK_BUTTON_PULSE, true));
  down->SetPosition(300, 100, 0);
  ref_ptr<VeskSpriteParts> thumb(new VeskSpriteParts());
  thumb->SetSize(10, 10);
  ref_ptr<VeskBasicSlider> bar(new VeskBasicSlider(nullptr, thumb.get(), false));
  bar->SetPosition(150, 100, 0);
  bar->SetSize(10, 90);
  list->AttachScrollButton(down.get(), 1, 0, 0);
  list->AttachScrollBar(bar.get(), true);
  EXPECT_EQ(down->GetKeyNavigation(), nullptr);
  root_->AddChild(list.get(), 0);
  root_->AddChild(bar.get(), 1);
  root_->AddChild(down.get(), 2);
  Feed("5 move 310 110\n20 press left\n");
  for (int t = 0; t <= 64; t += 16) Step(t);
  EXPECT_EQ(list->GetScrollPosition().y, 30);  // one row per click
  // The bar follows the list over its range of 0 to 900 - 90.
  const BgPoint to{0, 405};
  list->ScrollTo(&to, false);
  Step(80);
  EXPECT_EQ(bar->GetValueY(), 405.0f);
  EXPECT_EQ(bar->GetThumbRect().top, 40);  // (90 - 10) × 0.5
}

}  // namespace
