// For looking at what a test drew: writes a picture as PNG into $VESK_TEST_PNG_DIR when that is
// set, and does nothing otherwise (test runs stay free of files).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "presentation/image/picture_packer.h"
#include "raster/bg.h"

inline void DumpPngIfAsked(IGBg* image, const std::string& name) {
  const char* dir = std::getenv("VESK_TEST_PNG_DIR");
  if (!dir || !image) return;
  std::int32_t w = 0, h = 0;
  image->GetSize(&w, &h);
  PgxPicture picture;
  picture.width = static_cast<std::uint32_t>(w);
  picture.height = static_cast<std::uint32_t>(h);
  // Opaque, so that pictures with cleared alpha bytes still show.
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) picture.pixels.push_back(image->GetRowTable()[y][x] | 0xFF000000u);
  const std::vector<std::uint8_t> png = EncodePng(picture);
  std::ofstream(std::string(dir) + "/" + name + ".png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}
