// The pictures of the game's main road: the ending's background, which ships in the extra data
// folder "append" (named by "archive/add") rather than in the picture archive.
#include <cmath>
#include <string>

#include "canvas.h"
#include "picture_set.h"

namespace {

using demo::Argb;
using demo::Canvas;
using demo::Mix;
using demo::Rect;

// A night sky over a dark roof line, with a pale moon in the upper left.
Canvas NightSky() {
  Canvas c(800, 600);
  c.Paint(Rect{0, 0, 800, 600}, [](double, double) { return true; },
          [](double, double y) { return Mix(Argb(255, 8, 12, 36), Argb(255, 40, 44, 86), y / 600.0); });
  c.Circle(150, 110, 46, Argb(255, 236, 232, 200));
  c.Circle(168, 98, 40, Argb(255, 14, 18, 44));
  c.Paint(Rect{0, 470, 800, 600},
          [](double x, double y) { return y > 520 - 30 * std::fabs(std::sin(x / 130.0)); },
          [](double, double) { return Argb(255, 6, 6, 14); });
  return c;
}

void WriteFlow(const std::string& out) { demo::WritePicture(out, "append/bg/ending", NightSky(), 0, {}); }

const demo::PictureSet kFlow("flow", &WriteFlow);

}  // namespace
