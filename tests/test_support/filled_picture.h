// For tests: a picture without alpha made through the registry, every pixel one value; whether
// two pictures hold the same pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "raster/bg.h"

inline ref_ptr<IGBg> FilledPicture(int w, int h, std::uint32_t fill) {
  ref_ptr<IGBg> bg = CreateBlankBg(w, h, false, false);
  EXPECT_TRUE(bg);
  if (!bg) return bg;
  bg->Fill(fill, nullptr);
  return bg;
}

// Same size and every pixel equal.
inline bool SamePixels(IGBg* a, IGBg* b) {
  std::int32_t w = 0, h = 0, bw = 0, bh = 0;
  a->GetSize(&w, &h);
  b->GetSize(&bw, &bh);
  if (w != bw || h != bh) return false;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      if (a->GetRowTable()[y][x] != b->GetRowTable()[y][x]) return false;
  return true;
}
