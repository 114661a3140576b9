// For tests of the game's blocking screens (name entry, choice drum): the game's widget scene
// with its root job filed as the stage's root, the system font ids registered, and a current
// application whose frame step is the scene's (16 ms a frame) with the application's routing of
// messages to the name dialog while the system database marks it open. A test may hook every
// frame to drive the screen as a player would.
#pragma once
#include <functional>
#include <string>

#include "adv/game/name_dialog.h"
#include "adv/widgets/system_fonts.h"
#include "core/app.h"
#include "core/core_classes.h"
#include "test_support/avg_widget_test_env.h"

class GameScreenTest : public AvgWidgetTest {
 protected:
  class StepApp : public VeskAppBase {
   public:
    explicit StepApp(GameScreenTest* test) : test_(test) {}
    // A screen that never ends is a failure, not a hung test.
    void Frame() override {
      if (test_->frames_ >= kFrameLimit) RequestQuit(0);
      CheckQuit();
      test_->GameFrame();
    }
    static constexpr int kFrameLimit = 5000;

   private:
    GameScreenTest* test_;
  };

  void SetUp() override {
    InstallCoreClasses();
    AvgWidgetTest::SetUp();
    const FontDecoration white = WhiteFace();
    ref_ptr<IGFont> big = GridFont(16, 16, 12, 2), small = GridFont(10, 10, 8, 1);
    for (const GUID& id : {SysFont12, SysFont16, SysFont16B, SysFont16Grad, SysFont20})
      maker_->RegisterFont(id, big.get(), &white);
    maker_->RegisterFont(SysFont10, small.get(), &white);
    maker_->RegisterFont(MakeGuid("{9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}"), small.get(), &white);
    GetInterfaceMng()->RegisterInstance(SID_RootJob, root_.get());
    GetInterfaceMng()->RegisterInstance(SID_Input, input_.get());
    app_ = ref_ptr<StepApp>(new StepApp(this));
    MakeCurrentApp(app_.get());
  }
  void TearDown() override {
    onFrame_ = nullptr;
    MakeCurrentApp(nullptr);
    app_.Reset();
    GetInterfaceMng()->RegisterInstance(SID_Input, nullptr);
    GetInterfaceMng()->RegisterInstance(SID_RootJob, nullptr);
    AvgWidgetTest::TearDown();
  }
  // One frame step as the game's: messages (the dialog's first while it is marked open), the
  // clock, mouse and keys, the frame pass, then the test's hook.
  void GameFrame() {
    now_ += 16;
    vc_.clock().Set(kStart + static_cast<std::uint32_t>(now_));
    platform::Msg m;
    while (backend_.PeekMessage(&m)) {
      const std::int32_t active = System()->GetLong("win_dialog/active")->Get();
      const std::int32_t dialog = System()->GetLong("win_dialog/hwnd")->Get();
      if (active && dialog && NameDialogMessage(dialog, m)) continue;
      backend_.DispatchMessage(m);
    }
    clock_->Tick();
    mouse_->Update(true);
    input_->Update(true);
    root_->FramePass();
    ++frames_;
    if (onFrame_) onFrame_();
  }
  // The first job of the class among the root's children, or null.
  template <class T>
  T* FindOnRoot() {
    VeskJobEnum* e = root_->BeginChildren();
    T* found = nullptr;
    while (VeskJob* j = root_->NextChild(e))
      if ((found = dynamic_cast<T*>(j))) break;
    root_->EndChildren(e);
    return found;
  }
  // A click at the screen point, played from the next frame on.
  void ClickAt(int x, int y) {
    Feed(("0 move " + std::to_string(x) + " " + std::to_string(y) + "\n16 press left\n48 release left\n").c_str());
  }
  // A key pressed and released.
  static std::string Key(const char* name) {
    return std::string("0 key down ") + name + "\n0 key up " + name + "\n";
  }

  int now_ = 0;
  int frames_ = 0;
  std::function<void()> onFrame_;
  ref_ptr<StepApp> app_;
};
