// For tests: a picture without alpha made through the registry, every pixel one value.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "raster/bg.h"

inline ref_ptr<IGBg> FilledPicture(int w, int h, std::uint32_t fill) {
  ref_ptr<IGBg> bg;
  EXPECT_EQ(CreateByClassId(CLSID_VeskBg, bg), S_OK);
  if (!bg) return bg;
  bg->Create(w, h, false, false);
  bg->Fill(fill, nullptr);
  return bg;
}
