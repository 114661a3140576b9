// For tests of the stand manager: a stage sprite under the root job with the manager beside its
// stand layers, the engine clock on a virtual clock, page stand nodes, and a display service
// whose scene fader is only a switch.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/instance_mng.h"
#include "presentation/sprite/sprite_box.h"
#include "stage/stand_mng.h"
#include "test_support/engine_clock.h"
#include "test_support/sprite_test_env.h"

// A scene fader that runs while the test says so.
class SwitchFader final : public VeskUnknown<IGSceneFader> {
 public:
  void Start() override { running = true; }
  void SetPlugin(IGFaderPlugin*, std::uint32_t) override {}
  HRESULT Cancel() override {
    running = false;
    return S_OK;
  }
  bool IsStarted() override { return running; }
  bool IsRunning() override { return running; }
  bool running = false;
};

// A display service that has nothing but its scene fader, and a screen size when a test gives
// one.
template <class Fader>
class FaderDisplay final : public VeskUnknown<IGDisplay> {
 public:
  HRESULT Create(IGWindow*, int, int, int, bool, int, int, int, int) override { return E_FAIL; }
  HRESULT Term() override { return S_OK; }
  HRESULT SetMode(int, int, int, bool) override { return S_OK; }
  HRESULT SetScreenSize(int, int, int) override { return S_OK; }
  HRESULT SetViewRect(const BgRect*) override { return S_OK; }
  HRESULT GetViewRect(BgRect*) override { return E_FAIL; }
  HRESULT GetMode(int*, int*, int*, bool*) override { return E_FAIL; }
  HRESULT GetScreenSize(int* w, int* h, int* depth) override {
    if (width <= 0) return E_FAIL;
    *w = width, *h = height, *depth = 32;
    return S_OK;
  }
  HRESULT Invalidate(const BgRect*) override { return S_OK; }
  IGWindow* GetWindow() override { return nullptr; }
  HRESULT CopyScreenTo(IGBg*) override { return E_FAIL; }
  HRESULT Present(bool) override { return S_OK; }
  VeskRootJob* GetRootJob() override { return nullptr; }
  IGDrawTarget* GetDrawTarget() override { return nullptr; }
  IGSceneFader* GetSceneFader() override { return fader.get(); }
  ref_ptr<Fader> fader{new Fader()};
  int width = 0, height = 0;
};
using FaderOnlyDisplay = FaderDisplay<SwitchFader>;

class StandSceneTest : public SpriteSceneTest {
 protected:
  static constexpr std::uint32_t kStart = 5000;

  void SetUp() override {
    SpriteSceneTest::SetUp();
    clock_.Install();
    display_ = ref_ptr<FaderOnlyDisplay>(new FaderOnlyDisplay());
    VeskIfSingleton<IGDisplay>::Set(SID_Display, display_.get());
    stage = ref_ptr<VeskSprite>(new VeskSprite());
    root->AddChild(stage.get(), 0);
    mng = ref_ptr<VeskStandMng>(new VeskStandMng(nullptr));
    stage->AddChild(mng.get(), 0);
    mng->Reset();
    FrameAt(0);
  }
  void TearDown() override {
    mng->ClearAll();
    mng.Reset();
    stage.Reset();
    display_.Reset();
    SpriteSceneTest::TearDown();
  }
  // Engine time t ms after the start, then one frame pass.
  void FrameAt(std::int32_t t) {
    clock_.At(t);
    root->FramePass();
  }
  void SetFadeRunning(bool running) { display_->fader->running = running; }

 public:
  // Also for the picture plane's tests, which write pages the same way.
  struct Stand {
    std::string name;
    std::string cloth = "uniform";
    std::int32_t face = 1;
    std::int32_t x = 0, y = 0;
    std::int32_t alpha = 255;
    std::int32_t zoom = 4096;
  };
  // "plane/stand/<slot>" of a page; a default placement writes no "plane_info" items.
  static IGCDBNode* PutStand(IGCDBNode* page, std::int32_t slot, const Stand& s) {
    IGCDBNode* node = page->GetNode(("plane/stand/" + std::to_string(slot)).c_str());
    node->GetString("name")->Set(s.name.c_str());
    node->GetString("cloth")->Set(s.cloth.c_str());
    node->GetLong("face")->Set(s.face);
    if (s.x || s.y) {
      IGCDBDataLongArray* pos = node->GetLongArray("plane_info/pos");
      pos->Set(s.x, 0);
      pos->Set(s.y, 1);
    }
    if (s.alpha != 255) node->GetLong("plane_info/alpha")->Set(s.alpha);
    if (s.zoom != 4096) {
      IGCDBDataLongArray* zoom = node->GetLongArray("plane_info/zoom");
      zoom->Set(s.zoom, 0);
      zoom->Set(s.zoom, 1);
    }
    return node;
  }

 protected:
  static ref_ptr<IGCDBNode> NewPage() { return ref_ptr<IGCDBNode>(new VeskCDBNode()); }
  static IGCDBNode* StandNode(IGCDBNode* page, std::int32_t slot) {
    return page->FindNode(("plane/stand/" + std::to_string(slot)).c_str());
  }
  // A stand picture: a small box.
  static ref_ptr<VeskSprite> Picture() {
    ref_ptr<VeskSpriteBox> box(new VeskSpriteBox());
    box->SetSize(8, 16);
    return ref_ptr<VeskSprite>(box.get());
  }
  // The page update of the stands as the picture plane runs it: every slot set anew.
  void Stage(IGCDBNode* page, std::int32_t fade_ms = 0) {
    mng->ShowAll(false);
    mng->ClearInUse();
    for (std::int32_t slot = 0; slot < 10; ++slot) {
      IGCDBNode* node = StandNode(page, slot);
      if (!node) continue;
      IGCDBData* name = node->FindData("name");
      if (!name || !*static_cast<IGCDBDataString*>(name)->Get()) continue;
      const std::string n = static_cast<IGCDBDataString*>(name)->Get();
      if (!mng->Find(n) || mng->GetSlotOf(n) != slot) mng->STAND_SET(Picture().get(), slot, fade_ms, node);
      mng->MarkUsed(n);
    }
    mng->CollectUnused();
  }
  std::vector<std::string> EntryNames() {
    std::vector<std::string> names;
    for (const StandEntry& e : mng->Entries()) names.push_back(e.name);
    return names;
  }
  VeskScLayer* LayerOf(const std::string& name) {
    StandEntry* e = mng->Find(name);
    return e ? e->layer.get() : nullptr;
  }
  std::int32_t X(const std::string& name) { return static_cast<std::int32_t>(LayerOf(name)->GetPosition()->x); }
  std::int32_t Y(const std::string& name) { return static_cast<std::int32_t>(LayerOf(name)->GetPosition()->y); }

  VirtualEngineClock clock_{kStart};
  ref_ptr<FaderOnlyDisplay> display_;
  ref_ptr<VeskSprite> stage;
  ref_ptr<VeskStandMng> mng;
};
