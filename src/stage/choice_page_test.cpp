/*
 * Tests VeskScDirector::PlayMenuPage with a menu window whose effects last 48 ms, so each wait on
 * an effect spans several frames. The window is attached at order 110, above the text window at
 * 100, and its open effect is waited out. Requests are handled until a choice is decided or one
 * ends the sequence; the close effect still plays and the window is detached. An autosave happens
 * only on a newly reached line outside a gallery replay.
 */
#include <gtest/gtest.h>

#include "scenario/db_read.h"
#include "test_support/page_stage_test_env.h"

namespace {

// A menu window whose effects take a few frames, so that the waits on them show.
class SlowMenuWindow : public PlainMenuWindow {
 public:
  // Records an effect's name and clears it once it has run 48 ms, which turns IsEffectRunning
  // false and lets PlayMenuPage's waits move on; an empty name means no effect is running.
  void UpdateEffect(std::int32_t elapsed) override {
    if (*GetEffectName() && elapsed >= 48) {
      effects.push_back(GetEffectName());
      ResetEffect();
    }
  }
  std::vector<std::string> effects;
};

class ChoicePageTest : public PageStageTest {
 protected:
  void SetUp() override {
    PageStageTest::SetUp();
    slow_ = ref_ptr<SlowMenuWindow>(new SlowMenuWindow());
    // Given to the director in SetUp, so every test's PlayMenuPage builds, shows and detaches this
    // window.
    director_->SetMenuWindow(slow_.get());
  }
  ref_ptr<SlowMenuWindow> slow_;
};

TEST_F(ChoicePageTest, TheMenuShowsAboveTheTextWindowUntilAChoiceIsDecided) {
  ref_ptr<IGCDBNode> menu(new VeskCDBNode());
  int requests = 0;
  on_frame = [&](std::int32_t) {
    // Acts only on frames where the window is attached at order 110 with its open effect done. The
    // first such frame posts a request and the fourth sets decided, so a handled request must not
    // end the wait.
    if (IsChildOf(slow_.get(), director_->GetRootSprite(), 110) && !slow_->IsEffectRunning()) {
      // A request handled while the menu waits keeps it waiting.
      if (requests++ == 0) player_->PostRequest("autoplay_end", nullptr);
      else if (requests == 4) slow_->decided = true;
    }
  };
  VeskScenario::RunScope run(*player_.get());
  EXPECT_EQ(director_->PlayMenuPage(menu.get()), SC_SEQ_CONTINUE);
  EXPECT_EQ(slow_->effects, (std::vector<std::string>{"open", "close"}));
  EXPECT_GE(requests, 4);
  EXPECT_FALSE(slow_->HasParent());
  EXPECT_TRUE(IsChildOf(window_.get(), director_->GetRootSprite(), 100));
}

TEST_F(ChoicePageTest, ARequestThatLeavesEndsTheWaitAndStillCloses) {
  ref_ptr<IGCDBNode> menu(new VeskCDBNode());
  on_frame = [&](std::int32_t) {
    // Posts quit once only the open effect has been recorded, while the menu waits for a choice;
    // ProcessRequest then returns SC_SEQ_END and the wait ends.
    if (slow_->HasParent() && !slow_->IsEffectRunning() && slow_->effects.size() == 1) player_->PostRequest("quit", nullptr);
  };
  VeskScenario::RunScope run(*player_.get());
  EXPECT_EQ(director_->PlayMenuPage(menu.get()), SC_SEQ_END);
  EXPECT_EQ(slow_->effects, (std::vector<std::string>{"open", "close"}));
  EXPECT_FALSE(slow_->HasParent());
}

TEST_F(ChoicePageTest, AChoiceReachedAnewIsSavedAutomatically) {
  const struct {
    const char* what;
    std::int32_t line, lastLoad, memory;
    bool saved;
  } cases[] = {
      {"new line", 40, 12, 0, true},
      {"the line just loaded", 12, 12, 0, false},
      {"gallery replay", 40, 12, 1, false},
  };
  for (const auto& c : cases) {
    player_->GetPageNode()->GetLong("/exec_ptr/lineno")->Set(c.line);
    player_->GetLocalDB()->GetLong("/autosave/lastload_lineno")->Set(c.lastLoad);
    player_->GetSystemDB()->GetLong("avg/memory/ismemory")->Set(c.memory);
    saving_->saves.clear();
    // Decided beforehand, so each case returns right after the open and close effects and only the
    // autosave decision differs between cases.
    slow_->decided = true;
    ref_ptr<IGCDBNode> menu(new VeskCDBNode());
    EXPECT_EQ(director_->PlayMenuPage(menu.get()), SC_SEQ_CONTINUE) << c.what;
    EXPECT_EQ(saving_->saves, c.saved ? std::vector<std::string>{"autosave"} : std::vector<std::string>{}) << c.what;
  }
}

}  // namespace
