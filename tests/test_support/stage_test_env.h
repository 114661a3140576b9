// For the stage director's tests: the sprite registry and a small screen, the root job filed as
// the root of the sprite tree, the engine clock on a virtual clock, a current application whose
// frame step moves the clock on by one frame and runs the root job's pass, and an initialised
// scenario player without data tables whose reports go to a stream. Users define
// VESK_TEST_DATA_DIR as the scenario tests do.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/core_classes.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "presentation/widget/sc_window.h"
#include "scenario/scenario.h"
#include "storage/mem_stream.h"
#include "test_support/engine_clock.h"
#include "test_support/scenario_test_env.h"
#include "test_support/sprite_test_env.h"

// Frame steps on a virtual clock: each moves engine time on by step ms, runs the root job's
// frame pass and then the test's hook.
class FrameStepApp : public VeskAppBase {
 public:
  FrameStepApp(VeskRootJob* root, VirtualEngineClock* clock, std::int32_t step) : root_(root), clock_(clock), step_(step) {}
  void Frame() override {
    CheckQuit();
    ++frames;
    now += step_;
    clock_->At(now);
    root_->FramePass();
    if (on_frame) on_frame(frames);
  }
  std::int32_t frames = 0;
  std::int32_t now = 0;  // engine time of the last frame, ms after the start
  std::function<void(std::int32_t frame)> on_frame;

 private:
  VeskRootJob* root_;
  VirtualEngineClock* clock_;
  std::int32_t step_;
};

class StageSceneTest : public SpriteSceneTest {
 protected:
  static constexpr std::int32_t kFrameMs = 16;

  void SetUp() override {
    platform::UseHeadless();
    platform::headless::ClearMessageBoxes();
    InstallCoreClasses();
    SpriteSceneTest::SetUp();
    clock_.Install();
    GetInterfaceMng()->RegisterInstance(SID_RootJob, root.get());
    app_ = ref_ptr<FrameStepApp>(new FrameStepApp(root.get(), &clock_, kFrameMs));
    MakeCurrentApp(app_.get());
    system_ = ref_ptr<IGCDBNode>(new VeskCDBNode());
    system_->GetString("folder/scenario")->Set("no_such_folder");
    player_ = ref_ptr<VeskScenario>(new VeskScenario());
    ASSERT_EQ(player_->Initialize(system_.get(), false), S_OK);
    reports_ = ref_ptr<VeskMemStream>(new VeskMemStream());
    player_->SetReportTarget(reports_.get(), false);
  }
  void TearDown() override {
    player_.Reset();
    system_.Reset();
    MakeCurrentApp(nullptr);
    app_.Reset();
    root->FlushPass();
    GetInterfaceMng()->RegisterInstance(SID_RootJob, nullptr);
    SpriteSceneTest::TearDown();
    platform::headless::ClearMessageBoxes();
  }
  // One frame step of the application.
  void Step() { app_->Frame(); }
  // The player's reports since the last call, in UTF-8, one a line.
  std::vector<std::string> TakeReports() {
    std::vector<std::string> lines = ReportLines(reports_.get());
    reports_ = ref_ptr<VeskMemStream>(new VeskMemStream());
    player_->SetReportTarget(reports_.get(), false);
    return lines;
  }
  // Whether the job is a child of the parent at the order.
  static bool IsChildOf(VeskJob* child, VeskJob* parent, std::int32_t order) {
    return child && child->GetParent() == parent && child->GetOrder() == order;
  }

  VirtualEngineClock clock_{5000};
  ref_ptr<FrameStepApp> app_;
  ref_ptr<IGCDBNode> system_;
  ref_ptr<VeskScenario> player_;
  ref_ptr<VeskMemStream> reports_;
};

// Windows without looks: what the director needs of a text and a menu window.
class PlainTextWindow : public VeskScTextWindow {
 public:
  void SetSpeaker(const char* name, const char*) override { speaker = name ? name : ""; }
  void SetText(const char* t) override { text = t ? t : ""; }
  void ClearText() override {
    text.clear();
    speaker.clear();
  }
  void SetWaitMark(std::int32_t on) override { mark = on; }
  std::int32_t GetWaitMark() override { return mark; }
  bool TextFits() override { return true; }
  bool NameFits() override { return true; }
  std::string speaker, text;
  std::int32_t mark = 0;
};

class PlainMenuWindow : public VeskScMenuWindow {
 public:
  std::int32_t Build(IGCDBNode* page) override {
    HoldPage(page);
    return 0;
  }
  bool IsDecided() override { return decided; }
  bool decided = false;
};
