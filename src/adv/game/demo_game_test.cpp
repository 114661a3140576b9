// The program's game on the demo data (built by the demo_data step into $VESK_DEMO_DIR), run
// headless from start to end by an input script: the pages clicked through, the second choice
// picked with the mouse, then the program ends by itself. Checked on its frame dumps. Skipped
// when the variable is not set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "adv/game/app_class.h"
#include "adv/game/system_commands.h"
#include "adv/widgets/scenario_player.h"
#include "core/interface_mng.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/ini.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "presentation/image/picture_packer.h"
#include "storage/cdb_node.h"
#include "storage/seal_stream.h"
#include "test_support/demo_run_test_env.h"

namespace {

class DemoGameTest : public DemoRunTest {
 protected:
  void SetUp() override {
    DemoRunTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    frames_ = scratch_.Dir() + "/frames";
    std::filesystem::create_directory(frames_);
    ::setenv("VESK_FRAME_DUMP", frames_.c_str(), 1);
    // Every third frame shows each screen long enough and keeps the run short.
    ::setenv("VESK_FRAME_DUMP_EVERY", "3", 1);
  }
  void TearDown() override {
    ::unsetenv("VESK_FRAME_DUMP_EVERY");
    DemoRunTest::TearDown();
  }

  static std::string FrameName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", number);
    return name;
  }
  // The dumped frame (0xAARRGGBB), empty when it was not written.
  PgxPicture Frame(int number) {
    const std::string text = platform::FileText(frames_ + "/" + FrameName(number));
    PgxPicture picture;
    std::string error;
    if (!DecodePng(std::vector<std::uint8_t>(text.begin(), text.end()), picture, error)) return {};
    return picture;
  }

  std::string frames_;
};

// Bright in every channel: the white text, the grey choice plates.
// The title's buttons rise into place one after another: once the last has shown and they have
// settled, the first (New game) is clicked.
constexpr const char* kNewGameFromTitle = "0 wait AvgTitleButton#5\n1500 click AvgTitleButton#0\n";

bool Bright(std::uint32_t p) { return (p & 0xFF) > 0xB0 && ((p >> 8) & 0xFF) > 0xB0 && ((p >> 16) & 0xFF) > 0xB0; }

TEST_F(DemoGameTest, PagesAndAChoicePlayToTheEndAndTheProgramQuits) {
  // Clicks every 400 ms where the second choice plate lies: on a page a click completes the
  // typing or ends the page; on the choice it picks the second plate. The quit comes only long
  // after the game must have ended by itself.
  constexpr std::uint32_t kQuit = 120000;
  std::string script = kNewGameFromTitle;
  for (int t = 2000; t <= 40000; t += 400)
    script += std::to_string(t - 20) + " move " + std::to_string(400 + t % 800 / 400) + " 236\n" + std::to_string(t) +
              " press left\n" + std::to_string(t + 40) + " release left\n";
  script += "40100 wait AvgTitleButton#5\n41600 click AvgTitleButton#5\n" + std::to_string(kQuit) + " quit\n";
  backend_.Feed(script);
  const std::uint32_t start = platform::NowMs();
  EXPECT_EQ(RunGame(""), 0);
  EXPECT_LT(platform::NowMs() - start, 60000u) << "the game did not end by itself";
  EXPECT_EQ(GetInterfaceMng(), nullptr);
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  EXPECT_NE(platform::FileText("config.cfg").find("screen=window"), std::string::npos);

  // The frames in order: a speaker's page (name plate, text in the window), the choice window
  // with its three plates, and after the choice a speaker's page again.
  int firstNamed = 0, choice = 0, namedAfterChoice = 0, ending = 0, last = 0;
  for (int n = 1;; n += 3) {
    const PgxPicture frame = Frame(n);
    if (frame.pixels.empty()) break;
    ASSERT_EQ(frame.width, 800u);
    last = n;
    auto pixel = [&frame](int x, int y) { return frame.pixels[static_cast<std::size_t>(y) * 800 + x]; };
    int textPixels = 0;
    for (int y = 465; y < 500; ++y)
      for (int x = 60; x < 740; ++x) textPixels += Bright(pixel(x, y));
    const bool plate = (pixel(180, 420) & 0xFFFFFF) != 0;
    const bool plates = Bright(pixel(400, 176)) && Bright(pixel(400, 236)) && Bright(pixel(400, 296));
    if (plate && textPixels > 200 && !firstNamed) firstNamed = n;
    if (plates && !choice) choice = n;
    if (choice && !plates && plate && textPixels > 200 && !namedAfterChoice) namedAfterChoice = n;
    // The next pages, before the game fades back to the title.
    if (namedAfterChoice && n < namedAfterChoice + 40) EXPECT_FALSE(plates) << "choice window again in frame " << n;
    // The ending's night sky comes from the extra data folder that "archive/add" names: the
    // crescent moon's lit edge.
    const std::uint32_t moon = pixel(112, 110);
    if (namedAfterChoice && !ending && (moon >> 16 & 0xFF) > 0xD0 && (moon & 0xFF) > 0xB0 && (moon & 0xFF) < 0xE0) ending = n;
    if (const char* keep = std::getenv("VESK_TEST_PNG_DIR"); keep && (n == firstNamed || n == choice || n == namedAfterChoice))
      std::filesystem::copy_file(frames_ + "/" + FrameName(n), std::string(keep) + "/demo_game_" + FrameName(n),
                                 std::filesystem::copy_options::overwrite_existing);
  }
  EXPECT_GT(firstNamed, 0);
  EXPECT_GT(choice, firstNamed);
  EXPECT_GT(namedAfterChoice, choice);
  EXPECT_GT(ending, namedAfterChoice);
  EXPECT_GT(last, namedAfterChoice);

  // The ending counted itself into the global save data.
  ref_ptr<VeskSealStream> global(new VeskSealStream());
  ASSERT_TRUE(global->LoadFile("save/data0000.sav", true));
  global->Seek(0);
  ref_ptr<VeskCDBNode> node(new VeskCDBNode());
  ASSERT_NE(node->Load(global.get()), 0);
  EXPECT_EQ(node->GetLong("exitcount")->Get(), 1);
}

// The same road followed on the job tree instead of fixed times: the script waits for the first
// page's text, clicks the window on, picks the second choice by its text and dumps the tree at
// each stop, and the dumps show the windows, the speaker's name and the plates.
TEST_F(DemoGameTest, ScriptsFollowTheJobTree) {
  const std::string trees = scratch_.Dir() + "/trees";
  std::filesystem::create_directory(trees);
  ::setenv("VESK_TREE_DUMP", trees.c_str(), 1);
  ::unsetenv("VESK_FRAME_DUMP");  // the trees say enough here
  std::string script = "0 wait AvgTitleButton#5\n1400 dump title\n1500 click AvgTitleButton#0\n"
                       "1600 wait text:放課後の図書室は\n1610 dump first_page\n";
  for (int t = 1900; t <= 9000; t += 300)
    script += std::to_string(t) + " move 700 520\n" + std::to_string(t + 10) + " press left\n" +
              std::to_string(t + 50) + " release left\n";
  script += "9100 wait text:屋上へ行く\n9110 dump choice\n9120 click text:屋上へ行く\n"
            "9130 wait text:屋上なら\n9140 dump after_choice\n";
  // On through the ending and the interlude to the title.
  for (int t = 9500; t <= 30000; t += 300)
    script += std::to_string(t) + " move 700 520\n" + std::to_string(t + 10) + " press left\n" +
              std::to_string(t + 50) + " release left\n";
  script += "30100 wait AvgTitleButton#5\n31600 click AvgTitleButton#5\n120000 quit\n";
  backend_.Feed(script);
  const std::uint32_t start = platform::NowMs();
  EXPECT_EQ(RunGame(""), 0);
  ::unsetenv("VESK_TREE_DUMP");
  EXPECT_LT(platform::NowMs() - start, 60000u) << "the game did not end by itself";

  const std::string first = platform::FileText(trees + "/first_page.txt");
  if (const char* keep = std::getenv("VESK_TEST_PNG_DIR"))
    for (const char* name : {"/title.txt", "/first_page.txt", "/choice.txt", "/after_choice.txt"})
      std::filesystem::copy_file(trees + name, std::string(keep) + "/demo_tree_" + (name + 1),
                                 std::filesystem::copy_options::overwrite_existing);
  const std::string choice = platform::FileText(trees + "/choice.txt");
  const std::string after = platform::FileText(trees + "/after_choice.txt");
  const std::string title = platform::FileText(trees + "/title.txt");
  EXPECT_NE(title.find("AvgTitleButton"), std::string::npos) << title;
  EXPECT_NE(first.find("AVG_TextWindow"), std::string::npos) << first;
  EXPECT_NE(first.find("放課後の図書室は"), std::string::npos) << first;
  for (const char* plate : {"図書室に残る", "屋上へ行く", "今日は帰る"})
    EXPECT_NE(choice.find(plate), std::string::npos) << plate << "\n" << choice;
  EXPECT_NE(after.find("text=\"小夜\""), std::string::npos) << after;
  EXPECT_EQ(after.find("今日は帰る"), std::string::npos) << after;
}

// A table of the test's own in place of the demo's story: three pages, a quick save posted
// after the second (carried out while the third waits), a quick load posted after the third
// (carried out while the fourth waits). The first quick-load question is answered Yes, later
// ones No, so the game comes back once to the third page and then runs to its end.
struct QuickRecord {
  std::vector<std::string> asked, told, pageAtAsk;
  std::string pageAtSave;
  std::vector<int> framesAtAsk;
  platform::HeadlessBackend* backend = nullptr;
};
QuickRecord* g_quick = nullptr;

std::string PageText() { return DemoRunTest::PageText(); }

int FramesSoFar() {
  const platform::HeadlessDisplayOutput* output = g_quick->backend->LastDisplayOutput();
  return output ? output->Presents() : 0;
}

bool QuickAsk(const char* text, int, int, const BgPoint*) {
  g_quick->asked.push_back(platform::ToUtf8(text));
  g_quick->pageAtAsk.push_back(PageText());
  g_quick->framesAtAsk.push_back(FramesSoFar());
  return g_quick->asked.size() == 1;
}

void QuickNotice(const char* text, int, int displayMs, int) {
  g_quick->told.push_back(platform::ToUtf8(text) + " " + std::to_string(displayMs));
  g_quick->pageAtSave = PageText();
}

TEST_F(DemoGameTest, QuickSaveThenQuickLoadComesBackToTheSavedPage) {
  const std::string project = platform::FileText("scenario/_project.csv");
  struct Restore {
    std::string project;
    ~Restore() {
      platform::WriteFileAtomically("scenario/_project.csv", project.data(), project.size());
      std::filesystem::remove("scenario/quick_test.csv");
    }
  } restore{project};
  auto write = [](const char* path, const std::string& utf8) {
    const std::string sjis = platform::SjisText(utf8.c_str());
    ASSERT_TRUE(platform::WriteFileAtomically(path, sjis.data(), sjis.size()));
  };
  write("scenario/_project.csv", "%filename%,%macro%\r\nquick_test,\r\n");
  write("scenario/quick_test.csv",
        "%line%,%seq%,%voice%,%truename%,%name%,%text%,%comment%\r\n"
        "1,@demo_start,,,,,\r\n2,,,,,一枚目。,\r\n3,,,,真白,「二枚目」,\r\n4,$request qsave,,,,,\r\n"
        "5,,,,小夜,「三枚目」,\r\n6,$request qload,,,,,\r\n7,,,,,四枚目。,\r\n");

  QuickRecord record;
  record.backend = &backend_;
  g_quick = &record;
  static const SystemCommandBoxes boxes{&QuickAsk, &QuickNotice};
  SetSystemCommandBoxes(&boxes);
  // The pages are clicked on beside the title's buttons: back on the title, a click on one counts.
  std::string script = std::string(kNewGameFromTitle) + "1900 move 100 100\n";
  for (int t = 2000; t <= 30000; t += 400)
    script += std::to_string(t) + " press left\n" + std::to_string(t + 40) + " release left\n";
  script += "30100 wait AvgTitleButton#5\n31600 click AvgTitleButton#5\n60000 quit\n";
  backend_.Feed(script);
  const std::uint32_t start = platform::NowMs();
  EXPECT_EQ(RunGame(""), 0);
  SetSystemCommandBoxes(nullptr);
  g_quick = nullptr;
  EXPECT_LT(platform::NowMs() - start, 50000u) << "the game did not end by itself";
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());

  EXPECT_EQ(record.told, std::vector<std::string>{"クイックセーブしました 4000"});
  EXPECT_EQ(record.pageAtSave, "「三枚目」");
  EXPECT_TRUE(platform::IsRegularFile("save/quick.sav"));
  const std::string question = "クイックロードします。よろしいですか？";
  EXPECT_EQ(record.asked, (std::vector<std::string>{question, question}));
  EXPECT_EQ(record.pageAtAsk, (std::vector<std::string>{"四枚目。", "四枚目。"}));
  // Between the two questions the saved page is on the screen again: its speaker's name plate.
  ASSERT_EQ(record.framesAtAsk.size(), 2u);
  int plates = 0;
  for (int n = record.framesAtAsk[0] + 1; n <= record.framesAtAsk[1]; ++n) {
    const PgxPicture frame = Frame(n);
    if (!frame.pixels.empty() && (frame.pixels[420 * 800 + 180] & 0xFFFFFF) != 0) ++plates;
  }
  EXPECT_GT(plates, 0) << "frames " << record.framesAtAsk[0] << " to " << record.framesAtAsk[1];
}

}  // namespace
