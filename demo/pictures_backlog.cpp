// The demo's pictures of the backlog's grey veil and the white screen of the closing staff roll
// (the control windows are drawn with the toolbar).
#include "picture_set.h"

namespace {

using demo::Argb;
using demo::Canvas;
using demo::Rect;
using demo::WritePicture;

Canvas Filled(int width, int height, std::uint32_t colour) {
  Canvas c(width, height);
  c.Paint(Rect{0, 0, width, height}, [](double, double) { return true; }, [colour](double, double) { return colour; });
  return c;
}

void WriteBacklog(const std::string& out) {
  WritePicture(out, "pic/parts/frame/his_gray", Filled(800, 600, Argb(150, 40, 40, 48)), 0, {});
  WritePicture(out, "pic/bg/w", Filled(800, 600, Argb(255, 255, 255, 255)), 0, {});
}

const demo::PictureSet kBacklog("backlog", &WriteBacklog);

}  // namespace
