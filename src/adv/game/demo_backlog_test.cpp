// The demo's main road played to its end by one input script, through the roof and the
// interlude: backlog mode opened with the wheel on the voiced page before, its voice heard again
// on the virtual mixer, stepped with the keys and left with the wheel; the roof's page on the
// roof; the viewpoint, the heroine view, the chapter title, the letterbox pages and the staff
// roll each taking effect on their pages. A job of the test's own, hung on the root job as the
// sound output opens, samples every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "test_support/demo_run_test_env.h"
#include "test_support/running_script.h"
#include "test_support/sound_device_test_env.h"

namespace {

struct Sample {
  std::uint32_t t;
  std::string page;
  bool backlog;
  std::size_t mixed;  // samples the mixer had delivered
  std::int32_t viewpoint, person, heroine;
  std::string chapter;
  std::uint32_t top, middle;  // screen pixels of the frame before
};

class Sampler : public VeskJob {
 public:
  explicit Sampler(DemoRunTest* test) : test_(test) {}
  void Update() override;
  std::vector<Sample> samples;
  std::vector<std::int16_t> sound;  // everything mixed (the output goes with the program)

 private:
  DemoRunTest* test_;
};

class DemoBacklogTest : public DemoRunTest {
 protected:
  void SetUp() override {
    DemoRunTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    current_ = this;
    previousAudio_ = platform::SetAudioOutputFactory(&OpenOutput);
  }
  void TearDown() override {
    if (current_) platform::SetAudioOutputFactory(previousAudio_);
    sound_test::CapturingOutput() = nullptr;
    current_ = nullptr;
    DemoRunTest::TearDown();
  }
  // The capturing output; the root job exists by then, and the sampler joins it.
  static std::unique_ptr<platform::AudioOutput> OpenOutput() {
    if (VeskRootJob* root = VeskIfSingleton<VeskRootJob>::Get(SID_RootJob)) root->AddChild(current_->sampler_.get(), 0);
    return sound_test::NewCapturingOutput();
  }

 public:
  std::uint32_t ScreenPixel(int x, int y) { return Pixel(x, y) & 0xFFFFFF; }

 protected:
  static inline DemoBacklogTest* current_ = nullptr;
  platform::AudioOutputFactory previousAudio_ = nullptr;
  ref_ptr<Sampler> sampler_{new Sampler(this)};
};

void Sampler::Update() {
  Sample s{};
  s.t = platform::NowMs();
  s.page = DemoRunTest::PageText();
  if (IGScPlayer* player = GetScenarioPlayer()) {
    s.backlog = ReadDbLong(player->GetLocalDB(), "/system/history/active") != 0;
    s.viewpoint = ReadDbLong(player->GetSystemDB(), "avg/viewpoint/frametype");
    s.person = ReadDbLong(player->GetSystemDB(), "avg/viewpoint/person");
    s.heroine = ReadDbLong(player->GetLocalDB(), "/Ostera/HeroineView");
    s.chapter = platform::ToUtf8(ReadDbString(player->GetLocalDB(), "/system/chaptor/title"));
  }
  if (auto* out = sound_test::CapturingOutput()) {
    out->Sync();
    const std::vector<std::int16_t>& all = out->Captured();
    if (all.size() > sound.size()) sound.insert(sound.end(), all.begin() + static_cast<std::ptrdiff_t>(sound.size()), all.end());
  }
  s.mixed = sound.size();
  auto* test = static_cast<DemoBacklogTest*>(test_);
  s.top = test->ScreenPixel(400, 20);
  s.middle = test->ScreenPixel(400, 300);
  samples.push_back(s);
}

// Loudest sample the mixer delivered between two sample counts.
int Peak(const std::vector<std::int16_t>& mixed, std::size_t from, std::size_t to) {
  int peak = 0;
  for (std::size_t i = from; i < to && i < mixed.size(); ++i) peak = std::max(peak, std::abs(int(mixed[i])));
  return peak;
}

TEST_F(DemoBacklogTest, InterludeBacklogAndGameCommandsOnTheMainRoad) {
  // Each page is waited for by its text and clicked on once its typing (and voice) is long done.
  // Times after a wait count from it and never go back: each line is written on a running clock.
  RunningScript run{kDemoNewGame, 1600, 700, 520};
  for (const char* text : {"放課後の図書室は", "遅かったね", "窓際の棚", "その栞、返して", "三人の視線"}) run.Page(text, 4000);
  run.At(0, "wait text:屋上へ行く");
  run.At(1000, "click text:屋上へ行く");
  run.Page("屋上なら");
  run.Page("続く");
  run.Page("さっきの話", 5000);
  // The viewpoint page; the voice before has long ended. The wheel opens the backlog on the
  // voiced page, Up steps to the page before it, Down back (its voice again), the wheel leaves.
  run.At(0, "wait text:紬の目には");
  run.At(3000, "wheel 1");
  run.At(1000, "dump backlog_opened");
  run.Key(1500, "Up");
  run.At(500, "dump backlog_up");
  run.Key(1000, "Down");
  run.At(500, "dump backlog_down");
  run.At(2000, "wheel -1");
  run.ClickAt(1500, run.clickX, run.clickY, 10);
  for (const char* text : {"栞は、ずっと", "夕日が", "こうして"}) run.Page(text, 4000);
  run.Page("おしまい", 3000);
  run.At(0, "wait AvgTitleButton#5");
  run.At(1500, "click AvgTitleButton#5");
  const int quit = run.t;
  run.At(60000, "quit");
  const std::string trees = scratch_.Dir() + "/trees";
  std::filesystem::create_directory(trees);
  ::setenv("VESK_TREE_DUMP", trees.c_str(), 1);
  backend_.Feed(run.text);
  const std::uint32_t start = platform::NowMs();
  EXPECT_EQ(RunGame(""), 0);
  // Its waits held the script for a while, but far less than the time to the scripted quit.
  EXPECT_LT(platform::NowMs() - start, static_cast<std::uint32_t>(quit + 40000)) << "the run did not end on the title's Quit";
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  const std::vector<Sample>& samples = sampler_->samples;
  const std::vector<std::int16_t>& sound = sampler_->sound;
  ASSERT_FALSE(samples.empty());

  if (const char* keep = std::getenv("VESK_TEST_PNG_DIR"))
    for (const auto& entry : std::filesystem::directory_iterator(trees))
      std::filesystem::copy_file(entry.path(), std::string(keep) + "/demo_backlog_" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
  // Backlog mode: it opened on the voiced page before, stepped back to the ending's page with Up
  // and forward again with Down, in a window of its own over the page.
  auto backlogText = [&trees](const char* dump) {
    const std::string tree = platform::FileText(trees + "/" + dump + ".txt");
    const std::size_t window = tree.find("AVG_TextWindow order=10 ");
    return window == std::string::npos ? std::string() : tree.substr(window, tree.find("AVG_TextWindow order=100", window) - window);
  };
  EXPECT_NE(backlogText("backlog_opened").find("text=\"紬\""), std::string::npos);
  EXPECT_NE(backlogText("backlog_opened").find("さっきの話"), std::string::npos);
  EXPECT_NE(backlogText("backlog_up").find("続く。"), std::string::npos);
  EXPECT_NE(backlogText("backlog_down").find("さっきの話"), std::string::npos);

  // On the mixer: silence before the backlog opened (the page's own voice long over); the voice
  // again as it opened; silence while the older, voiceless page showed; the voice once more after
  // Down; silence once the wheel had left the backlog.
  std::size_t opened = 0, left = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i].backlog && !samples[i - 1].backlog && !opened) opened = i;
    if (!samples[i].backlog && samples[i - 1].backlog && !left) left = i;
  }
  ASSERT_GT(opened, 0u);
  ASSERT_GT(left, opened);
  // Samples mixed from ms after frame i on, for a span of ms.
  auto peakAt = [&](std::size_t i, std::int32_t from, std::int32_t span) {
    std::size_t a = i, b = i;
    while (a < samples.size() && std::int32_t(samples[a].t - samples[i].t) < from) ++a;
    while (a > 0 && std::int32_t(samples[a].t - samples[i].t) > from) --a;
    b = a;
    while (b < samples.size() && std::int32_t(samples[b].t - samples[a].t) < span) ++b;
    return b < samples.size() ? Peak(sound, samples[a].mixed, samples[b].mixed) : -1;
  };
  EXPECT_EQ(peakAt(opened, -1500, 1500), 0);
  // The voiced pages of the road are heard as they come.
  for (const char* page : {"「うん。窓際の棚に挟まってたよ」", "「ねえ、さっきの話、もう一度聞かせて」", "「栞は、ずっとここにあったよ」"}) {
    const auto first = std::find_if(samples.begin(), samples.end(), [page](const Sample& s) { return s.page == page; });
    ASSERT_NE(first, samples.end()) << page;
    EXPECT_GT(peakAt(static_cast<std::size_t>(first - samples.begin()), 0, 2000), 4000) << page;
  }
  EXPECT_GT(peakAt(opened, 0, 1500), 4000);
  int bursts = 0;
  bool loud = false;
  std::int32_t quietMs = 0;
  for (std::size_t i = opened + 1; i < left; ++i) {
    const bool now = Peak(sound, samples[i - 1].mixed, samples[i].mixed) > 0;
    quietMs = now ? 0 : quietMs + std::int32_t(samples[i].t - samples[i - 1].t);
    if (now && !loud) ++bursts;
    loud = now || (loud && quietMs < 300);
  }
  EXPECT_EQ(bursts, 2) << "the voice, once on opening and once after Down";
  EXPECT_EQ(peakAt(left, 300, 600), 0);

  // The game's commands, each read on the last frame of the page it acts on: the chapter titles
  // from the labels and from the command, the viewpoint and the heroine view on their pages only,
  // the letterbox bars at the top of the screen on its page only, the staff roll's white screen.
  std::map<std::string, Sample> last;
  for (const Sample& sample : samples) last[sample.page] = sample;
  EXPECT_EQ(last["三人の視線が、一枚の栞に集まった。"].chapter, "第一章　図書室の栞");
  // The roof branch stands on the roof: the top of the screen is its blue sky, not the library's
  // wall.
  const std::uint32_t roof = last["「屋上なら、誰にも聞かれないね」"].top;
  EXPECT_GT(static_cast<int>(roof & 0xFF), static_cast<int>(roof >> 16 & 0xFF) + 60) << std::hex << roof;
  const struct {
    const char* page;
    const char* chapter;
    std::int32_t viewpoint, person, heroine;
    bool bars;
  } pages[] = {
      {"「ねえ、さっきの話、もう一度聞かせて」", "幕間　灯の下で", 0, 0, 0, false},
      {"（……紬の目には、あの栞がどう映っていたのだろう）", "幕間　灯の下で", 1, 3, 0, false},
      {"「栞は、ずっとここにあったよ」", "幕間　灯の下で", 0, 0, 1, false},
      {"夕日が、図書室を赤く染めていく。", "幕間　灯の下で", 0, 0, 0, true},
      {"こうして、栞は持ち主のもとへ帰った。", "終章　帰り道", 0, 0, 0, false},
  };
  for (const auto& row : pages) {
    ASSERT_EQ(last.count(row.page), 1u) << row.page;
    const Sample& at = last[row.page];
    EXPECT_EQ(at.chapter, row.chapter) << row.page;
    EXPECT_EQ(at.viewpoint, row.viewpoint) << row.page;
    EXPECT_EQ(at.person, row.person) << row.page;
    EXPECT_EQ(at.heroine, row.heroine) << row.page;
    EXPECT_EQ(at.top == 0, row.bars) << row.page;
    EXPECT_NE(at.middle, 0u) << row.page;
  }
  // The staff roll turns the screen white at once, as the last page comes (whose own planes then
  // follow), and not before in the story.
  const auto end = std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.page == "おしまい。"; });
  ASSERT_NE(end, samples.end());
  const auto story = std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return !s.page.empty(); });
  const auto white = std::find_if(story, samples.end(),
                                  [](const Sample& s) { return s.top == 0xFFFFFFu && s.middle == 0xFFFFFFu; });
  ASSERT_NE(white, samples.end());
  EXPECT_GE(white->t + 100, end->t);
  EXPECT_LE(white->t, end->t + 500);
}

// Backlog mode with its screen replay (the setting's default): each page read again shows its own
// stands and no other, and the page's stands are back once the backlog is left.
using DemoBacklogReplayTest = DemoRunTest;

TEST_F(DemoBacklogReplayTest, EachPageReadAgainShowsOnlyItsOwnStands) {
  RunningScript run{kDemoNewGame, 1600, 700, 520};
  for (const char* text : {"放課後の図書室は", "遅かったね", "窓際の棚"}) run.Page(text, 3000);
  run.At(0, "wait text:その栞、返して");
  run.At(3000, "dump current");
  run.At(0, "move 400 300");
  // The wheel steps back a page at a time: two stands, one in the middle, none.
  for (const char* dump : {"back1", "back2", "back3"}) {
    run.At(100, "wheel 1");
    run.At(1900, std::string("dump ") + dump);
  }
  for (int i = 0; i < 3; ++i) run.At(1400, "wheel -1");
  run.At(2000, "dump left");
  run.At(1000, "quit");
  const std::string trees = scratch_.Dir() + "/trees";
  std::filesystem::create_directory(trees);
  ::setenv("VESK_TREE_DUMP", trees.c_str(), 1);
  backend_.Feed(run.text);
  EXPECT_EQ(RunGame(""), 0);
  // The boxes of the stand pictures shown in a dump, in tree order.
  auto shownStands = [&trees](const char* dump) {
    std::vector<std::string> boxes;
    std::istringstream tree(platform::FileText(trees + "/" + dump + ".txt"));
    for (std::string line; std::getline(tree, line);)
      if (line.find("VeskStxSprite ") != std::string::npos && line.find(" visible=1 ") != std::string::npos)
        boxes.push_back(line.substr(line.find("box=") + 4, line.find(" visible") - line.find("box=") - 4));
    return boxes;
  };
  const std::vector<std::string> two = {"50,80,300x520", "450,80,300x520"};
  EXPECT_EQ(shownStands("current"), two);
  EXPECT_EQ(shownStands("back1"), two);
  EXPECT_EQ(shownStands("back2"), std::vector<std::string>{"250,80,300x520"});
  EXPECT_EQ(shownStands("back3"), std::vector<std::string>{});
  EXPECT_EQ(shownStands("left"), two);
}

}  // namespace
