#include "adv/widgets/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "adv/widgets/system_fonts.h"
#include "presentation/image/load_bg.h"
#include "test_support/blocking_scene_test_env.h"
#include "test_support/demo_data_test_env.h"

namespace {

std::string Sj(const char* utf8) { return platform::ToSjis(utf8); }
std::uint32_t FrameColour(int) { return 0xFF203040u; }
std::uint32_t SmallFrameColour(int) { return 0xFF402010u; }
// Cell i of every button pattern: its state look.
std::uint32_t ButtonColour(int i) { return 0xFF000000u | std::uint32_t(0x30 + 0x20 * i) << 16 | 0x60; }

using BoxScene = BlockingScene<AvgWidgetTest>;

// The big notice frame 300 x 100 (text area 260 x 60, fixed borders 100 x 60), the small one
// 60 x 40 (text area 40 x 20), the question frame 320 x 120 (text area 280 x 40, Yes and No
// 80 x 30 near the bottom); text in 20-pixel cells with 5-pixel margins.

class MessageBoxTest : public BoxScene {
 protected:
  void SetUp() override {
    BoxScene::SetUp();
    const FontDecoration white = WhiteFace();
    maker_->RegisterFont(SysFont20, GridFont(20, 20, 16, 2).get(), &white);

    ref_ptr<IGBg> big = Picture("pic/parts/common/cmn_window.pgx", 1, 300, 100, FrameColour);
    Layer(big.get(), "%text", 0, BgRect{20, 20, 280, 80});
    Layer(big.get(), "%zoom", 0, BgRect{50, 30, 250, 70});
    ref_ptr<IGBg> small = Picture("pic/parts/common/cmn_window2.pgx", 1, 60, 40, SmallFrameColour);
    Layer(small.get(), "%text", 0, BgRect{10, 10, 50, 30});
    Layer(small.get(), "%zoom", 0, BgRect{15, 15, 45, 25});
    ref_ptr<IGBg> query = Picture("pic/parts/common/cmn_window_yesno.pgx", 1, 320, 120, FrameColour);
    Layer(query.get(), "%text", 0, BgRect{20, 10, 300, 50});
    Layer(query.get(), "%zoom", 0, BgRect{40, 40, 280, 60});
    Layer(query.get(), "%yes", 0, BgRect{40, 70, 120, 100});
    Layer(query.get(), "%no", 0, BgRect{200, 70, 280, 100});
    ref_ptr<IGBg> buttons = Picture("pic/parts/common/cmn_buttons.pgx", 6, 80, 180, ButtonColour);
    for (int n = 0; n < 6; ++n) Layer(buttons.get(), "%parts", n, BgRect{0, 30 * n, 80, 30 * n + 30});
  }
};

TEST_F(MessageBoxTest, QueryAnswersByMouseKeysAndCancel) {
  // Yes lies at (280, 305), No at (440, 305), both 80 x 30; the opening fade ends 330 ms after
  // the call.
  const struct {
    const char* what;
    int defaultButton;
    const char* script;
    bool answer;
  } table[] = {
      {"click on Yes", 0, "500 move 320 320\n510 press left\n530 release left", true},
      {"click on No", -1, "500 move 480 320\n510 press left\n530 release left", false},
      {"Enter on the default No", 0, "500 key down Return\n520 key up Return", false},
      {"Enter on the default Yes", 1, "500 key down Return\n520 key up Return", true},
      {"Left from No, then Enter", 0, "500 key down Left\n510 key up Left\n600 key down Return\n620 key up Return", true},
      {"Escape", 1, "500 key down Escape\n520 key up Escape", false},
      {"right click on Yes", 1, "500 move 320 320\n510 press right\n530 release right", false},
      {"Escape held past the fade", 1, "100 key down Escape\n400 key up Escape", false},
      {"Escape only during the fade", 1, "100 key down Escape\n150 key up Escape\n500 key down Return\n520 key up Return", true},
      {"click on Yes during the fade", -1, "50 move 330 315\n60 press left\n80 release left", true},
  };
  for (const auto& row : table) {
    bool answer = !row.answer;
    ASSERT_TRUE(Call(row.script, [&] { answer = AskYesNo(Sj("消しますか").c_str(), row.defaultButton, 100000, nullptr); }))
        << row.what;
    EXPECT_EQ(answer, row.answer) << row.what;
    Step(now_ += kFrameMs);
    EXPECT_EQ(FindChild<AvgCommonYesNo>(), nullptr) << row.what << ": the box stays in the tree";
  }
}

TEST_F(MessageBoxTest, QueryOpensCentredWithTheDefaultFocusedAndClosesAfterTheAnswer) {
  int openEnd = 0, answered = 0;
  std::vector<std::pair<int, int>> alphas;  // (time after the call, opacity)
  BgPoint corner{-1, -1};
  onFrame_ = [&] {
    AvgCommonYesNo* box = FindChild<AvgCommonYesNo>();
    if (!box || !box->IsVisible()) return;
    corner = BgPoint{int(box->GetPosition()->x), int(box->GetPosition()->y)};
    alphas.emplace_back(Since(), box->GetAlpha());
    if (!openEnd && !box->IsEffectRunning()) {
      openEnd = Since();
      // No holds the focus: its focused cell (2) shows.
      EXPECT_EQ(Pixel(440 + 40, 305 + 15), ButtonColour(2) & 0xFFFFFFu);
      EXPECT_EQ(Pixel(280 + 40, 305 + 15), ButtonColour(0) & 0xFFFFFFu);
      DumpScreen("message_box_query");
    }
    if (!answered && box->GetAnswer() != -1) answered = Since();
  };
  bool answer = true;
  ASSERT_TRUE(Call("500 key down Return\n520 key up Return", [&] { answer = AskYesNo(Sj("消しますか").c_str(), 0, 100000, nullptr); }));
  EXPECT_FALSE(answer);
  EXPECT_EQ(corner.x, 240);
  EXPECT_EQ(corner.y, 245);
  EXPECT_EQ(openEnd, 320);
  EXPECT_EQ(answered, 510);  // the box reads its buttons before they take the frame's input
  // The answered box holds for 200 ms, then fades out over 400 ms.
  for (const auto& [t, alpha] : alphas) {
    if (t < 20) EXPECT_EQ(alpha, 0) << t;
    if (t > answered && t <= answered + 210) EXPECT_EQ(alpha, 255) << t;
  }
  EXPECT_EQ(alphas.back().first, answered + 610);
  EXPECT_EQ(alphas.back().second, 0);

  onFrame_ = [&] {
    if (AvgCommonYesNo* box = FindChild<AvgCommonYesNo>(); box && box->IsVisible())
      corner = BgPoint{int(box->GetPosition()->x), int(box->GetPosition()->y)};
  };
  const BgPoint at{-30, 560};  // unclamped
  ASSERT_TRUE(Call("500 key down Escape\n520 key up Escape", [&] { answer = AskYesNo(Sj("消しますか").c_str(), 0, 100000, &at); }));
  EXPECT_EQ(corner.x, -30);
  EXPECT_EQ(corner.y, 560);
}

TEST_F(MessageBoxTest, QueryBoxGrowsWithItsText) {
  const struct {
    const char* text;
    int width, height;
  } table[] = {
      {"短い", 320, 110},                                    // 50 x 30: never narrower than the frame
      {"とても長い質問の文がここにあって幅を取ります", 490, 110},  // 22 cells: 450 + 40
      {"一行目\n二行目", 320, 140},  // 20 + 10 + 20 high: 120 + 60 - 40
  };
  for (const auto& row : table) {
    ref_ptr<AvgCommonYesNo> box(new AvgCommonYesNo);
    box->SetMessage(Sj(row.text).c_str());
    root_->AddChild(box.get(), 100000);
    Step(now_ += kFrameMs);
    EXPECT_EQ(box->GetSizePtr()->width, row.width) << row.text;
    EXPECT_EQ(box->GetSizePtr()->height, row.height) << row.text;
    box->Detach();
    Step(now_ += kFrameMs);
  }
}

TEST_F(MessageBoxTest, NoticeEndsByTimeInputOrItsCloseButton) {
  // The box lies at (400 - w / 2, 260 - h / 2); a kind-1 notice of this text is 170 x 110 with
  // its close button at (365, 265). The opening ends 310 ms after the call; the display time
  // counts from there and must be passed, not reached (finished in the frame after it reads
  // displayMs); the closing takes 210 ms more.
  const struct {
    const char* what;
    int kind, displayMs;
    const char* script;
    int returns;  // ms after the call
  } table[] = {
      {"time only", 0, 1000, "", 310 + 1000 + 10 + 210},
      {"a key", 0, 0, "800 key down A\n820 key up A", 800 + 210},
      {"a click", 0, 3000, "800 press left\n820 release left", 800 + 210},
      {"a key during the opening", 0, 3000, "100 key down A\n120 key up A", 310 + 3000 + 10 + 210},
      {"kind 1 ignores keys and other clicks", 1, 3000, "800 key down A\n820 key up A\n900 move 100 100\n910 press left\n920 release left", 310 + 3000 + 10 + 210},
      {"kind 1 closes by its button", 1, 0, "790 move 400 280\n800 press left\n820 release left", 800 + 210},
  };
  for (const auto& row : table) {
    ASSERT_TRUE(Call(row.script, [&] { ShowNotice(Sj("保存しました").c_str(), row.kind, row.displayMs, 300); })) << row.what;
    EXPECT_EQ(Since(), row.returns) << row.what;
    Step(now_ += kFrameMs);
    EXPECT_EQ(FindChild<AvgCommonMsgBox>(), nullptr) << row.what << ": the box stays in the tree";
  }
}

TEST_F(MessageBoxTest, NoticeAnnouncesTheEndOfItsDisplayTime) {
  // A quick-save notice on an otherwise still screen must go away on time: while it is shown it
  // announces the moment its time is passed (opening ends at 310 ms, 1000 ms on, plus 1); a
  // notice without a time limit announces nothing.
  for (int displayMs : {1000, 0}) {
    std::vector<int> announced;
    onFrame_ = [&] {
      std::uint32_t due = 0;
      // The key that ends the untimed one, held, announces its own repeat, due after 2000 ms.
      if (TakeNextChange(&due) && static_cast<int>(due - kStart) - callTime_ < 2000)
        announced.push_back(static_cast<int>(due - kStart) - callTime_);
    };
    TakeNextChange(nullptr);
    ASSERT_TRUE(Call(displayMs == 0 ? "2000 key down A\n2020 key up A" : "",
                     [&] { ShowNotice(Sj("保存しました").c_str(), 0, displayMs, 300); }));
    onFrame_ = nullptr;
    if (displayMs == 0) {
      EXPECT_TRUE(announced.empty());
      continue;
    }
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.size(), 101u);  // after each of its frames from 310 ms to 1310 ms
    for (int due : announced) EXPECT_EQ(due, 310 + displayMs + 1);
  }
}

TEST_F(MessageBoxTest, NoticeFadesAndIsPlacedAroundItsCentre) {
  std::vector<std::pair<int, int>> alphas;
  BgPoint corner{-1, -1};
  bool dumped = false;
  onFrame_ = [&] {
    AvgCommonMsgBox* box = FindChild<AvgCommonMsgBox>();
    if (!box) return;
    corner = BgPoint{int(box->GetPosition()->x), int(box->GetPosition()->y)};
    alphas.emplace_back(Since(), box->GetAlpha());
    // Locked while it opens and once it closes.
    if (!dumped) EXPECT_EQ(box->IsSelected(), box->IsEffectRunning()) << Since();
    if (!dumped && !box->IsEffectRunning()) {
      dumped = true;
      DumpScreen("message_box_notice");
      EXPECT_EQ(Pixel(400, 240), FrameColour(0) & 0xFFFFFFu);
    }
    if (Since() > 830) EXPECT_TRUE(box->IsSelected());
  };
  ASSERT_TRUE(Call("", [&] { ShowNotice(Sj("保存しました").c_str(), 0, 500, 300); }));
  // 130 x 30 of text in the big frame: 170 x 70.
  EXPECT_EQ(corner.x, 400 - 85);
  EXPECT_EQ(corner.y, 260 - 35);
  const std::pair<int, int> expected[] = {{10, 0}, {160, 127}, {300, 246}, {310, 255}, {830, 255}, {930, 127}, {1030, 0}};
  for (const auto& e : expected) EXPECT_NE(std::find(alphas.begin(), alphas.end(), e), alphas.end()) << e.first;
}

TEST_F(MessageBoxTest, NoticeFrameFollowsTheText) {
  const struct {
    std::string text;
    int kind, width, height;
  } table[] = {
      {Sj("保存しました"), 0, 40 + 130, 40 + 30},
      {"A", 0, 20 + 20, 20 + 30},  // below the big frame's fixed borders: the small frame
      {Sj("長") + std::string(40, 'x') + Sj("い文がここで折り返されて二行になります"), 0, 40 + 700, 40 + 60},  // two lines with their gap
      {Sj("保存しました"), 1, 40 + 130, 80 + 30},
  };
  for (const auto& row : table) {
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetMessage(row.text.c_str());
    box->Create(row.kind);
    EXPECT_EQ(box->GetBoxWidth(), row.width) << row.text;
    EXPECT_EQ(box->GetBoxHeight(), row.height) << row.text;
    EXPECT_EQ(box->GetCloseButton() != nullptr, row.kind == 1) << row.text;
  }
}

TEST_F(MessageBoxTest, PatternButtonTipIsItsOwn) {
  ref_ptr<IGBg> sheet = LoadBg("pic/parts/common/cmn_buttons.pgx", 5);
  ref_ptr<PatternButton> button(new PatternButton(sheet.get(), 1, VESK_BUTTON_PUSH, false));
  EXPECT_EQ(button->GetTipText(0), nullptr);
  button->SetTipText("tip");
  EXPECT_STREQ(button->GetTipText(0), "tip");
  EXPECT_STREQ(button->GetTipText(99), "tip");
  button->SetTipText(nullptr);
  EXPECT_EQ(button->GetTipText(0), nullptr);
  EXPECT_EQ(button->GetSizePtr()->width, 80);
  EXPECT_EQ(button->GetSizePtr()->height, 30);
  ASSERT_NE(button->GetKeyNavigation(), nullptr);
  EXPECT_EQ(button->GetKeyNavigation()->left, kNavSearch);
}

class DemoMessageBoxTest : public BlockingScene<DemoDataTest> {
 protected:
  void SetUp() override {
    BlockingScene::SetUp();
    if (!root_) return;
    const FontDecoration white = WhiteFace();
    maker_->RegisterFont(SysFont20, GridFont(20, 20, 16, 2).get(), &white);
  }
};

// The boxes on the demo's own pictures, looked at in the dumps.
TEST_F(DemoMessageBoxTest, BoxesOnTheDemoPictures) {
  std::vector<BgPoint> yesNo;
  bool dumped = false;
  onFrame_ = [&] {
    AvgCommonYesNo* box = FindChild<AvgCommonYesNo>();
    if (!dumped && box && box->IsVisible() && !box->IsEffectRunning()) {
      dumped = true;
      DumpScreen("demo_message_box_query");
      for (VeskBasicButton* b : {box->GetYesButton(), box->GetNoButton()}) {
        yesNo.push_back(BgPoint{int(box->GetPosition()->x + b->GetPosition()->x) + b->GetSizePtr()->width / 2,
                                int(box->GetPosition()->y + b->GetPosition()->y) + b->GetSizePtr()->height / 2});
        EXPECT_NE(Pixel(yesNo.back().x, yesNo.back().y), 0u);
      }
    }
  };
  bool answer = false;
  ASSERT_TRUE(Call("500 key down Left\n510 key up Left\n600 key down Return\n620 key up Return",
                   [&] { answer = AskYesNo(Sj("タイトルに戻りますか？").c_str(), 0, 100000, nullptr); }));
  EXPECT_TRUE(answer);
  ASSERT_EQ(yesNo.size(), 2u);
  EXPECT_LT(yesNo[0].x, yesNo[1].x);

  dumped = false;
  onFrame_ = [&] {
    AvgCommonMsgBox* box = FindChild<AvgCommonMsgBox>();
    if (!dumped && box && !box->IsEffectRunning()) {
      dumped = true;
      DumpScreen("demo_message_box_notice");
      EXPECT_NE(Pixel(400, 260), 0u);
    }
  };
  ASSERT_TRUE(Call("", [&] { ShowNotice(Sj("クイックセーブしました").c_str(), 1, 1000, 300); }));
  EXPECT_TRUE(dumped);
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
}

}  // namespace
