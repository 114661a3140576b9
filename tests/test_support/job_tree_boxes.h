// Where jobs show on the screen, read from the job tree's description (the boxes an input
// script's dump lines write), for tests that check what lies over what and what a dump shows.
#pragma once
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/screen_probe.h"
#include "raster/bg.h"

// The screen boxes of the shown jobs whose line of the tree starts with the text (class and
// the fields that follow it, "VeskBasicButton order=200 "); a job without a size of its own (a
// container) gives the box of its first child.
inline std::vector<BgRect> ShownBoxes(VeskJob* root, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream tree(DescribeJobTree(root));
  for (std::string line; std::getline(tree, line);) lines.push_back(line);
  auto box = [](const std::string& line, BgRect* out) {
    int x = 0, y = 0, w = 0, h = 0;
    const std::size_t at = line.find(" box=");
    if (at == std::string::npos || std::sscanf(line.c_str() + at, " box=%d,%d,%dx%d", &x, &y, &w, &h) != 4) return false;
    *out = BgRect{x, y, x + w, y + h};
    return w > 0 && h > 0;
  };
  std::vector<BgRect> boxes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = lines[i].find_first_not_of(' ');
    if (at == std::string::npos || lines[i].compare(at, start.size(), start) != 0) continue;
    if (lines[i].find("visible=1") == std::string::npos) continue;
    BgRect b{};
    if (box(lines[i], &b) || (i + 1 < lines.size() && box(lines[i + 1], &b))) boxes.push_back(b);
  }
  return boxes;
}

// The line of the first job of the class in a tree dump, empty when there is none.
inline std::string JobLine(const std::string& tree, const std::string& cls) {
  std::istringstream in(tree);
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find_first_not_of(' ');
    if (at != std::string::npos && line.compare(at, cls.size() + 1, cls + " ") == 0) return line;
  }
  return {};
}

inline bool Overlap(const BgRect& a, const BgRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
