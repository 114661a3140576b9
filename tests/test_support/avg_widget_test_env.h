// For the game's widget tests: the widget scene of widget_test_env.h (an 800 x 600 root job fed
// by a headless window's mouse and keys on a virtual clock), the deterministic box fonts of
// text_sprite_test_env.h under the engine's ids and every game font id, an image manager whose
// cache holds the pictures a test makes, and a scenario player (in a scratch folder) that the
// windows reach as the game's player.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "adv/widgets/scenario_player.h"
#include "adv/widgets/text_fonts.h"
#include "core/root_job.h"
#include "platform/message_box.h"
#include "presentation/display/draw_target.h"
#include "presentation/image/bg_mng.h"
#include "presentation/sprite/sprite_classes.h"
#include "scenario/scenario.h"
#include "storage/storage_classes.h"
#include "test_support/widget_test_env.h"
#include "test_support/png_dump.h"
#include "test_support/scratch_dir.h"
#include "test_support/sprite_test_env.h"
#include "test_support/text_sprite_test_env.h"

// The player, with a switch that makes it report a request in progress.
class AvgTestPlayer : public VeskScenario {
 public:
  bool IsProcessingRequest() override { return busy || VeskScenario::IsProcessingRequest(); }
  bool busy = false;
};

class AvgWidgetTest : public WidgetSceneTest {
 protected:
  void SetUp() override {
    InstallStorageClasses();
    InstallSpriteClasses();
    InstallTextClasses();
    InstallImageClasses();
    WidgetSceneTest::SetUp();
    platform::headless::ClearMessageBoxes();
    ASSERT_TRUE(scratch_.Ready());
    ASSERT_EQ(CreateByClassId(CLSID_VeskFontMaker, maker_), S_OK);
    GetInterfaceMng()->RegisterInstance(SID_FontMaker2, maker_.get());
    GetInterfaceMng()->RegisterInstance(SID_FontMaker, maker_.get());
    const FontDecoration white = WhiteFace();
    ref_ptr<IGFont> big = GridFont(20, 20, 16, 2), small = GridFont(10, 10, 8, 1);
    maker_->RegisterFont(FONTID_System16, big.get(), &white);
    maker_->RegisterFont(FONTID_System10, small.get(), &white);
    for (int i = 0; i < kSpeakerStyleCount; ++i) {
      maker_->RegisterFont(TextFontIds[i], big.get(), &white);
      maker_->RegisterFont(NameFontIds[i], big.get(), &white);
      maker_->RegisterFont(RubyFontIds[i], small.get(), &white);
    }
    maker_->RegisterFont(ChoiceFontId, big.get(), &white);
    ASSERT_EQ(CreateByClassId(CLSID_VeskBgMng, bgMng_), S_OK);
    GetInterfaceMng()->RegisterInstance(SID_BgMng, bgMng_.get());

    system_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
    player_ = ref_ptr<AvgTestPlayer>(new AvgTestPlayer());
    ASSERT_EQ(player_->Initialize(system_.get(), false), S_OK);
    current_ = player_.get();
    SetScenarioPlayerSource([]() -> IGScPlayer* { return current_; });
  }
  // The windows left in the tree go with the root, after the player and the services.
  void TearDown() override {
    SetScenarioPlayerSource(nullptr);
    current_ = nullptr;
    player_.Reset();
    system_.Reset();
    bgMng_.Reset();
    maker_.Reset();
    platform::headless::ClearMessageBoxes();
    WidgetSceneTest::TearDown();
  }
  // A picture of num cells of w x h side by side, cell i filled with colour(i), held by the
  // image manager's cache under path; layers are added to the returned picture's info.
  ref_ptr<IGBg> Picture(const char* path, int num, int w, int h, std::uint32_t (*colour)(int)) {
    ref_ptr<IGBg> picture = SolidCells(num, w, h, colour);
    EXPECT_EQ(bgMng_->AddToCache(path, picture.get(), 5), S_OK);
    return picture;
  }
  static void Layer(IGBg* picture, const char* layer, int n, const BgRect& r) {
    SetInfoRect(picture->GetInfo(), ("LayerInfo/" + std::string(layer) + "/" + std::to_string(n) + "/rect").c_str(), r);
  }
  // The screen as PNG into $VESK_TEST_PNG_DIR when set.
  void DumpScreen(const std::string& name) { DumpPngIfAsked(root_->GetDrawTarget()->GetImage(), name); }
  IGCDBNode* Global() { return player_->GetGlobalDB(); }
  IGCDBNode* Local() { return player_->GetLocalDB(); }
  IGCDBNode* System() { return player_->GetSystemDB(); }
  // The screen's colour there (the screen has no alpha).
  std::uint32_t Pixel(int x, int y) { return root_->GetDrawTarget()->GetImage()->GetRowTable()[y][x] & 0xFFFFFFu; }

  platform::ScratchDir scratch_{true};
  ref_ptr<IGFontMaker> maker_;
  ref_ptr<IGBgMng> bgMng_;
  ref_ptr<IGCDBNode> system_;
  ref_ptr<AvgTestPlayer> player_;
  static inline IGScPlayer* current_ = nullptr;
};
