// The demo's picture canvas: 32-bit ARGB pixels (straight alpha, as the pictures keep them) and a
// few drawing operations, each anti-aliased by 4 x 4 supersampling and laid over what is there.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace demo {

struct Rect {
  int left, top, right, bottom;  // right and bottom exclusive
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

std::uint32_t Argb(int a, int r, int g, int b);
// The colour from a to b at f in [0, 1], channel by channel.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double f);

class Canvas {
 public:
  Canvas(int width, int height);  // transparent

  // Lays colour(x, y) over the pixels of bounds where inside(x, y) holds, x and y being the
  // sample's position in pixels.
  void Paint(const Rect& bounds, const std::function<bool(double, double)>& inside,
             const std::function<std::uint32_t(double, double)>& colour);
  // A rounded rectangle filled by a vertical gradient from top to bottom colour.
  void RoundRect(const Rect& r, double radius, std::uint32_t top, std::uint32_t bottom);
  // Its outline, width pixels wide, inside the rectangle.
  void RoundFrame(const Rect& r, double radius, double width, std::uint32_t colour);
  void Polygon(const std::vector<std::pair<double, double>>& points, std::uint32_t colour);
  void Circle(double cx, double cy, double radius, std::uint32_t colour);
  // Copies another canvas to (x, y), replacing the pixels.
  void Put(const Canvas& other, int x, int y);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<std::uint32_t>& Pixels() const { return pixels_; }
  std::uint32_t At(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }

 private:
  void Blend(int x, int y, std::uint32_t colour, double coverage);

  int width_, height_;
  std::vector<std::uint32_t> pixels_;
};

// A line of text in the default gothic face, em pixels high, its baseline at y and its left
// edge at x (centred on x when centred). Without a font nothing is drawn.
void Text(Canvas& c, const std::string& utf8, double x, double y, int em, std::uint32_t colour, bool centred);
// The text over a soft dark shadow.
void ShadowText(Canvas& c, const std::string& utf8, double x, double y, int em, std::uint32_t colour, bool centred);
// How wide Text draws it, in pixels.
double TextWidth(const std::string& utf8, int em);
// Figures ("0"-"9", "%") of the gothic face, drawn so that the ink of a "0" spans the box's
// height and the ink of the whole text is centred across the box (squeezed when it is wider),
// every stroke then widened by weight pixels on each side, out of the box: numbers stay bold and
// plain at any size, and the same call with a greater weight before it, in a dark colour, rims
// them. Without a font nothing is drawn.
void Figures(Canvas& c, const std::string& utf8, const Rect& box, double weight, std::uint32_t colour);

}  // namespace demo
