// For runs of the program's game (RunGame) on the demo data built into $VESK_DEMO_DIR, headless
// and driven by an input script: the demo folder is the current one with the test's module
// folder, a fresh save folder and a lock folder of the test's own; a story of the test's own may
// stand in for the demo's tables and is taken back at the end. No frame is dumped unless the test
// asks: the screen is read live from the headless output. Skipped when the variable is not set.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adv/widgets/scenario_player.h"
#include "platform/files.h"
#include "platform/headless/headless_backend.h"
#include "platform/ini.h"
#include "platform/message_box.h"
#include "platform/sjis.h"
#include "platform/time_source.h"
#include "presentation/image/picture_packer.h"
#include "scenario/db_read.h"
#include "test_support/demo_folder.h"
#include "test_support/scratch_dir.h"

class DemoRunTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(folder_.Enter(scratch_, false));
    if (IsSkipped()) return;
    project_ = platform::FileText("scenario/_project.csv");
  }
  void TearDown() override {
    ::unsetenv("VESK_FRAME_DUMP");
    ::unsetenv("VESK_TREE_DUMP");
    platform::headless::ClearMessageBoxes();
    if (!folder_.Entered()) return;
    if (!story_.empty()) {
      platform::WriteFileAtomically("scenario/_project.csv", project_.data(), project_.size());
      std::filesystem::remove("scenario/" + story_ + ".csv");
    }
    folder_.Leave();
  }

  // The game plays rows (UTF-8, header included) as the only scenario file, named name.
  void UseStory(const std::string& name, const std::string& rows) {
    story_ = name;
    Write("scenario/_project.csv", "%filename%,%macro%\r\n" + name + ",\r\n");
    Write(("scenario/" + name + ".csv").c_str(), rows);
  }
  static void Write(const char* path, const std::string& utf8) {
    const std::string sjis = platform::SjisText(utf8.c_str());
    ASSERT_TRUE(platform::WriteFileAtomically(path, sjis.data(), sjis.size()));
  }

  // The picture presented last (0xAARRGGBB, 800 x 600).
  std::uint32_t Pixel(int x, int y) {
    platform::HeadlessDisplayOutput* out = backend_.LastDisplayOutput();
    return out && out->Width() > x && out->Height() > y ? out->Pixel(x, y) : 0;
  }
  // Keeps the picture presented last as name.png in $VESK_TEST_PNG_DIR, when that is set.
  void KeepScreen(const std::string& name) {
    const char* dir = std::getenv("VESK_TEST_PNG_DIR");
    platform::HeadlessDisplayOutput* out = backend_.LastDisplayOutput();
    if (!dir || !out) return;
    PgxPicture picture;
    picture.width = static_cast<std::uint32_t>(out->Width());
    picture.height = static_cast<std::uint32_t>(out->Height());
    for (int y = 0; y < out->Height(); ++y)
      for (int x = 0; x < out->Width(); ++x) picture.pixels.push_back(out->Pixel(x, y) | 0xFF000000u);
    const std::vector<std::uint8_t> png = EncodePng(picture);
    std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }


 public:
  // The text of the page the player is on (UTF-8), empty off a page.
  static std::string PageText() {
    IGScPlayer* player = GetScenarioPlayer();
    IGCDBNode* page = player ? player->GetPageNode() : nullptr;
    return page ? platform::ToUtf8(ReadDbString(page, "text/text")) : "";
  }

 protected:
  platform::ScratchDir scratch_;
  DemoFolder folder_;
  std::string project_, story_;
  platform::ScopedVirtualClock vc_{5000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
};

// The title's buttons rise into place one after another: once the last has shown and they have
// settled, the first (New game) is clicked.
inline constexpr const char* kDemoNewGame = "0 wait AvgTitleButton#5\n1500 click AvgTitleButton#0\n";
