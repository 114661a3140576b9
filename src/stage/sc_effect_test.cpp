#include "stage/sc_effect.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/shortcuts.h"
#include "scenario/db_read.h"
#include "stage/sc_director.h"
#include "test_support/stage_test_env.h"

namespace {

using Log = std::vector<std::string>;

// An effect that writes what it is told into the test's log ("#<serial> setup <id> <lifetime>",
// "#<serial> stop") and, told to stop, ends at once.
class LoggedEffect final : public VeskScEffect {
 public:
  LoggedEffect(Log* log, int serial) : log_(log), tag_("#" + std::to_string(serial)) {}
  void Setup(IGCDBNode* entry, IGCDBNode*) override {
    if (!entry) {
      log_->push_back(tag_ + " stop");
      Detach();
      return;
    }
    log_->push_back(tag_ + " setup " + entry->GetName() + " " + std::to_string(ReadDbLong(entry, "sys/lifetime")));
  }

 private:
  Log* log_;
  std::string tag_;
};

// Every command but "wait" makes a logged effect. Effect lines are logged and fail, or, with
// storing on, store and remove continual entries by their "id" as the effect commands do.
class EffectDirector final : public VeskScDirector {
 public:
  void SetupText() override {}
  ref_ptr<VeskScEffect> CreateEffect(IGCDBNode* entry) override {
    const std::string command = ReadDbString(entry, "command");
    log.push_back("create " + command);
    if (command == "wait") return {};
    return ref_ptr<VeskScEffect>(new LoggedEffect(&log, ++made));
  }
  HRESULT CheckEffects(IGCDBNode* line, IGCDBNode* page, bool check_only) override {
    const std::string command = ReadDbString(line, "command");
    const std::string id = ReadDbString(line, "param/id");
    if (!storing) {
      log.push_back("line " + command + (page == GetPlayer()->GetPageNode() ? "" : " on another page") +
                    (check_only ? " check" : ""));
      return E_FAIL;
    }
    if (command == "stop")
      GetPlayer()->RemoveContinualEffect(id.c_str());
    else
      GetPlayer()->AddContinualEffect(id.c_str(), line);
    return 0;
  }
  // Stages only the effects, then one frame step.
  VESK_SC_SEQ_RESULT PlayTextPage() override {
    texts.push_back(ReadDbString(GetPlayer()->GetPageNode(), "text/text"));
    PlayEffects(GetPlayer()->GetPageNode());
    YieldFrame();
    return SC_SEQ_CONTINUE;
  }
  // The ids of the effect map in order.
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (const auto& [id, entry] : GetEffects()) ids.push_back(id);
    return ids;
  }

  Log log;
  std::vector<std::string> texts;
  int made = 0;
  bool storing = false;
};

class ScEffectTest : public StageSceneTest {
 protected:
  void SetUp() override {
    StageSceneTest::SetUp();
    director_ = ref_ptr<EffectDirector>(new EffectDirector());
    director_->Start();
    director_->Init(player_.get());
  }
  void TearDown() override {
    director_->Shutdown();
    director_->Stop();
    director_.Reset();
    StageSceneTest::TearDown();
  }
  struct Continual {
    const char* id;
    const char* command;
    std::int32_t lifetime;
  };
  // A page holding those continual-effect entries.
  static ref_ptr<IGCDBNode> Page(const std::vector<Continual>& entries) {
    ref_ptr<IGCDBNode> page(new VeskCDBNode());
    for (const Continual& c : entries) {
      IGCDBNode* entry = page->GetNode((std::string("effect/continual/") + c.id).c_str());
      entry->GetString("command")->Set(c.command);
      entry->GetLong("sys/lifetime")->Set(c.lifetime);
    }
    return page;
  }
  // Whether the job is among the root sprite's children at order 0.
  bool OnStage(VeskJob* job) {
    VeskSprite* stage = director_->GetRootSprite();
    bool found = false;
    VeskJobEnum* e = stage->BeginChildren();
    while (VeskJob* child = stage->NextChild(e)) found = found || (child == job && job->GetOrder() == 0);
    stage->EndChildren(e);
    return found;
  }

  ref_ptr<EffectDirector> director_;
};

// The life of continual effects over a chain of pages: one object per entry while its pages
// keep it, a new object when the id is stored anew, a stop when the entry goes, and nothing for
// commands no effect kind knows.
TEST_F(ScEffectTest, EffectsFollowTheContinualEntries) {
  const struct {
    std::vector<Continual> entries;
    Log log;
    std::vector<std::string> ids;
  } pages[] = {
      {{{"a", "se_loop", 0}}, {"create se_loop", "#1 setup a 0"}, {"a"}},
      {{{"a", "se_loop", 1}}, {"#1 setup a 1"}, {"a"}},
      {{{"a", "se_loop", 2}, {"b", "shake", 0}}, {"#1 setup a 2", "create shake", "#2 setup b 0"}, {"a", "b"}},
      // Stored anew under a running id; b is gone.
      {{{"a", "se_loop", 0}}, {"#1 stop", "create se_loop", "#3 setup a 0", "#2 stop"}, {"a"}},
      // A command without an effect kind leaves nothing, whether its id was running or not.
      {{{"a", "wait", 0}, {"c", "wait", 0}}, {"#3 stop", "create wait", "create wait"}, {}},
      {{{"d", "yugami", 0}}, {"create yugami", "#4 setup d 0"}, {"d"}},
      {{}, {"#4 stop"}, {}},
      {{}, {}, {}},
  };
  int n = 0;
  for (const auto& p : pages) {
    SCOPED_TRACE("page " + std::to_string(++n));
    director_->log.clear();
    ref_ptr<IGCDBNode> page = Page(p.entries);
    ASSERT_EQ(director_->PlayEffects(page.get()), S_OK);
    // Entries come in the node's own order, which is not the order of storing.
    Log log = director_->log, expected = p.log;
    if (p.entries.size() > 1) {
      std::sort(log.begin(), log.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(log, expected);
    EXPECT_EQ(director_->Ids(), p.ids);
    for (auto& [id, entry] : director_->GetEffects()) {
      ASSERT_TRUE(entry.effect) << id;
      EXPECT_FALSE(entry.alive) << id;  // the flag lives only inside one PlayEffects
      EXPECT_EQ(entry.effect->GetDirector(), director_.get());
      EXPECT_EQ(entry.effect->GetCommand(), ReadDbString(page.get(), ("effect/continual/" + id + "/command").c_str()));
    }
    Step();
    for (auto& [id, entry] : director_->GetEffects()) EXPECT_TRUE(OnStage(entry.effect.get())) << id;
  }
}

// A stopped effect leaves the stage in its own time; the map forgets it at once.
TEST_F(ScEffectTest, StoppedEffectsLeaveTheStage) {
  ref_ptr<IGCDBNode> first = Page({{"a", "se", 0}});
  director_->PlayEffects(first.get());
  ref_ptr<VeskScEffect> effect = director_->GetEffects()["a"].effect;
  Step();
  EXPECT_TRUE(OnStage(effect.get()));
  ref_ptr<IGCDBNode> empty = Page({});
  director_->PlayEffects(empty.get());
  EXPECT_TRUE(director_->GetEffects().empty());
  Step();
  EXPECT_FALSE(OnStage(effect.get()));
  EXPECT_EQ(effect->GetParent(), nullptr);
}

// Effect lines run in the order the scenario wrote them, each with the player's page, even after
// one fails; a page without lines gets an empty line node.
TEST_F(ScEffectTest, EffectLinesRunInOrder) {
  ref_ptr<IGCDBNode> page = Page({});
  const char* const commands[] = {"se", "shake", "wait"};
  for (int i = 0; i < 3; ++i)
    page->GetString(("effect/line/" + std::to_string(i) + "/command").c_str())->Set(commands[i]);
  director_->PlayEffects(page.get());
  EXPECT_EQ(director_->log, (Log{"line se", "line shake", "line wait"}));

  director_->log.clear();
  ref_ptr<IGCDBNode> bare(new VeskCDBNode());
  director_->PlayEffects(bare.get());
  EXPECT_TRUE(director_->log.empty());
  EXPECT_NE(bare->FindNode("effect/line"), nullptr);
  EXPECT_EQ(director_->PlayEffects(nullptr), S_OK);
}

// Under the scenario player: an effect stored by a line runs on while the player ages its
// entry, and a stop line ends it on its own page.
TEST_F(ScEffectTest, ContinualEffectsAcrossAScenario) {
  director_->Shutdown();
  director_->storing = true;
  ref_ptr<IGStream> rows = StreamOf(CsvText(
      "%line%,%seq%,%effect%,%text%\n1,@A,,\n2,,<se_loop id=a>,one\n3,,,two\n4,,<stop id=a>,three\n5,,,four\n"));
  ASSERT_EQ(player_->AppendFile(rows.get(), "main"), S_OK);
  ASSERT_EQ(player_->Go("A"), S_OK);
  ASSERT_EQ(player_->Run(director_.get()), S_OK);
  EXPECT_EQ(director_->texts, (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_EQ(director_->log, (Log{"create se_loop", "#1 setup a 0", "#1 setup a 1", "#1 stop"}));
  EXPECT_TRUE(director_->GetEffects().empty());
  director_->Init(player_.get());
}

}  // namespace
