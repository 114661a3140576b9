// The save slots and the preview's number on the demo game's own pictures.
#include <gtest/gtest.h>

#include <fstream>

#include "adv/game/save_slot.h"
#include "presentation/image/load_bg.h"
#include "test_support/demo_data_test_env.h"

namespace {

class DemoSaveSlotsTest : public DemoDataTest {};

TEST_F(DemoSaveSlotsTest, EmptyAndDamagedSlotsWithTheirNumbers) {
  std::ofstream("data012.sav", std::ios::binary) << std::string(900, 'x');
  std::vector<AVGSaveDataInfo> page(2);
  page[0].path = "data011.sav";  // no file
  page[0].slot = 11;
  page[1].path = "data012.sav";  // not a save
  page[1].slot = 12;
  ref_ptr<AVGSaveDataEnumJob> job = AVGSaveDataEnumJob::CreateFromList(page);
  ref_ptr<IGBg> item = LoadBg("pic/parts/save/data.pgx", 5);
  ASSERT_TRUE(item);
  ref_ptr<AvgSelectBox> box(new AvgSelectBox(nullptr));
  std::vector<ref_ptr<AVGSaveDataSprite>> slots;
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(job->LoadEntry(k));
    EXPECT_FALSE(job->Entries()[k].valid);
    slots.emplace_back(new AVGSaveDataSprite(item.get(), job->Entries()[k], box.get(), box.get()));
    slots[k]->SetSize(360, 80);
    slots[k]->SetPosition(40, 40 + 90 * k, 0);
    root_->AddChild(slots[k].get(), 10);
  }
  slots[1]->SetStates("focus");
  ref_ptr<NumberSprite> large(new NumberSprite(new DigitSpriteFactory, "pic/parts/save/dig_l.pgx", 0, 0));
  large->SetDigitSpacing(15, 0);
  large->SetDigitCount(2);
  large->SetSize(40, 24);
  large->SetPositionF(440, 40, 0);
  large->SetValue(40, false);
  root_->AddChild(large.get(), 10);
  Step(0);
  Step(16);
  DumpScreen("demo_save_slots");
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  EXPECT_EQ(large->GetCellSize().width, 15);
  EXPECT_EQ(slots[0]->Number()->GetCellSize().width, 9);
  EXPECT_NE(Pixel(40 + 180, 40 + 40), 0u);  // the empty frame
  // Both slots say in light letters across their middle that they are empty.
  for (int k = 0; k < 2; ++k) {
    int letters = 0;
    for (int y = 40 + 90 * k + 28; y < 40 + 90 * k + 52; ++y)
      for (int x = 40 + 110; x < 40 + 250; ++x) letters += (Pixel(x, y) & 0xFF) > 0xC0;
    EXPECT_GT(letters, 40) << "slot " << k;
  }
  // The number sits on the frame's "%num" place, drawn in light ink.
  bool inked = false;
  for (int y = 40 + 54; y < 40 + 72; ++y)
    for (int x = 40 + 326; x < 40 + 352; ++x) inked = inked || (Pixel(x, y) & 0xFF) > 0xC0;
  EXPECT_TRUE(inked);
  for (auto& slot : slots) slot->Detach();
  large->Detach();
  Step(32);
}

}  // namespace
