// Loading a picture by path through the image manager.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "raster/bg.h"

// The cache tag the game's screens and widgets load their parts under.
inline constexpr std::int32_t kLoadFlags = 5;

// The picture; empty on failure (the image manager may have shown its own warning).
ref_ptr<IGBg> LoadBg(const char* path, std::int32_t flags);
