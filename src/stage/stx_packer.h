// The character picture packer of the data tool: a description written by hand and the layer
// pictures it names become a character picture file.
//
// Description: JSON in UTF-8; "rect" and "layers" required, nothing else allowed:
//   {
//     "rect":   [100, 50, 140, 110],                   the stand's rectangle
//     "set":    [90, 40, 150, 120],                    optional: LayerInfo/%%set/0
//     "faces":  {"1": 0, "2": 0},                      face number: base number
//     "bases":  {"0": {"cloth":     {"uniform": ["body_u"]},
//                      "clothmask": {"uniform": ["mask_u"]},
//                      "face":      {"1": ["smile"], "2": ["eye0", "eye1", "eye2"]}}},
//     "layers": {"body_u": {"file": "body_u.png", "rect": [100, 50, 140, 110]},
//                "eye0":   {"file": "eye0.png", "rect": [115, 60, 125, 64], "option": "eye"}}
//   }
// A layer's "file" (a path relative to the description) becomes a member named after its last
// component; "file" may be left out for a layer without a picture. Names, cloth ids and options
// become Shift-JIS.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/stream.h"

// Reads a file the description names: false when it cannot.
using StxFileReader = std::function<bool(const std::string& path, std::vector<std::uint8_t>& out)>;

// Writes the file to out. False with a one-line reason.
bool PackStx(const std::string& description, const StxFileReader& read, IGStream* out, std::string& error);
