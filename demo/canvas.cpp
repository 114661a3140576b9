/*
 * Every shape is reduced to an inside test and a colour function handed to Paint, which takes 4 ×
 * 4 samples per pixel of the clipped bounds and lays the colour over the pixel with coverage
 * hits/16 by straight-alpha "over" in Blend. Text and Figures render glyphs through
 * platform::GlyphFace at four times the size, so that one glyph bit is one sample. Decode turns
 * their UTF-8 into code points. Figures first builds a widened ink bitmap and then lets Paint
 * sample it.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/glyph.h"

namespace demo {

namespace {

// Shift 24 gives alpha, 16 red, 8 green and 0 blue.
int Channel(std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Inside a rounded rectangle: the corner discs and the cross between them.
bool InRound(const Rect& r, double radius, double x, double y) {
  // Right and bottom edges are outside, as Rect makes them exclusive.
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
  // Clamping to the inner rectangle gives the sample itself inside the cross (distance 0), and the
  // corner disc's centre in a corner: for r {0,0,10,10} and radius 3, the point (0.5, 0.5) clamps
  // to (3, 3), and 12.5 > 9 puts it outside.
  const double cx = std::clamp(x, r.left + radius, r.right - radius);
  const double cy = std::clamp(y, r.top + radius, r.bottom - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}


// The code points of a UTF-8 text.
std::u32string Decode(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The lead byte sets how many continuation bytes follow; a stray byte from 0x80 to 0xBF is
    // kept as its own value.
    const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07. For C3 A9, cp is 0x03, then 0x03
    // << 6 | 0x29 = 0xE9.
    char32_t cp = extra ? b & (0x3F >> extra) : b;
    // A sequence cut off at the end stops early, and the step past the end ends the loop.
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
    out += cp;
    i += extra + 1;
  }
  return out;
}

}  // namespace

// Nothing masks the arguments, so each is expected in 0..255.
std::uint32_t Argb(int a, int r, int g, int b) {
  return std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double f) {
  f = std::clamp(f, 0.0, 1.0);
  // Alpha is interpolated like the colours. Mix(0xFF000000, 0xFFFFFFFF, 0.5) gives 127.5 per
  // colour channel, rounded to 128.
  auto ch = [&](int s) { return static_cast<int>(std::lround(Channel(a, s) + (Channel(b, s) - Channel(a, s)) * f)); };
  return Argb(ch(24), ch(16), ch(8), ch(0));
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height), 0) {}

// No bounds check is made here; Paint only passes pixels inside its clipped area.
void Canvas::Blend(int x, int y, std::uint32_t colour, double coverage) {
  std::uint32_t& d = pixels_[std::size_t(y) * width_ + x];
  // Coverage scales the source alpha. Colours are weighted by their alpha shares, then divided by
  // oa to stay straight. An opaque red half covering a transparent pixel gives sa 0.5 and oa 0.5,
  // red 255 and alpha lround(127.5) = 128.
  const double sa = Channel(colour, 24) / 255.0 * coverage;
  const double da = Channel(d, 24) / 255.0;
  const double oa = sa + da * (1 - sa);
  // Both transparent: the pixel is cleared, and the division by oa is avoided.
  if (oa <= 0) {
    d = 0;
    return;
  }
  auto ch = [&](int s) {
    const double v = (Channel(colour, s) * sa + Channel(d, s) * da * (1 - sa)) / oa;
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
  };
  d = Argb(static_cast<int>(std::lround(oa * 255)), ch(16), ch(8), ch(0));
}

void Canvas::Paint(const Rect& bounds, const std::function<bool(double, double)>& inside,
                   const std::function<std::uint32_t(double, double)>& colour) {
  // Clipping lets shapes reach past the canvas; empty bounds paint nothing.
  const int x0 = std::max(0, bounds.left), x1 = std::min(width_, bounds.right);
  const int y0 = std::max(0, bounds.top), y1 = std::min(height_, bounds.bottom);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      int hits = 0;
      // The samples sit at the sub-cell centres 0.125 … 0.875. The colour is taken once, at the
      // pixel centre.
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) ++hits;
      // Pixels with no hit are left as they are.
      if (hits) Blend(x, y, colour(x + 0.5, y + 0.5), hits / 16.0);
    }
}

void Canvas::RoundRect(const Rect& r, double radius, std::uint32_t top, std::uint32_t bottom) {
  // Colour comes from the pixel centre, so for a height of 11 the top row gets f 0.05 and the last
  // 1.05, which Mix clamps to 1. max(1, …) keeps heights 0 and 1 from dividing by zero.
  Paint(r, [&](double x, double y) { return InRound(r, radius, x, y); },
        [&](double, double y) { return Mix(top, bottom, (y - r.top) / std::max(1, r.Height() - 1)); });
}

void Canvas::RoundFrame(const Rect& r, double radius, double width, std::uint32_t colour) {
  Paint(r,
        [&](double x, double y) {
          if (!InRound(r, radius, x, y)) return false;
          // The inner edges are truncated toward zero: left 0 with width 1.5 gives inner left 1.
          // The band between the two rounded rectangles is drawn.
          const Rect in{static_cast<int>(r.left + width), static_cast<int>(r.top + width),
                        static_cast<int>(r.right - width), static_cast<int>(r.bottom - width)};
          return !InRound(in, std::max(0.0, radius - width), x, y);
        },
        [&](double, double) { return colour; });
}

void Canvas::Polygon(const std::vector<std::pair<double, double>>& points, std::uint32_t colour) {
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (const auto& [x, y] : points) {
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  // Floor and ceil plus one cover every pixel the vertices touch.
  const Rect bounds{static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)),
                    static_cast<int>(std::ceil(maxX)) + 1, static_cast<int>(std::ceil(maxY)) + 1};
  Paint(bounds,
        [&](double x, double y) {
          // Even-odd rule.
          bool in = false;
          for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            // The half-open straddle test counts a shared vertex once and ensures yi ≠ yj before
            // dividing. Each edge crossed to the right of the sample flips the state.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
          }
          return in;
        },
        [&](double, double) { return colour; });
}

void Canvas::Circle(double cx, double cy, double radius, std::uint32_t colour) {
  // The margins of 1 and 2 make up for the truncation of the edges.
  const Rect bounds{static_cast<int>(cx - radius) - 1, static_cast<int>(cy - radius) - 1,
                    static_cast<int>(cx + radius) + 2, static_cast<int>(cy + radius) + 2};
  Paint(bounds, [&](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; },
        [&](double, double) { return colour; });
}

// Pixels are replaced, not blended, and clipped one by one.
void Canvas::Put(const Canvas& other, int x, int y) {
  for (int j = 0; j < other.height_; ++j)
    for (int i = 0; i < other.width_; ++i)
      if (x + i >= 0 && x + i < width_ && y + j >= 0 && y + j < height_)
        pixels_[std::size_t(y + j) * width_ + (x + i)] = other.At(i, j);
}

// The glyphs are rendered at four times the size, one bit per canvas sample, so the canvas's
// supersampling smooths them.
void Text(Canvas& c, const std::string& utf8, double x, double y, int em, std::uint32_t colour, bool centred) {
  constexpr int kScale = 4;
  std::unique_ptr<platform::GlyphFace> face = platform::GlyphFace::Open(nullptr, em * kScale);
  if (!face) return;
  struct Placed {
    platform::MonoGlyph glyph;
    int pen;
  };
  std::vector<Placed> glyphs;
  int pen = 0;
  for (char32_t cp : Decode(utf8)) {
    Placed p{{}, pen};
    // Glyphs that fail to render are skipped and add no advance.
    if (face->Render(cp, true, &p.glyph)) {
      pen += p.glyph.advance;
      glyphs.push_back(std::move(p));
    }
  }
  // The whole pen width, divided by the scale, centres the line.
  const double left = centred ? x - pen / 2.0 / kScale : x;
  const int ascent = face->Metrics().ascent, descent = face->Metrics().descent;
  const Rect bounds{static_cast<int>(left) - 1, static_cast<int>(y - ascent / double(kScale)) - 1,
                    static_cast<int>(left + pen / double(kScale)) + 2, static_cast<int>(y + descent / double(kScale)) + 2};
  c.Paint(bounds,
          [&](double px, double py) {
            // sx is in glyph bits from the left edge, sy in glyph bits below the baseline.
            // origin_y is the ink top's height above the baseline, so bitmap row 0 lies at sy =
            // -origin_y.
            const int sx = static_cast<int>(std::floor((px - left) * kScale));
            const int sy = static_cast<int>(std::floor((py - y) * kScale));  // from the baseline
            for (const Placed& p : glyphs) {
              const platform::MonoGlyph& g = p.glyph;
              const int gx = sx - p.pen - g.origin_x, gy = sy + g.origin_y;
              if (gx < 0 || gx >= g.black_box_x || gy < 0 || gy >= g.black_box_y) continue;
              // The bits are read most significant first, with pitch bytes per row; every placed
              // glyph is tested for each sample.
              if (g.bits[std::size_t(gy) * g.pitch + gx / 8] & (0x80 >> (gx % 8))) return true;
            }
            return false;
          },
          [&](double, double) { return colour; });
}

void ShadowText(Canvas& c, const std::string& utf8, double x, double y, int em, std::uint32_t colour, bool centred) {
  // The shadow is drawn first and 2 pixels down and right, so the text covers it.
  Text(c, utf8, x + 2, y + 2, em, Argb(120, 0, 0, 20), centred);
  Text(c, utf8, x, y, em, colour, centred);
}

double TextWidth(const std::string& utf8, int em) {
  constexpr int kScale = 4;
  std::unique_ptr<platform::GlyphFace> face = platform::GlyphFace::Open(nullptr, em * kScale);
  if (!face) return 0;
  int pen = 0;
  platform::MonoGlyph glyph;
  for (char32_t cp : Decode(utf8))
    if (face->Render(cp, false, &glyph)) pen += glyph.advance;
  // Same advance sum as Text, in canvas pixels.
  return pen / double(kScale);
}

// The glyphs are rendered with four bits to a pixel each way, so that one bit is one sample of
// the canvas, and widened there by stamping a disc of the weight's radius on every inked bit.
void Figures(Canvas& c, const std::string& utf8, const Rect& box, double weight, std::uint32_t colour) {
  constexpr int kScale = 4, kProbe = 256;
  // r is the weight in glyph bits: a weight of 1.5 gives 6.
  const int r = static_cast<int>(std::lround(std::max(0.0, weight) * kScale));
  platform::MonoGlyph zero;
  std::unique_ptr<platform::GlyphFace> probe = platform::GlyphFace::Open(nullptr, kProbe);
  if (!probe || box.Height() <= 0 || box.Width() <= 0 || !probe->Render(U'0', false, &zero) || zero.black_box_y <= 0)
    return;
  // The probe's "0" ink height sets the em so that the ink spans box height × 4 bits. A box 40
  // high with 180 bits of ink at 256 gives 256 × 160 / 180 ≈ 228.
  const int em = std::max(1, static_cast<int>(std::lround(double(kProbe) * box.Height() * kScale / zero.black_box_y)));
  std::unique_ptr<platform::GlyphFace> face = platform::GlyphFace::Open(nullptr, em);
  if (!face || !face->Render(U'0', false, &zero)) return;

  // The ink of the text, pen- and baseline-relative: left and right, and top and bottom as
  // heights above the baseline.
  struct Placed {
    platform::MonoGlyph glyph;
    int pen;
  };
  std::vector<Placed> glyphs;
  // The sentinels are replaced by the first inked glyph.
  int pen = 0, left = 1 << 30, right = -(1 << 30), top = -(1 << 30), bottom = 1 << 30;
  for (char32_t cp : Decode(utf8)) {
    Placed p{{}, pen};
    // The face slashes its zero, and at a digit's size the slash fills the ring; the full-width
    // zero is a plain ring (squeezed to the box like any text wider than it).
    if (!face->Render(cp == U'0' ? U'\uFF10' : cp, true, &p.glyph)) continue;
    pen += p.glyph.advance;
    // Blank glyphs advance the pen but add no ink extent.
    if (p.glyph.black_box_x <= 0) continue;
    left = std::min(left, p.pen + p.glyph.origin_x);
    right = std::max(right, p.pen + p.glyph.origin_x + p.glyph.black_box_x);
    top = std::max(top, p.glyph.origin_y);
    bottom = std::min(bottom, p.glyph.origin_y - p.glyph.black_box_y);
    glyphs.push_back(std::move(p));
  }
  if (glyphs.empty()) return;

  // The widened ink in a bitmap with a margin of r all round.
  const int w = right - left + 2 * r, h = top - bottom + 2 * r;
  std::vector<std::uint8_t> ink(std::size_t(w) * h, 0);
  for (const Placed& p : glyphs) {
    const platform::MonoGlyph& g = p.glyph;
    for (int gy = 0; gy < g.black_box_y; ++gy)
      for (int gx = 0; gx < g.black_box_x; ++gx) {
        if (!(g.bits[std::size_t(gy) * g.pitch + gx / 8] & (0x80 >> (gx % 8)))) continue;
        const int x = p.pen + g.origin_x + gx - left + r, y = top - g.origin_y + gy + r;
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx)
            if (dx * dx + dy * dy <= r * r + r) ink[std::size_t(y + dy) * w + (x + dx)] = 1;
      }
  }

  // The unwidened ink: the top of the "0" on the box's top, the middle on the box's middle.
  const double squeeze = std::min(1.0, double(box.Width()) * kScale / (right - left));
  const double inkLeft = (box.left + box.right) / 2.0 - (right - left) * squeeze / (2.0 * kScale);
  // rowAtTop is the bitmap row of the "0"'s ink top, which the box's top maps to.
  const int rowAtTop = top - zero.origin_y + r;
  const int margin = static_cast<int>(std::ceil(std::max(0.0, weight))) + 1;
  // The top is raised by the ink above the "0"'s top, and every side is widened by margin for the
  // widened strokes.
  c.Paint(Rect{box.left - margin, box.top - margin - (rowAtTop - r) / kScale, box.right + margin, box.bottom + margin},
          [&](double px, double py) {
            // Horizontal steps are divided by squeeze; vertical steps map at the glyph scale, as
            // the em already fits the box.
            const int x = static_cast<int>(std::floor((px - inkLeft) * kScale / squeeze)) + r;
            const int y = static_cast<int>(std::floor((py - box.top) * kScale)) + rowAtTop;
            return x >= 0 && x < w && y >= 0 && y < h && ink[std::size_t(y) * w + x];
          },
          [&](double, double) { return colour; });
}

}  // namespace demo
