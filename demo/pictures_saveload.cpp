// The demo's pictures of the save/load screen: the layout with its two backgrounds (save 0,
// load 1), the titles, the close and page buttons, and the scroll bar with its arrows. The slot
// frames, the preview frame and the digit sheets are drawn with the windows.
//
// Layout on the 800 x 600 screen: the page buttons in a row under the title, the list of four
// rows of two slots (368 x 83 cells), the scroll bar right of it, the preview below.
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

constexpr int kPages = 7;

Canvas Background(std::uint32_t top, std::uint32_t bottom) {
  Canvas c(800, 600);
  c.Paint(Rect{0, 0, 800, 600}, [](double, double) { return true; },
          [&](double, double y) { return Mix(top, bottom, y / 600); });
  c.RoundFrame(Rect{16, 88, 792, 428}, 10, 1.5, Argb(140, 220, 228, 255));
  return c;
}

// Save: an arrow down into a tray and the word; load: an arrow up out of it.
Canvas Title(bool load) {
  Canvas c(240, 40);
  c.RoundRect(Rect{0, 0, 240, 40}, 10, Argb(220, 250, 250, 255), Argb(220, 200, 210, 235));
  const std::uint32_t ink = load ? Argb(255, 40, 110, 70) : Argb(255, 40, 70, 140);
  c.Paint(Rect{20, 28, 60, 32}, [](double, double) { return true; }, [&](double, double) { return ink; });
  if (load)
    c.Polygon({{40, 6}, {52, 20}, {28, 20}}, ink);
  else
    c.Polygon({{28, 12}, {52, 12}, {40, 26}}, ink);
  demo::Text(c, load ? "ロード" : "セーブ", 80, 29, 24, ink, false);
  return c;
}

// Looks: off 0, on 1, off + focus 2, on + focus 3, disabled 4, disabled + on 5.
std::uint32_t Face(int state) {
  const std::uint32_t faces[6] = {Argb(230, 50, 62, 100),  Argb(240, 230, 190, 90),  Argb(240, 80, 100, 160),
                                  Argb(250, 255, 214, 120), Argb(160, 70, 70, 80), Argb(160, 140, 120, 80)};
  return faces[state];
}

Canvas CloseCell(int state) {
  Canvas c(56, 32);
  c.RoundRect(Rect{1, 1, 55, 31}, 8, Face(state), Mix(Face(state), Argb(255, 0, 0, 0), 0.3));
  c.Polygon({{20, 8}, {23, 8}, {37, 24}, {34, 24}}, Argb(255, 255, 255, 255));
  c.Polygon({{34, 8}, {37, 8}, {23, 24}, {20, 24}}, Argb(255, 255, 255, 255));
  return c;
}

// One cell of the page sheet: the seven page buttons stacked, each saying what its page holds:
// the numbers of its eight slots, the history saves, the automatic saves.
constexpr int kPageW = 92, kPageH = 28;
const char* const kPageLabels[kPages] = {"1〜8", "9〜16", "17〜24", "25〜32", "33〜40", "履歴", "オートセーブ"};

Canvas PageCell(int state) {
  Canvas c(kPageW, kPageH * kPages);
  const std::uint32_t ink = state == 1 || state == 3 ? Argb(255, 40, 40, 60)
                            : state >= 4             ? Argb(200, 170, 170, 180)
                                                     : Argb(255, 240, 244, 255);
  for (int n = 0; n < kPages; ++n) {
    const int y = kPageH * n;
    c.RoundRect(Rect{1, y + 1, kPageW - 1, y + kPageH - 1}, 7, Face(state), Mix(Face(state), Argb(255, 0, 0, 0), 0.3));
    demo::Text(c, kPageLabels[n], kPageW / 2.0, y + 19.5, 14, ink, true);
  }
  return c;
}

Canvas Track(int state) {
  Canvas c(20, 292);
  c.RoundRect(Rect{6, 0, 14, 292}, 4, state ? Argb(220, 120, 140, 190) : Argb(200, 70, 80, 110),
              state ? Argb(220, 90, 110, 160) : Argb(200, 50, 60, 90));
  return c;
}

Canvas SlotThumb(int state) {
  Canvas c(20, 40);
  c.RoundRect(Rect{1, 1, 19, 39}, 6, Face(state), Mix(Face(state), Argb(255, 0, 0, 0), 0.3));
  return c;
}

Canvas Arrow(int state, bool up) {
  Canvas c(24, 20);
  c.RoundRect(Rect{1, 1, 23, 19}, 5, Face(state), Mix(Face(state), Argb(255, 0, 0, 0), 0.3));
  if (up)
    c.Polygon({{12, 5}, {18, 14}, {6, 14}}, Argb(255, 255, 255, 255));
  else
    c.Polygon({{6, 6}, {18, 6}, {12, 15}}, Argb(255, 255, 255, 255));
  return c;
}

template <class Make>
Canvas SixCells(Make make) {
  std::vector<Canvas> cells;
  for (int state = 0; state < 6; ++state) cells.push_back(make(state));
  return Strip(cells);
}

void WriteSaveLoad(const std::string& out) {
  std::vector<Rect> pages;
  for (int n = 0; n < kPages; ++n) pages.push_back(Rect{24 + 98 * n, 56, 24 + 98 * n + kPageW, 56 + kPageH});
  WritePicture(out, "pic/parts/save/save",
               Strip({Background(Argb(255, 24, 34, 62), Argb(255, 8, 12, 26)),
                      Background(Argb(255, 22, 50, 44), Argb(255, 8, 20, 18))}),
               800,
               {{"%ttl_save", {Rect{24, 8, 264, 48}}},
                {"%ttl_load", {Rect{24, 8, 264, 48}}},
                {"%close", {Rect{724, 12, 780, 44}}},
                {"%page", pages},
                {"%list", {Rect{24, 92, 760, 424}}},
                {"%grid", {Rect{0, 0, 368, 83}}},
                {"%scroll", {Rect{764, 114, 784, 406}}},
                {"%slid", {Rect{764, 114, 784, 406}}},
                {"%up", {Rect{762, 92, 786, 112}}},
                {"%down", {Rect{762, 406, 786, 426}}},
                {"%info", {Rect{24, 432, 776, 592}}},
                {"%info_num", {Rect{40, 444, 80, 468}}},
                {"%info_thumb", {Rect{40, 474, 168, 570}}},
                {"%info_title", {Rect{184, 440, 760, 472}}},
                {"%info_text", {Rect{184, 476, 760, 584}}}});
  WritePicture(out, "pic/parts/save/ttl_save", Title(false), 0, {});
  WritePicture(out, "pic/parts/save/ttl_load", Title(true), 0, {});
  WritePicture(out, "pic/parts/save/btn_close", SixCells(CloseCell), 56, {});
  std::vector<Rect> parts;
  for (int n = 0; n < kPages; ++n) parts.push_back(Rect{0, kPageH * n, kPageW, kPageH * (n + 1)});
  WritePicture(out, "pic/parts/save/btn_page", SixCells(PageCell), kPageW, {{"%parts", parts}});
  WritePicture(out, "pic/parts/save/scr_bar", Strip({Track(0), Track(1)}), 20, {});
  WritePicture(out, "pic/parts/save/scr_pick", Strip({SlotThumb(0), SlotThumb(1), SlotThumb(2), SlotThumb(3)}), 20, {});
  WritePicture(out, "pic/parts/save/scr_up", SixCells([](int s) { return Arrow(s, true); }), 24, {});
  WritePicture(out, "pic/parts/save/scr_down", SixCells([](int s) { return Arrow(s, false); }), 24, {});
}

const demo::PictureSet kSaveLoad("saveload", &WriteSaveLoad);

}  // namespace
