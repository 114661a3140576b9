#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/root_job.h"
#include "scenario/db_read.h"
#include "stage/backlog_screen.h"
#include "stage/sc_director.h"
#include "test_support/backlog_test_env.h"
#include "test_support/log_fader.h"

namespace {

class BacklogModeTest : public BacklogDirectorTestEnv {
 protected:
  // Planes compare by their background name unless a test asks for the director's own
  // comparison; rebuilding one is only written down.
  class Director : public PlainDirector {
   public:
    std::int32_t ComparePlanes(IGCDBNode* page, IGCDBNode* previous) override {
      if (ownCompare) return VeskScDirector::ComparePlanes(page, previous);
      return ReadDbString(page, "plane/bg") == ReadDbString(previous, "plane/bg") ? 0 : 1;
    }
    bool ownCompare = false;
    HRESULT RebuildPlane(IGCDBNode* page) override {
      rebuilt.push_back(page);
      return 0;
    }
    std::vector<IGCDBNode*> rebuilt;
  };

  void SetUp() override {
    fader_ = ref_ptr<LogFader>(new LogFader(&t_));
    display_ = ref_ptr<LogFaderDisplay>(new LogFaderDisplay(fader_.get()));
    BacklogDirectorTestEnv::SetUp();
    VeskIfSingleton<IGDisplay>::Set(SID_Display, display_.get());
    onFrame_ = [this] { Watch(); };
  }
  ref_ptr<VeskScDirector> MakeDirector() override { return ref_ptr<VeskScDirector>(new Director()); }
  std::vector<IGCDBNode*>& Rebuilt() { return static_cast<Director*>(director_.get())->rebuilt; }
  // After every frame: where the backlog screen lies and whether the text window shows.
  void Watch() {
    if (!watching_) return;
    HisotryTextJob* found = nullptr;
    VeskJobEnum* e = root_->BeginChildren();
    while (VeskJob* child = root_->NextChild(e))
      if (auto* job = dynamic_cast<HisotryTextJob*>(child)) found = job;
    root_->EndChildren(e);
    orders.push_back(found ? found->GetOrder() : -1);
    textShown.push_back(text_->IsVisible());
  }
  // Entries whose planes show the backgrounds named.
  static ref_ptr<IGCDBNode> WithPlanes(const std::vector<const char*>& backgrounds) {
    ref_ptr<IGCDBNode> node = Backlog(static_cast<std::int32_t>(backgrounds.size()),
                                      static_cast<std::int32_t>(backgrounds.size()),
                                      Plain(static_cast<int>(backgrounds.size())));
    for (std::size_t i = 0; i < backgrounds.size(); ++i)
      node->GetString(("history/" + std::to_string(i) + "/plane/bg").c_str())->Set(backgrounds[i]);
    return node;
  }

  ref_ptr<LogFader> fader_;
  ref_ptr<LogFaderDisplay> display_;
  bool watching_ = false;
  std::vector<std::int32_t> orders;
  std::vector<bool> textShown;
};

// The screen fades in over the page at order 900, is browsed on top of everything, and on
// closing goes back to 900 and fades out over the page, which is rebuilt as it was. Without
// screen replay the plane behind the list is the page's own.
TEST_F(BacklogModeTest, ShowsTheBacklogOverThePageAndRestoresIt) {
  player_->GetGlobalDB()->GetString("config/history/screen_replay")->Set("disable");
  ref_ptr<IGCDBNode> node = WithPlanes({"A", "B"});
  Run(100);
  const int start = t_;
  Feed("1500 key down Escape\n1510 key up Escape\n");
  watching_ = true;
  EXPECT_EQ(director_->RunHistory(node.get(), 0), 0);
  const std::vector<std::string> expected = {
      std::to_string(start + 10) + " capture", std::to_string(start + 40) + " fade 700",
      // Closed at 1500: one more frame, then two, the capture, one, and the fade back.
      std::to_string(start + 1530) + " capture", std::to_string(start + 1550) + " fade 500"};
  EXPECT_EQ(fader_->log, expected);
  // Frames from the call: 10 capture, 20, 30, then the windows hide and the screen joins at 40
  // with the fade in; it rises at the end of the fade and is gone in the frame of the fade back.
  const auto order = [&](int t) { return orders.at(static_cast<std::size_t>(t / 10 - 1)); };
  const auto shown = [&](int t) { return bool(textShown.at(static_cast<std::size_t>(t / 10 - 1))); };
  const struct {
    int t;
    std::int32_t order;
    bool shown;
  } frames[] = {{30, -1, true},       {40, 900, false},     {740, 900, false},  {750, 10001, false},
                {1500, 10001, false}, {1520, 900, false},   {1540, 900, false}, {1550, -1, true}};
  for (const auto& f : frames) {
    EXPECT_EQ(order(f.t), f.order) << f.t;
    EXPECT_EQ(shown(f.t), f.shown) << f.t;
  }
  EXPECT_EQ(Rebuilt(), std::vector<IGCDBNode*>{player_->GetPageNode()});
  EXPECT_TRUE(text_->IsVisible());
}

// With screen replay the plane behind the list follows the entry once its scroll settles: a
// new plane cross-fades in 500 ms, the same plane again changes nothing, and closing during a
// fade ends it at once.
TEST_F(BacklogModeTest, ScreenReplayFollowsTheSelectedEntry) {
  player_->GetGlobalDB()->GetString("config/history/screen_replay")->Set("enable");
  ref_ptr<IGCDBNode> node = WithPlanes({"A", "A", "B"});
  Run(100);
  Feed("1500 key down Up\n1510 key up Up\n3000 key down Up\n3010 key up Up\n3500 key down Escape\n3510 key up Escape\n");
  EXPECT_EQ(director_->RunHistory(node.get(), 0), 0);
  IGCDBNode* entry[3];
  for (int i = 0; i < 3; ++i) entry[i] = node->FindNode(("history/" + std::to_string(i)).c_str());
  EXPECT_EQ(Rebuilt(), (std::vector<IGCDBNode*>{entry[0], entry[2], player_->GetPageNode()}));
  std::vector<std::string> kinds;
  for (const std::string& line : fader_->log) kinds.push_back(line.substr(line.find(' ') + 1));
  EXPECT_EQ(kinds, (std::vector<std::string>{"capture", "fade 700", "capture", "fade 500", "capture", "fade 500",
                                             "cancel", "capture", "fade 500"}));
}

// The director's own comparison would see the hidden text window as a change on every entry;
// while the backlog runs it leaves the window out, so an unchanged plane causes no fade.
TEST_F(BacklogModeTest, ScreenReplayOfAnUnchangedPlaneCausesNoFade) {
  static_cast<Director*>(director_.get())->ownCompare = true;
  player_->GetGlobalDB()->GetString("config/history/screen_replay")->Set("enable");
  ref_ptr<IGCDBNode> node = Backlog(2, 2, Plain(2));
  for (const char* entry : {"history/0", "history/1"}) node->GetLong((std::string(entry) + "/plane/bg/no").c_str())->Set(3);
  IGCDBNode* local = player_->GetLocalDB();
  std::int32_t active = 0;
  onFrame_ = [&] { active = std::max(active, ReadDbLong(local, "/system/history/active")); };
  Run(100);
  Feed("1500 key down Up\n1510 key up Up\n3000 key down Escape\n3010 key up Escape\n");
  EXPECT_EQ(director_->RunHistory(node.get(), 0), 0);
  EXPECT_EQ(Rebuilt(), (std::vector<IGCDBNode*>{node->FindNode("history/0"), player_->GetPageNode()}));
  EXPECT_EQ(active, 1);
  EXPECT_EQ(ReadDbLong(local, "/system/history/active"), 0);
}

}  // namespace
