// Reference frames of the demo game: the title, a page with a speaker's name and ruby, the save
// screen and a toolbar button's tip, played headless by one input script on the virtual clock;
// and the gallery's picture page with a group not yet seen, after a story whose marks the run
// is given. Every font is a generated pattern font (test_support/pattern_font.h), so that the
// installed fonts do not change them. Each frame is held against its PNG in tests/frames ($VESK_REFERENCE_FRAMES) with a
// tolerance per channel and a bounded count of pixels beyond it; a failing frame is written with
// a picture of its differences into "frame_failures/" of the folder the test started in.
// VESK_UPDATE_FRAMES=1 writes the frames as the new references instead. Skipped when
// VESK_DEMO_DIR or VESK_REFERENCE_FRAMES is not set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "adv/game/director.h"
#include "adv/widgets/scenario_player.h"
#include "app/app.h"
#include "core/engine_classes.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/ini.h"
#include "platform/message_box.h"
#include "platform/time_source.h"
#include "presentation/display/draw_target.h"
#include "presentation/image/picture_packer.h"
#include "scenario/scenario.h"
#include "test_support/pattern_font.h"
#include "test_support/reference_frames.h"
#include "test_support/scratch_dir.h"

namespace {

struct Moment {
  const char* name;
  std::uint32_t at;  // ms from the start of the script
};
const std::vector<Moment> kStoryMoments = {
    {"title", 9000}, {"page", 18000}, {"save_screen", 21000}, {"toolbar_tip", 24000}};

// The title settles, New game; Return past the first page; the toolbar's save key (F5) on the
// second page, the save screen closed by Escape; the pointer rests on the toolbar's save button;
// then the program quits.
constexpr const char* kStoryScript =
    "9020 move 400 320\n9040 press left\n9080 release left\n"
    "15000 key down Return\n15040 key up Return\n"
    "18500 key down F5\n18540 key up F5\n"
    "21500 key down Escape\n21540 key up Escape\n"
    "23000 move 186 590\n23200 move 186 576\n"
    "25000 quit\n";

// As after a story that showed every event picture but 12 and 30: 30 is a group of its own, so
// the gallery's picture page holds its place locked.
const std::vector<Moment> kGalleryMoments = {{"gallery", 12000}};
constexpr const char* kGalleryScript =
    "9020 move 400 512\n9040 press left\n9080 release left\n"
    "13000 quit\n";

void MarkStoryFinished(IGScPlayer* player) {
  IGCDBNode* global = player->GetGlobalDB();
  global->GetLong("exitcount")->Set(1);
  for (int cg : {11, 13, 21, 22}) global->GetLong(("/cg/" + std::to_string(cg)).c_str())->Set(1);
}

class FrameApp : public AppClass {
 public:
  explicit FrameApp(const std::vector<Moment>& moments) : moments(moments), shots(moments.size()) {}
  void Frame() override {
    AppClass::Frame();
    const std::uint32_t t = platform::NowMs() - start;
    // The marks go in before the title reads them, after the global data has been probed.
    if (IGScPlayer* player = GetScenarioPlayer(); player && marks && t < 8000) marks(player);
    for (std::size_t i = 0; i < moments.size(); ++i)
      if (shots[i].pixels.empty() && t >= moments[i].at) Keep(shots[i]);
  }
  void Keep(PgxPicture& shot) {
    IGBg* screen = GetRootJob()->GetDrawTarget()->GetImage();
    std::int32_t w = 0, h = 0;
    screen->GetSize(&w, &h);
    shot.width = static_cast<std::uint32_t>(w);
    shot.height = static_cast<std::uint32_t>(h);
    shot.pixels.clear();
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x) shot.pixels.push_back(screen->GetRowTable()[y][x] | 0xFF000000u);
  }

  std::vector<Moment> moments;
  std::function<void(IGScPlayer*)> marks;
  std::uint32_t start = platform::NowMs();
  std::vector<PgxPicture> shots;
};

// The contrast of a text on its ground, as the web's accessibility guidelines measure it: the
// relative luminances of the brightest pixels (the ink) and of the median one (the ground) of the
// box, (lighter + 0.05) / (darker + 0.05).
double TextContrast(const PgxPicture& shot, int left, int top, int right, int bottom) {
  const auto luminance = [](std::uint32_t p) {
    const auto linear = [](std::uint32_t c) {
      const double v = c / 255.0;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(p >> 16 & 0xFF) + 0.7152 * linear(p >> 8 & 0xFF) + 0.0722 * linear(p & 0xFF);
  };
  std::vector<double> values;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) values.push_back(luminance(shot.pixels[static_cast<std::size_t>(y) * shot.width + x]));
  std::sort(values.begin(), values.end());
  const double ground = values[values.size() / 2], ink = values[values.size() - values.size() / 100 - 1];
  return (std::max(ink, ground) + 0.05) / (std::min(ink, ground) + 0.05);
}

class DemoFramesTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* demo = std::getenv("VESK_DEMO_DIR");
    const char* references = std::getenv("VESK_REFERENCE_FRAMES");
    if (!demo || !*demo || !references || !*references)
      GTEST_SKIP() << "VESK_DEMO_DIR names the built demo data, VESK_REFERENCE_FRAMES the reference frames";
    const char* modules = std::getenv("VESK_MODULE_DIR");
    ASSERT_NE(modules, nullptr);
    // The run writes its saves and settings into a copy of the demo folder, the current one.
    ASSERT_TRUE(run_.Ready());
    std::filesystem::copy(demo, ".", std::filesystem::copy_options::recursive);
    std::filesystem::remove_all("save");
    std::filesystem::create_directory("save");
    ASSERT_TRUE(platform::WriteIniString("config.cfg", "system", "module", std::string(modules) + "/"));
    ::setenv("XDG_RUNTIME_DIR", run_.Dir().c_str(), 1);
  }
  void TearDown() override {
    app_.Reset();
    if (GetInterfaceMng()) ReleaseInterfaceMng();
    platform::headless::ClearMessageBoxes();
    // The next program's start-up installs the real font class again; this keeps tests that
    // create a registry of their own from drawing with the patterns.
    SetEngineFactoryMaker(CLSID_VeskFont, &MakeEngineFactory<VeskFont>);
  }

  // The program's start-up (as RunGame has it) with the pattern font in place of the real one.
  void Play(const std::vector<Moment>& moments, std::function<void(IGScPlayer*)> marks = nullptr) {
    InstallEngineClasses();
    SetEngineFactoryMaker(CLSID_VeskFont, &MakeEngineFactory<PatternFont>);
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    {
      AppDescriptor descriptor;
      descriptor.window_class = "Tavelo_APP_CLASS";
      descriptor.title = "frames";
      descriptor.confirm_close = true;
      app_ = ref_ptr<FrameApp>(new FrameApp(moments));
      app_->marks = std::move(marks);
      app_->SetDescriptor(&descriptor, nullptr);
      app_->LoadConfig("config.cfg");
      RegisterScenarioFactory(GetInterfaceMng());
      app_->Run();
    }
  }

  // Made before the scratch folder becomes the current one, where failures would be lost.
  const ReferenceFrames frames_{ReferenceFrames::Folder()};
  platform::ScratchDir run_{true};
  platform::ScopedVirtualClock vc_{5000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
  ref_ptr<FrameApp> app_;
};

TEST_F(DemoFramesTest, TitlePageSaveScreenAndTipMatchTheirReferences) {
  ASSERT_TRUE(backend_.Feed(kStoryScript));
  Play(kStoryMoments);
  ASSERT_NE(app_.get(), nullptr);
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  for (std::size_t i = 0; i < kStoryMoments.size(); ++i) frames_.Check(kStoryMoments[i].name, app_->shots[i]);
  // The highlighted title button (the first) reads as well as the others.
  const PgxPicture& title = app_->shots[0];
  ASSERT_FALSE(title.pixels.empty());
  EXPECT_GE(TextContrast(title, 300, 306, 500, 334), 4.5);
  EXPECT_GE(TextContrast(title, 300, 354, 500, 382), 4.5);
}

TEST_F(DemoFramesTest, GalleryWithALockedPlaceMatchesItsReference) {
  ASSERT_TRUE(backend_.Feed(kGalleryScript));
  Play(kGalleryMoments, &MarkStoryFinished);
  ASSERT_NE(app_.get(), nullptr);
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  frames_.Check(kGalleryMoments[0].name, app_->shots[0]);
}

}  // namespace
