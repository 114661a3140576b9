// The demo's pictures of the message boxes (notice frames, the question frame and their button
// sheet).
#include <string>
#include <vector>

#include "picture_set.h"

namespace {

using demo::Argb;
using demo::Canvas;
using demo::Mix;
using demo::Rect;
using demo::Strip;
using demo::WritePicture;

// A box frame: a dark glass panel with a light rim, the same at any size once its middle is
// stretched.
Canvas BoxFrame(int w, int h) {
  Canvas c(w, h);
  const Rect panel{2, 2, w - 2, h - 2};
  c.RoundRect(panel, 12, Argb(235, 34, 44, 78), Argb(245, 14, 18, 38));
  c.RoundFrame(panel, 12, 2, Argb(235, 226, 232, 250));
  c.RoundFrame(Rect{6, 6, w - 6, h - 6}, 9, 1, Argb(80, 255, 255, 255));
  return c;
}

constexpr int kButtonW = 100, kButtonH = 36;

// One state of a box button: off 0, on 1, off + focus 2, on + focus 3, disabled 4, disabled + on
// 5; the mark drawn on it says what it does.
Canvas ButtonCell(int state, int pattern) {
  const bool on = state == 1 || state == 3 || state == 5;
  const bool focus = state == 2 || state == 3;
  const bool disabled = state >= 4;
  std::uint32_t top = focus ? Argb(250, 120, 150, 220) : Argb(240, 70, 86, 130);
  std::uint32_t bottom = focus ? Argb(250, 60, 84, 160) : Argb(240, 34, 42, 74);
  if (on) {
    top = Mix(top, Argb(255, 255, 220, 140), 0.35);
    bottom = Mix(bottom, Argb(255, 200, 140, 40), 0.35);
  }
  if (disabled) {
    top = Mix(top, Argb(200, 120, 120, 126), 0.7);
    bottom = Mix(bottom, Argb(200, 80, 80, 86), 0.7);
  }
  const std::uint32_t ink = disabled ? Argb(200, 170, 170, 176) : Argb(255, 255, 255, 255);
  Canvas c(kButtonW, kButtonH);
  const Rect plate{1, 1, kButtonW - 1, kButtonH - 1};
  c.RoundRect(plate, 8, top, bottom);
  c.RoundFrame(plate, 8, 1.5, focus ? Argb(255, 255, 230, 160) : Argb(220, 210, 218, 240));
  const double cx = kButtonW / 2.0, cy = kButtonH / 2.0;
  if (pattern == 0) {
    // A ring: yes.
    c.Circle(cx, cy, 11, ink);
    c.Circle(cx, cy, 8, on ? bottom : Mix(top, bottom, 0.5));
  } else if (pattern == 1 || pattern == 5) {
    // A cross: no, or close.
    const double r = pattern == 1 ? 10 : 8, s = 2.2;
    c.Polygon({{cx - r, cy - r + s}, {cx - r + s, cy - r}, {cx + r, cy + r - s}, {cx + r - s, cy + r}}, ink);
    c.Polygon({{cx + r - s, cy - r}, {cx + r, cy - r + s}, {cx - r + s, cy + r}, {cx - r, cy + r - s}}, ink);
  }
  return c;
}

void WriteMessageBoxes(const std::string& out) {
  WritePicture(out, "pic/parts/common/cmn_window", BoxFrame(360, 100), 0,
               {{"%text", {Rect{20, 18, 340, 82}}}, {"%zoom", {Rect{24, 24, 336, 76}}}});
  WritePicture(out, "pic/parts/common/cmn_window2", BoxFrame(120, 60), 0,
               {{"%text", {Rect{12, 10, 108, 50}}}, {"%zoom", {Rect{16, 16, 104, 44}}}});
  // The buttons keep their distance to the lower right corner, below the stretched middle.
  WritePicture(out, "pic/parts/common/cmn_window_yesno", BoxFrame(400, 150), 0,
               {{"%text", {Rect{24, 16, 376, 76}}},
                {"%zoom", {Rect{28, 28, 372, 80}}},
                {"%yes", {Rect{88, 96, 88 + kButtonW, 96 + kButtonH}}},
                {"%no", {Rect{212, 96, 212 + kButtonW, 96 + kButtonH}}}});

  // Patterns as rows: 0 yes, 1 no, 5 close; 2 to 4 plain.
  std::vector<Canvas> cells;
  std::vector<Rect> parts;
  for (int p = 0; p < 6; ++p) parts.push_back(Rect{0, kButtonH * p, kButtonW, kButtonH * (p + 1)});
  for (int state = 0; state < 6; ++state) {
    Canvas cell(kButtonW, kButtonH * 6);
    for (int p = 0; p < 6; ++p) cell.Put(ButtonCell(state, p), 0, kButtonH * p);
    cells.push_back(cell);
  }
  WritePicture(out, "pic/parts/common/cmn_buttons", Strip(cells), kButtonW, {{"%parts", parts}});
}

const demo::PictureSet kMessageBoxes("title", &WriteMessageBoxes);

}  // namespace
