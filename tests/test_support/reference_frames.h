// Frames of the demo game held against reference PNGs (tests/frames, named by
// $VESK_REFERENCE_FRAMES) with a tolerance per channel and a bounded count of pixels beyond it.
// A failing frame is written with a picture of its differences (changed pixels red over a dimmed
// copy) into "frame_failures/" of the folder the test started in; VESK_UPDATE_FRAMES=1 writes
// the frames as the new references instead.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "presentation/image/picture_packer.h"
#include "test_support/scratch_dir.h"

class ReferenceFrames {
 public:
  // A channel may differ by this much from the reference; beyond it a pixel counts as changed.
  static constexpr int kTolerance = 8;
  // A frame may have this many changed pixels (of 480000): the blinking wait cursor, not a glyph.
  static constexpr int kMaxChanged = 150;

  // The folder of the references, empty when the variable is not set.
  static std::string Folder() {
    const char* references = std::getenv("VESK_REFERENCE_FRAMES");
    return references ? references : "";
  }

  explicit ReferenceFrames(std::string folder) : folder_(std::move(folder)) {}

  void Check(const std::string& name, const PgxPicture& actual) const {
    SCOPED_TRACE(name);
    ASSERT_FALSE(actual.pixels.empty()) << "the run ended before this frame";
    const std::string referencePath = folder_ + "/" + name + ".png";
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

  static bool WritePng(const std::string& path, const PgxPicture& picture) {
    const std::vector<std::uint8_t> png = EncodePng(picture);
    return platform::WriteFileAtomically(path, png.data(), png.size());
  }

 private:
  std::string folder_;
  const std::string startDir_ = std::filesystem::current_path().string();
};
