// The demo game played the way a player plays it, headless, by the input script of its main
// road (tests/data/main_road.txt), which follows the screen: the logos and the title, a new game paged through to a choice, the toolbar's quick
// save, a second quick save declined, a save into the first slot, the system menu back to the
// title, that slot loaded from the title, and the system menu's quit. Each dump line of the
// script is a checkpoint where the test looks at the screen's tree, the files, the global data
// and the mixer; after the run the settings file and the global save are read back field by
// field, the latter through the data tool. Skipped when VESK_DEMO_DIR is not set.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "adv/widgets/scenario_player.h"
#include "platform/audio_output.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/ini.h"
#include "platform/input_script.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "presentation/widget/button.h"
#include "scenario/db_read.h"
#include "test_support/demo_folder.h"
#include "test_support/demo_run_test_env.h"
#include "test_support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// What the road saw at one dump line.
struct Checkpoint {
  std::string tree;
  std::string page;        // the player's page text
  double level = 0;        // RMS of what was mixed since the previous checkpoint
  bool quickFile = false;  // "save/quick.sav"
  std::string quickBytes;
  fs::file_time_type quickTime;
  ino_t quickInode = 0;
  bool slotFile = false;  // "save/data001.sav"
  int historySaves = 0, autoSaves = 0;  // the player's saves in "savestream" by kind
  int qsaved = -1, lastsave = -1;  // the global data in memory
};

struct Road {
  std::map<std::string, Checkpoint> at;
  platform::headless::VirtualAudioOutput* output = nullptr;
  std::unique_ptr<platform::ScriptProbe> probe;
  std::string trees;
};
Road* g_road = nullptr;

std::string PageText() { return DemoRunTest::PageText(); }

// Answers the script through the program's own probe; its dumps also take a checkpoint.
class CheckpointProbe : public platform::ScriptProbe {
 public:
  explicit CheckpointProbe(platform::ScriptProbe* program) : program_(program) {}
  bool Find(const std::string& what, int* x, int* y) override { return program_->Find(what, x, y); }
  void Dump(const std::string& label) override {
    program_->Dump(label);
    Checkpoint c;
    c.tree = platform::FileText(g_road->trees + "/" + label + ".txt");
    c.page = PageText();
    if (auto* out = g_road->output) {
      out->Sync();
      double sum = 0;
      for (std::int16_t s : out->Captured()) sum += double(s) * s;
      if (!out->Captured().empty()) c.level = std::sqrt(sum / double(out->Captured().size()));
      out->ClearCaptured();
    }
    struct stat st {};
    c.quickFile = ::stat("save/quick.sav", &st) == 0;
    if (c.quickFile) {
      c.quickBytes = platform::FileText("save/quick.sav");
      c.quickTime = fs::last_write_time("save/quick.sav");
      c.quickInode = st.st_ino;
    }
    c.slotFile = platform::IsRegularFile("save/data001.sav");
    if (IGScPlayer* player = GetScenarioPlayer()) {
      for (auto [kind, count] : {std::pair{"history", &c.historySaves}, std::pair{"autosave", &c.autoSaves}}) {
        player->SetSaveStreamFilter(kind);
        SaveStreamFileInfo info;
        while (player->NextSaveStreamFile(&info)) ++*count;
        player->EndSaveStreamEnum();
      }
      c.qsaved = ReadDbLong(player->GetGlobalDB(), "/palvorine/system/qsaved");
      c.lastsave = ReadDbLong(player->GetGlobalDB(), "/palvorine/system/lastsave");
    }
    g_road->at[label] = std::move(c);
  }

 private:
  platform::ScriptProbe* program_;
};

// The program opens its sound output once, right after it has installed its script probe: the
// output captures the mix, and the probe is wrapped to take the checkpoints.
std::unique_ptr<platform::AudioOutput> CheckpointOutput() {
  auto out = std::make_unique<platform::headless::VirtualAudioOutput>();
  out->Capture(true);
  g_road->output = out.get();
  if (!g_road->probe && platform::GetScriptProbe()) {
    g_road->probe = std::make_unique<CheckpointProbe>(platform::GetScriptProbe());
    platform::SetScriptProbe(g_road->probe.get());
  }
  return out;
}

// The lines of a tree that hold a needle.
std::vector<std::string> Lines(const std::string& tree, const std::string& needle) {
  std::vector<std::string> out;
  std::istringstream in(tree);
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) out.push_back(line);
  return out;
}

// "box=x,y,wxh" and "state=0x.." of a tree line.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};
Box BoxOf(const std::string& line) {
  Box b;
  const std::size_t at = line.find(" box=");
  if (at != std::string::npos) std::sscanf(line.c_str() + at, " box=%d,%d,%dx%d", &b.x, &b.y, &b.w, &b.h);
  return b;
}
unsigned StateOf(const std::string& line) {
  const std::size_t at = line.find(" state=");
  return at == std::string::npos ? ~0u : static_cast<unsigned>(std::strtoul(line.c_str() + at + 7, nullptr, 16));
}

// The state database block the data tool prints, as "/path/key" -> value as printed.
std::map<std::string, std::string> DumpedFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::vector<std::string> nodes;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    const std::size_t level = indent / 6;
    const std::string rest = line.substr(indent);
    if (rest.rfind("+/", 0) == 0) {
      nodes.resize(level);
      nodes.push_back(rest.substr(2));
    } else if (rest.rfind("- ", 0) == 0) {
      std::string path;
      for (std::size_t i = 1; i < level && i < nodes.size(); ++i) path += "/" + nodes[i];
      const std::size_t eq = rest.find('=');
      if (eq != std::string::npos) fields[path + "/" + rest.substr(2, eq - 2)] = rest.substr(eq + 1);
    }
  }
  return fields;
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return ::pclose(pipe) == 0 ? out : "";
}

class MainRoadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(folder_.Enter(scratch_, false));
    if (IsSkipped()) return;
    // A fresh player: no history saves either (their folder stays, the game writes into it).
    fs::remove_all("savestream");
    fs::create_directory("savestream");
    road_.trees = scratch_.Dir() + "/trees";
    fs::create_directory(road_.trees);
    ::setenv("VESK_TREE_DUMP", road_.trees.c_str(), 1);
    ::unsetenv("VESK_FRAME_DUMP");
    g_road = &road_;
    previous_ = platform::SetAudioOutputFactory(&CheckpointOutput);
  }
  void TearDown() override {
    platform::SetAudioOutputFactory(previous_);
    if (platform::GetScriptProbe() == road_.probe.get()) platform::SetScriptProbe(nullptr);
    g_road = nullptr;
    ::unsetenv("VESK_TREE_DUMP");
    platform::headless::ClearMessageBoxes();
    folder_.Leave();
  }

  const Checkpoint& At(const std::string& label) {
    static const Checkpoint none;
    const auto it = road_.at.find(label);
    EXPECT_NE(it, road_.at.end()) << "the road never reached " << label;
    return it == road_.at.end() ? none : it->second;
  }

  platform::ScratchDir scratch_;
  DemoFolder folder_;
  Road road_;
  platform::AudioOutputFactory previous_ = nullptr;
  platform::ScopedVirtualClock vc_{5000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
};

// The page the road saves on and loads again.
constexpr const char* kRoofPage = "「屋上なら、誰にも聞かれないね」";

TEST_F(MainRoadTest, NewGameQuickSaveSaveTitleLoadAndQuit) {
  const std::string script = platform::FileText(VESK_TEST_DATA_DIR "/main_road.txt");
  std::string error;
  ASSERT_TRUE(backend_.Feed(script, &error)) << error;
  EXPECT_EQ(RunGame(""), 0);

  // The title: six buttons in place, the gallery's disabled (nothing seen yet), music playing.
  {
    const std::vector<std::string> buttons = Lines(At("title_settled").tree, "AvgTitleButton order");
    ASSERT_EQ(buttons.size(), 6u) << At("title_settled").tree;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      EXPECT_NE(buttons[i].find("visible=1 opacity=255"), std::string::npos) << buttons[i];
      EXPECT_EQ((StateOf(buttons[i]) & VESK_BUTTON_DISABLED) != 0, i == 4) << buttons[i];
      EXPECT_EQ(BoxOf(buttons[i]).x, BoxOf(buttons[0]).x) << buttons[i];
    }
    EXPECT_GT(At("title_settled").level, 300.0) << "no title music";
  }
  // The choice's three plates, saved automatically as it came, and the roof's page after it.
  EXPECT_EQ(At("choice").autoSaves, 1);
  EXPECT_EQ(At("choice").historySaves, 0);
  for (const char* plate : {"図書室に残る", "屋上へ行く", "今日は帰る"})
    EXPECT_NE(At("choice").tree.find(plate), std::string::npos) << plate;
  EXPECT_EQ(At("after_choice").page, kRoofPage);
  EXPECT_NE(At("after_choice").tree.find("text=\"小夜\""), std::string::npos);
  // The toolbar slid in: its bar stands on the bottom edge.
  {
    const std::string& tree = At("toolbar").tree;
    const std::size_t bar = tree.find("AvgToolBar order");
    ASSERT_NE(bar, std::string::npos) << tree;
    const Box box = BoxOf(tree.substr(tree.find('\n', bar) + 1));
    EXPECT_EQ(box.y + box.h, 600) << tree.substr(bar, 200);
    EXPECT_GT(box.h, 0);
  }
  // The quick save: the file, the notice, the flag that enables quick load.
  {
    const Checkpoint& saved = At("quick_saved");
    EXPECT_FALSE(At("after_choice").quickFile);
    EXPECT_TRUE(saved.quickFile);
    EXPECT_NE(saved.tree.find("AvgCommonMsgBox"), std::string::npos);
    EXPECT_EQ(At("after_choice").qsaved, 0);
    // Set once the request that saved has ended, after its notice.
    EXPECT_EQ(At("quick_ask").qsaved, 1);
    // Asked, answered No: the same file, untouched.
    EXPECT_NE(At("quick_ask").tree.find("AvgCommonYesNo"), std::string::npos);
    const Checkpoint& declined = At("quick_declined");
    EXPECT_EQ(declined.tree.find("AvgCommonYesNo"), std::string::npos);
    EXPECT_EQ(declined.tree.find("AvgCommonMsgBox"), std::string::npos) << "a notice after No";
    EXPECT_TRUE(declined.quickFile);
    EXPECT_TRUE(declined.quickBytes == saved.quickBytes);
    EXPECT_EQ(declined.quickInode, saved.quickInode);
    EXPECT_TRUE(declined.quickTime == saved.quickTime);
  }
  // The save into the first slot: its file, one history save, the slot as the last saved.
  EXPECT_NE(At("save_screen").tree.find("AVGSaveDataList"), std::string::npos);
  EXPECT_FALSE(At("save_screen").slotFile);
  EXPECT_EQ(At("save_screen").historySaves, 0);
  EXPECT_TRUE(At("saved").slotFile);
  EXPECT_EQ(At("saved").historySaves, 1);
  EXPECT_EQ(At("save_screen").lastsave, 0);
  EXPECT_EQ(At("saved").lastsave, 1);
  EXPECT_EQ(At("saved").page, kRoofPage);
  EXPECT_NE(At("system_menu").tree.find("AvgCommonMenu"), std::string::npos);
  // Loaded from the title: the saved page again, with its speaker.
  EXPECT_EQ(At("loaded").page, kRoofPage);
  EXPECT_NE(At("loaded").tree.find("text=\"小夜\""), std::string::npos) << At("loaded").tree;
  EXPECT_NE(At("loaded").tree.find("屋上なら"), std::string::npos);

  // The quit came from the menu, through the close question, not from the script's backstop.
  const auto& boxes = platform::headless::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(platform::ToUtf8(boxes[0].text), "終了してもよろしいですか？");

  // The settings file the program wrote back.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } settings[] = {
      {"setting", "screen", "window"}, {"setting", "pos", "0,0"}, {"archive", "pic", "pic"}, {"archive", "add", "append"},
  };
  for (const auto& f : settings)
    EXPECT_EQ(platform::ReadIniString("config.cfg", f.section, f.key, "(none)"), f.value) << f.section << "/" << f.key;

  // The global save, read back by the data tool.
  const char* vdata = std::getenv("VESK_VDATA");
  ASSERT_NE(vdata, nullptr) << "VESK_VDATA names the data tool";
  const std::string dumped =
      CommandOutput("'" + std::string(vdata) + "' unseal save/data0000.sav | '" + std::string(vdata) + "' dump");
  const std::map<std::string, std::string> fields = DumpedFields(dumped);
  const struct {
    const char* path;
    const char* value;
  } global[] = {
      {"/palvorine/system/qsaved", "1"},
      {"/palvorine/system/lastsave", "1"},
      {"/exitcount", "0"},  // the ending was not reached
      {"/flags/%memory%", "0"},
      {"/config/screen/toolbar_position", "\"bottom\""},
      {"/config/screen/toolbar_fix", "\"free\""},
      {"/config/volume/master", "0"},
      {"/config/volume/mute", "0"},
  };
  for (const auto& f : global) {
    const auto it = fields.find(f.path);
    EXPECT_TRUE(it != fields.end() && it->second == f.value)
        << f.path << " is " << (it == fields.end() ? "missing" : it->second) << "\n" << dumped;
  }
}

}  // namespace
