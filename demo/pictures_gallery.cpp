// The demo's gallery pictures: the gallery layout with its frame, menu and scroll buttons, the
// thumbnail frames, the percentage digits, the music-room plates, and the event pictures (CGs)
// with their thumbnails, one of them twice the screen's width so that the viewer pans it.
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
using demo::WritePicture;

// The thumbnail cell and the grid's list rectangle.
constexpr int kThumbW = 140, kThumbH = 96;
constexpr Rect kList{50, 104, 690, 524};
// The music room's tracks, one under the other: the room spreads its buttons (as high as their
// captions, 17 pixels in the demo's fonts) over "%bgm", so its height sets the pitch.
constexpr int kTracks = 4, kTrackH = 32, kTrackPitch = 40, kCaptionH = 17;
constexpr Rect kTrackList{200, 110, 600, 110 + (kTracks - 1) * kTrackPitch + kCaptionH};
// The groups of ten of the demo's CG table (10s, 20s, 30s), one for each of its events.
constexpr int kCgGroups = 3;

// Pattern sheets: parts stacked downwards, the state cells of each part side by side.
Canvas Sheet(const std::vector<std::vector<Canvas>>& parts) {
  const int w = parts[0][0].Width(), h = parts[0][0].Height();
  Canvas sheet(w * static_cast<int>(parts[0].size()), h * static_cast<int>(parts.size()));
  for (std::size_t p = 0; p < parts.size(); ++p)
    for (std::size_t c = 0; c < parts[p].size(); ++c) sheet.Put(parts[p][c], static_cast<int>(c) * w, static_cast<int>(p) * h);
  return sheet;
}

std::vector<Rect> PartRects(int count, int w, int h) {
  std::vector<Rect> rects;
  for (int i = 0; i < count; ++i) rects.push_back(Rect{0, i * h, w, (i + 1) * h});
  return rects;
}

// Six states: off, on, off + focus, on + focus, disabled, disabled + on.
Canvas Plate(int w, int h, int state, std::uint32_t tint) {
  const bool on = state == 1 || state == 3 || state == 5, focus = state == 2 || state == 3, disabled = state >= 4;
  Canvas c(w, h);
  std::uint32_t top = Mix(Argb(235, 70, 80, 110), tint, on ? 0.7 : 0.25);
  std::uint32_t bottom = Mix(Argb(235, 30, 36, 56), tint, on ? 0.45 : 0.1);
  if (disabled) {
    top = Mix(top, Argb(160, 120, 120, 120), 0.6);
    bottom = Mix(bottom, Argb(160, 90, 90, 90), 0.6);
  }
  c.RoundRect(Rect{1, 1, w - 1, h - 1}, 6, top, bottom);
  c.RoundFrame(Rect{1, 1, w - 1, h - 1}, 6, focus ? 2.5 : 1.2, focus ? Argb(255, 255, 220, 130) : Argb(220, 230, 234, 245));
  return c;
}

// A plate's word, centred, over a soft shadow; greyed on the disabled looks.
void Label(Canvas& c, const char* text, int state) {
  const std::uint32_t ink = state >= 4 ? Argb(200, 200, 200, 206) : Argb(255, 255, 255, 255);
  demo::ShadowText(c, text, c.Width() / 2.0, c.Height() / 2.0 + 7, 18, ink, true);
}

void Arrow(Canvas& c, bool up) {
  const double cx = c.Width() / 2.0, cy = c.Height() / 2.0;
  if (up)
    c.Polygon({{cx - 7, cy + 4}, {cx + 7, cy + 4}, {cx, cy - 5}}, Argb(255, 250, 250, 255));
  else
    c.Polygon({{cx - 7, cy - 4}, {cx + 7, cy - 4}, {cx, cy + 5}}, Argb(255, 250, 250, 255));
}

// The thumbnail frame: a rim around a clear "%thumb" window, brighter with focus and choice.
Canvas ThumbFrame(int state, std::uint32_t rim) {
  Canvas c(kThumbW, kThumbH);
  const std::uint32_t colour = state >= 2 ? Argb(255, 255, 224, 140) : state == 1 ? Mix(rim, Argb(255, 255, 255, 255), 0.4) : rim;
  c.RoundFrame(Rect{2, 2, 138, 94}, 6, 7, colour);
  return c;
}

// Where the grid puts cell i: four columns spread over the list with equal gaps, as the gallery
// places its thumbnails.
Rect GridCell(int i) {
  const int px = kThumbW + (kList.Width() - 4 * kThumbW) / 3, py = kThumbH + (kList.Height() - 4 * kThumbH) / 3;
  const int x = kList.left + px * (i % 4), y = kList.top + py * (i / 4);
  return Rect{x, y, x + kThumbW, y + kThumbH};
}

// A padlock, its body's top edge at y.
void Padlock(Canvas& c, double cx, double y, std::uint32_t ink, std::uint32_t hole) {
  c.RoundFrame(Rect{static_cast<int>(cx - 9), static_cast<int>(y - 14), static_cast<int>(cx + 9), static_cast<int>(y + 8)},
               8, 3, ink);
  c.RoundRect(Rect{static_cast<int>(cx - 13), static_cast<int>(y), static_cast<int>(cx + 13), static_cast<int>(y + 20)}, 3,
              ink, ink);
  c.Circle(cx, y + 8, 3, hole);
  c.Polygon({{cx - 1.5, y + 9}, {cx + 1.5, y + 9}, {cx + 1.5, y + 15}, {cx - 1.5, y + 15}}, hole);
}

// A place not yet earned in the grid: the thumbnail frame's shape, dimmed, over a dark panel
// with a padlock. Seen cells are drawn over it and hide it whole.
void LockedCell(Canvas& c, const Rect& cell) {
  c.RoundRect(Rect{cell.left + 10, cell.top + 8, cell.right - 10, cell.bottom - 8}, 2, Argb(255, 26, 30, 48),
              Argb(255, 16, 18, 30));
  c.RoundFrame(Rect{cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2}, 6, 7, Argb(255, 70, 78, 104));
  Padlock(c, (cell.left + cell.right) / 2.0, cell.top + 40, Argb(255, 120, 130, 160), Argb(255, 20, 24, 38));
}

// An event picture: a sky over hills in the scene's own colours, with a sun whose place tells
// the pictures apart.
Canvas EventPicture(int w, int h, std::uint32_t sky, std::uint32_t ground, double sunX) {
  Canvas c(w, h);
  c.Paint(Rect{0, 0, w, h}, [](double, double) { return true; },
          [&](double, double y) { return Mix(sky, Argb(255, 250, 240, 220), y / h); });
  c.Circle(sunX * w, h * 0.3, h * 0.08, Argb(255, 255, 236, 160));
  c.Paint(Rect{0, h / 2, w, h}, [&](double x, double y) { return y > h * 0.62 + std::sin(x / w * 12.0) * h * 0.05; },
          [&](double, double) { return ground; });
  return c;
}

// Shrinks a picture by an integer factor (box filter).
Canvas Shrink(const Canvas& big, int factor) {
  Canvas small(big.Width() / factor, big.Height() / factor);
  small.Paint(Rect{0, 0, small.Width(), small.Height()}, [](double, double) { return true; },
              [&](double x, double y) { return big.At(static_cast<int>(x * factor), static_cast<int>(y * factor)); });
  return small;
}

struct Cg {
  int number;
  int width;
  std::uint32_t sky, ground;
  double sun;
};

void WriteGallery(const std::string& out) {
  // A white ground the gallery and the replay's cover stand on.
  Canvas white(800, 600);
  white.Paint(Rect{0, 0, 800, 600}, [](double, double) { return true; }, [](double, double) { return Argb(255, 255, 255, 255); });
  WritePicture(out, "pic/bg/w", white, 0, {});

  // The layout: its "win" rectangle is the frame behind the CG and event grids.
  Canvas layout(800, 600);
  layout.RoundRect(Rect{20, 80, 780, 584}, 16, Argb(235, 40, 50, 80), Argb(240, 18, 22, 40));
  layout.RoundFrame(Rect{20, 80, 780, 584}, 16, 2, Argb(230, 220, 228, 245));
  // Behind the grid, a locked place for every group (and event): the cells of what has been
  // seen cover the first of them, the rest stay locked.
  for (int i = 0; i < kCgGroups; ++i) LockedCell(layout, GridCell(i));
  WritePicture(out, "pic/parts/memory/memory", layout, 0,
               {{"win", {Rect{20, 80, 780, 584}}},
                {"%bgmwin", {Rect{20, 80, 780, 584}}},
                {"%btn_common", {Rect{40, 20, 200, 60}, Rect{220, 20, 380, 60}, Rect{400, 20, 560, 60}, Rect{620, 20, 760, 60}}},
                {"%list", {kList}},
                {"%sld_bg", {Rect{720, 136, 744, 500}}},
                {"%sld", {Rect{720, 136, 744, 500}}},
                {"%btn_up", {Rect{716, 104, 748, 128}}},
                {"%btn_down", {Rect{716, 508, 748, 532}}},
                {"%percent", {Rect{560, 540, 628, 572}}},
                {"%comp_win", {Rect{440, 536, 680, 576}}},
                {"%bgm", {kTrackList}}});

  Canvas bgmWin(760, 504);
  bgmWin.RoundRect(Rect{0, 0, 760, 504}, 16, Argb(235, 60, 40, 70), Argb(240, 24, 16, 36));
  bgmWin.RoundFrame(Rect{0, 0, 760, 504}, 16, 2, Argb(230, 240, 220, 245));
  WritePicture(out, "pic/parts/memory/bgmwin", bgmWin, 0, {});

  // The tabs name their pages.
  const char* const tabs[3] = {"CG鑑賞", "イベント回想", "音楽鑑賞"};
  std::vector<std::vector<Canvas>> menu(3);
  for (int p = 0; p < 3; ++p)
    for (int s = 0; s < 6; ++s) {
      Canvas c = Plate(160, 40, s, Argb(255, 120, 170, 255));
      Label(c, tabs[p], s);
      menu[static_cast<std::size_t>(p)].push_back(c);
    }
  WritePicture(out, "pic/parts/memory/btn_memories", Sheet(menu), 160, {{"%parts", PartRects(3, 160, 40)}});
  std::vector<std::vector<Canvas>> back(1);
  for (int s = 0; s < 6; ++s) {
    Canvas c = Plate(140, 40, s, Argb(255, 255, 140, 120));
    c.Polygon({{30, 20}, {42, 13}, {42, 27}}, Argb(255, 250, 250, 255));
    c.Paint(Rect{40, 18, 54, 22}, [](double, double) { return true; }, [](double, double) { return Argb(255, 250, 250, 255); });
    demo::Text(c, "戻る", 64, 27, 18, s >= 4 ? Argb(200, 200, 200, 206) : Argb(255, 255, 255, 255), false);
    back[0].push_back(c);
  }
  WritePicture(out, "pic/parts/memory/btn_memory_return", Sheet(back), 140, {{"%parts", PartRects(1, 140, 40)}});

  for (const bool up : {true, false}) {
    std::vector<std::vector<Canvas>> arrows(1);
    for (int s = 0; s < 6; ++s) {
      Canvas c = Plate(32, 24, s, Argb(255, 150, 200, 255));
      Arrow(c, up);
      arrows[0].push_back(c);
    }
    WritePicture(out, up ? "pic/parts/memory/scr_up" : "pic/parts/memory/scr_down", Sheet(arrows), 32,
                 {{"%parts", PartRects(1, 32, 24)}});
  }
  std::vector<std::vector<Canvas>> pick(1), bar(1);
  for (int s = 0; s < 6; ++s) {
    pick[0].push_back(Plate(24, 40, s, Argb(255, 200, 220, 255)));
    Canvas track(24, 364);
    track.RoundRect(Rect{9, 0, 15, 364}, 3, Argb(200, 150, 160, 190), Argb(200, 110, 120, 150));
    bar[0].push_back(track);
  }
  WritePicture(out, "pic/parts/memory/scr_pick", Sheet(pick), 24, {{"%parts", PartRects(1, 24, 40)}});
  WritePicture(out, "pic/parts/memory/scr_bar", Sheet(bar), 24, {{"%parts", PartRects(1, 24, 364)}});

  const std::vector<Layer> thumbLayers = {{"%thumb", {Rect{10, 8, 130, 88}}}};
  WritePicture(out, "pic/parts/memory/thumb",
               demo::Strip({ThumbFrame(0, Argb(255, 200, 210, 235)), ThumbFrame(1, Argb(255, 200, 210, 235)),
                            ThumbFrame(2, Argb(255, 200, 210, 235)), ThumbFrame(3, Argb(255, 200, 210, 235))}),
               kThumbW, thumbLayers);
  WritePicture(out, "pic/parts/memory/thumb_full",
               demo::Strip({ThumbFrame(0, Argb(255, 230, 190, 80)), ThumbFrame(1, Argb(255, 230, 190, 80)),
                            ThumbFrame(2, Argb(255, 230, 190, 80)), ThumbFrame(3, Argb(255, 230, 190, 80))}),
               kThumbW, thumbLayers);

  std::vector<Canvas> digits;
  for (int n = 0; n < 10; ++n) {
    Canvas c(17, 28);
    demo::Figures(c, std::to_string(n), Rect{2, 5, 15, 25}, 1.6, Argb(230, 16, 14, 30));
    demo::Figures(c, std::to_string(n), Rect{2, 5, 15, 25}, 0.6, Argb(255, 255, 240, 190));
    digits.push_back(c);
  }
  WritePicture(out, "pic/parts/memory/digit", demo::Strip(digits), 17, {});
  Canvas comp(240, 40);
  comp.RoundRect(Rect{0, 0, 240, 40}, 8, Argb(220, 20, 24, 40), Argb(230, 10, 12, 24));
  comp.RoundFrame(Rect{0, 0, 240, 40}, 8, 1.5, Argb(220, 230, 200, 120));
  // What the number is, left of it, and the per-cent sign right of the digits, in the digits' ink
  // and size.
  demo::Text(comp, "達成率", 24, 26, 16, Argb(255, 230, 220, 200), false);
  demo::Figures(comp, "%", Rect{192, 9, 212, 29}, 0.6, Argb(255, 255, 240, 190));
  WritePicture(out, "pic/parts/memory/win_comp", comp, 0, {});

  // Music-room plates, one part per track of the demo's music table, each with its number before
  // the title the room writes into "%text".
  std::vector<std::vector<Canvas>> plates(kTracks);
  for (int p = 0; p < kTracks; ++p)
    for (int s = 0; s < 4; ++s) {
      Canvas plate = Plate(400, kTrackH, s, Argb(255, 200, 140, 255));
      demo::Text(plate, std::string(p < 9 ? "0" : "").append(std::to_string(p + 1)), 26, 22, 15, Argb(255, 255, 236, 190), true);
      plates[static_cast<std::size_t>(p)].push_back(plate);
    }
  WritePicture(out, "pic/parts/memory/thumb_bgm", Sheet(plates), 400,
               {{"%parts", PartRects(kTracks, 400, kTrackH)}, {"%text", {Rect{48, 4, 380, 28}}}});
  Canvas hover(400, 32);
  hover.RoundFrame(Rect{0, 0, 400, 32}, 6, 2, Argb(255, 255, 250, 200));
  WritePicture(out, "pic/parts/memory/thumb_bgm2", hover, 0, {});

  const Cg cgs[] = {{11, 800, Argb(255, 120, 170, 230), Argb(255, 60, 120, 70), 0.3},
                    {12, 800, Argb(255, 240, 150, 90), Argb(255, 90, 70, 60), 0.7},
                    {13, 1600, Argb(255, 40, 60, 130), Argb(255, 30, 50, 60), 0.15},
                    {21, 800, Argb(255, 200, 200, 230), Argb(255, 140, 110, 90), 0.5},
                    {22, 800, Argb(255, 250, 200, 210), Argb(255, 110, 150, 90), 0.8},
                    {30, 800, Argb(255, 150, 220, 240), Argb(255, 70, 90, 150), 0.6}};
  for (const Cg& cg : cgs) {
    const Canvas picture = EventPicture(cg.width, 600, cg.sky, cg.ground, cg.sun);
    const std::string name = "ev" + std::to_string(cg.number);
    WritePicture(out, "pic/cg/" + name, picture, 0, {});
    Canvas thumb = Shrink(EventPicture(800, 600, cg.sky, cg.ground, cg.sun), 5);
    Canvas framed(120, 80);
    framed.Put(thumb, -20, -20);
    WritePicture(out, "pic/cg/" + name + "_t", framed, 0, {});
  }
}

const demo::PictureSet kGallery("gallery", &WriteGallery);

}  // namespace
