// The save slots and the preview's number on the demo game's own pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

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

// The light ink of a digit cell (its dark rim and shadow left out), row by row.
std::vector<std::vector<bool>> Ink(IGBg* sheet, const BgRect& cell) {
  std::vector<std::vector<bool>> ink;
  for (int y = cell.top; y < cell.bottom; ++y) {
    ink.emplace_back();
    for (int x = cell.left; x < cell.right; ++x) {
      const std::uint32_t p = sheet->GetRowTable()[y][x];
      const int a = p >> 24, r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
      ink.back().push_back(a >= 128 && r + g + b >= 3 * 160);
    }
  }
  return ink;
}

// The ink's bounds {left, top, right, bottom}, right and bottom exclusive.
BgRect Bounds(const std::vector<std::vector<bool>>& ink) {
  BgRect b{1 << 20, 1 << 20, -1, -1};
  for (int y = 0; y < static_cast<int>(ink.size()); ++y)
    for (int x = 0; x < static_cast<int>(ink[y].size()); ++x)
      if (ink[y][x]) b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x + 1), std::max(b.bottom, y + 1)};
  return b;
}

// Every digit sheet of the demo draws figures a player reads at once, not bars: a three's middle
// stroke starts right of its left edge (the bars of a seven-segment three read as "ヨ"), and a
// zero is round (no ink in the corners of its bounds) and open in its middle.
TEST_F(DemoSaveSlotsTest, DigitSheetsDrawRoundFiguresThatRead) {
  const struct {
    const char* path;
    bool stacked;  // digits in "%parts" rows of 24 pixels, else side by side
  } sheets[] = {{"pic/parts/save/dig_s.pgx", false},
                {"pic/parts/save/dig_l.pgx", false},
                {"pic/parts/memory/digit.pgx", false},
                {"pic/parts/frame/win_menu_no.pgx", true}};
  for (const auto& sheet : sheets) {
    SCOPED_TRACE(sheet.path);
    ref_ptr<IGBg> picture = LoadBg(sheet.path, 5);
    ASSERT_TRUE(picture);
    std::int32_t w = 0, h = 0;
    picture->GetSize(&w, &h);
    auto cell = [&](int n) {
      return sheet.stacked ? BgRect{0, 24 * n, 24, 24 * n + 24} : BgRect{w / 10 * n, 0, w / 10 * (n + 1), h};
    };
    const auto three = Ink(picture.get(), cell(3));
    const BgRect t = Bounds(three);
    ASSERT_GT(t.right - t.left, 2);
    const int quarter = t.left + std::max(1, (t.right - t.left) / 4);
    for (int y = t.top + (t.bottom - t.top) * 2 / 5; y < t.top + (t.bottom - t.top) * 3 / 5 + 1; ++y)
      for (int x = t.left; x < quarter; ++x) EXPECT_FALSE(three[y][x]) << "three's middle at " << x << "," << y;

    const auto zero = Ink(picture.get(), cell(0));
    const BgRect z = Bounds(zero);
    ASSERT_GT(z.right - z.left, 2);
    for (const auto& [x, y] : {std::pair{z.left, z.top}, std::pair{z.right - 1, z.top}, std::pair{z.left, z.bottom - 1},
                               std::pair{z.right - 1, z.bottom - 1}})
      EXPECT_FALSE(zero[y][x]) << "zero's corner " << x << "," << y;
    EXPECT_FALSE(zero[(z.top + z.bottom) / 2][(z.left + z.right) / 2]) << "zero's middle";
  }
}

}  // namespace
