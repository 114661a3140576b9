// Shared set-up of the text folder's tests: a root registry with the storage, raster and text
// classes, and small hand-made glyph images.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "presentation/text/font_maker.h"
#include "storage/storage_classes.h"

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStorageClasses();
    InstallRasterClasses();
    InstallTextClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
  }
  void TearDown() override { ReleaseInterfaceMng(); }

  // A white image with these alpha bytes, row by row.
  static ref_ptr<IGBg> Glyph(std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& alpha) {
    ref_ptr<IGBg> bg = CreateBlankBg(w, h, true, false);
    EXPECT_TRUE(bg && bg->GetPixels());
    for (std::int32_t y = 0; y < h; ++y)
      for (std::int32_t x = 0; x < w; ++x)
        bg->GetRowTable()[y][x] = 0x00FFFFFFu | std::uint32_t{alpha[y * w + x]} << 24;
    return bg;
  }
  static ref_ptr<IGFont> NewFont() {
    ref_ptr<IGFont> font = CreateFontObject();
    EXPECT_TRUE(font);
    return font;
  }
  static std::vector<std::uint8_t> Coverage(IGFont* font, std::uint16_t code, VeskGlyphMetrics* m) {
    ref_ptr<IGBuffer> buffer;
    IUnknown** slot = buffer.MakeOutSlot();
    if (FAILED(font->GetGlyphCoverage(code, reinterpret_cast<IGBuffer**>(slot), m)) || !buffer)
      return {};
    auto* p = static_cast<const std::uint8_t*>(buffer->GetData());
    return std::vector<std::uint8_t>(p, p + buffer->GetSize());
  }
};
