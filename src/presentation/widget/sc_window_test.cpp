// Window effects waited on through frame steps: the base protocol, and small text and choice
// windows standing in for the game's own, driven the way the stage director drives them.
#include "presentation/widget/sc_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "presentation/sprite/easing.h"
#include "storage/cdb_node.h"
#include "test_support/text_sprite_test_env.h"

namespace {

std::string S(const char* utf8) { return platform::ToSjis(utf8); }

// Records every step and leaves the effect running unless told to end.
class LoggingWindow : public VeskScWindow {
 public:
  void UpdateEffect(std::int32_t elapsed) override {
    steps.push_back({GetEffectName(), elapsed});
    if (useBase) VeskScWindow::UpdateEffect(elapsed);
  }
  struct Step {
    std::string name;
    std::int32_t elapsed;
    bool operator==(const Step&) const = default;
  };
  std::vector<Step> steps;
  bool useBase = false;
};

// The text window of a page: a name sprite over a text sprite that types the page out.
class TestTextWindow : public VeskScTextWindow {
 public:
  static constexpr std::int32_t kFade = 200;

  TestTextWindow() {
    SetSize(400, 120);
    SetVisible(false);
    name_ = ref_ptr<VeskTextSprite>(new VeskTextSprite);
    name_->SetSize(200, 24);
    text_ = ref_ptr<VeskTextSprite>(new VeskTextSprite);
    text_->SetSize(380, 80);
    text_->SetPosition(10, 30, 0);
    text_->SetCharInterval(50);
    text_->SetCharEffector(nullptr, 100);
    text_->StoreDefaultAttrib();
    AddChild(name_.get(), 1);
    AddChild(text_.get(), 0);
  }
  void SetSpeaker(const char* name, const char* trueName) override {
    name_->ClearText();
    name_->AddMarkupText(name);
    name_->SetVisible(name && *name);
    style = trueName && *trueName ? trueName : (name ? name : "");
  }
  void SetText(const char* text) override {
    text_->ClearText();
    pending_ = text ? text : "";
  }
  void ClearText() override {
    text_->ClearText();
    name_->ClearText();
    pending_.clear();
  }
  void SetWaitMark(std::int32_t on) override { wait_ = on; }
  std::int32_t GetWaitMark() override { return wait_; }
  bool TextFits() override { return Fits(*text_); }
  bool NameFits() override { return Fits(*name_); }

  void UpdateEffect(std::int32_t elapsed) override {
    const std::string name = GetEffectName();
    if (name.empty()) return;
    if (name == "open" || name == "close") {
      const bool open = name == "open";
      const std::uint8_t from = open ? 0 : 255, to = open ? 255 : 0;
      if (elapsed >= kFade || IsEndRequested()) {
        SetAlpha(to);
        SetVisible(open);
        ResetEffect();
      } else {
        SetVisible(true);
        SetAlpha(EaseByte(VESK_EASE_SINE_OUT, kFade, elapsed, from, to));
      }
      return;
    }
    if (name == "text_effect") {
      if (!pending_.empty()) {
        text_->AddMarkupText(pending_.c_str());
        pending_.clear();
      }
      if (IsEndRequested()) text_->ShowAll();
      if (text_->IsShowComplete()) ResetEffect();
      return;
    }
    ResetEffect();
  }

  VeskTextSprite& Text() { return *text_; }
  VeskTextSprite& Name() { return *name_; }
  std::string style;

 private:
  static bool Fits(VeskTextSprite& t) {
    t.Layout();
    return !t.IsOverflow();
  }

  ref_ptr<VeskTextSprite> name_, text_;
  std::string pending_;
  std::int32_t wait_ = 0;
};

// A choice window: "choice/<n>" strings of the page node; choosing writes "select".
class TestMenuWindow : public VeskScMenuWindow {
 public:
  std::int32_t Build(IGCDBNode* page) override {
    HoldPage(page);
    decided_ = false;
    count_ = 0;
    while (page && page->FindNode(("choice/" + std::to_string(count_)).c_str())) ++count_;
    return count_;
  }
  bool IsDecided() override { return decided_; }
  void Choose(std::int32_t n) {
    if (!GetPage() || n < 0 || n >= count_) return;
    GetPage()->GetLong("select")->Set(n);
    decided_ = true;
  }

 private:
  bool decided_ = false;
  std::int32_t count_ = 0;
};

class ScWindowTest : public TextSpriteTestEnv {
 protected:
  void SetUp() override {
    TextSpriteTestEnv::SetUp();
    platform::headless::ClearMessageBoxes();
  }
  // The caller's waiting pattern: start, then frame steps of 16 ms while the effect runs.
  // Returns the frames it took.
  int Wait(VeskScWindow& w, const char* name, int limit = 1000) {
    w.StartEffect(name);
    int frames = 0;
    while (w.IsEffectRunning() && frames < limit) {
      now_ += 16;
      FrameAt(now_);
      ++frames;
    }
    return frames;
  }
  std::int32_t now_ = 0;
};

TEST_F(ScWindowTest, BaseWindowEndsEveryEffectInItsFirstFrame) {
  ref_ptr<LoggingWindow> w(new LoggingWindow);
  w->useBase = true;
  EXPECT_EQ(w->GetFlags(), 0x5001u);
  root_->AddChild(w.get(), 0);
  FrameAt(0);
  EXPECT_EQ(w->steps, (std::vector<LoggingWindow::Step>{{"", 0}}));  // idle frames step too
  EXPECT_EQ(w->StartEffect("close"), S_OK);
  EXPECT_TRUE(w->IsEffectRunning());
  EXPECT_STREQ(w->GetEffectName(), "close");
  FrameAt(16);
  EXPECT_FALSE(w->IsEffectRunning());
  EXPECT_EQ(w->steps.back(), (LoggingWindow::Step{"close", 0}));
}

TEST_F(ScWindowTest, ElapsedCountsFromTheFirstFrameAndGoesOnAcrossAReplacement) {
  ref_ptr<LoggingWindow> w(new LoggingWindow);
  root_->AddChild(w.get(), 0);
  FrameAt(0);
  w->StartEffect("open");
  FrameAt(100);  // the first frame after the start: 0, however long ago the start was
  FrameAt(116);
  FrameAt(140);
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  w->StartEffect("close");  // while "open" runs
  ASSERT_EQ(platform::headless::MessageBoxes().size(), 1u);
  EXPECT_EQ(platform::ToUtf8(platform::headless::MessageBoxes()[0].text),
            "エフェクトの終了を待つ必要があります");
  FrameAt(156);
  w->ResetEffect();
  FrameAt(170);
  w->StartEffect("open");
  FrameAt(200);
  EXPECT_EQ(w->steps, (std::vector<LoggingWindow::Step>{{"", 0},
                                                        {"open", 0},
                                                        {"open", 16},
                                                        {"open", 40},
                                                        {"close", 56},
                                                        {"", 0},
                                                        {"open", 0}}));
}

TEST_F(ScWindowTest, AWindowOutsideTheTreeNeverFinishes) {
  ref_ptr<LoggingWindow> w(new LoggingWindow);
  w->useBase = true;
  w->StartEffect("open");
  for (int t = 0; t < 100; t += 16) FrameAt(t);
  EXPECT_TRUE(w->IsEffectRunning());
  EXPECT_TRUE(w->steps.empty());
  w->EndEffect(3);  // only a request: still running
  EXPECT_TRUE(w->IsEffectRunning());
  EXPECT_TRUE(w->IsEndRequested());
  w->StartEffect("close");  // clears the request
  EXPECT_FALSE(w->IsEndRequested());
}

TEST_F(ScWindowTest, TextPageAsTheDirectorStagesIt) {
  ref_ptr<TestTextWindow> w(new TestTextWindow);
  root_->AddChild(w.get(), 100);
  w->SetSpeaker(S("太郎").c_str(), "");
  EXPECT_EQ(w->style, S("太郎"));
  w->SetText(S("あいうえおかきくけこ").c_str());
  EXPECT_TRUE(w->NameFits());
  EXPECT_EQ(Wait(*w, "open"), 14);  // elapsed 0, 16, ..., 208: 200 ms from the first frame
  EXPECT_TRUE(w->IsVisible());
  EXPECT_EQ(w->GetAlpha(), 255);
  EXPECT_TRUE(w->Text().Cells().empty());  // the text waits for its effect

  w->StartEffect("text_effect");
  for (int i = 0; i < 10; ++i) FrameAt(now_ += 16);
  EXPECT_TRUE(w->IsEffectRunning());
  EXPECT_FALSE(w->Text().IsShowComplete());
  w->EndEffect(3);  // a click while the text comes up
  FrameAt(now_ += 16);
  EXPECT_FALSE(w->IsEffectRunning());
  EXPECT_TRUE(w->Text().IsShowComplete());
  EXPECT_TRUE(w->TextFits());
  w->SetWaitMark(1);
  EXPECT_EQ(w->GetWaitMark(), 1);

  // Typed out to the end without a click.
  w->SetText(S("さしすせそ").c_str());
  // Five characters 50 ms apart, each 100 ms to appear: done 304 ms into the run (frame 20),
  // seen by the window the frame after.
  EXPECT_EQ(Wait(*w, "text_effect"), 21);

  w->SetSpeaker("", "");  // narration hides the name area
  EXPECT_FALSE(w->Name().IsVisible());
  w->SetText(S("あ\nい\nう\nえ").c_str());  // four lines of 30 in 80: too tall
  Wait(*w, "text_effect");
  EXPECT_FALSE(w->TextFits());

  EXPECT_EQ(Wait(*w, "close"), 14);
  EXPECT_FALSE(w->IsVisible());
  w->ClearText();
  EXPECT_TRUE(w->Text().Cells().empty());
  w->Detach();
  EXPECT_EQ(Wait(*w, "open", 50), 50);  // detached: never advances
}

TEST_F(ScWindowTest, ChoiceWindowBuildsDecidesAndWritesBack) {
  ref_ptr<IGCDBNode> page = CreateCDBNode();
  ASSERT_TRUE(page);
  page->GetString("choice/0/text");
  page->GetString("choice/1/text");
  ref_ptr<TestMenuWindow> w(new TestMenuWindow);
  EXPECT_EQ(w->Build(page.get()), 2);
  EXPECT_FALSE(w->IsDecided());
  root_->AddChild(w.get(), 110);
  EXPECT_EQ(Wait(*w, "open"), 1);  // the base ends it in the first frame
  int frames = 0;
  while (!w->IsDecided() && frames < 100) {
    if (++frames == 5) w->Choose(1);
    FrameAt(now_ += 16);
  }
  EXPECT_EQ(frames, 5);
  EXPECT_EQ(page->GetLong("select")->Get(), 1);
  EXPECT_EQ(Wait(*w, "close"), 1);
  EXPECT_EQ(page->AddRef(), 3);  // ours and the window's, plus this probe
  page->Release();
  w->Detach();
  w = ref_ptr<TestMenuWindow>();
  FrameAt(now_ += 16);  // the tree lets the window go, and the window its page
  EXPECT_EQ(page->AddRef(), 2);
  page->Release();
}

}  // namespace
