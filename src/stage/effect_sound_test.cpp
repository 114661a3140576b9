#include "stage/effect_sound.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scenario/db_read.h"
#include "stage/sc_director.h"
#include "test_support/se_stage_test_env.h"

namespace {

class PlainDirector final : public VeskScDirector {
 public:
  void SetupText() override {}
};

// Pages of the player as the scenario builds them: entries stored on one page age by one on
// every later page and keep what their effects wrote into them.
class EffectSoundTest : public SeStageTest<PlainDirector> {
 protected:
  IGCDBNode* Page() { return player_->GetPageNode(); }
  void Store(const std::string& id, const char* command, std::vector<std::pair<const char*, const char*>> params) {
    IGCDBNode* entry = Page()->GetNode(("effect/continual/" + id).c_str());
    entry->GetString("command")->Set(command);
    entry->GetLong("sys/lifetime")->Set(0);
    for (auto& [name, value] : params) entry->GetString((std::string("param/") + name).c_str())->Set(value);
  }
  void Remove(const std::string& id) { Page()->RemoveNode(("effect/continual/" + id).c_str()); }
  // Stages the page's effects, the entries stored before aged by one.
  void Turn(const char* speaker, bool age = true) {
    Page()->GetString("text/true_name")->Set(speaker);
    if (age) {
      if (IGCDBNode* all = Page()->FindNode("effect/continual")) {
        CDBEnum* pos = all->BeginNodes();
        while (IGCDBNode* e = all->NextNode(pos)) e->GetLong("sys/lifetime")->Set(ReadDbLong(e, "sys/lifetime") + 1);
        all->EndNodes(pos);
      }
    }
    director_->PlayEffects(Page());
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  const std::vector<std::int32_t>& Volumes(int play) { return se_->plays.at(play).volumes; }

};

// The one-minus-cosine fade of the effect, in double for comparing within a step.
double SineIn(double from, double to, double t, double total) {
  return from + (to - from) * (1 - std::cos(3.141592 / 2 * t / total));
}

TEST(SpeakerListTest, PartsMatchWhole) {
  const std::string at = "\x81\x97";
  const struct {
    std::string list, name;
    bool match;
  } cases[] = {
      {"A", "A", true},
      {"A" + at + "B", "A", true},
      {"A" + at + "B", "B", true},
      {"A" + at + "B", "A" + at, false},
      {"AB", "A", false},
      {"", "", true},
      {"A", "", false},
      // The trail byte 0x97 after another lead byte is no separator.
      {"\x83\x97" "A", "A", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeakerListHas(c.list, c.name), c.match) << c.list << " / " << c.name;
}

// A loop without fade-in is silent for its first frame and at its volume from the next; its play
// id is published in the page's entry.
TEST_F(EffectSoundTest, LoopStartsAndPublishesItsPlay) {
  Store("env_se", "se_loop", {{"file", "rain.ogg"}, {"vol", "-500"}, {"fadein", "0"}, {"fadeout", "700"}});
  Turn("", false);
  EXPECT_EQ(ReadDbLong(Page(), "effect/continual/env_se/usr/ctrl_id"), 0);  // not yet written
  Step();
  ASSERT_EQ(se_->plays.size(), 1u);
  EXPECT_EQ(se_->plays[0].file, "se/rain.ogg");
  EXPECT_TRUE(se_->plays[0].loop);
  EXPECT_EQ(Volumes(0), (std::vector<std::int32_t>{-7000}));
  EXPECT_EQ(ReadDbLong(Page(), "effect/continual/env_se/usr/ctrl_id"), 0);
  Steps(3);
  EXPECT_EQ(Volumes(0), (std::vector<std::int32_t>{-7000, -500}));

  // A later page leaves a playing loop alone; one that stopped playing starts again.
  Turn("");
  Steps(2);
  EXPECT_EQ(se_->plays.size(), 1u);
  se_->plays[0].playing = false;
  Turn("");
  Steps(2);
  ASSERT_EQ(se_->plays.size(), 2u);
  EXPECT_EQ(ReadDbLong(Page(), "effect/continual/env_se/usr/ctrl_id"), 1);
}

// A fade-in follows the slow-starting curve: under a third of the way at 250 ms.
TEST_F(EffectSoundTest, FadeInFollowsTheCurve) {
  Store("bell", "se", {{"file", "bell.wav"}, {"vol", "0"}, {"fadein", "500"}, {"fadeout", "700"}});
  Turn("", false);
  Steps(40);
  const std::vector<std::int32_t>& v = Volumes(0);
  ASSERT_GE(v.size(), 3u);
  EXPECT_FALSE(se_->plays[0].loop);
  EXPECT_EQ(v.front(), -7000);
  EXPECT_EQ(v.back(), 0);
  for (std::size_t k = 1; k + 1 < v.size(); ++k) {
    const double t = 16.0 * static_cast<double>(k);
    EXPECT_NEAR(v[k], SineIn(-7000, 0, t, 500), 2.0) << "t=" << t;
    if (t >= 250 && t < 260) EXPECT_LT(v[k], -4500);
  }
  EXPECT_EQ(v.size(), 2u + 500 / 16);  // one volume per frame until the fade ends
}

// Stopping fades out from the volume reached over the fade-out time, then stops the sound as the
// effect leaves the stage; during the fade-in it fades from where the fade-in was.
TEST_F(EffectSoundTest, StopFadesOutFromTheVolumeReached) {
  const struct {
    const char* fadein;
    int steps_before_stop;
    std::int32_t origin;  // the volume the fade-out starts from
  } cases[] = {{"0", 5, -1000}, {"1000", 11, -1000}};
  int play = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fadein);
    Store("env_se", "se_loop", {{"file", "wind.ogg"}, {"vol", "-1000"}, {"fadein", c.fadein}, {"fadeout", "1000"}});
    Turn("", false);
    Steps(c.steps_before_stop);
    const std::int32_t reached = Volumes(play).back();
    if (std::string(c.fadein) == "0") EXPECT_EQ(reached, c.origin);
    else EXPECT_LT(reached, -6000);
    const std::size_t before = Volumes(play).size();
    Remove("env_se");
    Turn("");
    Steps(2);  // the stop is seen, then the fade-out begins
    EXPECT_EQ(Volumes(play).size(), before);
    int frames = 0;
    while (se_->IsPlaying(play) && frames < 200) {
      Step();
      ++frames;
    }
    // The last fade-out frame detaches the effect; the stop follows as it leaves, a frame on.
    EXPECT_EQ(frames, 1000 / 16 + 2);
    const std::vector<std::int32_t>& v = Volumes(play);
    for (std::size_t k = before; k < v.size(); ++k) {
      const double t = 16.0 * static_cast<double>(k - before + 1);
      if (t < 1000) EXPECT_NEAR(v[k], SineIn(reached, -7000, t, 1000), 2.0) << "t=" << t;
    }
    EXPECT_EQ(v.back(), -7000);
    EXPECT_EQ(se_->stops.back(), play);
    EXPECT_TRUE(director_->GetEffects().empty());
    Page()->RemoveNode("effect");
    ++play;
  }
}

// A stream that does not open leaves the effect running with no play.
TEST_F(EffectSoundTest, MissingFileRunsSilently) {
  se_->fail_files["se/none.ogg"] = true;
  Store("x", "se", {{"file", "none.ogg"}, {"vol", "0"}, {"fadein", "0"}, {"fadeout", "0"}});
  Turn("", false);
  Steps(3);
  EXPECT_TRUE(se_->plays.empty());
  EXPECT_EQ(ReadDbLong(Page(), "effect/continual/x/usr/ctrl_id"), -1);
}

// The automatic mute ramps the target down over a second while the speaker talks, once for the
// same speaker on two pages, and back up from where it stood when another speaker takes over.
TEST_F(EffectSoundTest, AutoMuteFollowsTheSpeaker) {
  const std::string at = "\x81\x97";
  Store("env_se", "se_loop", {{"file", "rain.ogg"}, {"vol", "0"}, {"fadein", "0"}, {"fadeout", "700"}});
  Store("se_auto_mute", "se_auto_mute", {{"target_id", "env_se"}, {"true_name", "Kei"}});
  Turn(("Ann" + at + "Kei").c_str(), false);
  Steps(3);  // the loop starts; the mute's ramp begins once the loop plays
  const std::size_t down = Volumes(0).size();
  Steps(32);
  EXPECT_NEAR(Volumes(0).back(), -3500, 400);  // half way after half the ramp
  Steps(40);
  EXPECT_EQ(Volumes(0).back(), -7000);

  Turn("Kei");
  Steps(20);
  for (std::size_t k = down + 63; k < Volumes(0).size(); ++k) EXPECT_EQ(Volumes(0)[k], -7000) << k;

  Turn("Ann");
  Steps(20);
  const std::int32_t mid = Volumes(0).back();
  EXPECT_GT(mid, -7000);
  EXPECT_LT(mid, -3500);
  Steps(50);
  EXPECT_EQ(Volumes(0).back(), 0);

  // Its entry gone, the mute ends at once and leaves the target at full volume.
  Turn("Kei");
  Steps(20);
  EXPECT_LT(Volumes(0).back(), 0);
  Remove("se_auto_mute");
  Turn("Kei");
  Step();
  EXPECT_EQ(Volumes(0).back(), 0);
  EXPECT_EQ(director_->GetEffects().count("se_auto_mute"), 0u);
}

}  // namespace
