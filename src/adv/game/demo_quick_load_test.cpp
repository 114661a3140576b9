// Quick save and quick load on the demo's own story, in one input-script run: three pages in, the
// toolbar's quick-save button saves; the system menu (Escape) goes back to the title; the
// title's quick-load button brings the saved page back; the system menu goes back to the title
// again and the program quits. Checked on the question's moments (page, screen), the job tree
// and the save files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "adv/game/system_commands.h"
#include "storage/cdb_node.h"
#include "storage/seal_stream.h"
#include "test_support/demo_run_test_env.h"

namespace {

struct Moment {
  std::string page;
  bool namePlate = false;
  int textPixels = 0;
};

class DemoQuickLoadTest : public DemoRunTest {
 public:
  // The page and what of it shows on the screen now; the screen kept as name.
  Moment Now(const std::string& name) {
    Moment m;
    m.page = PageText();
    m.namePlate = (Pixel(180, 420) & 0xFFFFFF) != 0;
    for (int y = 465; y < 500; ++y)
      for (int x = 60; x < 740; ++x) {
        const std::uint32_t p = Pixel(x, y);
        m.textPixels += (p & 0xFF) > 0xB0 && ((p >> 8) & 0xFF) > 0xB0 && ((p >> 16) & 0xFF) > 0xB0;
      }
    KeepScreen(name);
    return m;
  }
};

struct QuickRecord {
  std::vector<std::string> asked, told;
  std::vector<Moment> atAsk;
  std::string pageAtSave;
  DemoQuickLoadTest* test = nullptr;
};
QuickRecord* g_record = nullptr;

bool AskYes(const char* text, int, int, const BgPoint*) {
  g_record->asked.push_back(platform::ToUtf8(text));
  g_record->atAsk.push_back(g_record->test->Now("demo_quick_load_ask" + std::to_string(g_record->atAsk.size())));
  return true;
}

void Told(const char* text, int, int displayMs, int) {
  g_record->told.push_back(platform::ToUtf8(text) + " " + std::to_string(displayMs));
  g_record->pageAtSave = DemoRunTest::PageText();
}

TEST_F(DemoQuickLoadTest, SavedInTheGameLoadedFromTheTitle) {
  const std::string trees = scratch_.Dir() + "/trees";
  std::filesystem::create_directory(trees);
  ::setenv("VESK_TREE_DUMP", trees.c_str(), 1);
  QuickRecord record;
  record.test = this;
  g_record = &record;
  static const SystemCommandBoxes boxes{&AskYes, &Told};
  SetSystemCommandBoxes(&boxes);
  // A page is clicked on only once its text has long been typed; the toolbar comes out under the
  // pointer at the foot of the screen, which then rests on its quick-save button.
  // A page is clicked on only once its text has long been typed. The toolbar comes out under the
  // pointer at the foot of the screen; a button takes the focus as the pointer moves onto it.
  // The system menu (Escape) stands on the bar, its first item "タイトルへ戻る" at the top.
  const std::string script = std::string(kDemoNewGame) +
                             "1600 wait text:放課後の図書室は\n"
                             "4600 move 700 520\n4610 press left\n4650 release left\n"
                             "4700 wait text:遅かったね\n"
                             "7700 press left\n7740 release left\n"
                             "7800 wait text:窓際の棚\n"
                             "10800 move 266 590\n11100 move 266 576\n11300 press left\n11340 release left\n"
                             "11500 move 400 300\n"
                             "17000 key down Escape\n17040 key up Escape\n"
                             "17100 wait AvgCommonMenu\n17700 move 87 373\n17800 press left\n17840 release left\n"
                             "17900 wait AvgTitleButton#5\n19400 click AvgTitleButton#2\n"
                             "19500 wait text:窓際の棚\n20500 dump reloaded\n"
                             "22000 key down Escape\n22040 key up Escape\n"
                             "22100 wait AvgCommonMenu\n22700 move 87 373\n22800 press left\n22840 release left\n"
                             "22900 wait AvgTitleButton#5\n24400 click AvgTitleButton#5\n"
                             "120000 quit\n";
  backend_.Feed(script);
  const std::uint32_t start = platform::NowMs();
  EXPECT_EQ(RunGame(""), 0);
  SetSystemCommandBoxes(nullptr);
  g_record = nullptr;
  EXPECT_LT(platform::NowMs() - start, 60000u) << "the run did not end on the title's Quit";
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());

  const std::string saved = "「うん。窓際の棚に挟まってたよ」";
  EXPECT_EQ(record.told, std::vector<std::string>{"クイックセーブしました 4000"});
  EXPECT_EQ(record.pageAtSave, saved);
  EXPECT_TRUE(platform::IsRegularFile("save/quick.sav"));
  const std::string back = "タイトルに戻ります。よろしいですか？";
  EXPECT_EQ(record.asked, (std::vector<std::string>{back, back}));
  ASSERT_EQ(record.atAsk.size(), 2u);
  // Before the return and after the quick load the same page stands on the screen: the speaker's
  // name plate and the same typed text.
  for (const Moment& m : record.atAsk) {
    EXPECT_EQ(m.page, saved);
    EXPECT_TRUE(m.namePlate);
    EXPECT_GT(m.textPixels, 200);
  }
  // The same text, but for the wait cursor behind it, which may stand at another moment of its
  // blink (a 12 x 10 triangle).
  EXPECT_NEAR(record.atAsk[1].textPixels, record.atAsk[0].textPixels, 60);

  const std::string reloaded = platform::FileText(trees + "/reloaded.txt");
  EXPECT_NE(reloaded.find("AvgToolBar"), std::string::npos) << reloaded;
  EXPECT_NE(reloaded.find("text=\"小夜\""), std::string::npos) << reloaded;
  EXPECT_EQ(reloaded.find("AvgTitleButton"), std::string::npos) << reloaded;

  // The quick save enabled quick load for good: the flag is in the global save data.
  ref_ptr<VeskSealStream> global(new VeskSealStream());
  ASSERT_TRUE(global->LoadFile("save/data0000.sav", true));
  global->Seek(0);
  ref_ptr<VeskCDBNode> node(new VeskCDBNode());
  ASSERT_NE(node->Load(global.get()), 0);
  EXPECT_EQ(ReadDbLong(node.get(), "/palvorine/system/qsaved"), 1);
}

}  // namespace
