/*
 * Tests AVG_MenuWindow against synthetic pictures. SetUp registers a 440 x 48 plate with known
 * layers and a sheet of ten 16-pixel numbers. Menu writes a page and builds the window, and Open
 * attaches it and steps 50 ms frames until the fade-in ends. Each cell and number row has its own
 * colour, so a screen pixel shows which one is drawn.
 */
#include "adv/widgets/menu_window.h"

#include <gtest/gtest.h>

#include "test_support/avg_widget_test_env.h"

namespace {

std::string Sj(const char* utf8) { return platform::ToSjis(utf8); }
// A distinct colour per cell index; the tests compare it without its top byte.
std::uint32_t PlateColour(int i) { return 0xFF102030u + std::uint32_t(i) * 0x00200000u; }

// Plates 440 x 48 (the caption area 400 wide from x 20), numbers 16 x 16 whose row n is
// coloured by n.
class MenuWindowTest : public AvgWidgetTest {
 protected:
  static std::uint32_t NumberColour(int n) { return 0xFF000000u | std::uint32_t(10 * n) << 8 | 0x80; }
  void SetUp() override {
    AvgWidgetTest::SetUp();
    ref_ptr<IGBg> plate = Picture("pic/parts/frame/win_menu_base.pgx", 5, 440, 48, PlateColour);
    // A caption area 400 wide leaves 40 pixels of fixed border, so a plate at the 400 minimum
    // width is 440 wide.
    Layer(plate.get(), "%text", 0, BgRect{20, 8, 420, 40});
    Layer(plate.get(), "%num", 0, BgRect{2, 16, 18, 32});
    Layer(plate.get(), "%zoom", 0, BgRect{20, 0, 420, 48});
    ref_ptr<IGBg> numbers = Picture("pic/parts/frame/win_menu_no.pgx", 5, 16, 160, PlateColour);
    for (int n = 0; n < 10; ++n) {
      Layer(numbers.get(), "%parts", n, BgRect{0, 16 * n, 16, 16 * n + 16});
      for (int y = 16 * n; y < 16 * n + 16; ++y)
        for (int x = 0; x < 80; ++x) numbers->GetRowTable()[y][x] = NumberColour(n);
    }
    window_ = ref_ptr<AVG_MenuWindow>(new AVG_MenuWindow(nullptr));
    page_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
  }
  void TearDown() override {
    window_.Reset();
    page_.Reset();
    AvgWidgetTest::TearDown();
  }
  struct Choice {
    int id;
    const char* text;
    int show;
    int isDefault;
  };
  // Replaces the page, so each call starts without "result/id"; order slot k holds the id of the
  // k-th choice.
  void Menu(const std::vector<Choice>& choices) {
    page_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
    IGCDBDataLongArray* order = page_->GetLongArray("menu_info/order");
    for (std::size_t k = 0; k < choices.size(); ++k) {
      const Choice& c = choices[k];
      order->Set(c.id, static_cast<std::int32_t>(k));
      IGCDBNode* item = page_->GetNode(("menu_item/" + std::to_string(c.id)).c_str());
      item->GetString("text")->Set(Sj(c.text).c_str());
      item->GetLong("show")->Set(c.show);
      item->GetLong("default")->Set(c.isDefault);
    }
    ASSERT_EQ(window_->Build(page_.get()), 0);
  }
  // Attach, open and run frames until the fade-in ended; the time of the last frame.
  int Open(int t) {
    root_->AddChild(window_.get(), 110);
    window_->StartEffect("open");
    Step(t);
    while (window_->IsEffectRunning()) Step(t += 50);
    return t;
  }
  // Build gives each button a SornMenuParts, which is what makes this cast hold.
  SornMenuParts* Parts(std::size_t k) {
    return static_cast<SornMenuParts*>(window_->Items()[k].button->GetParts());
  }

  ref_ptr<AVG_MenuWindow> window_;
  ref_ptr<IGCDBNode> page_;

};

TEST_F(MenuWindowTest, PlatesStackInTheMiddle) {
  // The y values follow Place: n 2 gives 180, 240 and n 3 gives 150, 210, 270; a hidden choice
  // takes no slot.
  const struct {
    std::vector<Choice> choices;
    std::vector<int> ys;
  } table[] = {
      {{{1, "はい", 1, 0}, {2, "いいえ", 1, 0}}, {180, 240}},
      {{{5, "一", 1, 0}, {6, "二", 1, 0}, {7, "三", 1, 0}}, {150, 210, 270}},
      {{{5, "一", 1, 0}, {6, "隠す", 0, 0}, {7, "三", 1, 0}}, {180, 240}},
  };
  int t = 100;
  for (const auto& row : table) {
    Menu(row.choices);
    // Each row starts 100 ms after the previous fade-in ended.
    t = Open(t) + 100;
    ASSERT_EQ(window_->Items().size(), row.ys.size());
    for (std::size_t k = 0; k < row.ys.size(); ++k) {
      VeskBasicButton* b = window_->Items()[k].button.get();
      EXPECT_EQ(b->GetPosition()->y, row.ys[k]) << k;
      EXPECT_EQ(b->GetPosition()->x, 400 - 440 / 2) << k;
      EXPECT_TRUE(b->IsVisible());
      EXPECT_EQ(b->GetAlpha(), 255);
    }
    // The window leaves the root, and one frame passes before the next row rebuilds it.
    window_->Detach();
    Step(t);
  }
}

TEST_F(MenuWindowTest, HiddenChoicesGetNoNumberAndTheNumbersStayConsecutive) {
  Menu({{10, "最初", 1, 0}, {11, "隠れた", 0, 0}, {12, "二番目", 1, 0}, {13, "三番目", 2, 0}});
  ASSERT_EQ(window_->Items().size(), 3u);
  // Hidden id 11 is dropped, so the second item is id 12.
  EXPECT_EQ(window_->Items()[1].id, 12);
  Open(100);
  DumpScreen("menu_window_open");
  const int ys[] = {150, 210, 270};
  // x 190 and y + 24 fall inside each plate's "%num" rectangle (2..18, 16..32), where number k + 1
  // is drawn; the disabled third choice still gets 3.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Pixel(180 + 10, ys[k] + 24), NumberColour(k + 1) & 0xFFFFFFu) << k;
}

TEST_F(MenuWindowTest, CaptionsWiderThanThePlateWidenIt) {
  Menu({{1, "短い", 1, 0}, {2, "とてもとても長い選択肢のとてもとても長い見出しです", 1, 0}, {3, "50%と100%", 1, 0}});
  EXPECT_EQ(window_->Items()[0].button->GetSizePtr()->width, 440);
  // 25 characters of 20 pixels.
  EXPECT_EQ(window_->Items()[1].button->GetSizePtr()->width, 25 * 20 + 40);
  std::int32_t w = 0, h = 0;
  Parts(1)->PlateImage(0)->GetSize(&w, &h);
  // The stretched cell image has the same width: 500 + 440 - 400.
  EXPECT_EQ(w, 540);
  EXPECT_EQ(h, 48);
  // "%" is shown as it is.
  std::string shown;
  for (const VeskTextCell& c : Parts(2)->Caption()->Cells())
    if (c.code < 0x80) shown += static_cast<char>(c.code);
  EXPECT_EQ(shown, "50%100%");
}

TEST_F(MenuWindowTest, FadesAndLockMarkFollowTheEffects) {
  Menu({{1, "はい", 1, 0}, {2, "いいえ", 1, 0}});
  root_->AddChild(window_.get(), 110);
  window_->StartEffect("open");
  const struct {
    int t, alpha;
    bool running;
  } open[] = {{0, 0, true}, {250, 191, true}, {499, 254, true}, {500, 255, false}};
  for (const auto& row : open) {
    Step(100 + row.t);
    EXPECT_EQ(window_->Items()[0].button->GetAlpha(), row.alpha) << row.t;
    EXPECT_EQ(window_->IsEffectRunning(), row.running) << row.t;
    EXPECT_EQ(window_->Items()[1].button->IsSelected(), row.running) << row.t;
  }
  Step(700);
  // After the fade-in nothing locks the plates.
  EXPECT_FALSE(window_->Items()[0].button->IsSelected());

  window_->StartEffect("close");
  const struct {
    int t, alpha;
    bool running, visible;
  } close[] = {{0, 255, true, true}, {750, 63, true, true}, {1499, 0, true, true}, {1500, 0, false, false}};
  for (const auto& row : close) {
    Step(1000 + row.t);
    EXPECT_EQ(window_->Items()[0].button->GetAlpha(), row.alpha) << row.t;
    EXPECT_EQ(window_->Items()[0].button->IsVisible(), row.visible) << row.t;
    EXPECT_EQ(window_->Items()[0].button->IsSelected(), row.running) << row.t;
  }
}

TEST_F(MenuWindowTest, ClickPicksAndWritesTheId) {
  Menu({{7, "右へ", 1, 0}, {9, "左へ", 1, 0}});
  const int t = Open(100);
  EXPECT_EQ(Focus(), nullptr);  // no default: nothing has the focus
  // y 264 lies in the second plate (240 to 288), so id 9 is picked.
  Feed("10 move 400 264\n20 press left\n30 release left\n");
  int now = t;
  while (!window_->IsDecided() && now < t + 500) Step(now += 10);
  ASSERT_TRUE(window_->IsDecided());
  EXPECT_EQ(page_->GetLong("result/id")->Get(), 9);
  // Rebuilding forgets the decision.
  Menu({{1, "次", 1, 0}});
  EXPECT_FALSE(window_->IsDecided());
}

TEST_F(MenuWindowTest, DefaultChoiceTakesFocusAndEnterPicksIt) {
  Menu({{3, "一", 1, 0}, {4, "二", 1, 1}, {5, "三", 1, 0}});
  int t = Open(100);
  Step(t += 10);
  // The default, id 4, holds the focus one frame after the fade-in; Down then moves it to the
  // nearest plate below, id 5.
  EXPECT_EQ(Focus(), window_->Items()[1].button.get());
  Feed("10 key down Down\n30 key up Down\n100 key down Return\n120 key up Return\n");
  const int end = t + 500;
  while (!window_->IsDecided() && t < end) Step(t += 10);
  ASSERT_TRUE(window_->IsDecided());
  EXPECT_EQ(page_->GetLong("result/id")->Get(), 5);
}

TEST_F(MenuWindowTest, DisabledChoiceShowsItsCellAndCannotBePicked) {
  Menu({{1, "だめ", 2, 0}, {2, "よい", 1, 0}});
  int t = Open(100);
  Step(t += 10);
  // The disabled plate at y 180 shows the colour of cell 4.
  EXPECT_EQ(Pixel(400, 180 + 24), PlateColour(4) & 0xFFFFFFu);
  Feed("10 move 400 200\n20 press left\n30 release left\n");
  for (int i = 0; i < 10; ++i) Step(t += 10);
  EXPECT_FALSE(window_->IsDecided());
  // Without a pick, "result/id" is never written into the fresh page.
  EXPECT_EQ(page_->FindData("result/id"), nullptr);
}

TEST_F(MenuWindowTest, PlatesAreLockedWhileARequestRuns) {
  Menu({{1, "はい", 1, 0}, {2, "いいえ", 1, 0}});
  int t = Open(100);
  EXPECT_FALSE(window_->Items()[0].button->IsSelected());
  player_->busy = true;  // a quick save asking for confirmation, say
  Step(t += 10);
  // A running request locks every plate on the next frame and releases them on the frame after it
  // ends.
  EXPECT_TRUE(window_->Items()[0].button->IsSelected());
  EXPECT_TRUE(window_->Items()[1].button->IsSelected());
  player_->busy = false;
  Step(t += 10);
  EXPECT_FALSE(window_->Items()[0].button->IsSelected());
}

TEST_F(MenuWindowTest, EmptyMenuNeverDecides) {
  Menu({});
  EXPECT_TRUE(window_->Items().empty());
  int t = Open(100);
  for (int i = 0; i < 5; ++i) Step(t += 100);
  EXPECT_FALSE(window_->IsDecided());
  // A hidden default still yields no items.
  Menu({{1, "隠す", 0, 1}});
  EXPECT_TRUE(window_->Items().empty());
}

}  // namespace
