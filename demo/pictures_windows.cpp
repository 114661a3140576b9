// The demo's pictures of the text, name and choice windows, the wait cursor, the text fonts'
// picture characters and the save screen.
#include <cmath>
#include <string>
#include <vector>

#include "picture_set.h"

namespace {

using demo::Argb;
using demo::Canvas;
using demo::Layer;
using demo::Mix;
using demo::Rect;
using demo::Strip;
using demo::WritePicture;

// The message window: a dark glass panel with a light rim, tinted per kind.
Canvas TextWindowCell(std::uint32_t tint) {
  Canvas c(800, 170);
  const Rect panel{12, 8, 788, 164};
  c.RoundRect(panel, 14, Mix(Argb(215, 20, 24, 40), tint, 0.25), Mix(Argb(235, 8, 10, 20), tint, 0.12));
  c.RoundFrame(panel, 14, 2, Mix(Argb(230, 235, 240, 255), tint, 0.3));
  c.RoundFrame(Rect{17, 13, 783, 159}, 10, 1, Argb(90, 255, 255, 255));
  // A thin ornament line at the top left, where the name plate sits.
  c.Paint(Rect{30, 20, 770, 22}, [](double, double) { return true; },
          [&](double x, double) { return Mix(Argb(160, 255, 255, 255), Argb(0, 255, 255, 255), (x - 30) / 740); });
  return c;
}

Canvas NamePlate(std::uint32_t top, std::uint32_t bottom) {
  Canvas c(200, 40);
  c.RoundRect(Rect{0, 2, 200, 38}, 10, top, bottom);
  c.RoundFrame(Rect{0, 2, 200, 38}, 10, 1.5, Argb(220, 255, 255, 255));
  return c;
}

// The overlay is drawn with colour blending: a sheen over the upper half.
Canvas NameSheen() {
  Canvas c(200, 40);
  c.RoundRect(Rect{3, 4, 197, 20}, 8, Argb(90, 255, 255, 255), Argb(0, 255, 255, 255));
  return c;
}

// A small downward triangle that sinks and rises over six frames.
Canvas CursorCell(int i) {
  static const double kDrop[6] = {0, 1.5, 3, 4, 3, 1.5};
  Canvas c(24, 24);
  const double y = 5 + kDrop[i];
  c.Polygon({{5, y}, {19, y}, {12, y + 11}}, Argb(255, 255, 236, 170));
  c.Polygon({{8, y + 1.5}, {16, y + 1.5}, {12, y + 7.5}}, Argb(255, 255, 250, 230));
  return c;
}

// Choice plates: on 0, off 1, on and focus 2, off and focus 3, disabled 4.
Canvas ChoicePlate(int state) {
  const std::uint32_t tops[5] = {Argb(245, 250, 248, 240), Argb(235, 232, 236, 246), Argb(250, 255, 240, 200),
                                 Argb(245, 255, 246, 220), Argb(200, 180, 180, 186)};
  const std::uint32_t bottoms[5] = {Argb(245, 222, 214, 196), Argb(235, 196, 204, 222), Argb(250, 250, 200, 120),
                                    Argb(245, 246, 220, 160), Argb(200, 140, 140, 148)};
  const std::uint32_t rims[5] = {Argb(255, 120, 100, 70), Argb(255, 90, 100, 130), Argb(255, 200, 120, 20),
                                 Argb(255, 210, 150, 60), Argb(255, 110, 110, 116)};
  Canvas c(460, 52);
  const Rect plate{2, 2, 458, 50};
  c.RoundRect(plate, 12, tops[state], bottoms[state]);
  c.RoundFrame(plate, 12, 2, rims[state]);
  c.Circle(20, 26, 13, Mix(rims[state], Argb(255, 255, 255, 255), 0.2));
  return c;
}

// Digits in the plate's number circle, one "%parts" rectangle of 24 x 24 per number 0-9.
Canvas NumberCell(int state) {
  const std::uint32_t ink[5] = {Argb(255, 255, 255, 255), Argb(255, 235, 240, 250), Argb(255, 255, 255, 255),
                                Argb(255, 255, 250, 235), Argb(255, 200, 200, 204)};
  Canvas c(24, 240);
  for (int n = 0; n < 10; ++n) demo::Figures(c, std::to_string(n), Rect{4, 24 * n + 5, 20, 24 * n + 19}, 0.5, ink[state]);
  return c;
}

// A heart filling a size x size cell.
Canvas Heart(int size) {
  Canvas c(size, size);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 64; ++i) {
    const double t = i * 2 * 3.14159265358979 / 64;
    const double x = 16 * std::pow(std::sin(t), 3);
    const double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
    points.push_back({size / 2.0 + x * size / 38.0, size * 0.45 - y * size / 38.0});
  }
  c.Polygon(points, Argb(255, 236, 84, 120));
  return c;
}

// The emphasis dot above a character of the ruby font.
Canvas Dot() {
  Canvas c(10, 10);
  c.Circle(5, 5, 2.2, Argb(255, 255, 255, 255));
  return c;
}

// The dash "――" of the text font (24 pixels): one line two characters long, as in print.
Canvas Dash() {
  Canvas c(48, 24);
  c.Paint(Rect{0, 11, 48, 13}, [](double, double) { return true; },
          [](double, double) { return Argb(255, 255, 255, 255); });
  return c;
}

// Digits 0-9 side by side in cells of w x h, each on a dark rim of rim pixels, so that it reads
// on the light and the dark parts of what lies below.
Canvas DigitSheet(int w, int h, double weight, double rim, std::uint32_t ink) {
  std::vector<Canvas> cells;
  const int margin = static_cast<int>(std::ceil(weight + rim));
  for (int n = 0; n < 10; ++n) {
    Canvas c(w, h);
    const Rect box{margin, margin + 1, w - margin, h - margin};
    demo::Figures(c, std::to_string(n), box, weight + rim, Argb(230, 16, 22, 48));
    demo::Figures(c, std::to_string(n), box, weight, ink);
    cells.push_back(c);
  }
  return Strip(cells);
}

// A save slot: off 0, on 1, off and focus 2, on and focus 3; the empty slot is paler and says
// that it is empty.
Canvas SaveSlotCell(int state, bool empty) {
  const std::uint32_t tops[4] = {Argb(225, 40, 52, 86), Argb(235, 60, 84, 140), Argb(230, 52, 66, 110),
                                 Argb(240, 84, 112, 176)};
  const std::uint32_t bottoms[4] = {Argb(225, 20, 26, 46), Argb(235, 30, 44, 84), Argb(230, 26, 34, 62),
                                    Argb(240, 44, 62, 110)};
  Canvas c(360, 80);
  const Rect plate{1, 1, 359, 79};
  c.RoundRect(plate, 8, empty ? Mix(tops[state], Argb(160, 90, 90, 100), 0.6) : tops[state],
              empty ? Mix(bottoms[state], Argb(160, 60, 60, 70), 0.6) : bottoms[state]);
  c.RoundFrame(plate, 8, 1.5, state >= 2 ? Argb(255, 255, 226, 150) : Argb(200, 200, 210, 235));
  if (!empty) c.RoundFrame(Rect{7, 7, 105, 73}, 2, 1, Argb(160, 255, 255, 255));
  if (empty) demo::Text(c, "空きスロット", 180, 46, 18, Argb(230, 214, 218, 232), true);
  return c;
}

// Wide and low: it lies under the save screen's list.
Canvas SaveInfoFrame() {
  Canvas c(752, 160);
  const Rect panel{1, 1, 751, 159};
  c.RoundRect(panel, 12, Argb(225, 30, 40, 70), Argb(235, 14, 18, 36));
  c.RoundFrame(panel, 12, 2, Argb(220, 220, 228, 245));
  return c;
}

void WriteWindows(const std::string& out) {
  // Where the parts of the message window go on the 800 x 600 screen.
  WritePicture(out, "pic/parts/frame/textframe", Canvas(8, 8), 0,
        {{"%textwin_pos", {Rect{0, 430, 800, 600}}},
         {"%namewin_pos", {Rect{28, 392, 228, 432}}},
         {"%name", {Rect{44, 396, 220, 430}}},
         {"%text", {Rect{64, 458, 740, 590}}}});

  WritePicture(out, "pic/parts/frame/textwin",
        Strip({TextWindowCell(Argb(255, 70, 110, 200)), TextWindowCell(Argb(255, 200, 120, 60)),
               TextWindowCell(Argb(255, 60, 160, 110)), TextWindowCell(Argb(255, 230, 110, 160))}),
        800, {});

  WritePicture(out, "pic/parts/frame/namewin",
        Strip({NamePlate(Argb(240, 60, 90, 170), Argb(240, 30, 45, 100)),
               NamePlate(Argb(240, 190, 110, 50), Argb(240, 120, 60, 20)), NameSheen(), NameSheen()}),
        200, {});

  WritePicture(out, "parts/frame/waitcur",
        Strip({CursorCell(0), CursorCell(1), CursorCell(2), CursorCell(3), CursorCell(4), CursorCell(5)}), 24, {});

  WritePicture(out, "pic/parts/frame/win_menu_base",
        Strip({ChoicePlate(0), ChoicePlate(1), ChoicePlate(2), ChoicePlate(3), ChoicePlate(4)}), 460,
        {{"%text", {Rect{40, 12, 440, 44}}}, {"%num", {Rect{8, 14, 32, 38}}}, {"%zoom", {Rect{40, 0, 440, 52}}}});

  std::vector<Rect> numbers;
  for (int n = 0; n < 10; ++n) numbers.push_back(Rect{0, 24 * n, 24, 24 * n + 24});
  WritePicture(out, "pic/parts/frame/win_menu_no",
        Strip({NumberCell(0), NumberCell(1), NumberCell(2), NumberCell(3), NumberCell(4)}), 24,
        {{"%parts", numbers}});

  // Pictures the text fonts draw in place of a few characters.
  for (int size : {12, 16, 20, 24}) WritePicture(out, "parts/gaiji/heart" + std::to_string(size), Heart(size), 0, {});
  WritePicture(out, "parts/gaiji/dot", Dot(), 0, {});
  WritePicture(out, "parts/gaiji/dash", Dash(), 0, {});

  // The save screen's slots, the preview frame and the two digit sheets.
  const std::vector<Layer> slotLayers = {{"%thumb", {Rect{8, 8, 104, 72}}},
                                         {"%info", {Rect{116, 8, 352, 32}, Rect{116, 40, 352, 70}}},
                                         {"%num", {Rect{326, 54, 352, 72}}}};
  WritePicture(out, "pic/parts/save/data",
        Strip({SaveSlotCell(0, false), SaveSlotCell(1, false), SaveSlotCell(2, false), SaveSlotCell(3, false)}), 360,
        slotLayers);
  WritePicture(out, "pic/parts/save/data_non",
        Strip({SaveSlotCell(0, true), SaveSlotCell(1, true), SaveSlotCell(2, true), SaveSlotCell(3, true)}), 360,
        {{"%num", {Rect{326, 54, 352, 72}}}});
  WritePicture(out, "pic/parts/save/info_frm", SaveInfoFrame(), 0, {});
  WritePicture(out, "pic/parts/save/dig_s", DigitSheet(9, 16, 0.2, 0.9, Argb(255, 240, 244, 255)), 9, {});
  WritePicture(out, "pic/parts/save/dig_l", DigitSheet(15, 24, 0.6, 1.4, Argb(255, 255, 236, 180)), 15, {});
}

const demo::PictureSet kWindows("windows", &WriteWindows);

}  // namespace
