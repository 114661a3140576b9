/*
 * Exercises the page history, lasting page effects and the save point through a player fixture.
 * Page builds a page node holding text/text and, when asked, a voice number. Texts reads the
 * history back through GetHistoryCount and GetHistoryPage, where index 0 is the newest page. The
 * first argument of SetHistoryLimits caps the live history and the second caps how many pages a
 * save point keeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario/db_read.h"
#include "test_support/scenario_test_env.h"

namespace {

using HistoryTest = ScenarioPlayerTest;

// A voice of 0 leaves "voice" unset, so a page only carries that field when a caller asks for it.
ref_ptr<IGCDBNode> Page(const char* text, std::int32_t voice = 0) {
  ref_ptr<IGCDBNode> page(new VeskCDBNode());
  page->GetString("text/text")->Set(text);
  if (voice) page->GetLong("voice")->Set(voice);
  return page;
}

std::vector<std::string> Texts(VeskScenario* player) {
  std::vector<std::string> out;
  for (std::int32_t i = 0; i < player->GetHistoryCount(); ++i)
    out.push_back(ReadDbString(player->GetHistoryPage(i), "text/text"));
  return out;
}

// With a live limit of 3, step "e" makes four entries and pop_back drops "a". Step "c" joins
// because "b" came with ends 0, so the front keeps "b" and appends "c" to give "bc".
TEST_F(HistoryTest, PagesJoinAndAgeOut) {
  player_->SetHistoryLimits(3, 10);
  const struct {
    const char* text;
    std::int32_t ends;
    std::vector<std::string> history;  // newest first
  } steps[] = {
      {"a", 1, {"a"}},
      {"b", 0, {"b", "a"}},
      {"c", 1, {"bc", "a"}},  // joined: the first page's text, then the second's
      {"d", 1, {"d", "bc", "a"}},
      {"e", 1, {"e", "d", "bc"}},  // the oldest goes
  };
  for (const auto& s : steps) {
    ASSERT_EQ(player_->AddHistoryPage(Page(s.text, 7).get(), s.ends), S_OK);
    EXPECT_EQ(Texts(player_.get()), s.history) << s.text;
  }
  // The join copies the whole second page over the front entry and then rewrites only the text, so
  // every other field comes from the second page.
  EXPECT_EQ(ReadDbLong(player_->GetHistoryPage(1), "voice"), 7);  // the joined entry has the second page's rest
  EXPECT_EQ(player_->GetHistoryPage(3), nullptr);
  EXPECT_EQ(player_->GetHistoryPage(-1), nullptr);

  // A limit of 0 skips the trimming loop entirely, so all 250 pages stay.
  player_->SetHistoryLimits(0, 10);  // no limit; clears
  EXPECT_EQ(player_->GetHistoryCount(), 0);
  for (int i = 0; i < 250; ++i) player_->AddHistoryPage(Page("x").get(), 1);
  EXPECT_EQ(player_->GetHistoryCount(), 250);
}

TEST_F(HistoryTest, ContinualEffects) {
  ref_ptr<IGCDBNode> first(new VeskCDBNode());
  first->GetLong("one")->Set(1);
  ref_ptr<IGCDBNode> second(new VeskCDBNode());
  second->GetLong("two")->Set(2);
  ASSERT_EQ(player_->AddContinualEffect("shake", first.get()), S_OK);
  // Adding under an existing name removes the old child first, so no field of the first effect
  // ("one") survives.
  ASSERT_EQ(player_->AddContinualEffect("shake", second.get()), S_OK);
  IGCDBNode* effect = player_->GetPageNode()->FindNode("effect/continual/shake");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->FindData("one"), nullptr);
  EXPECT_EQ(ReadDbLong(effect, "two"), 2);
  EXPECT_EQ(player_->MarkContinualEffect("shake"), S_OK);
  EXPECT_EQ(ReadDbLong(effect, "sys/continual"), 1);
  // Marking or removing a name that is not present still reports S_OK.
  EXPECT_EQ(player_->MarkContinualEffect("absent"), S_OK);
  EXPECT_EQ(player_->RemoveContinualEffect("shake"), S_OK);
  EXPECT_EQ(player_->GetPageNode()->FindNode("effect/continual/shake"), nullptr);
  EXPECT_EQ(player_->RemoveContinualEffect("shake"), S_OK);
}

// The save point keeps the history as it stood: a later join into the front page must not
// reach the saved copy.
TEST_F(HistoryTest, TheSavePointKeepsItsOwnHistory) {
  // Going to A gives the player one call stack level, which the save point records as entry "0".
  ASSERT_EQ(AddFile("main", "%line%,%seq%\n1,@A\n2,\n"), S_OK);
  ASSERT_EQ(player_->Go("A"), S_OK);
  player_->SetHistoryLimits(200, 2);
  player_->AddHistoryPage(Page("old").get(), 1);
  player_->AddHistoryPage(Page("one").get(), 1);
  player_->AddHistoryPage(Page("two").get(), 0);  // open for joining
  player_->GetLocalDB()->GetLong("flags/x")->Set(5);
  // The save keeps only the newest 2 pages ("two", "one") because the second limit is 2. It copies
  // them, so the later join into "two" does not reach the saved entry.
  ASSERT_EQ(player_->TakeSavePoint(), S_OK);
  player_->AddHistoryPage(Page("-three").get(), 1);
  EXPECT_EQ(Texts(player_.get()), (std::vector<std::string>{"two-three", "one", "old"}));

  PageRecord& record = player_->SavePoint();
  ASSERT_EQ(record.history.size(), 2u);
  EXPECT_EQ(ReadDbString(record.history[0].get(), "text/text"), "two");
  EXPECT_EQ(ReadDbString(record.history[1].get(), "text/text"), "one");
  EXPECT_TRUE(record.thumbnail_pending);
  EXPECT_EQ(CompactDump(DumpUtf8(record.call_stack.get())), "+/|+/0|- label=\"A\"|- lineno=1");
  // A copy of the local database as it stood.
  player_->GetLocalDB()->GetLong("flags/x")->Set(6);
  EXPECT_EQ(ReadDbLong(record.local_db.get(), "flags/x"), 5);
}

}  // namespace
