// The demo game's global save (settings, read marks, gallery) where it cannot be written and
// where the display goes away: played headless by input scripts that follow the screen, with
// the screen's tree looked at on the script's dump lines. Skipped when VESK_DEMO_DIR is not set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "adv/game/system_commands.h"
#include "adv/widgets/message_box.h"
#include "adv/widgets/scenario_player.h"
#include "platform/audio_output.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/input_script.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "scenario/db_read.h"
#include "storage/cdb_node.h"
#include "storage/mem_stream.h"
#include "storage/seal_stream.h"
#include "test_support/demo_folder.h"
#include "test_support/demo_run_test_env.h"
#include "test_support/file_modes.h"
#include "test_support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFirstPage = "放課後の図書室は、いつもより静かだった。";
constexpr const char* kNotice = "設定と既読の記録を保存できませんでした。";

// What a dump line saw: the screen's tree and the player's page text.
struct Seen {
  std::string tree;
  std::string page;
};

struct Watch {
  std::map<std::string, Seen> at;
  std::string trees;
  std::unique_ptr<platform::ScriptProbe> probe;
  // Done on the dump line of that label, before the screen is recorded.
  std::map<std::string, void (*)()> actions;
};
Watch* g_watch = nullptr;

std::string PageText() { return DemoRunTest::PageText(); }

// The program's own probe answers the script; a dump also does the action of its label and
// records what it saw.
class WatchingProbe : public platform::ScriptProbe {
 public:
  explicit WatchingProbe(platform::ScriptProbe* program) : program_(program) {}
  bool Find(const std::string& what, int* x, int* y) override { return program_->Find(what, x, y); }
  void Dump(const std::string& label) override {
    if (const auto action = g_watch->actions.find(label); action != g_watch->actions.end()) action->second();
    program_->Dump(label);
    g_watch->at[label] = {platform::FileText(g_watch->trees + "/" + label + ".txt"), PageText()};
  }

 private:
  platform::ScriptProbe* program_;
};

// The program opens its sound output right after it has installed its script probe.
std::unique_ptr<platform::AudioOutput> WatchingOutput() {
  if (!g_watch->probe && platform::GetScriptProbe()) {
    g_watch->probe = std::make_unique<WatchingProbe>(platform::GetScriptProbe());
    platform::SetScriptProbe(g_watch->probe.get());
  }
  return std::make_unique<platform::headless::VirtualAudioOutput>();
}

// The notices of the game's requests, counted, and shown as the game shows them.
std::vector<std::string> g_notices;
const SystemCommandBoxes kCountedBoxes{&AskYesNo, [](const char* text, int kind, int displayMs, int order) {
                                         g_notices.emplace_back(platform::ToUtf8(text));
                                         ShowNotice(text, kind, displayMs, order);
                                       }};
// Notices and questions of the game's requests said on the standard error, where a death test
// sees them.
const SystemCommandBoxes kSaidBoxes{[](const char*, int, int, const BgPoint*) { return true; },
                                    [](const char* text, int, int, int) {
                                      std::fprintf(stderr, "[notice] %s\n", platform::ToUtf8(text).c_str());
                                    }};

// The title and New game.
constexpr const char* kNewGame =
    "0 wait AvgTitleButton#5\n"
    "1400 click AvgTitleButton#0\n";
// The first five pages, each clicked on once its wait cursor shows but the last.
constexpr const char* kFivePages =
    "2000 wait text:放課後の図書室は\n"
    "2000 wait AvgWaitCursor\n"
    "2100 click AvgWaitCursor\n"
    "2200 wait text:遅かったね\n"
    "2200 wait AvgWaitCursor\n"
    "2300 click AvgWaitCursor\n"
    "2400 wait text:窓際の棚\n"
    "2400 wait AvgWaitCursor\n"
    "2500 click AvgWaitCursor\n"
    "2600 wait text:その栞、返して\n"
    "2600 wait AvgWaitCursor\n"
    "2700 click AvgWaitCursor\n"
    "2800 wait text:三人の視線が\n"
    "2800 wait AvgWaitCursor\n";

// A file in the save folder's place: nothing can be written into it.
void BlockSaveFolder() {
  fs::remove_all("save");
  platform::WriteFileAtomically("save", "", 0);
}
void MendSaveFolder() {
  fs::remove_all("save");
  fs::create_directory("save");
}

// The read mark of the demo's first label in the global save file: the line of the furthest page
// read (the fifth page is line 6); -1 when the file does not open as this game's.
std::int32_t SavedReadMark() {
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  if (!seal->LoadFile("save/data0000.sav", true)) return -1;
  seal->Seek(0);
  ref_ptr<IGCDBNode> node(new VeskCDBNode());
  if (node->Load(seal.get()) == 0 || ReadDbString(node.get(), "app/name") != "Tavelo_Vesk_Demo") return -1;
  return ReadDbLong(node.get(), "labels/demo_start");
}

// A global save file made over as another game's.
std::vector<std::uint8_t> RenamedGlobalSave(std::vector<std::uint8_t> file, const char* app) {
  ref_ptr<IGStream> in(new VeskMemStream(file.data(), static_cast<std::uint32_t>(file.size())));
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  ref_ptr<IGCDBNode> node(new VeskCDBNode());
  if (!seal->LoadFrom(in.get())) return {};
  seal->Seek(0);
  if (node->Load(seal.get()) == 0) return {};
  node->GetString("app/name")->Set(app);
  seal = ref_ptr<VeskSealStream>(new VeskSealStream());
  node->Save(seal.get());
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  seal->SaveTo(out.get());
  file.resize(static_cast<std::size_t>(out->GetSize()));
  out->Seek(0);
  out->Read(file.data(), static_cast<std::uint32_t>(file.size()));
  return file;
}

class DemoGlobalSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(folder_.Enter(scratch_, false));
    if (IsSkipped()) return;
    watch_.trees = scratch_.Dir() + "/trees";
    fs::create_directory(watch_.trees);
    ::setenv("VESK_TREE_DUMP", watch_.trees.c_str(), 1);
    ::unsetenv("VESK_FRAME_DUMP");
    g_watch = &watch_;
    previous_ = platform::SetAudioOutputFactory(&WatchingOutput);
  }
  void TearDown() override {
    SetSystemCommandBoxes(nullptr);
    platform::SetAudioOutputFactory(previous_);
    if (platform::GetScriptProbe() == watch_.probe.get()) platform::SetScriptProbe(nullptr);
    g_watch = nullptr;
    ::unsetenv("VESK_TREE_DUMP");
    platform::headless::ClearMessageBoxes();
    folder_.Leave();
  }
  // The game played by the script; RunGame's result.
  int Play(const std::string& script) {
    // The probe of an earlier run went with its application.
    if (platform::GetScriptProbe() == watch_.probe.get()) platform::SetScriptProbe(nullptr);
    watch_.probe.reset();
    std::string error;
    // Without its script the run would never end.
    if (!backend_.Feed(script, &error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    return RunGame("");
  }
  // A run of its own with a file in the save folder's place, its notices counted.
  int PlayBlocked(const std::string& script) {
    watch_.at.clear();
    platform::headless::ClearMessageBoxes();
    g_notices.clear();
    SetSystemCommandBoxes(&kCountedBoxes);
    BlockSaveFolder();
    return Play(script);
  }
  const Seen& At(const std::string& label) {
    static const Seen none;
    const auto it = watch_.at.find(label);
    EXPECT_NE(it, watch_.at.end()) << "the script never reached " << label;
    return it == watch_.at.end() ? none : it->second;
  }

  platform::ScratchDir scratch_;
  DemoFolder folder_;
  Watch watch_;
  platform::AudioOutputFactory previous_ = nullptr;
  platform::ScopedVirtualClock vc_{5000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
};

// A file where the save folder should be: the game's first global save fails before any of its
// screens is up. The notice is kept for the first page and stands over it once that waits for
// the reader, until a click, which turns no page; it is told once, so the rest of the run (and
// its end) says nothing more. Mended before the page waits, the folder takes the data then, and
// nothing is said.
TEST_F(DemoGlobalSaveTest, ANoticeThatCannotBeSavedShowsOverTheFirstPageOnce) {
  const std::string notice = std::string(kNewGame) +
                             "1500 wait text:設定と既読の記録\n"
                             "1800 dump notice\n"
                             "1800 move 400 380\n"
                             "1800 press left\n"
                             "1850 release left\n"
                             "1850 wait AvgWaitCursor\n"
                             "1900 dump closed\n" +
                             kFivePages + "3000 quit\n";
  // The first page's text shows as it starts to type, before the page waits.
  const std::string mended = std::string(kNewGame) + "1500 wait text:放課後の図書室は\n1500 dump mend\n" + kFivePages +
                             "3000 quit\n";
  const struct {
    const char* what;
    std::string script;
    bool told;
  } cases[] = {{"the folder stays a file", notice, true}, {"the folder mended on the first page", mended, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    watch_.actions["mend"] = &MendSaveFolder;
    EXPECT_EQ(PlayBlocked(c.script), 0);

    if (c.told) {
      const Seen& seen = At("notice");
      EXPECT_EQ(seen.page, kFirstPage);
      EXPECT_NE(seen.tree.find(kFirstPage), std::string::npos) << "the notice is not over the first page\n" << seen.tree;
      const std::size_t box = seen.tree.find("AvgCommonMsgBox");
      ASSERT_NE(box, std::string::npos) << seen.tree;
      const std::string boxLine = seen.tree.substr(box, seen.tree.find('\n', box) - box);
      EXPECT_NE(boxLine.find("visible=1 opacity=255"), std::string::npos) << boxLine;
      EXPECT_NE(seen.tree.find(kNotice, box), std::string::npos) << seen.tree;
      // The click closed the notice, not the page.
      EXPECT_EQ(At("closed").tree.find("AvgCommonMsgBox"), std::string::npos) << At("closed").tree;
      EXPECT_EQ(At("closed").page, kFirstPage);
      EXPECT_TRUE(platform::IsRegularFile("save"));
    } else {
      EXPECT_EQ(SavedReadMark(), 6);
    }
    ASSERT_EQ(g_notices.size(), c.told ? 1u : 0u);
    if (c.told) EXPECT_EQ(g_notices[0].find(kNotice), 0u) << g_notices[0];
    EXPECT_TRUE(platform::headless::MessageBoxes().empty())
        << platform::ToUtf8(platform::headless::MessageBoxes()[0].text);
  }
}

// Where a dump saw the notice: what is drawn after its box and overlaps it, one line each
// (empty when nothing is), or why there is no notice to look at. Lines are drawn in the dump's
// order; a line drawn is visible with some opacity, and so is each of its parents.
std::string DrawnOverTheNotice(const std::string& tree) {
  struct Line {
    std::size_t indent;
    bool shown;
    int left, top, width, height;  // width -1: no box
    std::string text;
  };
  std::vector<Line> lines;
  std::vector<bool> shownAt;  // by indent: the line's parents drawn
  for (std::size_t from = 0; from < tree.size();) {
    const std::size_t end = std::min(tree.find('\n', from), tree.size());
    Line line{0, false, 0, 0, -1, 0, tree.substr(from, end - from)};
    from = end + 1;
    line.indent = line.text.find_first_not_of(' ');
    const std::size_t box = line.text.find(" box=");
    int visible = 0, opacity = 0;
    if (box != std::string::npos &&
        std::sscanf(line.text.c_str() + box, " box=%d,%d,%dx%d visible=%d opacity=%d", &line.left, &line.top,
                    &line.width, &line.height, &visible, &opacity) != 6)
      line.width = -1;
    const bool parentsShown = line.indent / 2 == 0 || (line.indent / 2 <= shownAt.size() && shownAt[line.indent / 2 - 1]);
    line.shown = parentsShown && (line.width < 0 || (visible != 0 && opacity > 0));
    shownAt.resize(line.indent / 2 + 1);
    shownAt[line.indent / 2] = line.shown;
    lines.push_back(line);
  }
  std::size_t at = 0;
  while (at < lines.size() && lines[at].text.find("AvgCommonMsgBox") == std::string::npos) ++at;
  if (at == lines.size()) return "no notice in the tree";
  const Line& notice = lines[at];
  if (!notice.shown || notice.width <= 0 || notice.text.find("opacity=255") == std::string::npos)
    return "the notice is not fully shown: " + notice.text;
  std::size_t after = at + 1;
  while (after < lines.size() && lines[after].indent > notice.indent) ++after;
  std::string over;
  for (; after < lines.size(); ++after) {
    const Line& l = lines[after];
    if (!l.shown || l.width <= 0 || l.height <= 0) continue;
    if (l.left < notice.left + notice.width && notice.left < l.left + l.width && l.top < notice.top + notice.height &&
        notice.top < l.top + l.height)
      over += l.text + "\n";
  }
  return over;
}

// Outside a game the notice is told at once, by whatever wrote the global save data; it must be
// seen there, with nothing drawn over it, though the screen that wrote is still up (the settings
// screen's OK writes before the screen closes) or has just gone (the save/load screen writes as
// it closes). Told there, it is told once: a new game then says nothing.
TEST_F(DemoGlobalSaveTest, ANoticeOutsideAGameShowsOverTheScreenThatWrote) {
  const struct {
    const char* what;
    std::string toTheWrite;
  } cases[] = {
      {"the settings from the title, OK",
       "0 wait AvgTitleButton#5\n1400 click AvgTitleButton#3\n1500 wait AvgConfigPage_Screen\n"
       "2400 move 570 558\n2400 press left\n2450 release left\n"},
      {"the save/load screen from the title, closed",
       "0 wait AvgTitleButton#5\n1400 click AvgTitleButton#1\n1500 wait AVGSaveDataList\n"
       "2400 key down Escape\n2450 key up Escape\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The notice opens over 300 ms once its text is up.
    const std::string script = c.toTheWrite +
                               "2500 wait text:設定と既読の記録\n"
                               "2900 dump notice\n"
                               "3000 key down Return\n3050 key up Return\n"
                               "3100 wait AvgTitleButton#5\n4600 click AvgTitleButton#0\n"
                               "4700 wait AvgWaitCursor\n4800 dump page\n4900 quit\n";
    EXPECT_EQ(PlayBlocked(script), 0);
    const std::string over = DrawnOverTheNotice(At("notice").tree);
    EXPECT_EQ(over, "") << At("notice").tree;
    EXPECT_NE(At("notice").tree.find(kNotice), std::string::npos);
    EXPECT_EQ(At("page").page, kFirstPage);
    EXPECT_EQ(At("page").tree.find("AvgCommonMsgBox"), std::string::npos) << At("page").tree;
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].find(kNotice), 0u) << g_notices[0];
    EXPECT_TRUE(platform::headless::MessageBoxes().empty())
        << platform::ToUtf8(platform::headless::MessageBoxes()[0].text);
  }
}

// A global save file that is there but cannot be taken is the player's read marks, gallery and
// settings: the game starts on the defaults and says so once, over every screen, but never writes
// over the file. One that cannot be read stays as it is; one that reads but is damaged or another
// game's is renamed aside, beside any set aside before, and the run's writes go on. This game's
// own is taken without a word.
TEST_F(DemoGlobalSaveTest, AGlobalSaveThatCannotBeTakenIsKeptAndTold) {
  // The game's own file, once the first five pages are read.
  MendSaveFolder();
  ASSERT_EQ(Play(std::string(kNewGame) + kFivePages + "3000 quit\n"), 0);
  ASSERT_EQ(SavedReadMark(), 6);
  const std::vector<std::uint8_t> ours = platform::FileBytes("save/data0000.sav");
  std::vector<std::uint8_t> changed = ours;
  changed[changed.size() / 2] ^= 0x40;
  const std::vector<std::uint8_t> cut(ours.begin(), ours.end() - 8);
  const std::vector<std::uint8_t> foreign = RenamedGlobalSave(ours, "Another_Game");
  ASSERT_FALSE(foreign.empty());
  enum Fate { TAKEN, LEFT, ASIDE, ASIDE_SECOND };
  const struct {
    const char* what;
    const std::vector<std::uint8_t>& bytes;
    bool locked;
    Fate fate;
  } cases[] = {
      {"this game's", ours, false, TAKEN},     {"unreadable", ours, true, LEFT},
      {"one byte changed", changed, false, ASIDE}, {"cut short", cut, false, ASIDE},
      {"another game's", foreign, false, ASIDE},   {"one set aside before", foreign, false, ASIDE_SECOND},
  };
  // A notice stands over the logo until a key or its time ends it; then the title comes.
  const std::string script =
      "0 wait AvgTitleButton#5\n"
      "100 dump title\n"
      "200 quit\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MendSaveFolder();
    const std::vector<std::uint8_t> older{'o', 'l', 'd'};
    if (c.fate == ASIDE_SECOND) ASSERT_TRUE(platform::WriteFileAtomically("save/data0000.sav.damaged", older.data(), 3));
    ASSERT_TRUE(platform::WriteFileAtomically("save/data0000.sav", c.bytes.data(), c.bytes.size()));
    watch_.at.clear();
    g_notices.clear();
    SetSystemCommandBoxes(&kCountedBoxes);
    {
      if (c.locked) fs::permissions("save/data0000.sav", fs::perms::none);
      platform::ScopedFileModes modes;
      ASSERT_TRUE(modes.Binding());
      EXPECT_EQ(Play(script), 0);
    }
    fs::permissions("save/data0000.sav", fs::perms::owner_read | fs::perms::owner_write);
    const std::string kept = c.fate == LEFT    ? "save/data0000.sav"
                             : c.fate == ASIDE ? "save/data0000.sav.damaged"
                                               : "save/data0000.sav.damaged2";
    if (c.fate == TAKEN) {
      EXPECT_TRUE(g_notices.empty());
      EXPECT_EQ(SavedReadMark(), 6);
    } else {
      EXPECT_EQ(platform::FileBytes(kept), c.bytes) << kept;
      EXPECT_EQ(g_notices.size(), 1u);
      const std::string notice = g_notices.empty() ? "" : g_notices[0];
      EXPECT_EQ(notice.find("設定と既読の記録 (save/data0000.sav) を読み込めませんでした。"), 0u) << notice;
      EXPECT_NE(notice.find(c.fate == LEFT ? "ファイルはそのまま残し" : "元のファイルは " + kept + " として残して"),
                std::string::npos)
          << notice;
    }
    // Set aside, the file's place takes the run's settings.
    if (c.fate == ASIDE || c.fate == ASIDE_SECOND) EXPECT_EQ(SavedReadMark(), 0);
    if (c.fate == ASIDE_SECOND) EXPECT_EQ(platform::FileBytes("save/data0000.sav.damaged"), older);
    EXPECT_EQ(At("title").tree.find("AvgCommonMsgBox"), std::string::npos) << At("title").tree;
    EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  }
}

// The automatic save at a choice and the history save after a slot save are made for the player:
// where they cannot be written (a file in the save-stream folder's place), each is told once, over
// the next page that waits, as the global save's notice is.
TEST_F(DemoGlobalSaveTest, AStreamSaveThatCannotBeWrittenIsToldOverThePage) {
  struct Mend {
    ~Mend() {
      fs::remove_all("savestream");
      fs::create_directory("savestream");
    }
  } mend;
  fs::remove_all("savestream");
  platform::WriteFileAtomically("savestream", "", 0);
  const std::string script = std::string(kNewGame) + kFivePages +
                             "2900 click AvgWaitCursor\n"
                             "3000 wait text:屋上へ行く\n"
                             "4000 click text:屋上へ行く\n"
                             "4100 wait text:オートセーブを保存できませんでした\n"
                             "4500 dump autosave\n"
                             "4600 key down Return\n4650 key up Return\n"
                             "4700 wait AvgWaitCursor\n"
                             "4800 move 400 590\n"
                             "5300 click AvgToolBarButton#4\n"
                             "5400 wait AVGSaveDataSprite\n"
                             "6400 click AVGSaveDataSprite#0\n"
                             "6500 wait AvgCommonYesNo\n"
                             "7000 click VeskBasicButton#0\n"
                             "8000 click PatternButton#5\n"
                             "9700 wait text:セーブの履歴を保存できませんでした\n"
                             "10100 dump history\n"
                             "10200 key down Return\n10250 key up Return\n"
                             "10300 wait AvgWaitCursor\n"
                             "10400 dump page\n"
                             "10500 quit\n";
  g_notices.clear();
  SetSystemCommandBoxes(&kCountedBoxes);
  EXPECT_EQ(Play(script), 0);
  ASSERT_EQ(g_notices.size(), 2u);
  EXPECT_EQ(g_notices[0].find("オートセーブを保存できませんでした。\nsavestream フォルダ"), 0u) << g_notices[0];
  EXPECT_EQ(g_notices[1].find("セーブの履歴を保存できませんでした。\nsavestream フォルダ"), 0u) << g_notices[1];
  for (const char* label : {"autosave", "history"}) {
    SCOPED_TRACE(label);
    EXPECT_NE(At(label).tree.find("屋上なら"), std::string::npos) << "not over the page\n" << At(label).tree;
    EXPECT_EQ(DrawnOverTheNotice(At(label).tree), "") << At(label).tree;
  }
  EXPECT_EQ(At("page").tree.find("AvgCommonMsgBox"), std::string::npos);
  EXPECT_TRUE(platform::IsRegularFile("save/data001.sav"));
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
}

// The display lost under a running game: the process ends at once with the lost display's
// status, having written the global save data as a normal end would (the read marks of the pages
// read), and says nothing else, whether or not the file can be written then.
TEST_F(DemoGlobalSaveTest, ALostDisplayWritesTheGlobalSaveWithoutAWord) {
  // Forked where it stands, so that the files it writes are in this test's folder.
  const std::string style = testing::FLAGS_gtest_death_test_style;
  testing::FLAGS_gtest_death_test_style = "fast";
  SetSystemCommandBoxes(&kSaidBoxes);
  const struct {
    const char* what;
    std::string script;
    void (*lose)();
    std::int32_t mark;  // the read mark the global save file holds afterwards
  } cases[] = {
      {"after five pages", std::string(kNewGame) + kFivePages + "2900 dump lost\n", [] { platform::EndForLostDisplay(); },
       6},
      // At the title, where a notice would be shown at once, with its save folder blocked just then.
      {"at the title, the save folder blocked", "0 wait AvgTitleButton#5\n1400 dump lost\n",
       [] {
         BlockSaveFolder();
         platform::EndForLostDisplay();
       },
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MendSaveFolder();
    watch_.actions["lost"] = c.lose;
    EXPECT_EXIT(Play(c.script), testing::ExitedWithCode(platform::kDisplayLostExitStatus),
                "^[^[]*The display was lost: the program ends\\.\n$");
    EXPECT_EQ(SavedReadMark(), c.mark);
  }
  testing::FLAGS_gtest_death_test_style = style;
}

}  // namespace
