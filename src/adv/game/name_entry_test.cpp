#include "adv/game/name_entry.h"

#include <gtest/gtest.h>

#include "adv/game/director.h"
#include "adv/game/name_dialog.h"
#include "platform/sjis.h"
#include "test_support/game_screen_test_env.h"

namespace {

using platform::ToSjis;
using platform::ToUtf8;

class NameEntryTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    StoredDialogNames() = {};
    // The prompt's frame (W 300 x H 120) and its button sheet of nine parts in six cells.
    ref_ptr<IGBg> frame = Picture("pic/parts/common/cmn_window_yesno.pgx", 1, 300, 120,
                                  [](int) { return 0xFF203040u; });
    Layer(frame.get(), "%text", 0, {20, 15, 280, 55});
    Layer(frame.get(), "%zoom", 0, {30, 30, 270, 60});
    Layer(frame.get(), "%yes", 0, {40, 75, 130, 105});
    Layer(frame.get(), "%no", 0, {170, 75, 260, 105});
    ref_ptr<IGBg> sheet = Picture("pic/parts/common/cmn_buttons.pgx", 6, 90, 270,
                                  [](int i) { return 0xFF808080u + 0x202020u * static_cast<std::uint32_t>(i); });
    for (int n = 0; n < 9; ++n) Layer(sheet.get(), "%parts", n, {0, 30 * n, 90, 30 * n + 30});
  }
  void TearDown() override {
    StoredDialogNames() = {};
    GameScreenTest::TearDown();
  }
  // The dialog as RunNameEntry opens it, marked open in the system database.
  AvgNameDialog* Open() {
    const std::int32_t handle = OpenNameDialog();
    EXPECT_NE(handle, 0);
    System()->GetLong("win_dialog/active")->Set(1);
    System()->GetLong("win_dialog/hwnd")->Set(handle);
    GameFrame();
    return CurrentNameDialog();
  }
  void Play(const std::string& script) {
    Feed(script.c_str());
    for (int i = 0; i < 4; ++i) GameFrame();
  }
  std::string Field(AvgNameDialog* d, AvgNameDialog::Item item) { return ToUtf8(d->FieldText(item)); }
};

// Every way out of the OK button: what is stored, what the fields show, which warning is open.
TEST_F(NameEntryTest, OkChecksTheNamesBeforeTakingThem) {
  const std::string ok = Key("Return");
  struct Case {
    const char* family;
    const char* given;
    bool closed;
    const char* warning;  // caption, empty for none
    const char* shownFamily;
    const char* shownGiven;
  } cases[] = {
      {"やまだ", "あかり", true, "", "やまだ", "あかり"},
      {"やまだ", "あかb", false, "半角文字が含まれています", "みやの", "ともる"},
      {"やまだ", "あか\U0001F600", false, "半角文字が含まれています", "みやの", "ともる"},
      {"やま＠", "あかり", false, "使用できない記号です", "みやの", "ともる"},
      {"やまだ", "≫あ", false, "使用できない記号です", "みやの", "ともる"},
      {"やまだ", "こさよ", false, "使用できない名前です", "みやの", "ともる"},
      {"ななし", "あかり", false, "使用できない名前です", "みやの", "ともる"},
      {"やまだやま", "あかり", false, "制限文字数を超えています", "やまだ", "あかり"},
      {"やまだ", "あかりちゃん", false, "制限文字数を超えています", "やまだ", "あかり"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + c.given);
    StoredDialogNames() = {ToSjis("ともる"), ToSjis("みやの")};
    AvgNameDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(backend_.IsTextInputOn());
    // Each field starts with the stored name; the caret ends it, Backspace takes it back.
    std::string script;
    for (int i = 0; i < 3; ++i) script += Key("Backspace");
    script += std::string("0 text ") + c.family + "\n" + Key("Tab");
    for (int i = 0; i < 3; ++i) script += Key("Backspace");
    script += std::string("0 text ") + c.given + "\n" + ok;
    Play(script);
    EXPECT_EQ(d->IsClosed(), c.closed);
    EXPECT_EQ(ToUtf8(d->WarningCaption()), c.warning);
    EXPECT_EQ(Field(d, AvgNameDialog::FAMILY), c.shownFamily);
    EXPECT_EQ(Field(d, AvgNameDialog::GIVEN), c.shownGiven);
    const bool tooLong = std::string(c.warning) == "制限文字数を超えています";
    if (c.closed) {
      EXPECT_EQ(ToUtf8(StoredDialogNames().family), c.family);
      EXPECT_EQ(ToUtf8(StoredDialogNames().given), c.given);
    } else {
      DumpScreen(std::string("name_dialog_warning_") + (tooLong ? "length" : "refusal") + ".png");
      EXPECT_EQ(ToUtf8(StoredDialogNames().given), "ともる");
      // The warning is modal: typing goes nowhere until it is answered, then OK again.
      Play("0 text を\n" + ok);
      EXPECT_EQ(d->WarningCaption(), "");
      EXPECT_EQ(Field(d, AvgNameDialog::GIVEN), c.shownGiven);
      Play(ok);
      // A shortened name is taken by the second OK; the last accepted names are taken again.
      EXPECT_TRUE(d->IsClosed());
      EXPECT_EQ(ToUtf8(StoredDialogNames().family), c.shownFamily);
      EXPECT_EQ(ToUtf8(StoredDialogNames().given), c.shownGiven);
    }
    if (!d->IsClosed()) Play(Key("Escape"));
    RunNameDialogLoop();
    EXPECT_EQ(CurrentNameDialog(), nullptr);
    EXPECT_EQ(FindOnRoot<AvgNameDialog>(), nullptr);
    EXPECT_FALSE(backend_.IsTextInputOn());
  }
}

TEST_F(NameEntryTest, KeysActAsInADialog) {
  AvgNameDialog* d = Open();
  ASSERT_NE(d, nullptr);
  // Both fields empty: OK is disabled, so Tab skips it and Return does nothing.
  EXPECT_FALSE(d->IsOkEnabled());
  Play(Key("Tab") + Key("Tab"));
  EXPECT_EQ(d->FocusedItem(), AvgNameDialog::CANCEL);
  Play(Key("Tab") + "0 text かな\n" + Key("Left") + Key("Backspace") + "0 text ひ\n" + Key("Return"));
  EXPECT_EQ(Field(d, AvgNameDialog::FAMILY), "ひな");
  EXPECT_EQ(d->Caret(AvgNameDialog::FAMILY), 1);
  EXPECT_FALSE(d->IsClosed());
  // Shift is read as it stands when the Tab arrives: it is let go a frame later.
  Play("0 key down LeftShift\n" + Key("Tab") + "40 key up LeftShift\n");
  EXPECT_EQ(d->FocusedItem(), AvgNameDialog::CANCEL);
  Play("0 text む\n" + Key("Tab"));  // no field has the focus: the text goes nowhere
  EXPECT_EQ(Field(d, AvgNameDialog::FAMILY), "ひな");
  EXPECT_EQ(d->FocusedItem(), AvgNameDialog::FAMILY);
  Play(Key("Tab") + "0 text た\n" + Key("Tab"));
  EXPECT_TRUE(d->IsOkEnabled());
  EXPECT_EQ(d->FocusedItem(), AvgNameDialog::OK);
  // Escape is Cancel: the dialog goes and the stored names stay.
  Play(Key("Escape"));
  EXPECT_TRUE(d->IsClosed());
  EXPECT_EQ(StoredDialogNames().family, "");
  RunNameDialogLoop();
}

TEST_F(NameEntryTest, TheCompositionShowsUnderlinedAtTheCaret) {
  AvgNameDialog* d = Open();
  ASSERT_NE(d, nullptr);
  Play("0 text あ\n");
  const platform::Rect before = backend_.TextInputRect();
  Play("0 compose かん\n");
  DumpScreen("name_dialog_composition.png");
  // The caret and the input method's rectangle follow the composition; nothing is typed yet.
  EXPECT_GT(backend_.TextInputRect().left, before.left);
  EXPECT_EQ(Field(d, AvgNameDialog::FAMILY), "あ");
  // The underline is the one row below the glyphs' ink (rows 65 to 76 of the dialog).
  const BgRect field = AvgNameDialog::ItemRect(AvgNameDialog::FAMILY);
  const Vec3f* at = d->GetPosition();
  // Left of the caret, which stands after the composition.
  auto whiteOnRow = [&](int y) {
    int n = 0;
    for (int x = field.left + 3; x < backend_.TextInputRect().left - static_cast<int>(at->x); ++x)
      n += Pixel(static_cast<int>(at->x) + x, static_cast<int>(at->y) + y) == 0xFFFFFF;
    return n;
  };
  EXPECT_EQ(whiteOnRow(79), 32);  // two full-width characters of 16 pixels
  Play("0 compose\n0 text かん\n");
  EXPECT_EQ(whiteOnRow(79), 0);
  EXPECT_EQ(Field(d, AvgNameDialog::FAMILY), "あかん");
  // In a window that shows the screen twice as large behind an 80-pixel bar, the input
  // method's rectangle is in the window's pixels.
  const platform::Rect plain = backend_.TextInputRect();
  const BgRect client{80, 0, 1680, 1200}, view{0, 0, 800, 600};
  root_->SetScreenRects(&client, &view);
  Play(Key("Home") + Key("End"));
  EXPECT_EQ(backend_.TextInputRect().left, 80 + 2 * plain.left);
  EXPECT_EQ(backend_.TextInputRect().top, 2 * plain.top);
  EXPECT_EQ(backend_.TextInputRect().bottom, 2 * plain.bottom);
  Play(Key("Escape"));
  RunNameDialogLoop();
}

// The whole entry as a player goes through it: change, a refused name, a name taken, accepted;
// then the defaults chosen and accepted.
TEST_F(NameEntryTest, ChangedNameIsStoredAndTheDefaultsSwitchItOff) {
  Local()->GetString("namemod/default/first")->Set(ToSjis("ともる").c_str());
  Local()->GetString("namemod/default/last")->Set(ToSjis("みやの").c_str());
  std::vector<std::string> prompts;
  int step = 0;
  const int buttons[] = {1, 0, 2, 0};  // change, accept, default, accept
  bool dialogScripted = false;
  onFrame_ = [&] {
    if (AvgNameDialog* d = CurrentNameDialog()) {
      if (d->IsClosed() || !backend_.ScriptDone() || dialogScripted) return;
      dialogScripted = true;
      // A half-width letter, the warning's OK clicked, then the name typed again and OK clicked.
      auto click = [&](int t, const BgRect& r) {
        const int x = static_cast<int>(d->GetPosition()->x) + r.left + 5;
        const int y = static_cast<int>(d->GetPosition()->y) + r.top + 5;
        return std::to_string(t) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" + std::to_string(t + 16) +
               " press left\n" + std::to_string(t + 32) + " release left\n";
      };
      Feed(("0 text やまだ\n" + Key("Tab") + "0 text a\n" + Key("Return") + click(100, AvgNameDialog::WarningOkRect()) +
            click(200, AvgNameDialog::ItemRect(AvgNameDialog::FAMILY)) + "300 text やまだ\n" + "300 key down Tab\n" +
            "300 key up Tab\n300 text ひかり\n" + click(400, AvgNameDialog::ItemRect(AvgNameDialog::OK)))
               .c_str());
      return;
    }
    NameEnteryQueryWindow* w = FindOnRoot<NameEnteryQueryWindow>();
    if (!w || w->GetAnswer() != 3 || w->IsEffectRunning() || !w->IsVisible() || !backend_.ScriptDone() || step >= 4)
      return;
    DumpScreen("name_prompt_" + std::to_string(step) + ".png");
    VeskBasicButton* b = w->GetButton(buttons[step++]);
    const Vec3f* p = w->GetPosition();
    const Vec3f* q = b->GetPosition();
    ClickAt(static_cast<int>(p->x + q->x) + 10, static_cast<int>(p->y + q->y) + 10);
  };
  ref_ptr<AvgDirector> director(new AvgDirector(false));
  EXPECT_TRUE(director->RunNameEntry());
  EXPECT_EQ(step, 2);
  EXPECT_EQ(Local()->GetLong("namemod/enable")->Get(), 1);
  EXPECT_EQ(ToUtf8(Local()->GetString("namemod/current/last")->Get()), "やまだ");
  EXPECT_EQ(ToUtf8(Local()->GetString("namemod/current/first")->Get()), "ひかり");
  EXPECT_EQ(ToUtf8(Global()->GetString("namemod/last_enter/last")->Get()), "やまだ");
  EXPECT_EQ(ToUtf8(Global()->GetString("namemod/last_enter/first")->Get()), "ひかり");
  GameFrame();
  EXPECT_EQ(System()->GetLong("win_dialog/active")->Get(), 0);
  EXPECT_EQ(System()->GetLong("win_dialog/hwnd")->Get(), 0);
  EXPECT_EQ(FindOnRoot<NameEnteryQueryWindow>(), nullptr);

  // The next entry starts from the name entered last; the defaults switch the name off and
  // leave the entered one where it was.
  EXPECT_TRUE(director->RunNameEntry());
  EXPECT_EQ(step, 4);
  EXPECT_EQ(Local()->GetLong("namemod/enable")->Get(), 0);
  EXPECT_EQ(ToUtf8(Global()->GetString("namemod/last_enter/first")->Get()), "ひかり");
  EXPECT_EQ(ToUtf8(Local()->GetString("namemod/current/first")->Get()), "ひかり");
}

}  // namespace
