#include "stage/effect_shake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>

#include "core/callback.h"
#include "core/display.h"
#include "core/instance_mng.h"
#include "scenario/db_read.h"
#include "stage/sc_director.h"
#include "test_support/stage_test_env.h"

namespace {

using Wave = Effect_ShakeLayer::Wave;

// An 800 x 600 display that keeps its view rectangle.
class ViewDisplay final : public VeskUnknown<IGDisplay> {
 public:
  HRESULT Create(IGWindow*, int, int, int, bool, int, int, int, int) override { return E_FAIL; }
  HRESULT Term() override { return S_OK; }
  HRESULT SetMode(int, int, int, bool) override { return S_OK; }
  HRESULT SetScreenSize(int, int, int) override { return S_OK; }
  HRESULT SetViewRect(const BgRect* rect) override {
    views.push_back(rect ? *rect : BgRect{0, 0, 800, 600});
    return S_OK;
  }
  HRESULT GetViewRect(BgRect* rect) override {
    *rect = views.empty() ? BgRect{0, 0, 800, 600} : views.back();
    return S_OK;
  }
  HRESULT GetMode(int* w, int* h, int*, bool*) override {
    if (w) *w = 800;
    if (h) *h = 600;
    return S_OK;
  }
  HRESULT GetScreenSize(int*, int*, int*) override { return E_FAIL; }
  HRESULT Invalidate(const BgRect*) override { return S_OK; }
  IGWindow* GetWindow() override { return nullptr; }
  HRESULT CopyScreenTo(IGBg*) override { return E_FAIL; }
  HRESULT Present(bool) override { return S_OK; }
  VeskRootJob* GetRootJob() override { return nullptr; }
  IGDrawTarget* GetDrawTarget() override { return nullptr; }
  IGSceneFader* GetSceneFader() override { return nullptr; }
  std::vector<BgRect> views;
};

// Stand slots 0 and 3 hold a layer; the others are empty.
class StandDirector final : public VeskScDirector {
 public:
  void SetupText() override {}
  VeskSprite* GetLayer(const char* name) override {
    const std::string n = name;
    if (n == "st0") return st0.get();
    if (n == "st3") return st3.get();
    if (n.rfind("st", 0) == 0) return nullptr;
    return VeskScDirector::GetLayer(name);
  }
  ref_ptr<VeskSprite> st0{new VeskSprite()}, st3{new VeskSprite()};
};

class ShakeTest : public StageSceneTest {
 protected:
  void SetUp() override {
    StageSceneTest::SetUp();
    display_ = ref_ptr<ViewDisplay>(new ViewDisplay());
    VeskIfSingleton<IGDisplay>::Set(SID_Display, display_.get());
    director_ = ref_ptr<StandDirector>(new StandDirector());
    director_->Start();
  }
  void TearDown() override {
    director_->Stop();
    director_.Reset();
    VeskIfSingleton<IGDisplay>::Set(SID_Display, nullptr);
    display_.Reset();
    StageSceneTest::TearDown();
  }
  static ref_ptr<IGCDBNode> Entry(std::vector<std::pair<const char*, const char*>> params) {
    ref_ptr<IGCDBNode> entry(new VeskCDBNode());
    entry->GetString("command")->Set("shake");
    for (auto& [name, value] : params) entry->GetString((std::string("param/") + name).c_str())->Set(value);
    return entry;
  }
  ref_ptr<Effect_ShakeLayer> Start(IGCDBNode* entry, IGCDBNode* page = nullptr) {
    ref_ptr<Effect_ShakeLayer> shake(new Effect_ShakeLayer());
    shake->SetOwner("shake", director_.get());
    shake->Setup(entry, page);
    director_->GetRootSprite()->AddChild(shake.get(), 0);
    return shake;
  }

  ref_ptr<ViewDisplay> display_;
  ref_ptr<StandDirector> director_;
};

TEST(ShakeWaveTest, Offsets) {
  const struct {
    Wave wave;
    std::int32_t edge, t;
    float factor, offset;
  } cases[] = {
      {{20, 400, 0}, 1, 100, 1.0f, 20.0f},
      {{20, 400, 0}, 1, 300, 1.0f, -20.0f},
      {{20, 400, 0}, 1, 200, 1.0f, 0.0f},
      {{20, 400, 0}, 1, 0, 1.0f, 0.0f},
      {{20, 400, 100}, 1, 0, 1.0f, 20.0f},   // the time offset shifts the wave
      {{20, 400, 0}, 1, 100, 0.5f, 10.0f},   // decayed to half
      {{20, 400, -500}, 1, 100, 1.0f, 0.0f},  // before the wave's start
      {{20, 3, 0}, 1, 100, 1.0f, 0.0f},      // a quarter of 0 ms
      {{10, 100, 0}, 0, 25, 1.0f, 10.0f},
      {{10, 100, 0}, 0, 75, 1.0f, -10.0f},
      {{10, 0, 0}, 0, 25, 1.0f, 0.0f},
      {{10, 0, 0}, 1, 25, 1.0f, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(Effect_ShakeLayer::Offset(c.wave, c.edge, c.t, c.factor), c.offset, 0.01f)
        << c.wave.amplitude << "," << c.wave.period << "," << c.wave.offset << " edge " << c.edge << " t " << c.t;
}

TEST(ShakeWaveTest, IntLists) {
  const struct {
    const char* text;
    std::int32_t values[3];
  } cases[] = {
      {"", {0, 0, 0}},        {"10,100", {10, 100, 0}}, {"1,2,3,4", {1, 2, 3}}, {"abc", {0, 0, 0}},
      {"5,x,7", {5, 0, 0}},   {" -4, 8", {-4, 8, 0}},   {"99999999999", {INT32_MAX, 0, 0}},
  };
  for (const auto& c : cases) {
    std::int32_t got[3] = {9, 9, 9};
    ScanIntList(c.text, got, 3);
    EXPECT_EQ(std::vector<std::int32_t>(got, got + 3), std::vector<std::int32_t>(c.values, c.values + 3)) << c.text;
  }
}

// The running time: cut to the decay time, endless for a continual shake without one, a second
// for one without an id.
TEST_F(ShakeTest, Durations) {
  const struct {
    const char* id;
    const char* time;
    std::int32_t duration;
  } cases[] = {{"s", "2000,1000,0", 1000}, {"s", "500", 500}, {"s", "abc", 0}, {"", "", 1000}, {"", "0", 1000}, {"", "300", 300}};
  for (const auto& c : cases) {
    Effect_ShakeLayer shake;
    ref_ptr<IGCDBNode> entry = Entry({{"id", c.id}, {"target", "sc"}, {"time", c.time}});
    shake.SetOwner("shake", director_.get());
    shake.Setup(entry.get(), nullptr);
    EXPECT_EQ(shake.GetDuration(), c.duration) << c.id << " " << c.time;
  }
}

// The whole screen swings sideways through the view rectangle and is put back when the shake
// ends; a line without a target shakes the screen too, its command's default.
TEST_F(ShakeTest, ScreenSwingsThroughTheView) {
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "target sc" : "no target");
    display_->views.clear();
    ref_ptr<IGCDBNode> entry = named ? Entry({{"id", "s"}, {"target", "sc"}, {"x", "10,100"}, {"time", ""}})
                                     : Entry({{"id", "s"}, {"x", "10,100"}, {"time", ""}});
    ref_ptr<Effect_ShakeLayer> shake = Start(entry.get());
    for (int i = 0; i < 20; ++i) Step();
    ASSERT_GE(display_->views.size(), 18u);
    int left = 0, right = 0;
    for (const BgRect& v : display_->views) {
      EXPECT_EQ(v.top, 0);
      EXPECT_EQ(v.right - v.left, 800);
      EXPECT_EQ(v.bottom, 600);
      EXPECT_LE(std::abs(v.left), 10);
      left += v.left < -5;
      right += v.left > 5;
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    shake->Setup(nullptr, nullptr);
    Step();
    EXPECT_FALSE(shake->HasParent());
    const BgRect last = display_->views.back();
    EXPECT_EQ(std::vector<int>({last.left, last.top, last.right, last.bottom}), std::vector<int>({0, 0, 800, 600}));
  }
}

// "st" moves exactly the stand layers present and puts them back at their rest places when
// its time is up; the page learns that its plane changes without a scene fade.
TEST_F(ShakeTest, StandsShakeAndReturn) {
  director_->st0->SetPosition(100, 0, 2);
  director_->st3->SetPosition(-40, 0, 5);
  ref_ptr<IGCDBNode> entry = Entry({{"id", ""}, {"target", "st"}, {"y", "8,64"}, {"time", "200"}});
  ref_ptr<Effect_ShakeLayer> shake = Start(entry.get());
  ref_ptr<IGCDBNode> page(new VeskCDBNode());
  shake->Setup(entry.get(), page.get());  // once on the stage
  EXPECT_EQ(ReadDbLong(page.get(), "page_setting/scene_fade/dynamic"), 1);
  Step();  // the first frame only starts the clock
  bool moved0 = false, moved3 = false;
  int frames = 1;
  while (shake->HasParent() && frames < 100) {
    Step();
    ++frames;
    const Vec3f* p0 = director_->st0->GetPosition();
    const Vec3f* p3 = director_->st3->GetPosition();
    EXPECT_EQ(p0->x, 100);
    EXPECT_EQ(p3->x, -40);
    EXPECT_LE(std::abs(p0->y), 8);
    moved0 = moved0 || p0->y != 0;
    moved3 = moved3 || p3->y != 0;
  }
  EXPECT_TRUE(moved0);
  EXPECT_TRUE(moved3);
  EXPECT_EQ(frames, 2 + 200 / 16 + 1);  // the clock passes 200 ms, then the shake leaves
  Step();
  for (VeskSprite* s : {director_->st0.get(), director_->st3.get()}) EXPECT_EQ(s->GetPosition()->y, 0);
  EXPECT_EQ(director_->st0->GetPosition()->x, 100);
  EXPECT_EQ(director_->st0->GetPosition()->z, 0);
  EXPECT_TRUE(display_->views.empty());  // the screen was never touched
}

// A frame at which what a shake shows changed: the view's left and top, stand 0's and stand 3's
// x and y.
struct ShownChange {
  std::int32_t t;
  std::vector<int> shown;
  bool operator==(const ShownChange&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ShownChange& c) {
  out << c.t << ":";
  for (int v : c.shown) out << " " << v;
  return out;
}

// A frame loop on a still screen wakes only when a job announces a change, else at its longest
// wait: the shake announces every pixel step of a layer or of the view, and its end, so such a
// loop shows each step at the very ms a loop that runs every ms does, and wakes for nothing else.
TEST_F(ShakeTest, AnnouncesEveryStepAndItsEnd) {
  constexpr std::int32_t kLongestWaitMs = 100;  // the frame loop's longest still wait
  using Params = std::vector<std::pair<const char*, const char*>>;
  const struct {
    const char* name;
    Params params;
  } cases[] = {
      {"a slow shake of the screen", {{"target", "sc"}, {"x", "3,2000,0"}, {"time", "2000"}}},
      {"a shake of the screen that dies down", {{"target", "sc"}, {"x", "12,200,50"}, {"time", "800,800,0"}}},
      {"an edged wave on both axes",
       {{"target", "sc"}, {"x", "2,900,300"}, {"y", "4,1300,0"}, {"edge", "2"}, {"time", "1500"}}},
      {"stands creeping, in steps unlike the view's",
       {{"target", "st"}, {"x", "2,700,0"}, {"y", "3,1100,0"}, {"time", "1200"}}},
      {"a wave too small to show", {{"target", "sc"}, {"x", "0,200,0"}, {"time", "600"}}},
  };
  struct Run {
    std::vector<ShownChange> changes;
    std::int32_t left = 0;    // the time of the frame the shake left in
    int wokenForNothing = 0;  // frames an announcement brought that showed no change
  };
  std::int32_t start = 1000;
  // Frames every ms, or paced: at the time announced, else after the longest wait.
  const auto run = [&](const Params& params, bool paced) {
    Run r;
    director_->st0->SetPosition(100, 0, 2);
    director_->st3->SetPosition(-40, 0, 5);
    const auto shown = [&] {
      BgRect view{};
      display_->GetViewRect(&view);
      const Vec3f* p0 = director_->st0->GetPosition();
      const Vec3f* p3 = director_->st3->GetPosition();
      return std::vector<int>{view.left, view.top, int(p0->x), int(p0->y), int(p3->x), int(p3->y)};
    };
    Params withId = params;
    withId.emplace_back("id", "s");
    ref_ptr<IGCDBNode> entry = Entry(withId);
    clock_.At(start);
    ref_ptr<Effect_ShakeLayer> shake = Start(entry.get());
    root->FramePass();  // the first frame only starts the clock
    std::vector<int> last = shown();
    std::int32_t t = 0, before = 0;
    std::vector<std::int32_t> idle;
    while (shake->HasParent() && t < 5000) {
      before = t;
      std::uint32_t due = 0;
      const bool announced = TakeNextChange(&due);
      const std::int32_t dueT = t + static_cast<std::int32_t>(due - platform::NowMs());
      const bool woken = paced && announced && dueT < t + kLongestWaitMs;
      t = !paced ? t + 1 : woken ? std::max(t + 1, dueT) : t + kLongestWaitMs;
      clock_.At(start + t);
      root->FramePass();
      if (std::vector<int> now = shown(); now != last) {
        r.changes.push_back({t, now});
        last = now;
      } else if (woken) {
        idle.push_back(t);
      }
    }
    r.left = t;
    // The frame the shake ended in, and the one it has left in, came for its end.
    r.wokenForNothing =
        static_cast<int>(std::count_if(idle.begin(), idle.end(), [&](std::int32_t i) { return i < before; }));
    start += 10000;
    return r;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Run every = run(c.params, false), paced = run(c.params, true);
    EXPECT_EQ(paced.changes, every.changes);
    EXPECT_EQ(paced.left, every.left);
    // Only the frame after the first, which sets the wave out, may come for nothing.
    EXPECT_LE(paced.wokenForNothing, 1);
  }
}

// While the player processes a request (a dialog from the toolbar) the shaken layers stand at
// their rest places; the shake goes on once the request is done.
TEST_F(ShakeTest, LayersRestWhileARequestRuns) {
  director_->Init(player_.get());
  director_->st0->SetPosition(100, 0, 2);
  ref_ptr<IGCDBNode> entry = Entry({{"id", "s"}, {"target", "st"}, {"y", "8,64"}});
  ref_ptr<Effect_ShakeLayer> shake = Start(entry.get());
  // Whether st0 left its rest place in any of n frames.
  const auto movesIn = [&](int n) {
    bool moved = false;
    for (int i = 0; i < n; ++i) {
      Step();
      const Vec3f* p = director_->st0->GetPosition();
      EXPECT_EQ(p->x, 100);
      moved = moved || p->y != 0;
    }
    return moved;
  };
  EXPECT_TRUE(movesIn(8));
  struct Probe {
    VESK_SC_SEQ_RESULT On(const char*, const char*, IGScPlayer*) {
      moved = frames(8);
      return SC_SEQ_CONTINUE;
    }
    std::function<bool(int)> frames;
    bool moved = true;
  } probe{movesIn};
  player_->RegisterRequest("system", MakeCallbackProc(&Probe::On, &probe).get());
  player_->PostRequest("system", nullptr);
  {
    VeskScenario::RunScope run(*player_.get());
    player_->ProcessRequest();
  }
  EXPECT_FALSE(probe.moved);
  EXPECT_TRUE(movesIn(8));
  shake->Setup(nullptr, nullptr);
  Step();
  EXPECT_EQ(director_->st0->GetPosition()->y, 0);
  director_->Shutdown();
}

// A director may go right after it stops, before the next frame takes its stage off the tree:
// the running effects then leave without calling back into it.
TEST_F(ShakeTest, EffectsOutliveTheirDirector) {
  ref_ptr<StandDirector> director(new StandDirector());
  director->Start();
  director->Init(player_.get());
  ref_ptr<IGCDBNode> page(new VeskCDBNode());
  page->GetNode("effect/continual/s")->CopyFrom(Entry({{"id", "s"}, {"target", "st"}, {"y", "8,64"}}).get());
  director->PlayEffects(page.get());
  ASSERT_EQ(director->GetEffects().count("s"), 1u);
  Step();
  Step();
  director->Shutdown();
  director->Stop();
  director.Reset();
  Step();
}

}  // namespace
