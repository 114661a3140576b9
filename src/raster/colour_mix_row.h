// The part-opaque colour fill of a row over a destination without alpha: every pixel d becomes
// pixel_op::MixColour(d, colour, opacity), each colour channel floor(d (255 - o) / 255) + S[o][c]
// and the alpha byte kept. A title's full-screen cover fading out draws it over every pixel of
// every frame, so it has SSE2 and AVX2 versions besides the portable loop; all give the same
// pixels. A count of 0 or less does nothing.
#pragma once
#include <cstdint>

using ColourMixRowFn = void (*)(std::uint32_t* row, std::int32_t count, std::uint32_t colour,
                                std::uint32_t opacity);

void ColourMixRow(std::uint32_t* row, std::int32_t count, std::uint32_t colour, std::uint32_t opacity);
void ColourMixRowSse2(std::uint32_t* row, std::int32_t count, std::uint32_t colour, std::uint32_t opacity);
void ColourMixRowAvx2(std::uint32_t* row, std::int32_t count, std::uint32_t colour, std::uint32_t opacity);
// The best of them for the pixel library's instruction set.
ColourMixRowFn ActiveColourMixRow();
