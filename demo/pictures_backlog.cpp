// The demo's pictures of the auto-play and backlog control windows, the backlog's grey veil and
// the white screen of the closing staff roll.
#include "picture_set.h"

namespace {

using demo::Argb;
using demo::Canvas;
using demo::Rect;
using demo::WritePicture;

// A small tray of smoked glass with a light rim, which the buttons sit on.
Canvas Tray(int width, int height) {
  Canvas c(width, height);
  const Rect tray{1, 1, width - 1, height - 1};
  c.RoundRect(tray, 8, Argb(215, 30, 34, 52), Argb(235, 14, 16, 28));
  c.RoundFrame(tray, 8, 1.5, Argb(220, 210, 220, 245));
  return c;
}

Canvas Filled(int width, int height, std::uint32_t colour) {
  Canvas c(width, height);
  c.Paint(Rect{0, 0, width, height}, [](double, double) { return true; }, [colour](double, double) { return colour; });
  return c;
}

void WriteBacklog(const std::string& out) {
  WritePicture(out, "pic/parts/toolbar/auto_win", Tray(100, 40), 0, {});
  WritePicture(out, "pic/parts/toolbar/his_win", Tray(180, 40), 0, {});
  WritePicture(out, "pic/parts/frame/his_gray", Filled(800, 600, Argb(150, 40, 40, 48)), 0, {});
  WritePicture(out, "pic/bg/w", Filled(800, 600, Argb(255, 255, 255, 255)), 0, {});
}

const demo::PictureSet kBacklog("backlog", &WriteBacklog);

}  // namespace
