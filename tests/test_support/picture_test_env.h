// For tests: a root registry with the engine classes up to the image manager, the data-cipher and
// picture modules loaded from the build's module folder ($VESK_MODULE_DIR), headless message
// boxes; and small picture files of each format made in memory.
#pragma once
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/byte_io.h"
#include "core/interface_mng.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "presentation/image/bg_mng.h"
#include "presentation/image/picture_packer.h"
#include "raster/bg.h"
#include "storage/storage_classes.h"

using Bytes = std::vector<std::uint8_t>;

// Gives each test a fresh registry and message-box log; TearDown releases the registry and clears
// the boxes, so no state carries over to the next test.
class PictureRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::UseHeadless();
    platform::headless::ClearMessageBoxes();
    InstallStorageClasses();
    InstallRasterClasses();
    InstallImageClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    // A subclass that overrides LoadsModules to return false gets only the installed classes and
    // needs no VESK_MODULE_DIR.
    if (!LoadsModules()) return;
    const char* dir = std::getenv("VESK_MODULE_DIR");
    ASSERT_NE(dir, nullptr) << "VESK_MODULE_DIR names the module folder";
    // A failing load stops SetUp at once, and the failure message names the module.
    for (const char* name : {"/cipher.so", "/picture.so"})
      ASSERT_EQ(GetInterfaceMng()->LoadModule((std::string(dir) + name).c_str()), S_OK) << name;
  }
  void TearDown() override {
    ReleaseInterfaceMng();
    platform::headless::ClearMessageBoxes();
  }
  virtual bool LoadsModules() const { return true; }

  // Lists the shown boxes' texts in the order they were shown, without clearing them.
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : platform::headless::MessageBoxes()) texts.push_back(box.text);
    return texts;
  }
};

// A small picture with varied colours and, when asked, varied alpha; alpha 0 otherwise.
inline std::vector<std::uint32_t> TestPixels(std::uint32_t w, std::uint32_t h, bool alpha) {
  std::vector<std::uint32_t> p(std::size_t(w) * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // For x=1, y=2 with alpha: a=(37+22)&0xFF=0x3B, red 9, green 26, blue 1^2=3, giving
      // 0x3B091A03.
      const std::uint32_t a = alpha ? (x * 37 + y * 11) & 0xFF : 0;
      p[std::size_t(y) * w + x] = a << 24 | ((x * 9) & 0xFF) << 16 | ((y * 13) & 0xFF) << 8 | ((x ^ y) & 0xFF);
    }
  return p;
}

inline Bytes PngFile(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& pixels, bool alpha) {
  PgxPicture p;
  p.width = w;
  p.height = h;
  p.hasAlpha = alpha;
  p.pixels = pixels;
  return EncodePng(p);
}

inline Bytes JpegFile(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& pixels) {
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // Reads each 32-bit pixel as B, G, R, A bytes, so the low byte is blue; pitch 0 means w*4 bytes
  // per row. Alpha is dropped, and 4:4:4 sampling at quality 100 keeps colours close.
  EXPECT_EQ(tjCompress2(tj, reinterpret_cast<const unsigned char*>(pixels.data()), int(w), 0, int(h), TJPF_BGRA,
                        &jpeg, &size, TJSAMP_444, 100, 0),
            0);
  Bytes out(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(tj);
  return out;
}

// 24 bits per pixel, bottom row first.
inline Bytes BmpFile(std::uint32_t w, std::uint32_t h, const std::vector<std::uint32_t>& pixels) {
  // Rows pad to a multiple of 4 bytes; for w=5, 15 bytes round up to 16.
  const std::uint32_t stride = (w * 3 + 3) / 4 * 4;
  ByteWriter b;
  b.Bytes("BM");
  // The 54 bytes are the 14-byte file header plus the 40-byte info header.
  b.U32(54 + stride * h);
  b.U32(0);
  b.U32(54);
  b.U32(40);
  b.I32(std::int32_t(w));
  // A positive height marks rows as stored bottom-up.
  b.I32(std::int32_t(h));
  b.U16(1);
  b.U16(24);
  // Writes compression, image size, both resolutions and both colour counts as zero.
  for (int i = 0; i < 6; ++i) b.U32(0);
  // Counts y from h-1 down to 0 without unsigned wrap-around.
  for (std::uint32_t y = h; y-- > 0;) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t px = pixels[std::size_t(y) * w + x];
      b.U8(px & 0xFF);
      b.U8((px >> 8) & 0xFF);
      b.U8((px >> 16) & 0xFF);
    }
    for (std::uint32_t i = w * 3; i < stride; ++i) b.U8(0);
  }
  return b.bytes();
}

inline std::vector<std::uint32_t> ImagePixels(IGBg* bg) {
  std::int32_t w = 0, h = 0;
  bg->GetSize(&w, &h);
  std::vector<std::uint32_t> p;
  // Copies w pixels from each row pointer, giving the row-major order TestPixels uses.
  for (std::int32_t y = 0; y < h; ++y) p.insert(p.end(), bg->GetRowTable()[y], bg->GetRowTable()[y] + w);
  return p;
}
