/*
 * Tests the stand manager's moves: the curve that gives positions, how SetMove reads its path and
 * time texts, how BuildMoves arranges stands by slot and picks slide or fade kinds, and how
 * frames, scene fades, wait levels and the modes "scene" and "history" carry moves to their end.
 * StandMoveTest swaps the fixture's manager for RecordingStandMng, whose log captures the "moved"
 * and end hooks, so each test can check positions and the order of calls. Helpers build pages of
 * stands, stage them and turn the recorded path of a move into text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "stage/stand_mng.h"
#include "test_support/stand_test_env.h"

namespace {

// The cases show four things. A curve always starts and ends on its end values. An inner value
// pulls the curve without being reached: for 0,1,0 the peak at t 0.5 is 0.6667. A single value
// gives a constant. A t far outside 0..1 gives the end values.
TEST(BSpline, EndsOnTheEndValuesAndOnlyApproachesInnerOnes) {
  const struct {
    std::vector<float> values;
    std::vector<std::pair<float, float>> samples;  // t, value
  } cases[] = {
      {{0, 1}, {{0, 0}, {0.1f, 0.0045f}, {0.25f, 0.0703f}, {0.5f, 0.5f}, {0.75f, 0.9297f}, {0.9f, 0.9955f}, {1, 1}}},
      {{0, 1, 0}, {{0, 0}, {0.1f, 0.0107f}, {0.25f, 0.1667f}, {0.5f, 0.6667f}, {0.75f, 0.1667f}, {0.9f, 0.0107f}, {1, 0}}},
      {{7}, {{0, 7}, {0.5f, 7}, {1, 7}}},
      {{2, 4, 8, 16}, {{0, 2}, {1, 16}}},
      {{0, 1}, {{-1e30f, 0}, {1e30f, 1}}},  // far outside the range: the end values
  };
  for (const auto& c : cases) {
    std::vector<float> values = c.values;
    mv_bspline curve(values);
    for (const auto& [t, v] : c.samples) EXPECT_NEAR(curve.Evaluate(t), v, 1e-4) << c.values.size() << " values, t " << t;
  }
}

// Records the manager's hooks.
class RecordingStandMng : public VeskStandMng {
 public:
  RecordingStandMng() : VeskStandMng(nullptr) {}
  void OnStandMoved(const char* name) override { log.push_back(std::string("moved ") + name); }
  // The base's end handling runs first so the manager still does its own work; the override only
  // adds the log line.
  void OnMoveEnd(const char* name, bool forced) override {
    VeskStandMng::OnMoveEnd(name, forced);
    log.push_back(std::string(forced ? "forced end " : "end ") + name);
  }
  std::vector<std::string> log;
};

class StandMoveTest : public StandSceneTest {
 protected:
  // The fixture's own manager is detached first so only the recorder sits on the stage, and a
  // first frame at 0 gives later FrameAt calls their starting point.
  void SetUp() override {
    StandSceneTest::SetUp();
    mng->Detach();
    recorder = new RecordingStandMng();
    mng = ref_ptr<VeskStandMng>(recorder);
    stage->AddChild(mng.get(), 0);
    FrameAt(0);
  }
  // One stand on the picture, shown, at its layer position (0, 0).
  void OneStand(const char* name, std::int32_t slot = 0) {
    ref_ptr<IGCDBNode> page = NewPage();
    mng->STAND_SET(Picture().get(), slot, 0, PutStand(page.get(), slot, Stand{name}));
    mng->MarkUsed(name);
  }
  // The points of a name's move as "x,y" texts ("-" for a point without a position) and its time.
  std::string Path(const std::string& name) {
    // Gives "none" when no move is recorded for the name. Otherwise it gives the points joined by
    // "|", then the time of the first point, or -1 when there are no points or point 0 is missing;
    // for example "-500,0|0,0 700".
    auto it = mng->Moves().find(name);
    if (it == mng->Moves().end()) return "none";
    ref_ptr<IGCDBNode> path = it->second.path;
    const std::int32_t n = path->GetLong("move/num")->Get();
    std::string out;
    for (std::int32_t i = 0; i < n; ++i) {
      if (i) out += "|";
      IGCDBNode* point = path->FindNode(("move/" + std::to_string(i)).c_str());
      // A point node missing from the path, as for a piece of path text without a comma, shows as
      // "-" but still counts in move/num.
      if (!point) {
        out += "-";
        continue;
      }
      out += std::to_string(point->GetLongArray("pos")->Get(0)) + "," + std::to_string(point->GetLongArray("pos")->Get(1));
    }
    return out + " " + std::to_string(n > 0 && path->FindNode("move/0") ? path->GetLong("move/0/time")->Get() : -1);
  }
  // "aki" in slot 1 at -200 and "mio" in slot 2 at 200, their arrival ended.
  void TwoStandsInPlace() {
    ref_ptr<IGCDBNode> page = NewPage();
    PutStand(page.get(), 1, Stand{"aki"});
    PutStand(page.get(), 2, Stand{"mio"});
    Stage(page.get());
    // FinishMoves(1) ends the arrival moves, and the frame at 100 applies them; clearing the log
    // leaves each test only its own hooks.
    mng->BuildMoves();
    mng->FinishMoves(1);
    FrameAt(100);
    recorder->log.clear();
  }
  std::int32_t Kind(const std::string& name) { return mng->Moves().at(name).kind; }
  std::int32_t Alpha(const std::string& name) { return LayerOf(name)->GetAlpha(); }

  RecordingStandMng* recorder = nullptr;
};

TEST_F(StandMoveTest, PathTextsBecomePoints) {
  OneStand("aki");
  const struct {
    const char* path;
    const char* time;
    const char* expected;
  } cases[] = {
      {"-500,0|0,0", "700", "-500,0|0,0 700"},
      {"10,20", "300", "10,20 300"},
      {"5,6|junk|7,8", "100", "5,6|-|7,8 100"},  // a piece without a comma still counts
      {" 12x,-3|", "9ms", "12,-3|- 9"},
      {"99999999999,1", "1", "2147483647,1 1"},
  };
  // Each SetMove on the same name replaces the previous move, so one entry remains, and mark -1
  // means it has not started. "99999999999" is beyond int32 and reads as 2147483647. In " 12x,-3|"
  // the leading digits give 12, and the empty piece after the last "|" is a point without a
  // position; "9ms" gives time 9.
  for (const auto& c : cases) {
    mng->SetMove("aki", c.path, c.time, 2, 0);
    EXPECT_EQ(Path("aki"), c.expected) << c.path;
    EXPECT_EQ(mng->Moves().at("aki").level, 2);
    EXPECT_EQ(mng->Moves().at("aki").counter.GetMark(), -1);
  }
  EXPECT_EQ(mng->Moves().size(), 1u);
}

// While a scene fade runs the move does not start: the mark stays -1 and the stand stays hidden.
// The first frame after the fade only starts it, at alpha 0.
TEST_F(StandMoveTest, ASlideInWaitsForTheSceneFadeThenEasesInAndFadesIn) {
  OneStand("aki");
  mng->SetMove("aki", "-500,0|0,0", "700", 1, MoveRecord::FADE_IN);
  SetFadeRunning(true);
  FrameAt(100);
  FrameAt(200);
  EXPECT_EQ(mng->Moves().at("aki").counter.GetMark(), -1);
  EXPECT_FALSE(LayerOf("aki")->IsVisible());
  SetFadeRunning(false);
  FrameAt(300);  // starts only
  EXPECT_EQ(mng->Moves().at("aki").counter.GetMark(), 0);
  EXPECT_FALSE(LayerOf("aki")->IsVisible());
  // x follows the two-value curve of the first test, and alpha rises linearly. At 175 of 700 ms, t
  // 0.25 gives 0.0703, so x is -500 + 35.15, shown as -464. Alpha is 255 × 0.25 = 63.75, shown as
  // 63.
  const struct {
    std::int32_t t;  // ms into the move
    std::int32_t x, alpha;
  } frames[] = {{0, -500, 0}, {175, -464, 63}, {350, -250, 127}, {525, -35, 191}, {699, 0, 254}};
  for (const auto& f : frames) {
    FrameAt(300 + f.t);
    EXPECT_EQ(X("aki"), f.x) << f.t;
    EXPECT_EQ(Y("aki"), 0) << f.t;
    EXPECT_EQ(Alpha("aki"), f.alpha) << f.t;
    EXPECT_TRUE(LayerOf("aki")->IsVisible());
    EXPECT_TRUE(mng->IsMoving());
  }
  // 700 ms after the start the move ends on its last point at full alpha, and the end hook fires
  // exactly once.
  FrameAt(1000);
  EXPECT_EQ(X("aki"), 0);
  EXPECT_EQ(Alpha("aki"), 255);
  EXPECT_FALSE(mng->IsMoving());
  EXPECT_EQ(recorder->log, std::vector<std::string>{"end aki"});
}

// A single point, or a duration of zero or less, takes no time. The first running update starts
// the move, and the next puts the stand on its last point with the kind's final alpha: 0 for
// FADE_OUT, 255 otherwise. Only the two-point cases log an end call.
TEST_F(StandMoveTest, ShortMovesEndInTheirFirstRunningUpdate) {
  const struct {
    const char* path;
    const char* time;
    std::int32_t kind;
    std::int32_t x, y, alpha;
    const char* log;
  } cases[] = {
      {"10,20", "700", MoveRecord::PLAIN, 10, 20, 255, ""},  // one point: no end call
      {"10,20", "700", MoveRecord::FADE_OUT, 10, 20, 0, ""},
      {"-40,0|30,5", "0", MoveRecord::FADE_IN, 30, 5, 255, "end aki"},  // no duration
      {"-40,0|30,5", "-100", MoveRecord::FADE_OUT, 30, 5, 0, "end aki"},
  };
  // t keeps rising across cases because the frame clock is not set back; each case stages aki
  // afresh with OneStand.
  std::int32_t t = 0;
  for (const auto& c : cases) {
    OneStand("aki");
    recorder->log.clear();
    mng->SetMove("aki", c.path, c.time, 1, c.kind);
    FrameAt(t += 100);
    ASSERT_TRUE(mng->IsMoving()) << c.path;
    FrameAt(t += 100);
    EXPECT_FALSE(mng->IsMoving()) << c.path;
    EXPECT_EQ(X("aki"), c.x) << c.path;
    EXPECT_EQ(Y("aki"), c.y) << c.path;
    EXPECT_EQ(Alpha("aki"), c.alpha) << c.path;
    EXPECT_EQ(recorder->log.empty() ? "" : recorder->log[0], std::string(c.log)) << c.path;
  }
}

TEST_F(StandMoveTest, AnInnerPointPullsTheCurveWithoutBeingReached) {
  OneStand("aki");
  mng->SetMove("aki", "0,0|100,0|0,0", "500", 2, MoveRecord::PLAIN);
  FrameAt(0);
  std::int32_t furthest = 0;
  for (std::int32_t t = 100; t <= 900; t += 100) {
    FrameAt(t);
    furthest = std::max(furthest, X("aki"));
    EXPECT_TRUE(mng->IsMoving()) << t;
  }
  // 66 is the 0,1,0 curve's peak of 0.6667 times 100: the inner point at 100 is never reached, and
  // the move returns to 0.
  EXPECT_EQ(furthest, 66);
  FrameAt(1000);
  EXPECT_EQ(X("aki"), 0);
  EXPECT_FALSE(mng->IsMoving());
}

TEST_F(StandMoveTest, TheArrangementSpreadsTheStayingStandsAndSlidesNewOnesIn) {
  ref_ptr<IGCDBNode> first = NewPage();
  PutStand(first.get(), 1, Stand{"aki"});
  PutStand(first.get(), 4, Stand{"mio"});
  PutStand(first.get(), 7, Stand{"rin"});
  Stage(first.get());
  mng->BuildMoves();
  // Three newcomers are spread to -200, 0 and 200 in slot order and fade in. aki enters from -500
  // and the other two from 500; none is left in AddedNames.
  EXPECT_EQ(Path("aki"), "-500,0|-200,0 700");
  EXPECT_EQ(Path("mio"), "500,0|0,0 700");
  EXPECT_EQ(Path("rin"), "500,0|200,0 700");
  for (const char* name : {"aki", "mio", "rin"}) EXPECT_EQ(Kind(name), MoveRecord::FADE_IN);
  EXPECT_TRUE(mng->AddedNames().empty());
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"moved aki", "moved mio", "moved rin"}));
  mng->FinishMoves(1);
  FrameAt(100);
  EXPECT_EQ(X("aki"), -200);
  EXPECT_EQ(X("rin"), 200);

  ref_ptr<IGCDBNode> second = NewPage();
  second->CopyFrom(first.get());
  PutStand(second.get(), 9, Stand{"kei"});
  Stage(second.get());
  recorder->log.clear();
  mng->BuildMoves();
  // With kei in slot 9, four stands share -200 to 200 as -200, -67, 66 and 199. The stands that
  // stay get PLAIN moves from where they stand, and only kei fades in. aki keeps -200 and gets no
  // "moved" call.
  EXPECT_EQ(Path("aki"), "-200,0|-200,0 700");
  EXPECT_EQ(Path("mio"), "0,0|-67,0 700");
  EXPECT_EQ(Path("rin"), "200,0|66,0 700");
  EXPECT_EQ(Path("kei"), "500,0|199,0 700");
  EXPECT_EQ(Kind("mio"), MoveRecord::PLAIN);
  EXPECT_EQ(Kind("kei"), MoveRecord::FADE_IN);
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"moved mio", "moved rin", "moved kei"}));
}

TEST_F(StandMoveTest, ALoneStandFadesInAndOutInPlace) {
  ref_ptr<IGCDBNode> page = NewPage(), empty = NewPage();
  PutStand(page.get(), 3, Stand{"aki"});
  Stage(page.get());
  mng->BuildMoves();
  // A lone stand gets the path 0,0|0,0: it fades where it stands, and no "moved" hook is logged.
  EXPECT_EQ(Path("aki"), "0,0|0,0 700");
  EXPECT_EQ(Kind("aki"), MoveRecord::FADE_IN);
  EXPECT_TRUE(recorder->log.empty());
  mng->FinishMoves(1);
  FrameAt(100);

  // Replaced by another: the new one fades in and the old one fades out, both in place.
  ref_ptr<IGCDBNode> other = NewPage();
  PutStand(other.get(), 3, Stand{"mio"});
  Stage(other.get());
  mng->BuildMoves();
  EXPECT_EQ(Path("mio"), "0,0|0,0 700");
  EXPECT_EQ(Kind("mio"), MoveRecord::FADE_IN);
  EXPECT_EQ(Path("aki"), "0,0|0,0 700");
  EXPECT_EQ(Kind("aki"), MoveRecord::FADE_OUT);
  mng->FinishMoves(1);
  FrameAt(200);
  // Once both moves end, the faded-out aki is no longer an entry.
  EXPECT_EQ(EntryNames(), std::vector<std::string>{"mio"});

  // The only stand leaving fades out where it stands.
  Stage(empty.get());
  mng->BuildMoves();
  EXPECT_EQ(Path("mio"), "0,0|0,0 700");
  EXPECT_EQ(Kind("mio"), MoveRecord::FADE_OUT);
}

TEST_F(StandMoveTest, ALeavingStandGoesWhenItsMoveEnds) {
  ref_ptr<IGCDBNode> next = NewPage();
  TwoStandsInPlace();
  PutStand(next.get(), 2, Stand{"mio"});
  Stage(next.get());
  mng->BuildMoves();
  // aki is no longer on the page, so it slides out from -200 to -500 with a fade. hold keeps its
  // layer object alive so its content can be checked after the manager lets it go.
  EXPECT_EQ(Path("aki"), "-200,0|-500,0 700");
  VeskScLayer* layer = LayerOf("aki");
  ref_ptr<VeskScLayer> hold(layer);
  FrameAt(200);  // starts
  FrameAt(550);
  // This is 350 ms into the 700 ms move that started at 200, so alpha is 127. aki waits in the
  // removal list until its move ends.
  EXPECT_EQ(Alpha("aki"), 127);
  EXPECT_EQ(mng->RemovalNames(), std::vector<std::string>{"aki"});
  FrameAt(900);
  // By 900 the move has ended: the layer's content is cleared, and aki is gone from the removals
  // and the entries.
  EXPECT_EQ(layer->Content(), nullptr);
  EXPECT_TRUE(mng->RemovalNames().empty());
  EXPECT_EQ(EntryNames(), std::vector<std::string>{"mio"});
  EXPECT_FALSE(mng->IsMoving());
}

TEST_F(StandMoveTest, InModeSceneStandsJumpToTheirPlaces) {
  ref_ptr<IGCDBNode> next = NewPage();
  TwoStandsInPlace();
  PutStand(next.get(), 2, Stand{"mio"});
  PutStand(next.get(), 5, Stand{"rin"});
  mng->SetMode("scene");
  Stage(next.get());
  mng->BuildMoves();
  // In "scene" mode each path has one point, and BuildMoves sets positions and alpha at once. The
  // leaving aki sits at -500 with alpha 0, and the others are already in place.
  EXPECT_EQ(Path("aki"), "-500,0 700");
  EXPECT_EQ(Path("mio"), "-200,0 700");
  EXPECT_EQ(Path("rin"), "200,0 700");
  EXPECT_EQ(X("aki"), -500);
  EXPECT_EQ(Alpha("aki"), 0);
  EXPECT_EQ(X("mio"), -200);
  EXPECT_EQ(Alpha("mio"), 255);
  EXPECT_EQ(X("rin"), 200);
  FrameAt(200);
  FrameAt(300);
  EXPECT_FALSE(mng->IsMoving());
  EXPECT_EQ(EntryNames(), (std::vector<std::string>{"mio", "rin"}));
}

TEST_F(StandMoveTest, FinishingByLevelLeavesHigherMovesRunning) {
  ref_ptr<IGCDBNode> page = NewPage();
  PutStand(page.get(), 1, Stand{"aki"});
  PutStand(page.get(), 2, Stand{"mio"});
  Stage(page.get());
  mng->SetMove("mio", "0,0|40,0|80,0", "1000", 2, MoveRecord::PLAIN);  // a page effect's
  mng->BuildMoves();
  // mio's level-2 move, set before BuildMoves, is kept as it was rather than replaced by the
  // arrangement, while aki gets a level-1 arrival.
  EXPECT_EQ(Path("mio"), "0,0|40,0|80,0 1000");
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"moved aki", "moved mio"}));
  FrameAt(100);
  mng->FinishMoves(1);
  // FinishMoves(1) puts aki on its last point at full alpha at once, without waiting for a frame.
  EXPECT_EQ(X("aki"), -200);
  EXPECT_EQ(Alpha("aki"), 255);
  recorder->log.clear();
  mng->SetMoveWaitLevel(2);
  FrameAt(200);
  // After SetMoveWaitLevel(2), the next frame ends aki's level-1 move with forced set, removes it
  // and resets the wait level to 0. mio's level-2 move stays until FinishMoves(2) puts it on 80.
  EXPECT_EQ(recorder->log, std::vector<std::string>{"forced end aki"});
  EXPECT_EQ(mng->GetMoveWaitLevel(), 0);
  EXPECT_EQ(mng->Moves().count("aki"), 0u);
  EXPECT_EQ(mng->Moves().count("mio"), 1u);
  mng->FinishMoves(2);
  EXPECT_EQ(X("mio"), 80);
  FrameAt(300);
  EXPECT_FALSE(mng->IsMoving());
}

TEST_F(StandMoveTest, AMoveWithoutAStandWaitsAndTheArrangementDropsIt) {
  OneStand("aki");
  mng->SetMove("ghost", "0,0|10,0", "100", 2, MoveRecord::PLAIN);
  mng->SetMove("aki", "0,0|10,0", "100", 2, MoveRecord::PLAIN);
  FrameAt(100);
  FrameAt(300);
  EXPECT_EQ(mng->Moves().count("aki"), 0u);
  // A move for a name without a stand never starts: its mark stays -1. aki's 100 ms move has ended
  // and been removed by 300.
  EXPECT_EQ(mng->Moves().at("ghost").counter.GetMark(), -1);
  mng->FinishMoves(3);
  FrameAt(400);
  // FinishMoves(3) does not end the stand-less move: IsMoving stays true until BuildMoves drops
  // the entry.
  EXPECT_TRUE(mng->IsMoving());
  mng->BuildMoves();
  EXPECT_EQ(mng->Moves().count("ghost"), 0u);
}

TEST_F(StandMoveTest, ReplayingTheBacklogEveryMoveLandsOnItsLastPointAtOnce) {
  ref_ptr<IGCDBNode> page = NewPage();
  PutStand(page.get(), 1, Stand{"aki"});
  PutStand(page.get(), 2, Stand{"mio"});
  mng->SetMode("history");
  Stage(page.get());
  mng->SetMove("mio", "0,0|40,0|80,0", "1000", 2, MoveRecord::PLAIN);
  mng->BuildMoves();
  // In "history" mode every move is reduced to its last point at once; aki's arrival becomes the
  // single point -200 with time 300.
  EXPECT_EQ(Path("aki"), "-200,0 300");
  SetFadeRunning(true);  // not waited for: the moves stand on their last points already
  FrameAt(100);
  EXPECT_FALSE(mng->IsMoving());
  EXPECT_EQ(X("aki"), -200);
  EXPECT_EQ(X("mio"), 80);
  EXPECT_TRUE(LayerOf("mio")->IsVisible());
  // mio's three-point move logs an end, and aki's single point does not.
  EXPECT_EQ(recorder->log, (std::vector<std::string>{"moved aki", "moved mio", "end mio"}));
}

}  // namespace
