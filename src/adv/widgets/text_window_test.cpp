#include "adv/widgets/text_window.h"

#include <gtest/gtest.h>

#include <set>

#include "test_support/avg_widget_test_env.h"

namespace {

// Scenario text and speaker keys are written as UTF-8 here and converted, because the window
// compares and draws them in Shift JIS.
std::string Sj(const char* utf8) { return platform::ToSjis(utf8); }
// Each cell index gives its own opaque colour, so a pixel or a source rectangle shows which cell
// is drawn; for example, `Frames(0)` is 0xFF003040.
std::uint32_t Frames(int i) { return 0xFF000000u | std::uint32_t(0x30 + 0x30 * i) << 8 | 0x40; }
std::uint32_t Plates(int i) { return 0xFF800000u | std::uint32_t(0x20 * i); }
std::uint32_t Cursor(int i) { return 0xFFF0F000u | std::uint32_t(i); }

class TextWindowTest : public AvgWidgetTest {
 protected:
  void SetUp() override {
    AvgWidgetTest::SetUp();
    // The four part rectangles set here are the placements the window reads from this picture; the
    // text rectangle's origin (40, 460) is the origin that the pixel test adds to the text's end
    // position.
    ref_ptr<IGBg> layout = Picture("pic/parts/frame/textframe.pgx", 1, 8, 8, Frames);
    Layer(layout.get(), "%name", 0, BgRect{40, 408, 240, 428});
    Layer(layout.get(), "%namewin_pos", 0, BgRect{30, 400, 270, 436});
    Layer(layout.get(), "%text", 0, BgRect{40, 460, 760, 580});
    Layer(layout.get(), "%textwin_pos", 0, BgRect{0, 440, 800, 600});
    Picture("pic/parts/frame/textwin.pgx", 4, 800, 160, Frames);
    Picture("pic/parts/frame/namewin.pgx", 4, 240, 36, Plates);
    Picture("parts/frame/waitcur.pgx", 6, 16, 16, Cursor);
    // A null director is allowed by the constructor, so the window runs without a stage.
    window_ = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(nullptr));
    root_->AddChild(window_.get(), 100);
    // One frame at time 0 runs before any test, so later steps start from a window that has
    // already been laid out once.
    Step(0);
  }
  void TearDown() override {
    // The window is released before the environment that holds its pictures and root is torn down.
    window_.Reset();
    AvgWidgetTest::TearDown();
  }
  void SetGlobal(const char* path, const char* value) { Global()->GetString(path)->Set(value); }
  // The frame's cells are 800 pixels wide, the width given to the frame picture above, so the left
  // edge of the source rectangle divided by 800 is the cell index; for example, a left edge of
  // 1600 is cell 2.
  std::int32_t FrameCell() {
    BgRect r{0, 0, 0, 0};
    window_->Frame()->GetSourceRect(&r);
    return r.left / 800;
  }
  std::int32_t PlateCell() {
    BgRect r{0, 0, 0, 0};
    window_->NameWindow()->Plate()->GetSourceRect(&r);
    return r.left / 240;
  }
  // The style index whose fonts the page text and the name use, -1 when they disagree.
  int Style() {
    const GUID text = window_->PageText()->GetCurrentAttrib().fontSet.mainFontId;
    const GUID name = window_->NameText()->GetCurrentAttrib().fontSet.mainFontId;
    // The style is found by the page text's font first, and the name font must match the same
    // index; if the text uses style 2's font but the name uses style 3's, the result is -1.
    for (int i = 0; i < kSpeakerStyleCount; ++i)
      if (text == TextFontIds[i]) return name == NameFontIds[i] ? i : -1;
    return -1;
  }

  ref_ptr<AVG_TextWindow> window_;
};

TEST(TextFontIds, RegistryKeysDiffer) {
  // Every font id in all three tables and the single ids must hash differently from each other and
  // from the two system fonts; `insert(...).second` is false on a repeat, and the streamed index
  // names the row.
  std::set<std::uint32_t> keys{GuidHash(FONTID_System16), GuidHash(FONTID_System10)};
  for (int i = 0; i < kSpeakerStyleCount; ++i)
    for (const GUID* table : {TextFontIds, NameFontIds, RubyFontIds}) EXPECT_TRUE(keys.insert(GuidHash(table[i])).second) << i;
  for (const GUID& id : {TextShadowFontId, RubyShadowFontId, ChoiceFontId}) EXPECT_TRUE(keys.insert(GuidHash(id)).second);
}

TEST_F(TextWindowTest, SpeakerKeysSelectStyles) {
  const struct {
    const char* key;
    int style;
  } table[] = {
      {"", 0},
      {"真白", 1},
      {"小夜", 2},
      {"灯", 3},
      {"紬", 4},
      {"詩織", 5},
      {"千景", 6},
      {"真白＠小夜", 13},  // "＠" wins over a speaker's name
      {"＠", 13},
      {"航平", 8},
      {"航", 8},  // a fragment of one of the group's names
      {"透、陽", 8},
      {"真", 7},  // a fragment of a speaker's name is another speaker
      {"見知らぬ人", 7},
      {"Mashiro", 7},
  };
  // An empty key is narration, an exact name is its own style, any key holding "＠" is the shared
  // voice, a group name or a fragment or list of group names is the group, and anything else is
  // "other".
  for (const auto& row : table) EXPECT_EQ(AVG_TextWindow::SpeakerStyleOf(Sj(row.key).c_str()), row.style) << row.key;
}

TEST_F(TextWindowTest, SpeakerOpensPlateAndStylesBothTexts) {
  IGCDBNode* viewpoint = System()->GetNode("avg/viewpoint");
  const struct {
    const char* name;
    const char* key;
    int frameType, person;
    int style;
    bool plate;
  } table[] = {
      {"小夜", "", 0, 0, 2, true},           // styled by the name
      {"謎の声", "千景", 0, 3, 6, true},     // by the key
      {"", "", 0, 3, 0, false},              // narration
      {"", "", 1, 3, 3, false},              // the viewpoint person
      {"", "", 1, 4, 4, false},
      {"", "", 1, 5, 0, false},
      {"", "", 1, -1, 0, false},
      {"", "灯", 0, 0, 0, false},            // no name: the key does not style
  };
  int t = 10;
  for (const auto& row : table) {
    viewpoint->GetLong("frametype")->Set(row.frameType);
    viewpoint->GetLong("person")->Set(row.person);
    window_->SetSpeaker(Sj(row.name).c_str(), Sj(row.key).c_str());
    // Ending the plate's effect at once lets the two steps that follow settle both the fonts and
    // the plate's shown state.
    window_->NameWindow()->EndEffect(3);
    Step(t += 10);
    Step(t += 10);
    EXPECT_EQ(Style(), row.style) << row.name << "/" << row.key;
    EXPECT_EQ(window_->NameWindow()->IsShown(), row.plate) << row.name;
    EXPECT_TRUE(window_->Frame()->IsVisible());
  }
}

// Each step of the setting is worth 80 from a base of 175; -3 gives -65, which is clamped to 0,
// and 2 gives 335, which is clamped to 255. A value too large to read gives 255, and "x" reads as
// 0, giving 175.
TEST_F(TextWindowTest, WindowAlphaSettingIsClamped) {
  const struct {
    const char* value;
    int alpha;
  } table[] = {{"1", 255}, {"0", 175}, {"-1", 95}, {"-2", 15}, {"-3", 0}, {"2", 255}, {"99999999999", 255}, {"x", 175}};
  for (const auto& row : table) {
    SetGlobal("/config/screen/textwindow_alpha", row.value);
    window_->ApplyAlpha();
    EXPECT_EQ(window_->Frame()->GetAlpha(), row.alpha) << row.value;
    EXPECT_EQ(window_->NameWindow()->GetTargetAlpha(), row.alpha) << row.value;
  }
  // Stored as another kind, or missing: unchanged.
  Global()->RemoveData("/config/screen/textwindow_alpha");
  Global()->GetLong("/config/screen/textwindow_alpha")->Set(1);
  window_->ApplyAlpha();
  EXPECT_EQ(window_->Frame()->GetAlpha(), 175);
  Global()->RemoveData("/config/screen/textwindow_alpha");
  window_->ApplyAlpha();
  EXPECT_EQ(window_->Frame()->GetAlpha(), 175);
}

TEST_F(TextWindowTest, ViewpointHeroineViewAndToolbarPinChangeTheFrame) {
  IGCDBNode* viewpoint = System()->GetNode("avg/viewpoint");
  const struct {
    int frameType;
    int cell;
  } viewpoints[] = {{1, 1}, {2, 1}, {0, 0}, {-1, 0}, {1, 1}, {0, 0}};
  int t = 10;
  for (const auto& row : viewpoints) {
    viewpoint->GetLong("frametype")->Set(row.frameType);
    Step(t += 10);
    EXPECT_EQ(FrameCell(), row.cell) << row.frameType;
    EXPECT_EQ(PlateCell(), row.cell) << row.frameType;
  }

  SetGlobal("/config/screen/textwindow", "window3");
  window_->ApplyConfig();
  EXPECT_EQ(FrameCell(), 2);
  // The heroine view takes cell 3 over the chosen window kind, and clearing it brings the chosen
  // kind back.
  Local()->GetLong("/Ostera/HeroineView")->Set(1);
  window_->ApplyConfig();
  EXPECT_EQ(FrameCell(), 3);
  Local()->GetLong("/Ostera/HeroineView")->Set(0);
  window_->ApplyConfig();
  EXPECT_EQ(FrameCell(), 2);  // the chosen kind again
  Local()->GetLong("/Ostera/HeroineView")->Set(1);
  window_->ApplyConfig();
  EXPECT_EQ(FrameCell(), 3);
  Local()->GetLong("/Ostera/HeroineView")->Set(0);
  SetGlobal("/config/screen/textwindow", "window9");  // unknown: the cell stays
  window_->ApplyConfig();
  EXPECT_EQ(FrameCell(), 3);

  // Fixing the toolbar lifts the content by 14 pixels on the next frame, and "free" puts it back
  // at 0.
  SetGlobal("/config/screen/toolbar_fix", "fix");
  Step(t += 10);
  EXPECT_EQ(window_->Content()->GetPosition()->y, -14);
  SetGlobal("/config/screen/toolbar_fix", "free");
  Step(t += 10);
  EXPECT_EQ(window_->Content()->GetPosition()->y, 0);
}

TEST_F(TextWindowTest, TextEffectTypesUntilCompleteOrEndRequest) {
  window_->SetSpeaker(Sj("真白").c_str(), "");
  window_->SetText(Sj("あいうえおかきくけこ").c_str());
  window_->StartEffect("text_effect");
  Step(100);
  Step(200);
  EXPECT_TRUE(window_->IsEffectRunning());
  EXPECT_FALSE(window_->PageText()->IsShowComplete());
  int t = 200;
  while (window_->IsEffectRunning() && t < 20000) Step(t += 100);
  EXPECT_TRUE(window_->PageText()->IsShowComplete());
  EXPECT_LT(t, 20000);

  // An end request shows the whole page in the next frame.
  window_->ClearText();
  window_->SetText(Sj("さしすせそたちつてと").c_str());
  window_->StartEffect("text_effect");
  // The end request is made before any frame has run, and one step is enough to finish the page.
  window_->EndEffect(3);
  Step(t += 10);
  EXPECT_FALSE(window_->IsEffectRunning());
  EXPECT_TRUE(window_->PageText()->IsShowComplete());

  // While the backlog is active a page being typed is completed at once.
  Local()->GetLong("/system/history/active")->Set(1);
  window_->ClearText();
  window_->SetText(Sj("なにぬねのはひふへほ").c_str());
  window_->StartEffect("text_effect");
  Step(t += 10);
  Step(t += 10);
  EXPECT_TRUE(window_->PageText()->IsShowComplete());
  EXPECT_FALSE(window_->IsEffectRunning());
}

TEST_F(TextWindowTest, OtherEffectsEndAtOnce) {
  // "wobble" is an effect name the window does not handle, and it ends within the same single step
  // as "open" and "close".
  for (const char* effect : {"open", "close", "wobble"}) {
    window_->StartEffect(effect);
    Step(10);
    EXPECT_FALSE(window_->IsEffectRunning()) << effect;
  }
}

TEST_F(TextWindowTest, WaitCursorFollowsTheEndOfTheText) {
  window_->SetSpeaker("", "");
  window_->SetText(Sj("あいう").c_str());
  window_->SetWaitMark(1);
  window_->StartEffect("text_effect");
  window_->EndEffect(3);
  Step(10);
  Step(20);
  // The wait mark is read back unchanged after the effect, and the cursor sits exactly at the text
  // sprite's end position.
  EXPECT_EQ(window_->GetWaitMark(), 1);
  EXPECT_TRUE(window_->WaitCursor()->IsVisible());
  const BgPoint end = window_->PageText()->GetEndPosition();
  EXPECT_GT(end.x, 0);
  EXPECT_EQ(window_->WaitCursor()->GetPosition()->x, end.x);
  EXPECT_EQ(window_->WaitCursor()->GetPosition()->y, end.y);
  window_->SetWaitMark(0);
  // Clearing the mark hides the cursor at once, without a frame.
  EXPECT_FALSE(window_->WaitCursor()->IsVisible());
}

TEST_F(TextWindowTest, ChangedFontRedrawsThePageAtOnce) {
  window_->SetSpeaker(Sj("紬").c_str(), "");
  window_->SetText(Sj("あいうえお").c_str());
  window_->StartEffect("text_effect");
  Step(10);
  EXPECT_FALSE(window_->PageText()->IsShowComplete());

  // An unchanged configuration must not redraw, so typing goes on.
  window_->ApplyConfig();  // nothing changed: still typing
  EXPECT_FALSE(window_->PageText()->IsShowComplete());

  SetGlobal("config/screen/textsize_adj", "3");
  window_->ApplyConfig();
  EXPECT_TRUE(window_->PageText()->IsShowComplete());
  // The redraw completes the page, applies the new character interval, and keeps the speaker's
  // style 4.
  EXPECT_EQ(window_->PageText()->GetCharInterval(), 50);
  EXPECT_EQ(Style(), 4);
  // The page holds the text once, not twice.
  std::size_t glyphs = 0;
  // Since `SetText` appends, redrawing from the remembered text must replace the page; 5 non-break
  // cells show the five characters are there once.
  for (const VeskTextCell& c : window_->PageText()->Cells())
    if (!(c.flags & VESK_CELL_BREAK)) ++glyphs;
  EXPECT_EQ(glyphs, 5u);
}

TEST_F(TextWindowTest, FitsReportOverflow) {
  window_->SetSpeaker(Sj("千景").c_str(), "");
  window_->SetText(Sj("あいう").c_str());
  EXPECT_TRUE(window_->TextFits());
  EXPECT_TRUE(window_->NameFits());
  window_->ClearText();
  std::string page;
  for (int i = 0; i < 200; ++i) page += Sj("あ");
  window_->SetText(page.c_str());
  // The speaker is named after the long page is set, so both overflow checks see the latest
  // content.
  window_->SetSpeaker(Sj("とてもとてもとても長い長い名前の人").c_str(), "");
  EXPECT_FALSE(window_->TextFits());
  EXPECT_FALSE(window_->NameFits());
}

TEST_F(TextWindowTest, HiddenPageKeepsTheFrameAndClosesThePlate) {
  window_->SetSpeaker(Sj("灯").c_str(), "");
  window_->NameWindow()->EndEffect(3);
  Step(10);
  Step(20);
  ASSERT_TRUE(window_->NameWindow()->IsShown());
  // The page's hide setting alone changes nothing while the window sprite is still visible.
  player_->GetPageNode()->GetLong("page_setting/window/hide")->Set(1);
  Step(30);
  EXPECT_TRUE(window_->NameWindow()->IsShown());  // the window is visible: nothing
  // Once the window sprite is hidden, the frame sprite stays visible while the plate runs a
  // closing effect, and the plate is closed by time 200.
  window_->VeskSprite::SetVisible(false);
  Step(40);
  EXPECT_TRUE(window_->Frame()->IsVisible());
  EXPECT_TRUE(window_->NameWindow()->IsEffectRunning());
  Step(200);
  EXPECT_FALSE(window_->NameWindow()->IsShown());
}

// The plate is up only with a name on it. A cleared page takes it out of sight at once, since the
// stage sets the next page (its effects, its scene fade) before it names the speaker; the next
// name puts it back as it was, without a fade, and narration closes it unseen. An open fade under
// way when the page is cleared ends where it was going.
TEST_F(TextWindowTest, ThePlateShowsOnlyWithItsName) {
  const struct {
    const char* what;
    int openMs;  // from the first name to the clear
    const char* next;
  } table[] = {
      {"a name after a name", 400, "小夜"},
      {"narration after a name", 400, ""},
      {"cleared before the open's first frame", 0, "小夜"},
      {"cleared half way through the open", 80, "小夜"},
      {"narration, cleared half way through the open", 80, ""},
  };
  AVG_NameWindow* plate = window_->NameWindow();
  int t = 10;
  // Each step also checks that the plate is never drawn with any alpha while the name text has no
  // cells.
  const auto step = [&] {
    Step(t += 10);
    const bool drawn = plate->Plate()->IsVisible() && plate->Plate()->GetAlpha() > 0;
    EXPECT_FALSE(drawn && window_->NameText()->Cells().empty()) << "an empty plate at " << t;
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    window_->ClearText();
    window_->SetSpeaker("", "");
    Step(t += 10);
    ASSERT_FALSE(plate->IsShown());
    window_->SetSpeaker(Sj("真白").c_str(), "");
    // The open runs in 10 ms steps for `openMs`, so a value of 0 clears the page before the open's
    // first frame.
    for (int ms = 0; ms < row.openMs; ms += 10) step();
    window_->ClearText();
    // Thirty frames stand for the stage setting up the next page before it names the speaker.
    for (int i = 0; i < 30; ++i) step();  // the next page is set
    window_->SetSpeaker(Sj(row.next).c_str(), "");
    step();
    const bool named = *row.next != 0;
    EXPECT_EQ(plate->Plate()->IsVisible(), named);
    if (named) {
      EXPECT_FALSE(plate->IsEffectRunning()) << "the plate fades in again";
      // With a name, the plate is back at its target alpha with no effect running, and the name
      // text is fully opaque and visible.
      EXPECT_EQ(plate->Plate()->GetAlpha(), plate->GetTargetAlpha());
      EXPECT_EQ(window_->NameText()->GetAlpha(), 255);
      EXPECT_TRUE(window_->NameText()->IsVisible());
    }
    for (int i = 0; i < 20; ++i) step();
    EXPECT_EQ(plate->IsShown(), named);
  }
}

TEST_F(TextWindowTest, PageDrawsFramePlateNameTextAndCursor) {
  SetGlobal("/config/screen/textwindow_alpha", "1");
  window_->ApplyAlpha();
  window_->SetSpeaker(Sj("真白").c_str(), "");
  window_->SetText(Sj("あいうえお").c_str());
  window_->SetWaitMark(1);
  window_->StartEffect("text_effect");
  window_->EndEffect(3);
  window_->NameWindow()->EndEffect(3);
  Step(10);
  Step(20);
  Step(30);
  DumpScreen("text_window_page");
  const std::uint32_t rgb = 0xFFFFFF;
  // The colour helpers carry alpha 0xFF, so they are masked to RGB to compare with read-back
  // pixels; the frame's own colour must show at (5, 595), but not where the plate covers it.
  EXPECT_EQ(Pixel(5, 595), Frames(0) & rgb);        // frame, cell 0
  EXPECT_NE(Pixel(265, 432), Frames(0) & rgb);      // the plate over it
  EXPECT_EQ(Pixel(42 + 10, 408 + 10), rgb);         // the first glyph of the name
  EXPECT_EQ(Pixel(40 + 10, 470 + 10), rgb);         // the first glyph of the text
  const BgPoint end = window_->PageText()->GetEndPosition();
  // The cursor is drawn at the text rectangle's origin plus the text's end position, in cursor
  // cell 0's colour.
  EXPECT_EQ(Pixel(40 + end.x, 460 + end.y), Cursor(0) & rgb);
  // The text window's placement starts at y 440, so row 300 is empty screen.
  EXPECT_EQ(Pixel(5, 300), 0u);                     // above the window: nothing
}

}  // namespace
