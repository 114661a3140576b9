// The toolbar and the system menus in the program's game on the demo data, run headless by one
// input script over a story of the test's own: the bar slides in under the pointer, shows a tip
// and slides away; each of its buttons and function keys is used once; both system menus are
// opened and answered; the pin keeps the bar out. Checked on job-tree dumps at set moments and on
// what the question and notice boxes saw (the settings, the mixer's master volume, the page).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "adv/game/system_commands.h"
#include "adv/game/toolbar.h"
#include "scenario/observe_job.h"
#include "sound/pcm_device.h"
#include "test_support/demo_run_test_env.h"
#include "test_support/job_tree_boxes.h"

namespace {

class DemoToolbarTest : public DemoRunTest {
 protected:
  // The folder the run's "dump" lines write their trees to.
  std::string DumpTrees() {
    const std::string trees = scratch_.Dir() + "/trees";
    std::filesystem::create_directory(trees);
    ::setenv("VESK_TREE_DUMP", trees.c_str(), 1);
    return trees;
  }
};

// The settings and the mixer at each question and notice.
struct Moment {
  std::string what;
  std::int32_t mute, master, mixer, quickSaved;
  bool operator==(const Moment&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Moment& m) {
  return out << "{" << m.what << " mute " << m.mute << " master " << m.master << " mixer " << m.mixer << " qsaved "
             << m.quickSaved << "}";
}

struct Seen {
  std::vector<Moment> moments;
  int answers = 0;  // questions answered so far; the first F7 question gets Yes, the rest No
};
Seen* g_seen = nullptr;

Moment Now(const char* text) {
  IGScPlayer* player = GetScenarioPlayer();
  IGCDBNode* global = player ? player->GetGlobalDB() : nullptr;
  IGPcmDevice* device = GetPcmDeviceService();
  return Moment{platform::ToUtf8(text), ReadDbLong(global, "config/volume/mute"),
                ReadDbLong(global, "config/volume/master"), device ? device->GetMasterVolume() : 1,
                ReadDbLong(global, "/palvorine/system/qsaved")};
}

bool Ask(const char* text, int, int, const BgPoint*) {
  g_seen->moments.push_back(Now(text));
  const std::string question = platform::ToUtf8(text);
  // Yes to the quick save and to the return to the title; No to the quick loads.
  return question.find("クイックロード") == std::string::npos;
}

void Notice(const char* text, int, int, int) { g_seen->moments.push_back(Now(text)); }

// "x,y" of the box in a dump line.
std::string BoxAt(const std::string& line) {
  const std::size_t at = line.find(" box=");
  if (at == std::string::npos) return {};
  const std::size_t comma = line.find(',', at);
  return line.substr(at + 5, line.find(',', comma + 1) - at - 5);
}

// The text of the page in a dump: the first text after the text window's line that is not empty
// (the name plate's comes first).
std::string PageOf(const std::string& tree) {
  std::size_t at = tree.find("AVG_TextWindow");
  while (at != std::string::npos && (at = tree.find("text=\"", at)) != std::string::npos) {
    at += 6;
    const std::string text = tree.substr(at, tree.find('"', at) - at);
    if (!text.empty()) return text;
  }
  return {};
}

// The script, written as steps after one another.
class Script {
 public:
  explicit Script(std::string start) : text_(std::move(start)) {}
  Script& At(int dt, const std::string& line) {
    t_ += dt;
    text_ += std::to_string(t_) + " " + line + "\n";
    return *this;
  }
  // Onto the bar's button i and a click: the bar comes out under the pointer at the foot of the
  // screen, and the button takes the focus as the pointer moves onto it.
  Script& Button(int i) {
    const std::string x = std::to_string(i == AvgToolBar::BUTTON_PIN ? 772 : 26 + 40 * i);
    return At(300, "move " + x + " 594").At(300, "move " + x + " 576").At(150, "press left").At(40, "release left");
  }
  // Item k of a system menu whose top-left corner is at (x, y), once it has opened: the rows are
  // 28 pixels tall, the first 24 below the frame's top.
  Script& MenuItem(int x, int y, int k) {
    return At(0, "wait AvgCommonMenu").Click(x + 87, y + 37 + 28 * k);
  }
  Script& Key(int vk) { return At(300, "key down vk" + std::to_string(vk)).At(40, "key up vk" + std::to_string(vk)); }
  Script& Click(int x, int y) {
    return At(600, "move " + std::to_string(x) + " " + std::to_string(y)).At(100, "press left").At(40, "release left");
  }
  const std::string& Text() const { return text_; }
  int End() const { return t_; }

 private:
  std::string text_;
  int t_ = 2000;
};

constexpr int kF1 = 112;

TEST_F(DemoToolbarTest, EveryButtonAndKeyAndBothSystemMenus) {
  UseStory("toolbar_test",
           "%line%,%seq%,%voice%,%truename%,%name%,%text%,%comment%\r\n"
           "1,@demo_start,,,,,\r\n2,,,,,一枚目。,\r\n3,,,,真白,「二枚目」,\r\n4,,,,小夜,「三枚目」,\r\n"
           "5,$request RCsys,,,,,\r\n6,,,,,四枚目。,\r\n");
  const std::string trees = DumpTrees();
  Seen seen;
  g_seen = &seen;
  static const SystemCommandBoxes boxes{&Ask, &Notice};
  SetSystemCommandBoxes(&boxes);

  Script s(kDemoNewGame);
  s.At(0, "wait text:一枚目").At(2500, "move 400 300").At(10, "press left").At(40, "release left");
  s.At(10, "wait text:二枚目");
  // Slid in under the pointer, a tip over the system button, slid away half a second after the
  // pointer left.
  s.At(2500, "move 400 590").At(400, "dump bar_out");
  s.At(100, "move 26 576").At(600, "dump tip");
  s.At(100, "move 400 300").At(1200, "dump bar_away");
  // The system button's menu stands on the bar; its "window off" hides the text window until a
  // click. F1 opens it again, closed by its own item.
  s.Button(AvgToolBar::BUTTON_SYSTEM).At(0, "wait AvgCommonMenu").At(500, "dump toolbar_menu");
  s.MenuItem(0, 336, 2).At(1000, "dump window_off").Click(400, 300).At(800, "dump window_back");
  s.Key(kF1).MenuItem(0, 336, 5).At(800, "dump menu_closed");
  // Sound off and on by button and key, the volume down and up by buttons and keys; the quick
  // saves by button (no question) and F7 (asks), quick loads by button and F8 (answered No).
  s.Button(AvgToolBar::BUTTON_SOUND).Button(AvgToolBar::BUTTON_VOLUME_DOWN).Key(kF1 + 2);
  s.Button(AvgToolBar::BUTTON_QUICK_SAVE).At(1500, "move 400 300");
  s.Key(kF1 + 1).Key(kF1 + 6).At(1500, "move 400 300");
  s.Button(AvgToolBar::BUTTON_VOLUME_UP).Key(kF1 + 3).Button(AvgToolBar::BUTTON_QUICK_LOAD).Key(kF1 + 7);
  // Save and load screens by buttons and keys, each left with Escape.
  for (const bool key : {false, true})
    for (int i : {AvgToolBar::BUTTON_SAVE, AvgToolBar::BUTTON_LOAD}) {
      if (key) s.Key(kF1 + i); else s.Button(i);
      s.At(0, "wait AVGSaveDataList").At(800, "key down Escape").At(40, "key up Escape").At(800, "move 400 300");
    }
  s.At(1000, "dump screens_closed");
  // Backlog mode by button (left with Escape) and by F9 (left with the wheel).
  s.Button(AvgToolBar::BUTTON_BACKLOG).At(0, "wait AvgHistoryWin").At(600, "dump backlog");
  s.At(100, "key down Escape").At(40, "key up Escape").At(800, "move 400 300");
  s.Key(kF1 + 8).At(0, "wait AvgHistoryWin").At(600, "wheel -1").At(1000, "dump backlog_left");
  // Auto-play by button, stopped by the stop button; by F11, stopped by F10.
  s.Button(AvgToolBar::BUTTON_AUTO).At(0, "wait AvgAutoplayWin").At(600, "dump autoplay");
  s.Button(AvgToolBar::BUTTON_STOP).At(1000, "move 400 300").At(800, "dump autoplay_stopped");
  s.Key(kF1 + 10).At(0, "wait AvgAutoplayWin").Key(kF1 + 9).At(1000, "dump autoplay_stopped_by_key");
  // Skipping to the next choice (F12, then the button) holds on pages not read yet, until the
  // stop button or F10 ends it.
  s.Key(kF1 + 11).At(600, "dump skipping").Button(AvgToolBar::BUTTON_STOP).At(1000, "move 400 300").At(800, "dump skip_stopped");
  s.Button(AvgToolBar::BUTTON_SKIP).At(600, "dump skipping_again").Key(kF1 + 9).At(1000, "dump skip_stopped_by_key");
  // The pin keeps the bar out with the pointer away, until it is taken out again.
  s.Click(400, 300).At(0, "wait text:三枚目").Button(AvgToolBar::BUTTON_PIN).At(100, "move 400 300").At(1500, "dump pinned");
  s.Button(AvgToolBar::BUTTON_PIN).At(100, "move 400 300").At(1500, "dump unpinned");
  // The page asks for the right-button menu, which opens at the pointer and goes to the title.
  s.Click(400, 150).At(0, "wait AvgCommonMenu").At(500, "dump context_menu").MenuItem(400, 150, 0);
  s.At(0, "wait AvgTitleButton#5").At(1500, "click AvgTitleButton#5");
  const int quit = s.End();
  s.At(60000, "quit");
  backend_.Feed(s.Text());
  const std::uint32_t start = platform::NowMs();
  EXPECT_EQ(RunGame(""), 0);
  // Its waits held the script for a while, but far less than the time to the scripted quit.
  EXPECT_LT(platform::NowMs() - start, static_cast<std::uint32_t>(quit + 40000)) << "the run did not end on the title's Quit";
  SetSystemCommandBoxes(nullptr);
  g_seen = nullptr;
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());

  auto tree = [&trees](const char* name) { return platform::FileText(trees + "/" + name + ".txt"); };
  if (const char* keep = std::getenv("VESK_TEST_PNG_DIR"))
    for (const auto& entry : std::filesystem::directory_iterator(trees))
      std::filesystem::copy_file(entry.path(), std::string(keep) + "/demo_toolbar_" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);

  // Where the bar stood: out at y 552, hidden below the screen at 600.
  const struct {
    const char* dump;
    const char* bar;
  } places[] = {{"bar_out", "0,552"},   {"tip", "0,552"},     {"bar_away", "0,600"},
                {"toolbar_menu", "0,600"}, {"pinned", "0,552"}, {"unpinned", "0,600"}};
  for (const auto& p : places) EXPECT_EQ(BoxAt(JobLine(tree(p.dump), "AvgToolBar")), p.bar) << p.dump;
  auto tipShown = [&](const char* dump) {
    const std::string t = tree(dump);
    return JobLine(t.substr(t.find("ToolbarTips")), "VeskSpriteBg").find("visible=1") != std::string::npos;
  };
  EXPECT_FALSE(tipShown("bar_out"));
  EXPECT_TRUE(tipShown("tip"));
  // The toolbar menu stands on the bar's place, the context menu hangs from the pointer.
  EXPECT_EQ(BoxAt(JobLine(tree("toolbar_menu"), "AvgCommonMenu")), "0,336");
  EXPECT_NE(JobLine(tree("toolbar_menu"), "AvgCommonMenu").find("x216 "), std::string::npos);
  EXPECT_EQ(BoxAt(JobLine(tree("context_menu"), "AvgCommonMenu")), "400,150");
  EXPECT_EQ(JobLine(tree("menu_closed"), "AvgCommonMenu"), "");
  // "ウィンドウ消去" hid the text window until the click.
  EXPECT_NE(JobLine(tree("window_off"), "AVG_TextWindow").find("visible=0"), std::string::npos);
  EXPECT_NE(JobLine(tree("window_back"), "AVG_TextWindow").find("visible=1"), std::string::npos);
  EXPECT_EQ(tree("screens_closed").find("AVGSaveDataList"), std::string::npos);
  // The buttons enabled, by their order on the bar, and the mode windows shown.
  const struct {
    const char* dump;
    const char* enabled;
    const char* window;
  } modes[] = {{"backlog", "0111000000001", "AvgHistoryWin"},
               {"backlog_left", "1111111110111", nullptr},
               {"autoplay", "1111111111011", "AvgAutoplayWin"},
               {"autoplay_stopped", "1111111110111", nullptr},
               {"autoplay_stopped_by_key", "1111111110111", nullptr},
               {"skipping", "1111111111111", nullptr},
               {"skip_stopped", "1111111110111", nullptr},
               {"skipping_again", "1111111111111", nullptr},
               {"skip_stopped_by_key", "1111111110111", nullptr}};
  for (const auto& m : modes) {
    const std::string t = tree(m.dump);
    std::string enabled;
    for (std::size_t at = t.find("AvgToolBarButton "); at != std::string::npos && enabled.size() < 13;
         at = t.find("AvgToolBarButton ", at + 1))
      enabled += t.substr(at, t.find('\n', at) - at).find("state=0x4") == std::string::npos ? '1' : '0';
    EXPECT_EQ(enabled, m.enabled) << m.dump;
    for (const char* window : {"AvgHistoryWin", "AvgAutoplayWin"})
      EXPECT_EQ(JobLine(t, window).empty(), !m.window || std::string(m.window) != window) << m.dump << " " << window;
  }
  EXPECT_NE(tree("backlog").find("text=\"一枚目。\""), std::string::npos);
  // Clicks on the bar are no clicks on the page: every mode ended on the page it began on.
  for (const char* dump : {"backlog_left", "autoplay_stopped", "autoplay_stopped_by_key", "skip_stopped", "skip_stopped_by_key"})
    EXPECT_NE(tree(dump).find("text=\"「二枚目」\""), std::string::npos) << dump;

  // Sound and volume reach the settings and the mixer: the quick save by the button (no
  // question) after sound off, on, volume down twice; F7 asks, after F2 muted; quick load by the
  // button and F8 ask (No) after volume up twice; the context menu's return asks last.
  const std::vector<Moment> expected = {
      {"クイックセーブしました", 0, -2, -200, 0},
      {"クイックセーブします。よろしいですか？", 1, -2, -10000, 1},
      {"クイックセーブしました", 1, -2, -10000, 1},
      {"クイックロードします。よろしいですか？", 0, 0, 0, 1},
      {"クイックロードします。よろしいですか？", 0, 0, 0, 1},
      {"タイトルに戻ります。よろしいですか？", 0, 0, 0, 1},
  };
  EXPECT_EQ(seen.moments, expected);
}

// A screen opened over the game by a quick tap on the bar's save button (press and release in
// one frame) keeps neither the button's zoom nor its tip while the pointer rests where the button
// was, and its first quick tap on a slot asks the slot's question; opened by F5 under a pointer
// resting on a slot, the first tap there, without a move, asks too.
TEST_F(DemoToolbarTest, AScreenOverTheGameKeepsNoTipAndTakesItsFirstTap) {
  UseStory("screen_test", "%line%,%seq%,%voice%,%truename%,%name%,%text%,%comment%\r\n"
                          "1,@demo_start,,,,,\r\n2,,,,,一枚目。,\r\n3,,,,,二枚目。,\r\n");
  const std::string trees = DumpTrees();
  const std::string slot = "move 204 215";  // the third slot of the first page
  Script s(kDemoNewGame);
  s.At(0, "wait text:一枚目").At(2500, "move 400 590").At(400, "move 186 576").At(600, "dump tip");
  s.At(10, "press left").At(0, "release left").At(0, "wait AVGSaveDataList").At(800, "dump save_screen");
  s.At(10, slot).At(300, "press left").At(0, "release left").At(0, "wait AvgCommonYesNo").At(300, "dump asked");
  // No, then the screen closed; F5 opens it again with the pointer on the slot.
  s.At(10, "key down Escape").At(40, "key up Escape").At(800, "key down Escape").At(40, "key up Escape");
  s.At(1000, slot).Key(kF1 + AvgToolBar::BUTTON_SAVE).At(0, "wait AVGSaveDataList").At(800, "press left");
  s.At(0, "release left").At(0, "wait AvgCommonYesNo").At(300, "dump asked_again");
  s.At(10, "key down Escape").At(40, "key up Escape").At(800, "key down Escape").At(40, "key up Escape");
  s.At(1000, "quit");
  backend_.Feed(s.Text());
  EXPECT_EQ(RunGame(""), 0) << "a wait for the save screen or its question was not met";
  auto tree = [&trees](const char* name) { return platform::FileText(trees + "/" + name + ".txt"); };
  // The tip's sprite and the save button (the fifth on the bar) of a dump.
  auto tip = [](const std::string& t) { return JobLine(t.substr(t.find("ToolbarTips")), "VeskSpriteBg"); };
  auto saveButton = [](const std::string& t) {
    std::size_t at = t.find("AvgToolBarButton ");
    for (int i = 0; i < AvgToolBar::BUTTON_SAVE && at != std::string::npos; ++i) at = t.find("AvgToolBarButton ", at + 1);
    return at == std::string::npos ? std::string() : t.substr(at, t.find('\n', at) - at);
  };
  EXPECT_NE(tip(tree("tip")).find("visible=1"), std::string::npos);
  EXPECT_EQ(saveButton(tree("tip")).find("x32 "), std::string::npos) << "zoomed under the pointer";
  EXPECT_NE(tip(tree("save_screen")).find("visible=0"), std::string::npos);
  EXPECT_NE(saveButton(tree("save_screen")).find(",32x32 "), std::string::npos);
  for (const char* dump : {"asked", "asked_again"})
    EXPECT_NE(JobLine(tree(dump), "AvgCommonYesNo").find("visible=1"), std::string::npos) << dump;
}

// In backlog mode a quick tap on the backlog window's previous-page button leaves no highlight lit
// once the pointer has moved away: the button's zoom follows the pointer, not a stuck press.
TEST_F(DemoToolbarTest, ABacklogButtonTappedLetsItsHighlightGo) {
  UseStory("backlog_tap", "%line%,%seq%,%voice%,%truename%,%name%,%text%,%comment%\r\n"
                          "1,@demo_start,,,,,\r\n2,,,,,一枚目。,\r\n3,,,,,二枚目。,\r\n4,,,,,三枚目。,\r\n");
  const std::string trees = DumpTrees();
  Script s(kDemoNewGame);
  s.At(0, "wait text:一枚目").Key(13).Key(13).At(0, "wait text:二枚目").Key(13).Key(13).At(0, "wait text:三枚目");
  // Onto the backlog window's first button, the bar staying away, then a tap.
  s.At(1000, "wheel 1").At(0, "wait AvgHistoryWin").At(600, "move 572 440").At(300, "move 572 408");
  s.At(300, "dump hovered").At(10, "press left").At(0, "release left").At(300, "move 400 300").At(500, "dump left");
  s.At(100, "quit");
  backend_.Feed(s.Text());
  EXPECT_EQ(RunGame(""), 0);
  auto first = [&trees](const char* name) {
    const std::string t = platform::FileText(trees + "/" + name + ".txt");
    return JobLine(t.substr(t.find("AvgHistoryWin")), "AvgToolBarButton");
  };
  EXPECT_EQ(first("hovered").find("x32 "), std::string::npos) << "not zoomed under the pointer: " << first("hovered");
  EXPECT_NE(first("left").find(",32x32 "), std::string::npos) << first("left");
}

// The auto-play window reached from the shown bar: the pointer goes up from the bar onto the
// window's stop button (656, 360 with the bar out) and rests there a second. The bar stays out and
// the window under the pointer, and the click there stops auto-play, on the page it was on.
TEST_F(DemoToolbarTest, AnAutoPlayWindowReachedFromTheShownBarStaysUnderThePointer) {
  UseStory("panel_from_bar", "%line%,%seq%,%voice%,%truename%,%name%,%text%,%comment%\r\n"
                             "1,@demo_start,,,,,\r\n2,,,,,一枚目。,\r\n3,,,,,二枚目。,\r\n4,,,,,三枚目。,\r\n"
                             "5,,,,,四枚目。,\r\n6,,,,,五枚目。,\r\n7,,,,,六枚目。,\r\n");
  const std::string trees = DumpTrees();
  Script s(kDemoNewGame);
  s.At(0, "wait text:一枚目").Key(kF1 + AvgToolBar::BUTTON_AUTO).At(0, "wait AvgAutoplayWin");
  s.At(300, "move 400 590").At(500, "dump bar_out");
  s.At(10, "move 600 480").At(10, "move 656 360").At(1000, "dump rested");
  s.At(10, "press left").At(40, "release left").At(1000, "dump stopped").At(2000, "dump later");
  s.At(100, "quit");
  backend_.Feed(s.Text());
  EXPECT_EQ(RunGame(""), 0);
  auto tree = [&trees](const char* name) { return platform::FileText(trees + "/" + name + ".txt"); };
  for (const char* dump : {"bar_out", "rested"}) {
    EXPECT_EQ(BoxAt(JobLine(tree(dump), "AvgToolBar")), "0,552") << dump;
    EXPECT_EQ(BoxAt(JobLine(tree(dump), "AvgAutoplayWin")), "620,334") << dump;
  }
  for (const char* dump : {"stopped", "later"}) EXPECT_EQ(JobLine(tree(dump), "AvgAutoplayWin"), "") << dump;
  // No page turned after the stop.
  EXPECT_NE(PageOf(tree("stopped")), "");
  EXPECT_EQ(PageOf(tree("stopped")), PageOf(tree("later")));
}

// A save answered Yes and the window closed (and its question answered OK) while the question box
// is still closing: the save the player confirmed is written before the program ends.
TEST_F(DemoToolbarTest, ASaveConfirmedAsTheWindowClosesIsWritten) {
  const struct {
    const char* what;
    int key;
    const char* file;
  } saves[] = {
      {"quick save", kF1 + AvgToolBar::BUTTON_QUICK_SAVE, "save/quick.sav"},
      {"slot save", kF1 + AvgToolBar::BUTTON_SAVE, "save/data001.sav"},
  };
  for (const auto& save : saves) {
    SCOPED_TRACE(save.what);
    std::filesystem::remove_all("save");
    std::filesystem::create_directory("save");
    UseStory("close_save", "%line%,%seq%,%voice%,%truename%,%name%,%text%,%comment%\r\n"
                           "1,@demo_start,,,,,\r\n2,,,,,一枚目。,\r\n3,,,,,二枚目。,\r\n");
    Script s(kDemoNewGame);
    s.At(0, "wait text:一枚目").At(2000, "move 400 300").Key(save.key);
    if (save.key == kF1 + AvgToolBar::BUTTON_SAVE)
      s.At(0, "wait AVGSaveDataList").At(800, "move 204 132").At(300, "press left").At(40, "release left");
    // Yes is left of the No the question starts on; the window closes just after.
    s.At(0, "wait AvgCommonYesNo").At(600, "key down Left").At(40, "key up Left").Key(13).At(30, "quit");
    backend_.Feed(s.Text());
    EXPECT_EQ(RunGame(""), 0);
    EXPECT_TRUE(platform::IsRegularFile(save.file));
    platform::headless::ClearMessageBoxes();
  }
}

}  // namespace
