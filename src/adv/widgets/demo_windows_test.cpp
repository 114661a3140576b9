// The windows on the demo game's own pictures (built by the demo_data step into $VESK_DEMO_DIR):
// a page with a speaker, its text and the wait cursor, then a menu of three choices picked with
// the mouse; and its sounds. Skipped when the variable is not set.
#include <gtest/gtest.h>

#include <string>

#include "adv/widgets/menu_window.h"
#include "adv/widgets/text_window.h"
#include "sound/wav_stream.h"
#include "storage/open_stream.h"
#include "test_support/demo_data_test_env.h"

namespace {

class DemoWindowsTest : public DemoDataTest {
 protected:
  void SetUp() override {
    DemoDataTest::SetUp();
    if (!root_) return;
    Global()->GetString("/config/screen/textwindow_alpha")->Set("1");
  }
  void TearDown() override {
    if (!root_) return;
    text_.Reset();
    menu_.Reset();
    DemoDataTest::TearDown();
  }
  ref_ptr<AVG_TextWindow> text_;
  ref_ptr<AVG_MenuWindow> menu_;
};

TEST_F(DemoWindowsTest, PageAndChoicesOnTheDemoPictures) {
  text_ = ref_ptr<AVG_TextWindow>(new AVG_TextWindow(nullptr));
  root_->AddChild(text_.get(), 100);
  text_->SetSpeaker(platform::ToSjis("小夜").c_str(), "");
  text_->SetText(platform::ToSjis("ようこそ。ここは灯のしおりの世界です。").c_str());
  text_->StartEffect("text_effect");
  int t = 0;
  while (text_->IsEffectRunning() && t < 10000) Step(t += 20);
  text_->SetWaitMark(1);
  Step(t += 20);
  DumpScreen("demo_page");
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  // The frame's panel, the name plate and the cursor are drawn.
  EXPECT_NE(Pixel(400, 560), 0u);
  EXPECT_NE(Pixel(180, 420), 0u);
  const BgPoint end = text_->PageText()->GetEndPosition();
  EXPECT_NE(Pixel(64 + end.x, 458 + end.y), 0u);

  ref_ptr<IGCDBNode> page(new VeskCDBNode());
  const char* captions[] = {"図書館へ行く", "屋上で待つ", "今日は帰る"};
  for (int k = 0; k < 3; ++k) {
    page->GetLongArray("menu_info/order")->Set(k + 1, k);
    IGCDBNode* item = page->GetNode(("menu_item/" + std::to_string(k + 1)).c_str());
    item->GetString("text")->Set(platform::ToSjis(captions[k]).c_str());
    item->GetLong("show")->Set(1);
  }
  menu_ = ref_ptr<AVG_MenuWindow>(new AVG_MenuWindow(nullptr));
  ASSERT_EQ(menu_->Build(page.get()), 0);
  root_->AddChild(menu_.get(), 110);
  menu_->StartEffect("open");
  while (menu_->IsEffectRunning() && t < 20000) Step(t += 50);
  Feed("10 move 400 210\n20 press left\n30 release left\n");
  const int end2 = t + 500;
  while (!menu_->IsDecided() && t < end2) Step(t += 10);
  DumpScreen("demo_choice");
  ASSERT_TRUE(menu_->IsDecided());
  EXPECT_EQ(page->GetLong("result/id")->Get(), 2);
  EXPECT_NE(Pixel(400, 175), 0u);  // the first plate
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
}

// The system sounds and the voice of the demo read as wave files.
TEST_F(DemoWindowsTest, SoundsAreWaveFiles) {
  const std::string demo = std::getenv("VESK_DEMO_DIR");
  for (const char* name : {"/se/se_select01.wav", "/se/se_confirm01.wav", "/voice/sayo_001.wav"}) {
    ref_ptr<IGStream> file = OpenStream((demo + name).c_str());
    ASSERT_TRUE(file) << name;
    ref_ptr<VeskWavStream> wav(new VeskWavStream);
    ASSERT_EQ(wav->Open(file.get()), 1) << name;
    EXPECT_EQ(wav->Format().samples_per_sec, 44100u) << name;
    EXPECT_EQ(wav->Format().bits_per_sample, 16) << name;
    EXPECT_GT(wav->DataSize(), 4000u) << name;
  }
}

}  // namespace
