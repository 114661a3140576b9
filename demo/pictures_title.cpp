// The demo's pictures of the message boxes (notice frames, the question frame and their button
// sheet), the two logos and the title screen (backdrop, menu buttons, highlight bar).
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "picture_set.h"

namespace {

using demo::Argb;
using demo::Canvas;
using demo::Mix;
using demo::Rect;
using demo::ShadowText;
using demo::Strip;
using demo::Text;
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
// The settings' sample button stands beside a slider in each 32-pixel row of the volume page: it
// is small enough to leave a gap between rows and as high as the slider's 24 pixels plus 2, so
// that the page's placement (one pixel above the slider) centres it on the slider.
constexpr int kPlayButtonW = 44, kPlayButtonH = 26;
constexpr int kPlayPattern = 7;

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
  const int w = pattern == kPlayPattern ? kPlayButtonW : kButtonW, h = pattern == kPlayPattern ? kPlayButtonH : kButtonH;
  Canvas c(kButtonW, kButtonH);
  const Rect plate{1, 1, w - 1, h - 1};
  c.RoundRect(plate, 8, top, bottom);
  c.RoundFrame(plate, 8, 1.5, focus ? Argb(255, 255, 230, 160) : Argb(220, 210, 218, 240));
  const double cx = w / 2.0, cy = h / 2.0;
  if (pattern == 0) {
    // A ring: yes.
    c.Circle(cx, cy, 11, ink);
    c.Circle(cx, cy, 8, on ? bottom : Mix(top, bottom, 0.5));
  } else if (pattern == kPlayPattern) {
    // A triangle: play.
    c.Polygon({{cx - 5, cy - 7}, {cx + 8, cy}, {cx - 5, cy + 7}}, ink);
  } else if (pattern == 1 || pattern == 5) {
    // A cross: no, or close.
    const double r = pattern == 1 ? 10 : 8, s = 2.2;
    c.Polygon({{cx - r, cy - r + s}, {cx - r + s, cy - r}, {cx + r, cy + r - s}, {cx + r - s, cy + r}}, ink);
    c.Polygon({{cx + r - s, cy - r}, {cx + r, cy - r + s}, {cx - r + s, cy + r}, {cx - r, cy + r - s}}, ink);
  } else if (const char* label = pattern == 2 ? "決定" : pattern == 3 ? "キャンセル" : pattern == 6 ? "初期設定"
                                 : pattern == 8 ? "変更" : nullptr) {
    // A word where no mark says it: the settings' and the name prompt's buttons sit side by side.
    Text(c, label, cx, cy + 6, 16, ink, true);
  }
  return c;
}

// The notices' frame is the popup menus' (the toolbar's set draws it).
void WriteMessageBoxes(const std::string& out) {
  WritePicture(out, "pic/parts/common/cmn_window2", BoxFrame(120, 60), 0,
               {{"%text", {Rect{12, 10, 108, 50}}}, {"%zoom", {Rect{16, 16, 104, 44}}}});
  // The buttons keep their distance to the lower right corner, below the stretched middle.
  WritePicture(out, "pic/parts/common/cmn_window_yesno", BoxFrame(400, 150), 0,
               {{"%text", {Rect{24, 16, 376, 76}}},
                {"%zoom", {Rect{28, 28, 372, 80}}},
                {"%yes", {Rect{88, 96, 88 + kButtonW, 96 + kButtonH}}},
                {"%no", {Rect{212, 96, 212 + kButtonW, 96 + kButtonH}}}});

  // Patterns as rows: 0 yes, 1 no, 5 close, 7 play (the settings' sample buttons); 2 "決定" (OK,
  // accept), 3 "キャンセル", 6 "初期設定" (defaults), 8 "変更" (change a name); 4 plain.
  constexpr int kPatterns = 9;
  std::vector<Canvas> cells;
  std::vector<Rect> parts;
  for (int p = 0; p < kPatterns; ++p)
    parts.push_back(p == kPlayPattern ? Rect{0, kButtonH * p, kPlayButtonW, kButtonH * p + kPlayButtonH}
                                      : Rect{0, kButtonH * p, kButtonW, kButtonH * (p + 1)});
  for (int state = 0; state < 6; ++state) {
    Canvas cell(kButtonW, kButtonH * kPatterns);
    for (int p = 0; p < kPatterns; ++p) cell.Put(ButtonCell(state, p), 0, kButtonH * p);
    cells.push_back(cell);
  }
  WritePicture(out, "pic/parts/common/cmn_buttons", Strip(cells), kButtonW, {{"%parts", parts}});
}

// The first logo: an emblem and the engine's name, white on black.
Canvas EngineLogo() {
  Canvas c(800, 600);
  c.Paint(Rect{0, 0, 800, 600}, [](double, double) { return true; }, [](double, double) { return Argb(255, 0, 0, 0); });
  c.Circle(400, 250, 70, Argb(255, 240, 244, 255));
  c.Circle(400, 250, 60, Argb(255, 0, 0, 0));
  c.Polygon({{400, 200}, {445, 285}, {355, 285}}, Argb(255, 240, 244, 255));
  Text(c, "VESK", 400, 400, 48, Argb(255, 240, 244, 255), true);
  return c;
}

// The second logo: a lantern and the makers' name, dark on warm white.
Canvas MakerLogo() {
  Canvas c(800, 600);
  c.Paint(Rect{0, 0, 800, 600}, [](double, double) { return true; }, [](double, double) { return Argb(255, 252, 248, 238); });
  c.Circle(400, 240, 90, Argb(60, 255, 190, 90));
  c.RoundRect(Rect{370, 190, 430, 290}, 18, Argb(255, 255, 214, 140), Argb(255, 236, 150, 60));
  c.RoundFrame(Rect{370, 190, 430, 290}, 18, 3, Argb(255, 90, 60, 40));
  c.RoundRect(Rect{385, 178, 415, 192}, 3, Argb(255, 90, 60, 40), Argb(255, 90, 60, 40));
  Text(c, "灯のしおり製作室", 400, 390, 36, Argb(255, 60, 44, 36), true);
  return c;
}

constexpr int kMenuW = 220, kMenuH = 40, kMenuX = 290, kMenuY = 300, kMenuStep = 48;

// Dusk over a quiet town: the sky darkening upwards, a few stars, the title in warm light.
Canvas TitleBackdrop() {
  Canvas c(800, 600);
  c.Paint(Rect{0, 0, 800, 600}, [](double, double) { return true; }, [](double, double y) {
    return y < 360 ? Mix(Argb(255, 18, 22, 58), Argb(255, 120, 70, 110), y / 360)
                   : Mix(Argb(255, 120, 70, 110), Argb(255, 230, 150, 90), (y - 360) / 240);
  });
  const double stars[][3] = {{80, 60, 1.6}, {170, 130, 1.2}, {250, 40, 1.4}, {560, 70, 1.8}, {660, 150, 1.2},
                             {720, 50, 1.5}, {120, 220, 1.0}, {700, 250, 1.1}, {460, 30, 1.0}};
  for (const auto& s : stars) c.Circle(s[0], s[1], s[2], Argb(230, 255, 250, 230));
  // Roofs along the bottom with a lit window or two.
  c.Polygon({{0, 600}, {0, 520}, {60, 490}, {120, 520}, {120, 500}, {200, 470}, {260, 505}, {260, 600}},
            Argb(255, 40, 28, 48));
  c.Polygon({{560, 600}, {560, 500}, {630, 465}, {700, 500}, {700, 480}, {760, 455}, {800, 475}, {800, 600}},
            Argb(255, 40, 28, 48));
  c.RoundRect(Rect{150, 530, 166, 548}, 2, Argb(255, 255, 210, 120), Argb(255, 240, 170, 80));
  c.RoundRect(Rect{640, 520, 656, 538}, 2, Argb(255, 255, 210, 120), Argb(255, 240, 170, 80));
  c.Circle(400, 170, 140, Argb(40, 255, 200, 120));
  ShadowText(c, "灯のしおり", 400, 190, 72, Argb(255, 255, 244, 220), true);
  ShadowText(c, "Vesk デモ", 400, 236, 22, Argb(255, 250, 230, 200), true);
  return c;
}

// Menu button cells, one row per button: off 0, on 1, off + focus 2, on + focus 3, disabled 4,
// disabled + on 5.
Canvas MenuButtonCell(int state, const char* label) {
  const bool on = state == 1 || state == 3 || state == 5;
  const bool focus = state == 2 || state == 3;
  const bool disabled = state >= 4;
  Canvas c(kMenuW, kMenuH);
  const Rect plate{1, 1, kMenuW - 1, kMenuH - 1};
  c.RoundRect(plate, 10, focus ? Argb(150, 60, 50, 90) : Argb(110, 20, 18, 40), focus ? Argb(170, 40, 30, 60) : Argb(130, 10, 8, 24));
  c.RoundFrame(plate, 10, 1, disabled ? Argb(90, 200, 200, 200) : Argb(170, 255, 236, 200));
  const std::uint32_t ink = disabled ? Argb(200, 150, 146, 150)
                            : on     ? Argb(255, 255, 210, 110)
                            : focus  ? Argb(255, 255, 248, 226)
                                     : Argb(255, 236, 232, 240);
  ShadowText(c, label, kMenuW / 2.0, 28, 20, ink, true);
  return c;
}

// The highlight: a warm glow around the focused button and a bright rim on its edge. Nothing
// of it lies over the button's face, so the label keeps its contrast.
Canvas HighlightBar() {
  const int w = kMenuW + 40, h = kMenuH + 8;
  const double left = 21, top = 5, right = w - 21, bottom = h - 5, radius = 10, reach = 16;
  Canvas c(w, h);
  // Distance outside the button's rounded plate; 0 inside it.
  const auto outside = [=](double x, double y) {
    const double dx = std::max({left + radius - x, x - (right - radius), 0.0});
    const double dy = std::max({top + radius - y, y - (bottom - radius), 0.0});
    return std::max(0.0, std::hypot(dx, dy) - radius);
  };
  c.Paint(Rect{0, 0, w, h}, [=](double x, double y) { return outside(x, y) > 0; }, [=](double x, double y) {
    const double f = 1 - std::min(1.0, outside(x, y) / reach);
    return Argb(static_cast<int>(150 * f * f), 255, 200, 120);
  });
  c.RoundFrame(Rect{20, 4, w - 20, h - 4}, 11, 2, Argb(255, 255, 222, 150));
  return c;
}

void WriteTitle(const std::string& out) {
  WriteMessageBoxes(out);
  WritePicture(out, "parts/title/torv", EngineLogo(), 0, {});
  WritePicture(out, "parts/title/qel", MakerLogo(), 0, {});

  std::vector<Rect> buttons, rows;
  for (int n = 0; n < 6; ++n) {
    const int top = kMenuY + kMenuStep * n;
    buttons.push_back(Rect{kMenuX, top, kMenuX + kMenuW, top + kMenuH});
    rows.push_back(Rect{kMenuX - 20, top - 4, kMenuX + kMenuW + 20, top + kMenuH + 4});
  }
  WritePicture(out, "pic/parts/title/title", TitleBackdrop(), 0, {{"%btn", buttons}, {"%sel", rows}});
  WritePicture(out, "pic/parts/title/sel", HighlightBar(), 0, {});

  const char* labels[6] = {"はじめから", "ロード", "クイックロード", "設定", "ギャラリー", "終了"};
  std::vector<Canvas> cells;
  std::vector<Rect> parts;
  for (int p = 0; p < 6; ++p) parts.push_back(Rect{0, kMenuH * p, kMenuW, kMenuH * (p + 1)});
  for (int state = 0; state < 6; ++state) {
    Canvas cell(kMenuW, kMenuH * 6);
    for (int p = 0; p < 6; ++p) cell.Put(MenuButtonCell(state, labels[p]), 0, kMenuH * p);
    cells.push_back(cell);
  }
  WritePicture(out, "pic/parts/title/btn", Strip(cells), kMenuW, {{"%parts", parts}});
}

const demo::PictureSet kTitle("title", &WriteTitle);

}  // namespace
