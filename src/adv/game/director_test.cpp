/*
 * Runs a real AvgDirector on the widget stage environment. It checks the windows from Start to
 * Stop, the font sizes that SetupText registers for each text setting, the save summary that
 * WriteSaveInfo writes, and that a config change reaches the text window. Tests that read the
 * player's global database call Init first and Shutdown at the end.
 */
#include "adv/game/director.h"

#include <gtest/gtest.h>

#include "core/app.h"
#include "core/core_classes.h"
#include "core/shortcuts.h"
#include "platform/sjis.h"
#include "presentation/text/startup_fonts.h"
#include "test_support/avg_stage_test_env.h"

namespace {

// The game's director on the widget scene.
class DirectorTest : public AvgStageTest {
 protected:
  void SetUp() override {
    AvgStageTest::SetUp();
    director_ = ref_ptr<AvgDirector>(new AvgDirector(false));
  }
  void TearDown() override {
    // A director that a test leaves running is stopped before the stage environment is torn down.
    if (director_ && director_->IsRunning()) director_->Stop();
    director_.Reset();
    AvgStageTest::TearDown();
  }
  // The size of the font registered under the id (0 when none is).
  static std::int32_t FontHeight(const GUID& id) {
    IGFontMaker* maker = VeskIfSingleton<IGFontMaker>::Get(SID_FontMaker);
    IGFont* font = nullptr;
    if (!maker || FAILED(maker->GetFontInfo(id, &font, nullptr)) || !font) return 0;
    std::int32_t w = 0, h = 0;
    // The cell height serves as the size, and the reference GetFontInfo hands out is released
    // afterwards.
    font->GetCellSize(&w, &h);
    font->Release();
    return h;
  }

  ref_ptr<AvgDirector> director_;
};

TEST_F(DirectorTest, StageHoldsTheGameWindowsFromStartToStop) {
  ASSERT_EQ(director_->Start(), 0);
  AVG_TextWindow* text = director_->GetGameTextWindow();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(director_->GetTextWindow(), text);
  EXPECT_EQ(director_->GetMenuWindow(), director_->GetGameMenuWindow());
  EXPECT_NE(director_->GetMenuWindow(), nullptr);
  EXPECT_EQ(text->GetDirector(), director_.get());
  EXPECT_FALSE(text->IsVisible());
  YieldFrame();
  EXPECT_EQ(text->GetParent(), director_->GetRootSprite());
  EXPECT_EQ(text->GetOrder(), 100);
  for (const char* layer : {"bg", "cg", "ov"}) EXPECT_NE(director_->GetLayer(layer), nullptr) << layer;

  // This extra reference keeps the window alive after Stop drops the director's own, so its
  // removal from the stage can be checked.
  ref_ptr<AVG_TextWindow> kept(text);
  ASSERT_EQ(director_->Stop(), 0);
  YieldFrame();
  EXPECT_EQ(director_->GetTextWindow(), nullptr);
  EXPECT_EQ(director_->GetMenuWindow(), nullptr);
  EXPECT_EQ(director_->GetGameTextWindow(), nullptr);
  EXPECT_EQ(kept->GetRoot(), nullptr);  // off the stage
  EXPECT_EQ(director_->GetLayer("bg"), nullptr);
}

TEST_F(DirectorTest, TextSettingsSizeTheFonts) {
  const struct {
    const char* face;
    const char* adjustment;
    std::int32_t text, ruby;
  } table[] = {{"ＭＳ ゴシック", "0", 24, 10}, {"ＭＳ ゴシック", "-3", 21, 10}, {"ＭＳ ゴシック", "3", 27, 10},
               {"", "0", 24, 18}};
  // Init comes first so that SetupText finds the player and reads the settings each row writes.
  director_->Init(player_.get());
  // For example, an adjustment of "-3" gives 24 - 3 = 21, and an empty face falls back to the
  // default and raises the ruby size from 10 to 18.
  for (const auto& row : table) {
    Global()->GetString("/config/screen/textfont")->Set(platform::ToSjis(row.face).c_str());
    Global()->GetString("config/screen/textsize_adj")->Set(row.adjustment);
    director_->SetupText();
    for (int i = 0; i < kSpeakerStyleCount; ++i) {
      EXPECT_EQ(FontHeight(TextFontIds[i]), row.text) << row.face << row.adjustment;
      EXPECT_EQ(FontHeight(NameFontIds[i]), row.text);
      EXPECT_EQ(FontHeight(RubyFontIds[i]), row.ruby);
    }
    EXPECT_EQ(FontHeight(TextShadowFontId), row.text);
    EXPECT_EQ(FontHeight(RubyShadowFontId), row.ruby);
    EXPECT_EQ(FontHeight(ChoiceFontId), 18);
  }
  director_->Shutdown();
}

TEST_F(DirectorTest, SaveSummaryCarriesPageAndChapter) {
  director_->Init(player_.get());
  Local()->GetString("/system/chaptor/title")->Set(platform::ToSjis("第一章 灯").c_str());
  player_->GetPageNode()->GetString("text/text")->Set("page text");
  ref_ptr<IGCDBNode> summary(new VeskCDBNode());
  EXPECT_EQ(director_->WriteSaveInfo(summary.get()), 0);
  EXPECT_EQ(platform::ToUtf8(summary->GetString("chaptor/title")->Get()), "第一章 灯");
  EXPECT_STREQ(summary->GetString("page/text/text")->Get(), "page text");
  director_->Shutdown();
}

// An opaque grey whose level in each colour channel is 0x20 times i: i = 1 gives 0xFF202020.
std::uint32_t Grey(int i) { return 0xFF000000u | std::uint32_t(0x20 * i) * 0x010101u; }

TEST_F(DirectorTest, ConfigChangeReachesTheTextWindow) {
  Picture("pic/parts/frame/textwin.pgx", 4, 80, 10, Grey);
  ASSERT_EQ(director_->Start(), 0);
  // Start comes before Init, so the text window already exists when the config change arrives.
  director_->Init(player_.get());
  Global()->GetString("/config/screen/textwindow")->Set("window2");
  director_->OnConfigChanged();
  BgRect cell{0, 0, 0, 0};
  director_->GetGameTextWindow()->Frame()->GetSourceRect(&cell);
  EXPECT_EQ(cell.left, 80);  // cell 1
  director_->Shutdown();

  // Without a stage only the fonts are made again.
  ref_ptr<AvgDirector> bare(new AvgDirector(true));
  EXPECT_TRUE(bare->IsGalleryMode());
  Global()->GetString("config/screen/textsize_adj")->Set("2");
  bare->OnConfigChanged();
  EXPECT_EQ(FontHeight(TextFontIds[0]), 26);
}

}  // namespace
