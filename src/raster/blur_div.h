// Division table of the alpha-weighted blur: entry [a][c] = 0 for a = 0, else
// min(255, 255 * c / a). Built on first use; read-only afterwards.
#pragma once
#include <cstdint>

const std::uint8_t* BlurDivisionTable();
