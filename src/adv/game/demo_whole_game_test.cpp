// The demo game played through as a player would, headless, by one input script that follows the
// screen: from the title a new game, the pages up to the first choice, the bookmark's event, the
// walk to the rooftop, the gate and the night picture, the library card's name entry (the name
// changed by typing, then accepted) and the book drum turned and picked, on to the ending; then from the title, whose gallery button the ending enabled, the
// gallery's pictures with the share seen, a replay of the bookmark's event and back, and a track
// of the music room. Watched frame by frame; skipped without VESK_DEMO_DIR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "adv/game/memory_screen.h"
#include "adv/game/name_dialog.h"
#include "adv/game/name_entry.h"
#include "adv/game/select_drum.h"
#include "adv/game/title_screen.h"
#include "adv/widgets/number_sprite.h"
#include "adv/widgets/scenario_player.h"
#include "scenario/db_read.h"
#include "storage/cdb_node.h"
#include "storage/seal_stream.h"
#include "test_support/demo_watch_test_env.h"
#include "test_support/running_script.h"

namespace {

struct Moment {
  std::uint32_t t = 0;
  std::string text;        // the page's text
  bool prompt = false;     // the name prompt is up
  bool dialog = false;     // the name dialog is up
  int drum = -1;           // the drum's state, -1 without one
  int drumIndex = -1;
  int galleryButton = -1;  // the title's gallery button: 1 enabled, 0 disabled, -1 no title
  int music = 0;           // the music room is up
  int memory = 0;          // the replay's gallery mode
  int jump = -1;           // "%jump%"
  int cgShare = -1;        // the share seen the picture page and the event page show
  int eventShare = -1;
  std::size_t mixed = 0;
};

// One walk over the tree per frame: what the run looks for.
struct Found {
  bool prompt = false, dialog = false, music = false;
  SelectDrum* drum = nullptr;
  SornMemoryCgWin* cg = nullptr;
  SornMemoryEventWin* events = nullptr;
  std::vector<AvgTitleButton*> titleButtons;
  void Walk(VeskJob* job) {
    if (!job) return;
    if (dynamic_cast<NameEnteryQueryWindow*>(job)) prompt = true;
    else if (dynamic_cast<AvgNameDialog*>(job)) dialog = true;
    else if (dynamic_cast<SornMemoryBgmWin*>(job)) music = true;
    else if (auto* d = dynamic_cast<SelectDrum*>(job)) drum = d;
    else if (auto* w = dynamic_cast<SornMemoryCgWin*>(job)) cg = w;
    else if (auto* w = dynamic_cast<SornMemoryEventWin*>(job)) events = w;
    else if (auto* b = dynamic_cast<AvgTitleButton*>(job)) titleButtons.push_back(b);
    VeskJobEnum* e = job->BeginChildren();
    while (VeskJob* child = job->NextChild(e)) Walk(child);
    job->EndChildren(e);
  }
};

class DemoWholeGameTest : public DemoWatchTest {
 protected:
  void Watch() override {
    Moment m;
    m.t = Elapsed();
    IGScPlayer* player = GetScenarioPlayer();
    if (IGCDBNode* node = player ? player->GetPageNode() : nullptr)
      m.text = platform::ToUtf8(ReadDbString(node, "text/text"));
    Found found;
    found.Walk(VeskIfSingleton<VeskRootJob>::Get(SID_RootJob));
    m.prompt = found.prompt;
    m.dialog = found.dialog;
    m.music = found.music;
    if (found.drum) {
      m.drum = found.drum->GetState();
      m.drumIndex = found.drum->GetIndex();
    }
    if (found.cg && found.cg->Percentage()) m.cgShare = static_cast<int>(found.cg->Percentage()->GetValue());
    if (found.events && found.events->Percentage())
      m.eventShare = static_cast<int>(found.events->Percentage()->GetValue());
    // The title's fifth button opens the gallery.
    if (found.titleButtons.size() == 6) m.galleryButton = found.titleButtons[4]->IsEnabled();
    if (player) {
      m.memory = ReadDbLong(player->GetSystemDB(), "avg/memory/ismemory");
      if (player->IsFlag("%jump%")) m.jump = player->GetFlag("%jump%");
    }
    m.mixed = Mixed();
    // The prompt, the dialog, the drum and the gallery kept for a look once they have settled.
    if (!seen_.empty() && (m.prompt > seen_.back().prompt || m.dialog > seen_.back().dialog ||
                           (m.drum == SelectDrum::READY && seen_.back().drum != m.drum) || m.music > seen_.back().music))
      shotAt_ = m.t + 700;
    if (shotAt_ && m.t >= shotAt_) {
      Screen("demo_whole_game_" + std::to_string(shots_++));
      shotAt_ = 0;
    }
    seen_.push_back(m);
  }

  // The first frame from a frame on that meets the condition; seen_.size() when none.
  template <class Condition>
  std::size_t First(std::size_t from, Condition condition) const {
    for (std::size_t i = from; i < seen_.size(); ++i)
      if (condition(seen_[i])) return i;
    return seen_.size();
  }
  // Sign changes of the left channel per second over the ms [from, to) of the run, halved.
  double Frequency(std::uint32_t from, std::uint32_t to) const {
    const std::size_t a = First(0, [&](const Moment& m) { return m.t >= from; });
    const std::size_t b = First(0, [&](const Moment& m) { return m.t >= to; });
    if (b >= seen_.size()) return 0;
    int crossings = 0;
    for (std::size_t i = seen_[a].mixed + 2; i < seen_[b].mixed && i < sound_.size(); i += 2)
      crossings += (sound_[i - 2] < 0) != (sound_[i] < 0);
    return crossings / 2.0 / ((seen_[b].t - seen_[a].t) / 1000.0);
  }

  std::vector<Moment> seen_;
  std::uint32_t shotAt_ = 0;
  int shots_ = 0;
};

TEST_F(DemoWholeGameTest, NewGameToTheEndingThenTheGallery) {
  // Each page is waited for by its text and clicked on once its typing is done. Times after a
  // wait count from it and never go back: each line is written on a running clock.
  RunningScript run{kNewGameFromTitle, 1600, 700, 540};
  // The pages to the choice, the first choice: the library, the bookmark's event, the card.
  for (const char* text : {"放課後の図書室は", "遅かったね", "窓際の棚", "その栞、返して", "三人の視線"}) run.Page(text);
  run.At(0, "wait text:図書室に残る");
  run.At(1000, "click text:図書室に残る");
  for (const char* text : {"もう少しだけ", "窓辺の光の中で", "この栞、ずっと", "夕焼けの廊下を", "あの日も", "窓の外を",
                           "屋上に出ると", "ここなら", "風が強いね", "遠くで鐘が", "気のせい", "気がつくと", "夜の屋上から",
                           "木の葉が一枚", "貸出カードの名前"})
    run.Page(text);
  // The prompt: change; the dialog: both names typed, OK; the prompt again: accept.
  run.At(0, "wait NameEnteryQueryWindow");
  run.At(900, "click VeskBasicButton#1");
  run.At(100, "wait AvgNameDialog");
  run.At(900, "text 山田");
  run.Key(200, "Tab");
  run.At(160, "text ひかり");
  run.Key(200, "Return");
  run.At(1560, "click VeskBasicButton#0");
  run.Page("山田ひかり");
  run.Page("棚の本がくるりと");
  // The drum: two notches turn the third panel to the front, a click takes it.
  run.At(0, "wait SelectDrum");
  run.At(1900, "move 400 300");
  run.At(20, "wheel -1");
  run.At(100, "wheel -1");
  run.ClickAt(1480, 400, 330);
  // The ending, the interlude and the epilogue.
  for (const char* text : {"選んだ一冊を", "続く"}) run.Page(text);
  run.Page("さっきの話", 5000);
  run.Page("紬の目には");
  for (const char* text : {"栞は、ずっと", "夕日が", "こうして"}) run.Page(text, 4000);
  run.Page("おしまい", 3000);
  // The title again: the gallery's pictures, its events (menu buttons at y 40: pictures 120,
  // events 300, music 480), the first event replayed and clicked through back to the events, the
  // music room's third track, and Escape out of the gallery.
  run.At(0, "wait AvgTitleButton#5");
  run.At(1500, "click AvgTitleButton#4");
  run.At(100, "wait SornMemoryCgWin");
  run.ClickAt(1800, 300, 40);
  run.At(40, "wait SornMemoryEventWin");
  run.ClickAt(1400, 120, 152);
  run.Page("窓辺の光の中で");
  run.Page("この栞、ずっと");
  run.At(0, "wait SornMemoryEventWin");
  run.ClickAt(1900, 480, 40);
  run.At(40, "wait SornMemoryBgmWin");
  run.ClickAt(1900, 380, 196);
  run.Key(4940, "Escape");
  run.At(60, "wait AvgTitleButton#5");
  run.At(1500, "click AvgTitleButton#5");
  run.At(60000, "quit");
  Play(run.text);
  EXPECT_LT(Elapsed(), 200000u) << "the run did not reach the title's Quit";
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  const std::size_t end = seen_.size();

  // A new game: no gallery yet.
  const std::size_t title = First(0, [](const Moment& m) { return m.galleryButton != -1; });
  ASSERT_LT(title, end);
  EXPECT_EQ(seen_[title].galleryButton, 0);

  // The name: the prompt, the dialog, the prompt again, then the page that says the name (the
  // script waited for "山田ひかり" on the screen).
  const std::size_t prompt = First(0, [](const Moment& m) { return m.prompt; });
  const std::size_t dialog = First(prompt, [](const Moment& m) { return m.dialog; });
  const std::size_t again = First(dialog, [](const Moment& m) { return m.prompt; });
  const std::size_t named = First(again, [](const Moment& m) { return m.text == "「＜きみ＠姓名＞、ね。よろしく」"; });
  ASSERT_LT(named, end);
  EXPECT_EQ(seen_[prompt].text, "貸出カードの名前の欄は、まだ空いていた。");

  // The drum turned to the third panel and took it.
  const std::size_t drum = First(named, [](const Moment& m) { return m.drum == SelectDrum::TURNING; });
  const std::size_t chosen = First(drum, [](const Moment& m) { return m.text == "選んだ一冊を、カードと一緒に差し出した。"; });
  ASSERT_LT(chosen, end);
  EXPECT_EQ(seen_[chosen - 1].drumIndex, -1);
  EXPECT_EQ(seen_[chosen].jump, 2);

  // The ending, then the title with the gallery open to the player.
  const std::size_t ending = First(chosen, [](const Moment& m) { return m.text == "――続く。"; });
  const std::size_t titleAgain = First(ending, [](const Moment& m) { return m.galleryButton != -1; });
  ASSERT_LT(titleAgain, end);
  EXPECT_EQ(seen_[titleAgain].galleryButton, 1);

  // The gallery: two pictures of six seen (the event's and the wide night picture), one event of
  // three.
  const std::size_t pictures = First(titleAgain, [](const Moment& m) { return m.cgShare != -1; });
  ASSERT_LT(pictures, end);
  EXPECT_EQ(seen_[pictures].cgShare, 33);
  const std::size_t events = First(titleAgain, [](const Moment& m) { return m.eventShare != -1; });
  ASSERT_LT(events, end);
  EXPECT_EQ(seen_[events].eventShare, 33);

  // The bookmark's event replayed in gallery mode from its first page, then gallery mode left.
  const std::size_t replay = First(titleAgain, [](const Moment& m) { return m.memory == 1; });
  const std::size_t back = First(replay, [](const Moment& m) { return m.memory == 0; });
  ASSERT_LT(back, end);
  EXPECT_TRUE(std::any_of(seen_.begin() + replay, seen_.begin() + back,
                          [](const Moment& m) { return m.text == "窓辺の光の中で、栞が静かに揺れていた。"; }));
  EXPECT_TRUE(std::any_of(seen_.begin() + replay, seen_.begin() + back,
                          [](const Moment& m) { return m.text == "「この栞、ずっと探してたんだ」"; }));

  // The music room: the gallery's own track (523 Hz), then the third (659 Hz) once clicked.
  const std::size_t music = First(back, [](const Moment& m) { return m.music; });
  ASSERT_LT(music, end);
  const std::size_t left = First(music, [](const Moment& m) { return !m.music; });
  ASSERT_LT(left, end);
  EXPECT_NEAR(Frequency(seen_[music].t + 1000, seen_[music].t + 1800), 523.25, 30);
  EXPECT_NEAR(Frequency(seen_[left].t - 2500, seen_[left].t - 1500), 659.25, 30);

  // What the global save data keeps: the ending counted, the event's picture and lines seen,
  // the names entered.
  ref_ptr<VeskSealStream> file(new VeskSealStream());
  ASSERT_TRUE(file->LoadFile("save/data0000.sav", true));
  file->Seek(0);
  ref_ptr<VeskCDBNode> global(new VeskCDBNode());
  ASSERT_NE(global->Load(file.get()), 0);
  EXPECT_EQ(ReadDbLong(global.get(), "exitcount"), 1);
  EXPECT_EQ(ReadDbLong(global.get(), "/cg/11"), 1);
  EXPECT_EQ(ReadDbLong(global.get(), "/cg/13"), 1);
  EXPECT_EQ(ReadDbLong(global.get(), "/cg/21"), 0);
  EXPECT_GT(ReadDbLong(global.get(), "labels/gallery_event1"), 0);
  EXPECT_EQ(platform::ToUtf8(ReadDbString(global.get(), "namemod/last_enter/last")), "山田");
  EXPECT_EQ(platform::ToUtf8(ReadDbString(global.get(), "namemod/last_enter/first")), "ひかり");
}

}  // namespace
