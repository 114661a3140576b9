/*
 * Keeps a name-ordered registry of picture writers, which PictureSet objects fill during static
 * initialisation, and runs every writer on request. Each picture becomes a PNG, plus a JSON layout
 * beside it when it has cells or layers.
 */
#include "picture_set.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/files.h"
#include "presentation/image/picture_packer.h"

namespace demo {

namespace {

// A function-local static is built on first use, so PictureSet objects in other files can register
// whatever their initialisation order.
std::map<std::string, PictureWriter>& Sets() {
  static std::map<std::string, PictureWriter> sets;
  return sets;
}

std::string RectJson(const Rect& r) {
  return "{\"rect\": [" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
         ", " + std::to_string(r.bottom) + "]}";
}

}  // namespace

// Registering a second set under the same name replaces the first.
PictureSet::PictureSet(const char* name, PictureWriter writer) { Sets()[name] = writer; }

void WriteAllPictureSets(const std::string& out) {
  for (const auto& [name, writer] : Sets()) writer(out);
}

void WritePicture(const std::string& out, const std::string& path, const Canvas& c, int cellWidth,
                  const std::vector<Layer>& layers) {
  PgxPicture p;
  p.width = static_cast<std::uint32_t>(c.Width());
  p.height = static_cast<std::uint32_t>(c.Height());
  p.hasAlpha = true;
  p.pixels = c.Pixels();
  const std::vector<std::uint8_t> png = EncodePng(p);
  const std::string base = out + "/" + path;
  std::filesystem::create_directories(std::filesystem::path(base).parent_path());
  if (!platform::WriteFileAtomically(base + ".png", png.data(), png.size())) {
    std::fprintf(stderr, "demo_pictures: cannot write %s.png\n", base.c_str());
    std::exit(1);
  }
  // With neither cells nor layers, only the PNG is written.
  if (cellWidth <= 0 && layers.empty()) return;
  std::string json = "{";
  // The cell count is integer division, so a remainder is dropped: 720 wide with 120-pixel cells
  // gives 6 cells.
  if (cellWidth > 0)
    json += "\"cells\": {\"num\": " + std::to_string(c.Width() / cellWidth) + ", \"width\": " +
            std::to_string(cellWidth) + ", \"height\": " + std::to_string(c.Height()) + "}";
  if (!layers.empty()) {
    if (cellWidth > 0) json += ", ";
    json += "\"layers\": {";
    for (std::size_t i = 0; i < layers.size(); ++i) {
      json += (i ? ", \"" : "\"") + layers[i].name + "\": [";
      for (std::size_t k = 0; k < layers[i].rects.size(); ++k) json += (k ? ", " : "") + RectJson(layers[i].rects[k]);
      json += "]";
    }
    json += "}";
  }
  json += "}\n";
  if (!platform::WriteFileAtomically(base + ".json", json.data(), json.size())) std::exit(1);
}

// Needs at least one cell. Every cell is placed at the first cell's width, so three 60-wide cells
// go at x 0, 60 and 120.
Canvas Strip(const std::vector<Canvas>& cells) {
  Canvas strip(cells[0].Width() * static_cast<int>(cells.size()), cells[0].Height());
  for (std::size_t i = 0; i < cells.size(); ++i) strip.Put(cells[i], cells[0].Width() * static_cast<int>(i), 0);
  return strip;
}

}  // namespace demo
