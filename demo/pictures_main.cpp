// demo_pictures: draws the demo game's pictures. For each picture it writes <path>.png and, when
// the picture has cells or layers, <path>.json (the layout description the data tool packs
// beside the pixels) under the output folder; build_data.sh turns them into ".pgx" files.
//
//   demo_pictures <output folder>
#include <cstdio>

#include "picture_set.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_pictures <output folder>\n");
    return 1;
  }
  demo::WriteAllPictureSets(argv[1]);
  return 0;
}
