// The demo's pictures of the settings screen: the window with the page area, the page tabs, the
// value buttons of the choice lists, the sliders and the scroll bar of the font list.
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

// Looks of a button by state: off, on, off with focus, on with focus, disabled, disabled and on.
const std::uint32_t kTops[6] = {Argb(235, 70, 84, 120),  Argb(245, 120, 150, 210), Argb(240, 96, 116, 160),
                                Argb(250, 150, 180, 235), Argb(180, 70, 70, 76),    Argb(190, 96, 96, 104)};
const std::uint32_t kBottoms[6] = {Argb(235, 36, 44, 70),  Argb(245, 60, 86, 150),  Argb(240, 50, 64, 100),
                                   Argb(250, 80, 110, 180), Argb(180, 40, 40, 44),  Argb(190, 56, 56, 62)};

Canvas Plate(int w, int h, int state, double radius) {
  Canvas c(w, h);
  c.RoundRect(Rect{1, 1, w - 1, h - 1}, radius, kTops[state], kBottoms[state]);
  c.RoundFrame(Rect{1, 1, w - 1, h - 1}, radius, 1.2, Argb(state >= 4 ? 120 : 220, 230, 236, 255));
  return c;
}

// The settings window: a deep blue glass sheet over the whole screen, the page area a shade
// lighter, the tabs' row above it.
Canvas Window() {
  Canvas c(800, 600);
  c.RoundRect(Rect{20, 16, 780, 584}, 18, Argb(235, 22, 28, 52), Argb(245, 10, 12, 28));
  c.RoundFrame(Rect{20, 16, 780, 584}, 18, 2, Argb(220, 200, 214, 255));
  c.RoundRect(Rect{76, 76, 724, 532}, 10, Argb(120, 60, 72, 110), Argb(120, 30, 36, 60));
  c.RoundFrame(Rect{76, 76, 724, 532}, 10, 1, Argb(140, 200, 214, 255));
  return c;
}

// One pattern per page: a screen, a mouse, a loudspeaker, drawn on the tab.
Canvas Tab(int pattern, int state) {
  Canvas c = Plate(120, 36, state, 8);
  const std::uint32_t ink = state >= 4 ? Argb(200, 150, 150, 156) : Argb(255, 245, 248, 255);
  if (pattern == 0) {
    c.RoundFrame(Rect{46, 8, 74, 26}, 2, 2, ink);
    c.Paint(Rect{56, 26, 64, 30}, [](double, double) { return true; }, [&](double, double) { return ink; });
  } else if (pattern == 1) {
    c.RoundFrame(Rect{52, 6, 68, 30}, 7, 2, ink);
    c.Paint(Rect{59, 7, 61, 16}, [](double, double) { return true; }, [&](double, double) { return ink; });
  } else {
    c.Polygon({{48, 14}, {54, 14}, {62, 7}, {62, 29}, {54, 22}, {48, 22}}, ink);
    c.RoundFrame(Rect{64, 12, 72, 24}, 4, 1.5, ink);
  }
  return c;
}

// Cells of the patterns stacked: cell i holds every pattern's look for state i, one row each.
Canvas PatternCell(int patterns, int w, int h, const std::function<Canvas(int, int)>& draw, int state) {
  Canvas c(w, h * patterns);
  for (int p = 0; p < patterns; ++p) c.Put(draw(p, state), 0, h * p);
  return c;
}

std::vector<Canvas> States(const std::function<Canvas(int)>& cell) {
  std::vector<Canvas> cells;
  for (int s = 0; s < 6; ++s) cells.push_back(cell(s));
  return cells;
}

Canvas PickThumb(int w, int h, int state) {
  Canvas c(w, h);
  c.RoundRect(Rect{1, 1, w - 1, h - 1}, 4, Mix(kTops[state], Argb(255, 255, 255, 255), 0.5), kTops[state]);
  c.RoundFrame(Rect{1, 1, w - 1, h - 1}, 4, 1.2, Argb(255, 240, 244, 255));
  return c;
}

Canvas Groove(int w, int h) {
  Canvas c(w, h);
  c.RoundRect(Rect{0, h / 2 - 4, w, h / 2 + 4}, 4, Argb(200, 12, 14, 24), Argb(200, 40, 46, 70));
  c.RoundFrame(Rect{0, h / 2 - 4, w, h / 2 + 4}, 4, 1, Argb(160, 160, 176, 220));
  return c;
}

// The filled part of a slider, shown from the left up to the thumb's centre.
Canvas Fill(int w, int h) {
  Canvas c(w, h);
  c.RoundRect(Rect{1, h / 2 - 3, w - 1, h / 2 + 3}, 3, Argb(255, 140, 200, 255), Argb(255, 70, 130, 230));
  return c;
}

void WriteConfig(const std::string& out) {
  std::vector<Rect> tabs;
  for (int n = 0; n < 3; ++n) tabs.push_back(Rect{80 + 128 * n, 34, 200 + 128 * n, 70});
  WritePicture(out, "pic/parts/config/cfg_window", Window(), 0,
               {Layer{"%text", {Rect{81, 80, 719, 528}}},
                Layer{"%default", {Rect{380, 540, 500, 576}}},
                Layer{"%ok", {Rect{520, 540, 640, 576}}},
                Layer{"%cancel", {Rect{652, 540, 772, 576}}},
                Layer{"%page", tabs}});
  std::vector<Rect> parts;
  for (int p = 0; p < 3; ++p) parts.push_back(Rect{0, 36 * p, 120, 36 * p + 36});
  WritePicture(out, "parts/config/cfg_pagebtn",
               Strip(States([](int s) { return PatternCell(3, 120, 36, &Tab, s); })), 120, {Layer{"%parts", parts}});
  WritePicture(out, "parts/config/cfg_textbtn", Strip(States([](int s) { return Plate(60, 28, s, 6); })), 60,
               {Layer{"%zoom", {Rect{10, 8, 50, 20}}}});
  WritePicture(out, "parts/config/cfg_pick", Strip(States([](int s) { return PickThumb(14, 24, s); })), 14, {});
  WritePicture(out, "parts/config/cfg_slider_base", Groove(240, 24), 0, {});
  WritePicture(out, "pic/parts/config/cfg_slider_bar", Fill(240, 24), 0, {Layer{"%sld_area", {Rect{0, 0, 240, 24}}}});
  Canvas bar(14, 60);
  bar.RoundRect(Rect{4, 0, 10, 60}, 3, Argb(200, 12, 14, 24), Argb(200, 40, 46, 70));
  WritePicture(out, "parts/config/cfg_slider_bar_v", bar, 0, {Layer{"%zoom", {Rect{0, 20, 14, 40}}}});
  WritePicture(out, "parts/config/cfg_pick_v", Strip(States([](int s) { return PickThumb(14, 14, s); })), 14, {});
}

const demo::PictureSet kConfig("config", &WriteConfig);

}  // namespace
