// Text on the demo game's own pictures and fonts: the dash "――" of scenario text is one line two
// characters long, on the page (whose font draws the demo's dash picture) and in the save
// preview (whose font has no picture and draws the two bars itself). Skipped when VESK_DEMO_DIR
// is not set.
#include <gtest/gtest.h>

#include "adv/game/director.h"
#include "adv/game/save_slot.h"
#include "adv/widgets/system_fonts.h"
#include "adv/widgets/text_window.h"
#include "presentation/image/load_bg.h"
#include "presentation/text/decoration.h"
#include "presentation/text/font.h"
#include "storage/cdb_node.h"
#include "test_support/demo_data_test_env.h"

namespace {

class DemoTextTest : public DemoDataTest {};

TEST_F(DemoTextTest, DashIsOneLineTwoCharactersWide) {
  ref_ptr<AvgDirector> director(new AvgDirector(false));
  director->SetupText();
  ref_ptr<IGFont> small = CreateFontObject();
  ASSERT_TRUE(small);
  ASSERT_EQ(small->SetFace(10, platform::SjisText("ＭＳ ゴシック").c_str(), 4), S_OK);
  RegisterDecoratedFont(SaveSmallFontId, small.get(), "<font color=FFFFFFFF>");
  ref_ptr<AVG_TextWindow> window(new AVG_TextWindow(nullptr));
  root_->AddChild(window.get(), 100);
  ref_ptr<SaveDataPreview> preview(new SaveDataPreview(LoadBg("pic/parts/save/save.pgx", 5).get()));
  root_->AddChild(preview.get(), 100);

  // How far the text ends from its start, on the page and in the preview.
  int t = 0;
  const auto widths = [&](const char* utf8, const char* dump) {
    window->ClearText();
    window->SetText(platform::ToSjis(utf8).c_str());
    window->StartEffect("text_effect");
    while (window->IsEffectRunning() && t < 20000) Step(t += 20);
    ref_ptr<IGCDBNode> summary(new VeskCDBNode());
    summary->GetString("page/text/text")->Set(platform::ToSjis(utf8).c_str());
    preview->Show(summary.get(), 1, nullptr);
    Step(t += 20);
    DumpScreen(dump);
    return std::pair{window->PageText()->GetEndPosition().x, preview->Text()->GetEndPosition().x};
  };
  const auto [pageDash, previewDash] = widths("――続く。", "demo_dash");
  const auto [pageTwo, previewTwo] = widths("ああ続く。", "demo_dash_letters");
  EXPECT_EQ(pageDash, pageTwo);
  EXPECT_EQ(previewDash, previewTwo);
  EXPECT_GT(pageTwo, previewTwo);  // the page's characters are the larger
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  window->Detach();
  preview->Detach();
  Step(t += 20);
}

}  // namespace
