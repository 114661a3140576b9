// The slider's values, snapping and steps, and drags by mouse and keys from input scripts.
#include "presentation/widget/slider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "test_support/widget_test_env.h"

namespace {

TEST(Slider, ValuesSnapToTheirStep) {
  struct Case {
    float minimum, maximum, step;
    bool integer;
    float value;
    int rounded;
  } cases[] = {
      {0, 100, 0, true, 33.4f, 33},  {0, 100, 0, true, 33.5f, 34},  {0, 100, 0, true, 150, 100},
      {0, 100, 0, true, -5, 0},      {0, 100, 10, true, 44, 40},    {0, 100, 10, true, 45, 50},
      {-1, 1, 0, false, -0.5f, -1},  {-1, 1, 0, false, 0.5f, 1},    {-1, 1, 0, false, 0.25f, 0},
      {100, 0, 1, true, 30.2f, 30},  {5, 5, 1, true, 9, 5},          // an empty range stays at its start
  };
  for (const Case& c : cases) {
    ref_ptr<VeskBasicSlider> s(new VeskBasicSlider(nullptr, nullptr, false));
    if (c.integer)
      s->SetRangeX(static_cast<int>(c.minimum), static_cast<int>(c.maximum), static_cast<int>(c.step));
    else
      s->SetFloatRangeX(c.minimum, c.maximum, c.step);
    s->SetValueX(c.value);
    EXPECT_EQ(s->GetValueXRounded(), c.rounded) << c.minimum << ".." << c.maximum << " " << c.value;
  }
}

TEST(Slider, TheThumbLiesAlongTheTrack) {
  ref_ptr<VeskSpriteParts> thumb(new VeskSpriteParts());
  thumb->SetSize(20, 10);
  ref_ptr<VeskBasicSlider> s(new VeskBasicSlider(nullptr, thumb.get(), false));
  s->SetSize(200, 10);
  s->SetRangeX(0, 100, 1);
  s->SetValueX(50);
  EXPECT_EQ(s->GetThumbRect().left, 90);
  EXPECT_EQ(s->GetThumbRect().right, 110);
  EXPECT_EQ(s->GetThumbRect().top, 0);  // y is not active
  s->Update();
  EXPECT_EQ(s->GetThumbPosition()->x, 90);
  // A reversed range: the left arrow moves the thumb left, which raises the value.
  s->SetRangeX(100, 0, 1);
  s->SetValueX(50);
  s->StepBy(4, 3, 0);
  EXPECT_EQ(s->GetValueXRounded(), 53);
  EXPECT_EQ(s->GetThumbRect().left, 85);
  s->StepBy(6, 1, 0);
  EXPECT_EQ(s->GetValueXRounded(), 52);
  s->StepBy(5, 1, 0);  // not a direction
  EXPECT_EQ(s->GetValueXRounded(), 52);
  // A track no wider than the thumb starting at 0: the ratio stays 0.
  const BgRect narrow{0, 0, 20, 10};
  s->SetTrackRect(&narrow);
  s->SetRangeX(0, 100, 1);
  s->SetValueX(70);
  EXPECT_EQ(s->GetThumbRect().left, 0);
}

TEST(Slider, ATrackGivesTheSize) {
  ref_ptr<VeskSpriteParts> track(new VeskSpriteParts());
  track->SetSize(120, 16);
  ref_ptr<VeskBasicSlider> s(new VeskBasicSlider(track.get(), nullptr, false));
  std::int32_t w = 0, h = 0;
  s->GetSize(&w, &h);
  EXPECT_EQ(w * 1000 + h, 120016);
  s->SetSize(300, 30);
  s->GetSize(&w, &h);
  EXPECT_EQ(w * 1000 + h, 120016);
}

// Logs its hooks: b drag began, e ended, x cancelled, v value changed, f focus, u unfocus.
class LoggingSlider : public VeskBasicSlider {
 public:
  LoggingSlider(VeskSpriteParts* thumb) : VeskBasicSlider(nullptr, thumb, false) {}
  void OnValueChanged() override { log += 'v'; }
  void OnFocus() override { log += 'f'; }
  void OnUnfocus() override { log += 'u'; }
  void OnDragBegin() override { log += 'b'; }
  void OnDragEnd() override { log += 'e'; }
  void OnDragCancel() override { log += 'x'; }
  std::string log;
};

struct DragCase {
  const char* name;
  const char* script;  // frames every 16 ms up to 96
  int value;           // starts at 10
  const char* log;
};

const DragCase kDragCases[] = {
    {"mouse: the thumb centres under the pointer and stays", "10 move 150 110\n20 press left\n40 move 200 110\n60 release left\n",
     50, "fbve"},
    {"mouse: a press whose release was lost cancels", "10 move 150 110\n20 press left\n40 move 200 110\n60 press left\n",
     10, "fbvvx"},
    {"mouse: pulled past the end, clamped", "10 move 150 110\n20 press left\n40 move 700 110\n60 release left\n",
     100, "fbve"},
    {"keys: steps, then a second confirm keeps", "10 move 150 110\n20 key down Return\n25 key up Return\n40 key down Right\n45 key up Right\n60 key down Return\n",
     11, "fbve"},
    {"keys: Shift moves five steps", "10 move 150 110\n20 key down Return\n25 key up Return\n35 key down Shift\n40 key down Right\n45 key up Right\n60 key down Return\n",
     15, "fbve"},
    {"keys: escape restores", "10 move 150 110\n20 key down Return\n25 key up Return\n40 key down Left\n45 key up Left\n60 key down Escape\n",
     10, "fbvvx"},
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class SliderDragTest : public WidgetSceneTest, public testing::WithParamInterface<DragCase> {};

TEST_P(SliderDragTest, Drags) {
  const DragCase& c = GetParam();
  ref_ptr<VeskSpriteParts> thumb(new VeskSpriteParts());
  thumb->SetSize(20, 20);
  ref_ptr<LoggingSlider> s(new LoggingSlider(thumb.get()));
  s->SetPosition(100, 100, 0);
  s->SetSize(200, 20);
  s->SetRangeX(0, 100, 1);
  s->SetValueX(10);
  VeskKeyNavigation all{kNavSearch, kNavSearch, kNavSearch, kNavSearch, 0};
  s->SetKeyNavigation(&all);
  root_->AddChild(s.get(), 0);
  Feed(c.script);
  for (int t = 0; t <= 96; t += 16) Step(t);
  EXPECT_EQ(s->GetValueXRounded(), c.value);
  EXPECT_EQ(s->log, c.log);
  EXPECT_EQ(root_->GetInputLock(), nullptr);
  EXPECT_STREQ(thumb->GetState(0), "focus");
  EXPECT_STREQ(thumb->GetState(1), "off");
}

INSTANTIATE_TEST_SUITE_P(Scripts, SliderDragTest, testing::ValuesIn(kDragCases));


// Two sliders one above the other: a click on the first, then a drag on the second. A click whose
// press and release land in one frame (as a quick click often does) must let the input go like a
// slower one, so that the second slider takes the drag.
struct TwoSliderCase {
  const char* name;
  const char* script;  // frames every 16 ms up to 160
  int upper, lower;    // both start at 10
};

const TwoSliderCase kTwoSliderCases[] = {
    {"one-frame click on the upper places it, then the lower drags",
     "10 move 150 110\n20 press left\n20 release left\n50 move 150 210\n70 press left\n90 move 250 210\n110 release left\n",
     22, 78},
    {"a slower click on the upper, then the lower drags",
     "10 move 150 110\n20 press left\n40 release left\n50 move 150 210\n70 press left\n90 move 250 210\n110 release left\n",
     22, 78},
    {"one-frame click on the lower, then the upper drags",
     "10 move 150 210\n20 press left\n20 release left\n50 move 150 110\n70 press left\n90 move 250 110\n110 release left\n",
     78, 22},
    {"one-frame drag: press, move and release between two frames",
     "10 move 150 110\n20 press left\n21 move 250 110\n22 release left\n50 move 150 210\n70 press left\n70 release left\n",
     78, 22},
    {"two one-frame clicks on the upper, the last one counts",
     "10 move 150 110\n20 press left\n20 release left\n50 move 250 110\n70 press left\n70 release left\n",
     78, 10},
};

void PrintTo(const TwoSliderCase& c, std::ostream* os) { *os << c.name; }

class TwoSliderTest : public WidgetSceneTest, public testing::WithParamInterface<TwoSliderCase> {};

TEST_P(TwoSliderTest, EachClickLetsTheInputGo) {
  const TwoSliderCase& c = GetParam();
  ref_ptr<VeskSpriteParts> thumbs[2];
  ref_ptr<LoggingSlider> sliders[2];
  for (int i = 0; i < 2; ++i) {
    thumbs[i] = ref_ptr<VeskSpriteParts>(new VeskSpriteParts());
    thumbs[i]->SetSize(20, 20);
    sliders[i] = ref_ptr<LoggingSlider>(new LoggingSlider(thumbs[i].get()));
    sliders[i]->SetPosition(100, 100 + 100 * i, 0);
    sliders[i]->SetSize(200, 20);
    sliders[i]->SetRangeX(0, 100, 1);
    sliders[i]->SetValueX(10);
    root_->AddChild(sliders[i].get(), 0);
  }
  Feed(c.script);
  for (int t = 0; t <= 160; t += 16) Step(t);
  EXPECT_EQ(sliders[0]->GetValueXRounded(), c.upper);
  EXPECT_EQ(sliders[1]->GetValueXRounded(), c.lower);
  EXPECT_EQ(root_->GetInputLock(), nullptr);
  for (auto& s : sliders) {
    // Every drag that began also ended, and none was cancelled.
    EXPECT_EQ(std::count(s->log.begin(), s->log.end(), 'b'), std::count(s->log.begin(), s->log.end(), 'e')) << s->log;
    EXPECT_EQ(s->log.find('x'), std::string::npos) << s->log;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, TwoSliderTest, testing::ValuesIn(kTwoSliderCases));

}  // namespace
