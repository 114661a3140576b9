// The picture packer of the data tool: a PNG and a layout description written by hand become a
// ".pgx" (pixels LZSS-packed, the layout as its "info" block), and a ".pgx" becomes a PNG and its
// description again.
//
// Layout description: JSON in UTF-8, both members optional, nothing else allowed:
//   {
//     "cells":  {"num": 4, "width": 64, "height": 32},
//     "layers": {"%text": [{"rect": [10, 20, 300, 80], "option": "left"}, {"rect": [...]}],
//                "%bar":  [...]}
//   }
// "cells" gives "PgxInfo/num", "PgxInfo/width" and "PgxInfo/height"; each layer's rectangles
// are numbered from 0 in their order ("LayerInfo/<layer>/<n>" with "rect" and "option").
// Layer names and options become Shift-JIS; a name must not hold "/" or "\".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "presentation/image/pgx.h"

// PNG to .pgx with the description (empty text: no metadata). False with a one-line reason.
bool PackPicture(const std::vector<std::uint8_t>& png, const std::string& layout,
                 std::vector<std::uint8_t>& pgx, std::string& error);

// .pgx to PNG and its description (empty when the picture has no metadata). Metadata that a
// description cannot say is refused rather than dropped.
bool UnpackPicture(const std::vector<std::uint8_t>& pgx, std::vector<std::uint8_t>& png,
                   std::string& layout, std::string& error);

// The PNG codec of the packer, with libpng: 8-bit BGRA pixels as the images keep them; a
// picture without alpha is written without an alpha channel and read with alpha bytes 0.
bool DecodePng(const std::vector<std::uint8_t>& png, PgxPicture& out, std::string& error);
std::vector<std::uint8_t> EncodePng(const PgxPicture& picture);
