// Reference frames of the demo game: the title, a page with a speaker's name and ruby, and the
// save screen, played headless by one input script on the virtual clock with every font a
// generated pattern font (test_support/pattern_font.h), so that the installed fonts do not change
// them. Each frame is held against its PNG in tests/frames ($VESK_REFERENCE_FRAMES) with a
// tolerance per channel and a bounded count of pixels beyond it; a failing frame is written with
// a picture of its differences into "frame_failures/" of the folder the test started in.
// VESK_UPDATE_FRAMES=1 writes the frames as the new references instead. Skipped when
// VESK_DEMO_DIR or VESK_REFERENCE_FRAMES is not set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "adv/game/app_class.h"
#include "adv/game/director.h"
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
#include "test_support/scratch_dir.h"

namespace {

struct Moment {
  const char* name;
  std::uint32_t at;  // ms from the start of the script
};
constexpr Moment kMoments[] = {{"title", 9000}, {"page", 18000}, {"save_screen", 21000}};
constexpr std::size_t kMomentCount = std::size(kMoments);

// The title settles, New game; Return past the first page; the toolbar's save key (F5) on the
// second page; then the program quits.
constexpr const char* kScript =
    "9020 move 400 320\n9040 press left\n9080 release left\n"
    "15000 key down Return\n15040 key up Return\n"
    "18500 key down F5\n18540 key up F5\n"
    "22000 quit\n";

// A channel may differ by this much from the reference; beyond it a pixel counts as changed.
constexpr int kTolerance = 8;
// A frame may have this many changed pixels (of 480000): the blinking wait cursor, not a glyph.
constexpr int kMaxChanged = 150;

class FrameApp : public AppClass {
 public:
  void Frame() override {
    AppClass::Frame();
    const std::uint32_t t = platform::NowMs() - start;
    for (std::size_t i = 0; i < kMomentCount; ++i)
      if (shots[i].pixels.empty() && t >= kMoments[i].at) Keep(shots[i]);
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

  std::uint32_t start = platform::NowMs();
  PgxPicture shots[kMomentCount];
};

bool WritePng(const std::string& path, const PgxPicture& picture) {
  const std::vector<std::uint8_t> png = EncodePng(picture);
  return platform::WriteFileAtomically(path, png.data(), png.size());
}

class DemoFramesTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* demo = std::getenv("VESK_DEMO_DIR");
    const char* references = std::getenv("VESK_REFERENCE_FRAMES");
    if (!demo || !*demo || !references || !*references)
      GTEST_SKIP() << "VESK_DEMO_DIR names the built demo data, VESK_REFERENCE_FRAMES the reference frames";
    references_ = references;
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
  void Play() {
    InstallEngineClasses();
    SetEngineFactoryMaker(CLSID_VeskFont, &MakeEngineFactory<PatternFont>);
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    {
      AppDescriptor descriptor;
      descriptor.window_class = "Tavelo_APP_CLASS";
      descriptor.title = "frames";
      descriptor.confirm_close = true;
      app_ = ref_ptr<FrameApp>(new FrameApp);
      app_->SetDescriptor(&descriptor, nullptr);
      app_->LoadConfig("config.cfg");
      RegisterScenarioFactory(GetInterfaceMng());
      app_->Run();
    }
  }

  // Holds the frame against its reference; on failure writes it and its differences (changed
  // pixels red over a dimmed copy) into "frame_failures/".
  void Check(const char* name, const PgxPicture& actual) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(actual.pixels.empty()) << "the run ended before this frame";
    const std::string referencePath = references_ + "/" + name + ".png";
    if (const char* update = std::getenv("VESK_UPDATE_FRAMES"); update && *update == '1') {
      EXPECT_TRUE(WritePng(referencePath, actual));
      return;
    }
    const std::string text = platform::FileText(referencePath);
    PgxPicture reference;
    std::string error;
    ASSERT_TRUE(DecodePng(std::vector<std::uint8_t>(text.begin(), text.end()), reference, error))
        << referencePath << ": " << error;
    ASSERT_EQ(reference.width, actual.width);
    ASSERT_EQ(reference.height, actual.height);
    PgxPicture diff = actual;
    int changed = 0;
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
      const std::uint32_t a = actual.pixels[i], r = reference.pixels[i];
      int worst = 0;
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(r >> shift & 0xFF)));
      if (worst > kTolerance) {
        ++changed;
        diff.pixels[i] = 0xFFFF0000u;
      } else {
        diff.pixels[i] = 0xFF000000u | (a >> 2 & 0x3F3F3F);
      }
    }
    EXPECT_LE(changed, kMaxChanged) << "pixels beyond the tolerance; see frame_failures/" << name
                                    << "*.png (VESK_UPDATE_FRAMES=1 rewrites the references when the demo changed)";
    if (changed > kMaxChanged) {
      const std::string dir = startDir_ + "/frame_failures";
      std::filesystem::create_directories(dir);
      WritePng(dir + "/" + name + ".png", actual);
      WritePng(dir + "/" + name + "_diff.png", diff);
    }
  }

  const std::string startDir_ = std::filesystem::current_path().string();
  platform::ScratchDir run_{true};
  std::string references_;
  platform::ScopedVirtualClock vc_{5000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
  ref_ptr<FrameApp> app_;
};

TEST_F(DemoFramesTest, TitlePageAndSaveScreenMatchTheirReferences) {
  ASSERT_TRUE(backend_.Feed(kScript));
  Play();
  ASSERT_NE(app_.get(), nullptr);
  EXPECT_TRUE(platform::headless::MessageBoxes().empty());
  for (std::size_t i = 0; i < kMomentCount; ++i) Check(kMoments[i].name, app_->shots[i]);
}

}  // namespace
