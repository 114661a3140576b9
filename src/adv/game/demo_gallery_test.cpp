// The gallery on the demo data, run headless by one input script with the global save marked as
// after the ending: the CG page with its viewer (a narrow picture that must not move and a wide
// one panned by the arrows), the event page with a replay (on the event's own background, with
// its music) and the way back, the music room with a track picked, and the return. Checked on the
// screen at fixed moments, on the gallery-mode marks in every frame and on the mixed sound.
// Skipped when VESK_DEMO_DIR is not set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "adv/game/frame_host.h"
#include "adv/game/memory_screen.h"
#include "adv/widgets/system_fonts.h"
#include "presentation/text/decoration.h"
#include "presentation/text/font.h"
#include "core/class_ids.h"
#include "core/core_classes.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/audio_output.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "presentation/display/draw_target.h"
#include "presentation/image/load_bg.h"
#include "scenario/db_read.h"
#include "scenario/scenario.h"
#include "test_support/demo_watch_test_env.h"
#include "test_support/png_dump.h"
#include "test_support/scratch_dir.h"
#include "test_support/sound_device_test_env.h"

namespace {

// Moments of the script (ms from its start) at which the screen is kept.
enum Shot {
  GRID, NARROW, NARROW_AFTER_RIGHT, WIDE, WIDE_PANNED, EVENTS, REPLAY, REPLAY_STAND, EVENTS_AGAIN, MUSIC, MUSIC_PICKED, kShots
};
constexpr int kShotTimes[kShots] = {2800, 5300, 6400, 8300, 10400, 13600, 17000, 18700, 24800, 26600, 28600};
constexpr int kSoundKept = 29100;

// The picture's own pixels (0xRRGGBB) along row y.
std::vector<std::uint32_t> PictureRow(const char* path, int y) {
  ref_ptr<IGBg> picture = LoadBg(path, 5);
  std::vector<std::uint32_t> row;
  if (!picture) return row;
  std::int32_t w = 0, h = 0;
  picture->GetSize(&w, &h);
  for (int x = 0; x < w; ++x) row.push_back(picture->GetRowTable()[y][x] & 0xFFFFFF);
  return row;
}

// The gallery as the title loop opens it, on the program's own application: the frame host and
// the player of the game's start-up, then the gallery, then the global save written.
class GalleryApp : public AppClass {
 public:
  void MainLoop() override {
    IGInterfaceMng* services = GetInterfaceMng();
    ref_ptr<AvgFrameHost> host(new AvgFrameHost(this));
    services->RegisterInstance(SID_ScFrameHost, host.get());
    ref_ptr<IGCDBNode> system(new VeskCDBNode());
    ref_ptr<IGScPlayer> player;
    ASSERT_EQ(CreateByClassId(CLSID_VeskScenario, player), S_OK);
    ASSERT_GE(player->Initialize(system.get(), true), 0);
    Player() = player;
    RegisterSystemSounds();
    // The captions' fonts, as the game's start-up registers them.
    for (const auto& [id, size] : {std::pair{SysFont16, 16}, std::pair{SysFont10, 10}}) {
      ref_ptr<IGFont> font = CreateFontObject();
      ASSERT_TRUE(font);
      font->SetFace(size, platform::SjisText("ＭＳ ゴシック").c_str(), 4);
      RegisterDecoratedFont(id, font.get(), "<font color=FFFFFFFF color2=FFFFFFFF>");
    }
    // As after the ending: every event picture seen but CG 12; events 1 and 3 read.
    IGCDBNode* global = player->GetGlobalDB();
    for (int cg : {11, 13, 21, 22, 30}) global->GetLong(("/cg/" + std::to_string(cg)).c_str())->Set(1);
    global->GetLong("labels/gallery_event1")->Set(3);
    global->GetLong("labels/gallery_event3")->Set(22);
    system->GetString("global_savedata/filename")->Set("global.sav");
    ev11 = PictureRow("pic/cg/ev11.pgx", 500);
    ev11Top = PictureRow("pic/cg/ev11.pgx", 100);
    ev13 = PictureRow("pic/cg/ev13.pgx", 500);
    library = PictureRow("pic/bg/library.pgx", 130);
    start = platform::NowMs();
    RunGalleryScreen();
    ASSERT_GE(player->SaveGlobal(), 0);
    // Read back from the file.
    global->RemoveNode("cg");
    global->RemoveNode("labels");
    ASSERT_GE(player->LoadGlobal(), 0);
    for (const char* name : {"/cg/12", "/cg/13", "labels/gallery_event1", "labels/gallery_event2"})
      if (IGCDBDataLong* item = FindDbLong(global, name)) saved[name] = item->Get();
    ReleasePlayer();
    services->RegisterInstance(SID_ScFrameHost, nullptr);
  }

  void Frame() override {
    AppClass::Frame();
    const int t = static_cast<int>(platform::NowMs() - start);
    if (IGScPlayer* player = Player().get()) {
      const int mode = ReadDbLong(player->GetSystemDB(), "avg/memory/ismemory");
      const int flag = player->GetFlag("%memory%");
      marks[{mode, flag}] += 1;
    }
    if (auto* out = sound_test::CapturingOutput()) {
      out->Sync();
      soundAt[t] = out->Captured().size();
      if (t >= kSoundKept && sound.empty()) sound = out->Captured();
    }
    for (int s = 0; s < kShots; ++s) {
      if (shots[s] || t < kShotTimes[s]) continue;
      IGBg* screen = GetRootJob()->GetDrawTarget()->GetImage();
      std::int32_t w = 0, h = 0;
      screen->GetSize(&w, &h);
      shots[s] = std::make_unique<std::vector<std::uint32_t>>();
      for (std::int32_t y = 0; y < h; ++y) shots[s]->insert(shots[s]->end(), screen->GetRowTable()[y], screen->GetRowTable()[y] + w);
      DumpPngIfAsked(screen, "demo_gallery_" + std::to_string(s));
    }
  }

  std::uint32_t start = 0;
  std::map<std::string, int> saved;  // marks of the global save read back
  std::vector<std::uint32_t> ev11, ev11Top, ev13;  // rows of the event pictures
  std::vector<std::uint32_t> library;              // a row of the library's background
  std::map<std::pair<int, int>, int> marks;  // (ismemory, %memory%) -> frames
  std::map<int, std::size_t> soundAt;        // script time -> samples captured
  std::vector<std::int16_t> sound;           // everything mixed until kSoundKept
  std::unique_ptr<std::vector<std::uint32_t>> shots[kShots];
};

// On a copy of the demo folder with the mixed sound captured, as the demo runs have it.
class DemoGalleryTest : public DemoWatchTest {
 protected:
  void TearDown() override {
    app_.Reset();
    if (GetInterfaceMng()) ReleaseInterfaceMng();
    DemoWatchTest::TearDown();
  }

  // Runs the program's start-up around the gallery app, as RunGame does.
  void RunGallery(GalleryApp*& out) {
    InstallEngineClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    {
      AppDescriptor descriptor;
      descriptor.window_class = "Tavelo_APP_CLASS";
      descriptor.title = "gallery";
      ref_ptr<GalleryApp> app(new GalleryApp);
      out = app.get();
      app->SetDescriptor(&descriptor, nullptr);
      app->LoadConfig("config.cfg");
      RegisterScenarioFactory(GetInterfaceMng());
      app->Run();
      app_ = app;
    }
    // The services go in TearDown, after the app: its music still holds a stream whose cipher
    // lives in a module that the services' release unloads.
  }

  ref_ptr<GalleryApp> app_;
};

TEST_F(DemoGalleryTest, PagesViewerReplayAndMusicRoom) {
  // Menu buttons at y 40: CG 120, events 300, music 480; the first grid cell at (120, 152).
  const std::string script =
      "0 move 600 580\n"
      // The CG page: the first group (11 and 13 seen, 12 not).
      "3000 move 120 152\n3020 press left\n3060 release left\n"
      // Picture 11 (800 wide): Right must not move it; a click goes on to picture 13.
      "5800 key down Right\n5840 key up Right\n"
      "6600 move 400 300\n6620 press left\n6660 release left\n"
      // Picture 13 (1600 wide, centred at -400): two steps right to -560, then a click back.
      "8800 key down Right\n8840 key up Right\n9400 key down Right\n9440 key up Right\n"
      "10600 press left\n10640 release left\n"
      // The event page; event 1 replayed, its pages clicked through.
      "12600 move 300 40\n12620 press left\n12660 release left\n"
      "14200 move 120 152\n14220 press left\n14260 release left\n"
      "18000 move 400 300\n18020 press left\n18060 release left\n"
      "18800 press left\n18840 release left\n19600 press left\n19640 release left\n"
      "20400 press left\n20440 release left\n21200 press left\n21240 release left\n"
      // The music room: the third track (BGM03) picked.
      "25200 move 480 40\n25220 press left\n25260 release left\n"
      "27200 move 380 196\n27220 press left\n27260 release left\n"
      "29200 key down Escape\n29240 key up Escape\n"
      "60000 quit\n";
  ASSERT_TRUE(backend_.Feed(script));
  GalleryApp* app = nullptr;
  RunGallery(app);
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  const std::uint32_t end = platform::NowMs() - app->start;
  EXPECT_LT(end, 32000u) << "the gallery did not end on Escape";
  for (int s = 0; s < kShots; ++s) ASSERT_TRUE(app->shots[s]) << "no screen at shot " << s;

  // The replay ran in gallery mode with "%memory%" set, and left both cleared.
  EXPECT_GT((app->marks[{1, 1}]), 10);
  EXPECT_EQ(app->marks.count({1, 0}) + app->marks.count({0, 1}), 0u);
  // The global save keeps the marks it was given, the unseen CG created as 0.
  EXPECT_EQ(app->saved, (std::map<std::string, int>{{"/cg/12", 0}, {"/cg/13", 1}, {"labels/gallery_event1", 3},
                                                   {"labels/gallery_event2", 0}}));

  const auto& grid = *app->shots[GRID];
  // Three cells: the first group's frame is the plain one, the second's the gold one (complete).
  const std::uint32_t plainRim = At(grid, 50 + 4, 104 + 48), goldRim = At(grid, 50 + 166 + 4, 104 + 48);
  EXPECT_GT(plainRim & 0xFF, 0xC0) << std::hex << plainRim;            // bluish white
  EXPECT_LT(goldRim & 0xFF, 0x90) << std::hex << goldRim;              // gold has little blue
  EXPECT_EQ(At(grid, 50 + 3 * 166 + 4, 104 + 48), At(grid, 640, 104 + 48));  // no fourth cell

  // The viewer: 11 fills the screen and stays put on Right; 13 starts centred and pans.
  const std::vector<std::uint32_t>& ev11 = app->ev11;
  const std::vector<std::uint32_t>& ev13 = app->ev13;
  ASSERT_EQ(ev11.size(), 800u);
  ASSERT_EQ(ev13.size(), 1600u);
  const auto matches = [](const std::vector<std::uint32_t>& shot, const std::vector<std::uint32_t>& row, int offset) {
    for (int x = 0; x < 800; x += 7)
      if (At(shot, x, 500) != row[static_cast<std::size_t>(x + offset)]) return false;
    return true;
  };
  EXPECT_TRUE(matches(*app->shots[NARROW], ev11, 0));
  EXPECT_TRUE(matches(*app->shots[NARROW_AFTER_RIGHT], ev11, 0));
  EXPECT_TRUE(matches(*app->shots[WIDE], ev13, 400));
  EXPECT_TRUE(matches(*app->shots[WIDE_PANNED], ev13, 560));

  // The event page and the replay's picture; after the replay the event page again.
  EXPECT_NE(At(*app->shots[EVENTS], 50 + 4, 104 + 48), At(*app->shots[EVENTS], 50 + 2 * 166 + 4, 104 + 48));
  const std::vector<std::uint32_t> replayRow(app->shots[REPLAY]->begin() + 100 * 800, app->shots[REPLAY]->begin() + 101 * 800);
  EXPECT_EQ(replayRow[10] & 0xFFFFFF, app->ev11Top.at(10));
  // The grid below the menu buttons (whose focus may differ) is the same as before the replay.
  EXPECT_TRUE(std::equal(app->shots[EVENTS_AGAIN]->begin() + 80 * 800, app->shots[EVENTS_AGAIN]->end(),
                         app->shots[EVENTS]->begin() + 80 * 800));

  // The music room: four plates listed from the top of the "%bgm" area one under the other, the
  // gallery's own track (the second) marked, then the picked third one; every caption written.
  const auto& music = *app->shots[MUSIC];
  const auto& picked = *app->shots[MUSIC_PICKED];
  const auto purple = [](std::uint32_t p) { return ((p >> 16) & 0xFF) > 0x70 && (p & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) < 0x90; };
  const auto plateTop = [&](const std::vector<std::uint32_t>& shot, int from) {
    for (int y = from; y < 600; ++y)
      if (At(shot, 300, y) != At(shot, 190, y)) return y;
    return -1;
  };
  std::vector<int> tops;
  for (int y = 100; tops.size() < 4;) {
    const int top = plateTop(music, y);
    if (top < 0) break;
    tops.push_back(top);
    y = top + 40;
  }
  ASSERT_EQ(tops.size(), 4u);
  EXPECT_LE(std::abs(tops[0] - 110), 2);
  for (int i = 1; i < 4; ++i) EXPECT_LE(tops[i] - tops[i - 1], 44) << "the plates are not a list";
  for (int i = 0; i < 4; ++i) {
    // The plate's own colour, right of the caption.
    EXPECT_EQ(purple(At(music, 590, tops[i] + 4)), i == 1) << i;
    EXPECT_EQ(purple(At(picked, 590, tops[i] + 4)), i == 2) << i;
    int ink = 0;
    for (int y = tops[i]; y < tops[i] + 28; ++y)
      for (int x = 220; x < 380; ++x) ink += (At(music, x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(ink, 20) << "caption " << i;
  }

  // The music: the gallery's track (523 Hz on the left) before the pick, BGM03 (659 Hz) after.
  const auto frequency = [&](int from, int to) {
    const auto a = app->soundAt.lower_bound(from), b = app->soundAt.lower_bound(to);
    if (a == app->soundAt.end() || b == app->soundAt.end()) return 0.0;
    const std::vector<std::int16_t>& s = app->sound;
    int crossings = 0;
    for (std::size_t i = a->second + 2; i + 1 < b->second && i < s.size(); i += 2)
      crossings += (s[i - 2] < 0) != (s[i] < 0);
    return crossings / 2.0 / ((b->first - a->first) / 1000.0);
  };
  EXPECT_NEAR(frequency(26000, 27000), 523.25, 30);
  EXPECT_NEAR(frequency(28000, 29000), 659.25, 30);

  // The replay's page after the event picture stands on the library, its place in the story,
  // beside the stand, with the story's music of that place (BGM01, 440 Hz).
  ASSERT_EQ(app->library.size(), 800u);
  for (int x : {20, 80, 140, 200, 620, 700, 760})
    EXPECT_EQ(At(*app->shots[REPLAY_STAND], x, 130), app->library[static_cast<std::size_t>(x)]) << x;
  EXPECT_NEAR(frequency(18100, 18700), 440, 30);
}

}  // namespace
