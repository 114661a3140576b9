// The demo's pictures of the toolbar (bar, button sheet, volume slider, tips, the control
// windows' backgrounds) and of the popup menus (frame and highlight).
#include <algorithm>
#include <cmath>
#include <functional>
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

constexpr int kButton = 32;
constexpr int kEntries = 19;  // 0-12 toolbar, 13-16 backlog window, 17-18 auto-play window

const std::uint32_t kInk = Argb(255, 240, 244, 255);

void Fill(Canvas& c, const Rect& r, std::uint32_t colour) {
  c.Paint(r, [](double, double) { return true; }, [colour](double, double) { return colour; });
}

// The glass strip: light rim on the side facing the screen.
Canvas Bar(bool top) {
  Canvas c(800, 48);
  c.RoundRect(Rect{0, 0, 800, 48}, 0, Argb(205, 26, 32, 56), Argb(225, 12, 14, 28));
  Fill(c, top ? Rect{0, 46, 800, 48} : Rect{0, 0, 800, 2}, Argb(200, 200, 214, 245));
  return c;
}

void Triangle(Canvas& c, double x, double y, double w, double h, bool right, std::uint32_t ink) {
  if (right)
    c.Polygon({{x, y}, {x + w, y + h / 2}, {x, y + h}}, ink);
  else
    c.Polygon({{x + w, y}, {x, y + h / 2}, {x + w, y + h}}, ink);
}

// Arrow down into a tray (save) or up out of it (load); a dot marks the quick ones.
void Tray(Canvas& c, bool down, bool quick, std::uint32_t ink) {
  Fill(c, Rect{8, 22, 24, 24}, ink);
  Fill(c, Rect{14, 7, 18, 17}, ink);
  if (down)
    c.Polygon({{10, 15}, {22, 15}, {16, 21}}, ink);
  else
    c.Polygon({{10, 11}, {22, 11}, {16, 5}}, ink);
  if (quick) c.Circle(25, 8, 3, Argb(255, 255, 210, 90));
}

void Icon(Canvas& c, int entry, std::uint32_t ink) {
  switch (entry) {
    case 0:  // system: a cog
      c.Circle(16, 16, 8, ink);
      for (int k = 0; k < 8; ++k) {
        const double a = k * 3.14159265 / 4;
        c.Circle(16 + 9 * std::cos(a), 16 + 9 * std::sin(a), 2.2, ink);
      }
      c.Circle(16, 16, 3.5, Argb(255, 30, 36, 60));
      break;
    case 1:  // sound: a speaker with waves
      Fill(c, Rect{7, 13, 11, 19}, ink);
      c.Polygon({{11, 13}, {17, 8}, {17, 24}, {11, 19}}, ink);
      c.RoundFrame(Rect{15, 10, 25, 22}, 5, 1.5, ink);
      break;
    case 2:  // volume down
      Fill(c, Rect{9, 15, 23, 18}, ink);
      break;
    case 3:  // volume up
      Fill(c, Rect{9, 15, 23, 18}, ink);
      Fill(c, Rect{15, 9, 18, 24}, ink);
      break;
    case 4: Tray(c, true, false, ink); break;
    case 5: Tray(c, false, false, ink); break;
    case 6: Tray(c, true, true, ink); break;
    case 7: Tray(c, false, true, ink); break;
    case 8:  // backlog: lines of text
      for (int k = 0; k < 4; ++k) Fill(c, Rect{8, 9 + 4 * k, k == 3 ? 17 : 24, 11 + 4 * k}, ink);
      break;
    case 9:   // stop
    case 14:  // backlog: stop
    case 17:  // auto-play: stop
      Fill(c, Rect{10, 10, 22, 22}, ink);
      break;
    case 10:  // auto-play
    case 15:  // backlog: play the voice
      Triangle(c, 11, 8, 12, 16, true, ink);
      break;
    case 11:  // skip to the next choice
      Triangle(c, 7, 9, 9, 14, true, ink);
      Triangle(c, 16, 9, 9, 14, true, ink);
      break;
    case 12:  // pin
      c.Circle(16, 11, 5, ink);
      Fill(c, Rect{15, 14, 17, 25}, ink);
      break;
    case 13:  // backlog: previous page
      Triangle(c, 10, 9, 12, 14, false, ink);
      break;
    case 16:  // backlog: next page
      Triangle(c, 10, 9, 12, 14, true, ink);
      break;
    case 18:  // auto-play: next page
      Triangle(c, 9, 9, 10, 14, true, ink);
      Fill(c, Rect{20, 9, 23, 23}, ink);
      break;
    default: break;
  }
}

// One look of every button: off 0, on 1, off and focus 2, on and focus 3, disabled 4, disabled
// and on 5.
Canvas ButtonLook(int look) {
  const bool on = look % 2 == 1, focus = look == 2 || look == 3, disabled = look >= 4;
  const std::uint32_t top = disabled ? Argb(150, 70, 70, 78) : on ? Argb(240, 70, 110, 190) : Argb(230, 44, 54, 88);
  const std::uint32_t bottom = disabled ? Argb(150, 50, 50, 56) : on ? Argb(240, 36, 64, 130) : Argb(230, 24, 30, 52);
  const std::uint32_t rim = focus ? Argb(255, 255, 222, 140) : Argb(200, 170, 182, 214);
  const std::uint32_t ink = disabled ? Argb(160, 150, 150, 156) : focus ? Argb(255, 255, 248, 220) : kInk;
  Canvas c(kButton * kEntries, kButton);
  for (int entry = 0; entry < kEntries; ++entry) {
    Canvas b(kButton, kButton);
    b.RoundRect(Rect{1, 1, 31, 31}, 7, top, bottom);
    b.RoundFrame(Rect{1, 1, 31, 31}, 7, focus ? 2 : 1, rim);
    Icon(b, entry, ink);
    c.Put(b, kButton * entry, 0);
  }
  return c;
}

Canvas ToolbarThumb(int look) {
  Canvas c(10, 18);
  const bool focus = look == 2 || look == 3;
  c.RoundRect(Rect{0, 0, 10, 18}, 3, focus ? Argb(255, 255, 236, 180) : Argb(255, 230, 234, 245),
              focus ? Argb(255, 230, 190, 110) : Argb(255, 170, 178, 200));
  return c;
}

Canvas Track() {
  Canvas c(140, 18);
  c.RoundRect(Rect{0, 6, 140, 12}, 3, Argb(220, 10, 12, 24), Argb(220, 40, 46, 70));
  c.RoundFrame(Rect{0, 6, 140, 12}, 3, 1, Argb(160, 170, 182, 214));
  return c;
}

// What each button does, as its tip names it; the function key follows (the pin has none).
const char* const kTipLabels[13] = {"システムメニュー", "ミュート切り替え", "音量を下げる", "音量を上げる",
                                    "セーブ", "ロード", "クイックセーブ", "クイックロード", "履歴表示",
                                    "オート／スキップ停止", "オートプレイ", "次の選択肢へ飛ばす", "ツールバー固定"};
constexpr int kTipHeight = 24, kTipEm = 14, kKeyEm = 11;

std::string TipKey(int n) { return n == 12 ? std::string() : std::string("F").append(std::to_string(n + 1)); }

// The tip's width: padding, the label, and the key cap when there is one.
int TipWidth(int n) {
  const double key = TipKey(n).empty() ? 0 : demo::TextWidth(TipKey(n), kKeyEm) + 14;
  return static_cast<int>(std::ceil(10 + demo::TextWidth(kTipLabels[n], kTipEm) + key + 8));
}

// Tip n: a pale plate with the button's use in words and its key in a small cap at the right.
Canvas Tip(int n) {
  const int w = TipWidth(n);
  Canvas c(w, kTipHeight);
  c.RoundRect(Rect{0, 1, w, kTipHeight - 1}, 5, Argb(240, 255, 250, 225), Argb(240, 240, 226, 180));
  c.RoundFrame(Rect{0, 1, w, kTipHeight - 1}, 5, 1, Argb(255, 120, 100, 60));
  demo::Text(c, kTipLabels[n], 10, 17, kTipEm, Argb(255, 50, 36, 16), false);
  if (const std::string key = TipKey(n); !key.empty()) {
    const int capW = static_cast<int>(std::ceil(demo::TextWidth(key, kKeyEm))) + 8;
    const Rect cap{w - 8 - capW, 5, w - 8, kTipHeight - 5};
    c.RoundRect(cap, 3, Argb(255, 110, 92, 60), Argb(255, 80, 64, 40));
    demo::Text(c, key, (cap.left + cap.right) / 2.0, 15.5, kKeyEm, Argb(255, 255, 248, 230), true);
  }
  return c;
}

constexpr int kControlHeight = 52;

Canvas ControlWindow(int width) {
  Canvas c(width, kControlHeight);
  c.RoundRect(Rect{0, 0, width, kControlHeight}, 10, Argb(215, 26, 32, 56), Argb(230, 12, 14, 28));
  c.RoundFrame(Rect{0, 0, width, kControlHeight}, 10, 1.5, Argb(200, 200, 214, 245));
  return c;
}

// The popup menu's frame: 48 x 48, rounded, the middle 16 .. 32 stretchable.
// Opaque, so that nothing under a popup shows through its items.
Canvas MenuFrame() {
  Canvas c(56, 64);
  c.RoundRect(Rect{0, 0, 56, 64}, 10, Argb(255, 30, 38, 66), Argb(255, 14, 18, 34));
  c.RoundFrame(Rect{0, 0, 56, 64}, 10, 2, Argb(255, 220, 228, 245));
  return c;
}

// The highlight, drawn added to what lies below: a soft glowing bar.
Canvas MenuHighlight() {
  Canvas c(40, 28);
  c.RoundRect(Rect{0, 2, 40, 26}, 8, Argb(255, 90, 80, 40), Argb(255, 60, 44, 16));
  return c;
}

// The control windows ride on the bar, so they stand 48 px lower while it is away. There they
// must keep clear of the band that brings the bar out (10 px above its place, from y 542 down):
// a pointer on a window in that band brings the bar out, which lifts the window from under the
// pointer and leaves it on the bar. They stand over the text window's right end, the way the
// name plate stands over its left, so that neither covers a line of text: top at 382 with the bar
// away, 334 with it out. Their rects below are those with the bar out.
constexpr int kWindowTop = 382 - 48;

void WriteToolbar(const std::string& out) {
  std::vector<Rect> buttons;
  for (int i = 0; i < 12; ++i) buttons.push_back(Rect{10 + 40 * i, 560, 42 + 40 * i, 592});
  buttons.push_back(Rect{756, 560, 788, 592});
  const int buttonTop = kWindowTop + 10;
  std::vector<Rect> historyButtons;
  for (int i = 0; i < 4; ++i) historyButtons.push_back(Rect{556 + 56 * i, buttonTop, 588 + 56 * i, buttonTop + kButton});
  WritePicture(out, "pic/parts/toolbar/toolbar", Canvas(8, 8), 0,
               {{"%bar", {Rect{0, 552, 800, 600}, Rect{0, 0, 800, 48}}},
                {"%f_btn", buttons},
                {"%volume", {Rect{580, 567, 720, 585}}},
                {"%auto_win", {Rect{620, kWindowTop, 780, kWindowTop + kControlHeight}}},
                {"%auto_btn", {Rect{640, buttonTop, 672, buttonTop + kButton}, Rect{712, buttonTop, 744, buttonTop + kButton}}},
                {"%his_win", {Rect{540, kWindowTop, 780, kWindowTop + kControlHeight}}},
                {"%his_btn", historyButtons}});
  WritePicture(out, "pic/parts/toolbar/bar", Strip({Bar(false), Bar(true)}), 800, {});
  std::vector<Rect> parts;
  for (int i = 0; i < kEntries; ++i) parts.push_back(Rect{kButton * i, 0, kButton * i + kButton, kButton});
  WritePicture(out, "pic/parts/toolbar/buttons",
               Strip({ButtonLook(0), ButtonLook(1), ButtonLook(2), ButtonLook(3), ButtonLook(4), ButtonLook(5)}),
               kButton * kEntries, {{"%parts", parts}});
  WritePicture(out, "pic/parts/toolbar/pick", Strip({ToolbarThumb(0), ToolbarThumb(1), ToolbarThumb(2), ToolbarThumb(3), ToolbarThumb(4), ToolbarThumb(5)}), 10, {});
  WritePicture(out, "pic/parts/toolbar/sld_bar", Track(), 0, {});
  // The tips stacked downwards, each as wide as its words.
  int tipsWidth = 0;
  for (int n = 0; n < 13; ++n) tipsWidth = std::max(tipsWidth, TipWidth(n));
  Canvas tipSheet(tipsWidth, kTipHeight * 13);
  std::vector<Rect> tips;
  for (int n = 0; n < 13; ++n) {
    const Canvas tip = Tip(n);
    tipSheet.Put(tip, 0, kTipHeight * n);
    tips.push_back(Rect{0, kTipHeight * n, tip.Width(), kTipHeight * (n + 1)});
  }
  WritePicture(out, "pic/parts/toolbar/tips", tipSheet, 0, {{"%parts", tips}});
  WritePicture(out, "pic/parts/toolbar/auto_win", ControlWindow(160), 0, {});
  WritePicture(out, "pic/parts/toolbar/his_win", ControlWindow(240), 0, {});

  // The highlight starts 3 pixels left of an item and ends 5 right of it, and its pulse widens
  // it by up to 10 on each side: the margins keep it 6 pixels inside the frame's edges. The
  // scrolling popup's bar reaches 20 pixels above and below its rows: 24 keep it inside the rim.
  WritePicture(out, "pic/parts/common/cmn_window", MenuFrame(), 0,
               {{"%text", {Rect{19, 24, 35, 40}}}, {"%zoom", {Rect{20, 16, 36, 48}}}});
  WritePicture(out, "pic/parts/common/cmn_select", MenuHighlight(), 0, {{"%text", {Rect{4, 4, 36, 24}}}});
}

const demo::PictureSet kToolbar("toolbar", &WriteToolbar);

}  // namespace
