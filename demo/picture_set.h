// How the demo's picture files are written and gathered. Each pictures_<area>.cpp draws the
// pictures of one part of the game and registers itself with a static PictureSet, so that a new
// screen's pictures need no edit anywhere else; demo_pictures runs every set in name order.
#pragma once
#include <string>
#include <vector>

#include "canvas.h"

namespace demo {

struct Layer {
  std::string name;
  std::vector<Rect> rects;
};

// Writes <out>/<path>.png and, when the picture has cells (cellWidth > 0) or layers, the layout
// description <out>/<path>.json beside it. Exits the program when a file cannot be written.
void WritePicture(const std::string& out, const std::string& path, const Canvas& c, int cellWidth,
                  const std::vector<Layer>& layers);
// Cells of equal size side by side.
Canvas Strip(const std::vector<Canvas>& cells);

using PictureWriter = void (*)(const std::string& out);

struct PictureSet {
  PictureSet(const char* name, PictureWriter writer);
};

// Every registered set, in name order.
void WriteAllPictureSets(const std::string& out);

}  // namespace demo
