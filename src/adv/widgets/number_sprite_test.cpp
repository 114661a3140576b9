/*
 * Checks NumberSprite in a test environment with a root sprite and a stepped clock: value
 * clamping, digit and separator layout under each alignment, hidden leading digits, the counting
 * animation and its frame requests, clipping, and the pixels the plain digit sprite draws. Most
 * tests build the widget with Make, whose factory yields RecordingDigit sprites, so Digit can read
 * back each digit's sheet, digit and direction. Each layout test attaches the widget to root_ and
 * steps once to lay it out, then detaches it and steps again before the next row.
 */
#include "adv/widgets/number_sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "test_support/avg_widget_test_env.h"

namespace {

// A digit that records what the number sprite tells it.
class RecordingDigit : public DigitSprite {
 public:
  // Records the arguments without calling the base, so tests can check which sheet and cell size
  // the number sprite passed down.
  void LoadSheet(const char* path, std::int32_t w, std::int32_t h) override {
    sheet = path;
    cellWidth = w;
    cellHeight = h;
  }
  // Keeps the shown flag and digit through the base setters, notes the direction and counts each
  // call in changes.
  void ChangeDigit(std::int32_t digit, bool up, std::int32_t shown) override {
    SetShown(shown);
    SetDigit(digit);
    countedUp = up;
    ++changes;
  }
  std::string sheet;
  std::int32_t cellWidth = 0, cellHeight = 0, changes = 0;
  bool countedUp = false;
};

// Opaque grey with each channel 20i+10: 10 for i 0, 150 for 7 and 190 for 9, so each index gives a
// different colour.
std::uint32_t Grey(int i) { return 0xFF000000u | std::uint32_t(20 * i + 10) * 0x010101u; }

class NumberSpriteTest : public AvgWidgetTest {
 protected:
  void SetUp() override {
    AvgWidgetTest::SetUp();
    // The construction test expects cells of 17 by 24 from this sheet when the cell sizes are 0,
    // 0.
    sheet_ = Picture("pic/test/dig.pgx", 10, 17, 24, Grey);
  }
  void TearDown() override {
    sheet_.Reset();
    AvgWidgetTest::TearDown();
  }
  // Default cells of 10 by 12; each digit sprite comes from the factory as a RecordingDigit.
  ref_ptr<NumberSprite> Make(int cellW = 10, int cellH = 12) {
    return ref_ptr<NumberSprite>(
        new NumberSprite(new VeskFactory2<DigitSprite, RecordingDigit>, "pic/test/dig.pgx", cellW, cellH));
  }
  // Valid only for widgets made by Make, whose digits are RecordingDigit.
  static RecordingDigit* Digit(NumberSprite* n, std::size_t i) {
    return static_cast<RecordingDigit*>(n->Digits()[i].get());
  }
  // x of each shown digit from the units up.
  static std::vector<int> ShownXs(NumberSprite* n) {
    std::vector<int> xs;
    for (auto& d : n->Digits())
      if (d->IsShown() == 1) xs.push_back(static_cast<int>(d->GetPosition()->x));
    return xs;
  }
  ref_ptr<IGBg> sheet_;
};

TEST_F(NumberSpriteTest, ConstructionShowsZeroWithDefaults) {
  ref_ptr<NumberSprite> n = Make(0, 0);
  // Cell sizes 0, 0 take a tenth of the sheet's width and its full height.
  EXPECT_EQ(n->GetCellSize().width, 17);
  EXPECT_EQ(n->GetCellSize().height, 24);
  // The value is 0, with one visible digit, even before any SetValue.
  ASSERT_EQ(n->Digits().size(), 1u);
  EXPECT_EQ(Digit(n.get(), 0)->GetDigit(), 0);
  EXPECT_EQ(Digit(n.get(), 0)->IsShown(), 1);
  EXPECT_EQ(Digit(n.get(), 0)->cellWidth, 17);
  EXPECT_EQ(n->GetValue(), 0);
  EXPECT_EQ(n->GetMaximum(), 999999999999999999LL);
  // 25 is cut to 18, which leaves the maximum at eighteen nines; 2 digits lower it to 99.
  n->SetDigitCount(25);
  EXPECT_EQ(n->GetDigitCapacity(), 18);
  EXPECT_EQ(n->GetMaximum(), 999999999999999999LL);
  n->SetDigitCount(2);
  EXPECT_EQ(n->GetMaximum(), 99);
}

TEST_F(NumberSpriteTest, BoundsClampTheValue) {
  const struct {
    std::int64_t start;
    int op;  // 0 SetValue, 1 SetMinimum, 2 SetMaximum, 3 AddValue
    std::int64_t arg, value;
  } table[] = {
      {50, 0, 1000, 999}, {50, 0, -5, 0},    {50, 1, 70, 70},  {50, 1, 10, 50},
      {50, 2, 20, 20},    {50, 2, 500, 50},  {50, 3, 990, 999}, {50, 3, -80, 0},
  };
  // Each row starts from 50 with 3 digits, so the maximum is 999: 50 + 990 = 1040 clamps to 999,
  // 50 − 80 = −30 clamps to 0, and a new minimum of 70 or a maximum of 20 drags the value along,
  // while 10 and 500 leave it at 50.
  for (const auto& row : table) {
    ref_ptr<NumberSprite> n = Make();
    n->SetDigitCount(3);
    n->SetValue(row.start, false);
    if (row.op == 0) n->SetValue(row.arg, false);
    if (row.op == 1) n->SetMinimum(row.arg);
    if (row.op == 2) n->SetMaximum(row.arg);
    if (row.op == 3) n->AddValue(row.arg, false);
    EXPECT_EQ(n->GetValue(), row.value) << row.op << " " << row.arg;
  }
}

TEST_F(NumberSpriteTest, DigitsAndSeparatorsAreLaidOutByAlignment) {
  ref_ptr<IGBg> comma = Picture("pic/test/comma.pgx", 1, 4, 4, Grey);
  const struct {
    int align, width, pitch, gap;
    std::int64_t value;
    std::vector<int> xs;
    std::vector<int> separators;  // x of the shown separators (offset 3)
  } table[] = {
      {0, 120, 10, 4, 1234567, {110, 100, 90, 76, 66, 56, 42}, {113, 79}},
      {1, 120, 10, 4, 1234567, {68, 58, 48, 34, 24, 14, 0}, {71, 37}},
      {2, 100, 10, 0, 123, {55, 45, 35}, {}},
      {7, 100, 10, 0, 42, {0, -10}, {}},
      {0, 50, 9, 0, 5, {40}, {}},
  };
  // Right-aligned row: the units digit sits at width minus cell, 120 − 10 = 110, each digit 10
  // further left and 4 more after every third, so 90 → 76 and 56 → 42; the two shown separators
  // sit at digits 0 and 3 plus the offset 3, 113 and 79. Left alignment puts digit 6 at 0,
  // centring puts 123 (30 wide) at (100 − 30) / 2 = 35, mode 7 puts the units at 0, and pitch 9
  // under cell width 10 still gives 50 − 10 = 40.
  for (const auto& row : table) {
    ref_ptr<NumberSprite> n = Make();
    n->SetSeparator(comma.get(), 3, 1);
    n->SetAlignMode(row.align);
    n->SetDigitSpacing(row.pitch, row.gap);
    n->SetSize(row.width, 12);
    n->SetValue(row.value, false);
    root_->AddChild(n.get(), 10);
    Step(0);
    EXPECT_EQ(ShownXs(n.get()), row.xs) << row.align << " " << row.value;
    std::vector<int> separators;
    // All five separators exist and belong to the widget even when hidden; only the visible ones
    // are collected.
    for (int c = 0; c < NumberSprite::kSeparators; ++c) {
      ASSERT_NE(n->Separator(c), nullptr);
      EXPECT_EQ(n->Separator(c)->GetParent(), n.get());
      if (n->Separator(c)->IsVisible()) {
        separators.push_back(static_cast<int>(n->Separator(c)->GetPosition()->x));
        EXPECT_EQ(n->Separator(c)->GetPosition()->y, 1);
      }
    }
    EXPECT_EQ(separators, row.separators);
    // Removed from the root before the next row's widget is added.
    n->Detach();
    Step(16);
  }
}

TEST_F(NumberSpriteTest, ShorterValueHidesLeadingDigitsAndKeepsTheirSprites) {
  ref_ptr<NumberSprite> n = Make();
  n->SetSize(100, 12);
  n->SetValue(1234, false);
  ASSERT_EQ(n->Digits().size(), 4u);
  EXPECT_EQ(Digit(n.get(), 3)->GetDigit(), 1);
  // The value shrinks to one digit; the three leading sprites stay in Digits but get shown 0.
  n->SetValue(5, false);
  EXPECT_EQ(n->Digits().size(), 4u);
  EXPECT_EQ(Digit(n.get(), 0)->GetDigit(), 5);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(Digit(n.get(), i)->IsShown(), 0);
  root_->AddChild(n.get(), 10);
  Step(0);
  // Right-aligned in 100 with cell 10, the units digit sits at 90.
  EXPECT_EQ(ShownXs(n.get()), std::vector<int>{90});
  EXPECT_EQ(n->MeasureDigits(4).width, 10);  // cells no narrower than the pitch 0
  n->SetDigitSpacing(12, 5);
  // Four digits at pitch 12 with one gap of 5 after the third give 48 + 5. With pitch 0 the width
  // was one cell, 10, so both results fit (n − 1) · pitch plus the wider of pitch and cell plus
  // the gaps.
  EXPECT_EQ(n->MeasureDigits(4).width, 48 + 5);
  EXPECT_EQ(n->MeasureDigits(4).height, 12);
}

TEST_F(NumberSpriteTest, CountingSettlesTheLowestDigitFirst) {
  const struct {
    std::int64_t start, delta, maximum;
    std::vector<std::int64_t> values;
  } table[] = {
      {0, 1230, 999999, {10, 20, 30, 130, 230, 1230}},
      {0, 1230, 999, {1, 2, 3, 4, 5, 6, 7, 8, 9, 19, 29, 39, 49, 59, 69, 79, 89, 99, 199, 299, 399, 499, 599, 699,
                      799, 899, 999}},
      {500, -120, 999, {490, 480, 380}},
  };
  // From 0 by +1230 the units digit is already right, so the tens count 10, 20, 30, then the
  // hundreds 130, 230, then the thousands 1230. With maximum 999 the delta is cut to 999 and every
  // digit counts from the units up. 500 − 120 counts the tens down twice, 490 and 480, then the
  // hundreds once, 380.
  for (const auto& row : table) {
    ref_ptr<NumberSprite> n = Make();
    n->SetMaximum(row.maximum);
    n->SetValue(row.start, false);
    root_->AddChild(n.get(), 10);
    int t = 0;
    Step(t);
    n->AddValue(row.delta, true);
    std::vector<std::int64_t> seen;
    int lastChange = -1000;
    // A frame every 10 ms for at most 400 frames, stopping once a change was seen and nothing is
    // pending; changes must be at least 41 ms apart.
    for (int frame = 0; frame < 400 && (seen.empty() || n->GetPending() != 0); ++frame) {
      const std::int64_t before = n->GetValue();
      Step(t += 10);
      if (n->GetValue() != before) {
        EXPECT_GE(t - lastChange, 41);
        lastChange = t;
        seen.push_back(n->GetValue());
      }
    }
    EXPECT_EQ(seen, row.values) << row.delta;
    // The units digit was told the direction of the count.
    EXPECT_EQ(Digit(n.get(), 0)->countedUp, row.delta > 0);
    EXPECT_GT(Digit(n.get(), 0)->changes, 0);
    n->Detach();
    Step(t + 10);
  }
}

TEST_F(NumberSpriteTest, CountingAnnouncesEachStepUntilItSettles) {
  // Frames that come only when announced (at the earliest one frame on), as on a still screen.
  ref_ptr<NumberSprite> n = Make();
  n->SetValue(0, false);
  root_->AddChild(n.get(), 10);
  int t = 0;
  Step(t);
  n->AddValue(230, true);
  std::vector<std::int64_t> seen;
  std::vector<int> at;
  for (int frame = 0; frame < 20; ++frame) {
    TakeNextChange(nullptr);
    const std::int64_t before = n->GetValue();
    Step(t);
    if (n->GetValue() != before) {
      seen.push_back(n->GetValue());
      at.push_back(t);
    }
    std::uint32_t due = 0;
    // If no frame was requested, the count has settled. Otherwise the next frame comes at the
    // requested time less kStart, but never sooner than 10 ms on.
    if (!TakeNextChange(&due)) break;
    t = std::max(static_cast<int>(due - kStart), t + 10);
  }
  // 0 by +230: the units digit is already right, so only the tens and then the hundreds step; the
  // first step lands on the frame of the call, so 0 + 41 + 10 = 51, then 102.
  EXPECT_EQ(seen, (std::vector<std::int64_t>{10, 20, 30, 130, 230}));
  // Each step comes 41 ms after the last, then one frame on.
  EXPECT_EQ(at, (std::vector<int>{0, 51, 102, 153, 204}));
  EXPECT_EQ(n->GetPending(), 0);
  n->Detach();
  Step(t + 10);
}

TEST_F(NumberSpriteTest, ClipFollowsPositionAndSize) {
  ref_ptr<NumberSprite> n = Make();
  n->SetSize(30, 12);
  n->SetPositionF(10.7f, 20.2f, 0);
  // The clip's left truncates 10.7 to 10, and its bottom is y 20 plus height 12, 32; turning
  // clipping off takes effect at the next resize, which drops the clip.
  ASSERT_NE(n->GetClipRect(), nullptr);
  EXPECT_EQ(n->GetClipRect()->left, 10);
  EXPECT_EQ(n->GetClipRect()->bottom, 32);
  n->SetClipping(false);
  n->SetSize(40, 12);
  EXPECT_EQ(n->GetClipRect(), nullptr);
}

// The plain digit draws its cell of the sheet; only the shown flag 1 makes it visible.
TEST_F(NumberSpriteTest, PlainDigitsDrawTheirCells) {
  // The plain digit factory; cells 0, 0 give 17 by 24 from the sheet, and pitch 17 across width 68
  // leaves room for four digits.
  ref_ptr<NumberSprite> n(new NumberSprite(new DigitSpriteFactory, "pic/test/dig.pgx", 0, 0));
  n->SetDigitSpacing(17, 0);
  n->SetSize(68, 24);
  n->SetPositionF(100, 100, 0);
  n->SetValue(907, false);
  root_->AddChild(n.get(), 10);
  Step(0);
  Step(16);
  DumpScreen("number_sprite_907");
  // 907 right-aligned puts the units at 68 − 17 = 51, the tens at 34 and the hundreds at 17,
  // leaving the first slot black. x + 8 and y 110 sample inside each cell, and the mask drops the
  // alpha byte.
  EXPECT_EQ(Pixel(100 + 51 + 8, 110), Grey(7) & 0xFFFFFFu);
  EXPECT_EQ(Pixel(100 + 34 + 8, 110), Grey(0) & 0xFFFFFFu);
  EXPECT_EQ(Pixel(100 + 17 + 8, 110), Grey(9) & 0xFFFFFFu);
  EXPECT_EQ(Pixel(100 + 8, 110), 0u);

  const struct {
    int digit, shown, setShown;  // setShown -1: left as the change set it
    bool visible;
    std::uint32_t colour;
  } table[] = {{7, 1, -1, true, Grey(7)}, {12, 1, -1, true, Grey(9)}, {4, 2, -1, true, Grey(4)},
               {4, 0, -1, false, 0},     {4, 1, 2, false, 0}};
  // SetDigit(3) comes first, so a drawn cell other than 3 shows that the change took. 12 draws
  // cell 9, a shown 2 passed to ChangeDigit still draws, and SetShown(2) afterwards hides the
  // digit.
  for (const auto& row : table) {
    ref_ptr<SimpleDigitSprite> d(new SimpleDigitSprite);
    d->LoadSheet("pic/test/dig.pgx", 0, 0);
    d->SetDigit(3);
    d->ChangeDigit(row.digit, true, row.shown);
    if (row.setShown != -1) d->SetShown(row.setShown);
    d->SetPosition(300, 300, 0);
    root_->AddChild(d.get(), 20);
    Step(32);
    Step(48);
    EXPECT_EQ(d->Picture()->IsVisible(), row.visible) << row.digit;
    // Two frames on, the sample 5 px into the cell shows its grey, or 0 when hidden.
    EXPECT_EQ(Pixel(305, 305), row.colour & 0xFFFFFFu) << row.digit;
    d->Detach();
    Step(64);
  }
}

}  // namespace
