// For tests of the game director's commands and backlog mode: the backlog scene of
// backlog_test_env.h (fonts, voices "a.wav" left and "c.wav" right, capturing mixer, backlog key
// bindings) with the game's director on it, whose plane rebuilds are only written down and whose
// planes compare by "plane/bg" unless realPlanes is set; the game text window's layout; a display
// whose scene fader only logs; the player reachable as the game's player. Browse puts a backlog
// job alone into the root job.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/game/director.h"
#include "adv/game/history_screen.h"
#include "adv/widgets/scenario_player.h"
#include "core/root_job.h"
#include "scenario/db_read.h"
#include "test_support/backlog_test_env.h"
#include "test_support/log_fader.h"

class GameDirectorTestEnv : public BacklogDirectorTestEnv {
 protected:
  class Director : public AvgDirector {
   public:
    Director() : AvgDirector(false) {}
    std::int32_t ComparePlanes(IGCDBNode* page, IGCDBNode* previous) override {
      if (realPlanes) return AvgDirector::ComparePlanes(page, previous);
      return ReadDbString(page, "plane/bg") == ReadDbString(previous, "plane/bg") ? 0 : 1;
    }
    HRESULT RebuildPlane(IGCDBNode* page) override {
      rebuilt.push_back(page);
      return 0;
    }
    std::vector<IGCDBNode*> rebuilt;
    bool realPlanes = false;  // the engine's comparison instead
  };

  void SetUp() override {
    fader_ = ref_ptr<LogFader>(new LogFader(&t_));
    display_ = ref_ptr<LogFaderDisplay>(new LogFaderDisplay(fader_.get()));
    current_ = nullptr;
    SetScenarioPlayerSource([]() -> IGScPlayer* { return current_; });
    BacklogDirectorTestEnv::SetUp();
    current_ = player_.get();
    VeskIfSingleton<IGDisplay>::Set(SID_Display, display_.get());
    // The game text window's layout: text and name areas in a 800 x 170 frame at the bottom.
    ref_ptr<IGBg> layout = SpriteSceneTest::NewBg(8, 8);
    layout->SetChunk("info", nullptr);
    const struct {
      const char* layer;
      BgRect rect;
    } layers[] = {{"%text", {40, 460, 760, 580}}, {"%name", {40, 420, 240, 450}},
                  {"%textwin_pos", {0, 430, 800, 600}}, {"%namewin_pos", {30, 410, 250, 455}}};
    for (const auto& l : layers)
      SetInfoRect(layout->GetInfo(), (std::string("LayerInfo/") + l.layer + "/0/rect").c_str(), l.rect);
    images_->AddToCache("pic/parts/frame/textframe.pgx", layout.get(), 5);
  }
  void TearDown() override {
    job_.Reset();
    BacklogDirectorTestEnv::TearDown();
    VeskIfSingleton<IGDisplay>::Set(SID_Display, nullptr);
    SetScenarioPlayerSource(nullptr);
    current_ = nullptr;
  }
  ref_ptr<VeskScDirector> MakeDirector() override { return ref_ptr<VeskScDirector>(new Director()); }
  Director* Game() { return static_cast<Director*>(director_.get()); }

  // The backlog job alone in the root job, as the mode holds it while browsing.
  HistoyScreenJob* Browse(IGCDBNode* backlog) {
    job_ = ref_ptr<HistoyScreenJob>(new HistoyScreenJob(player_.get(), backlog, Game()));
    root_->AddChild(job_.get(), 10001);
    Run(10);
    return job_.get();
  }
  std::int32_t LocalLong(const char* path) { return ReadDbLong(player_->GetLocalDB(), path); }
  void SetLocalLong(const char* path, std::int32_t v) { player_->GetLocalDB()->GetLong(path)->Set(v); }

  ref_ptr<LogFader> fader_;
  ref_ptr<LogFaderDisplay> display_;
  ref_ptr<HistoyScreenJob> job_;
  static inline IGScPlayer* current_ = nullptr;
};
