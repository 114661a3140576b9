#include "presentation/fade/panel_fade.h"

#include <algorithm>
#include <cmath>

#include "presentation/sprite/easing.h"

namespace {

constexpr int kColumns = 8, kRows = 6;

// Grid cells row-major; a larger value starts later, equal values start together.
constexpr std::uint8_t kOrders[8][kRows * kColumns] = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
     25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48},
    {7, 1, 7, 13, 18, 22, 25, 27, 13, 8, 2, 8, 14, 19, 23, 26, 18, 14, 9, 3, 9, 15, 20, 24,
     22, 19, 15, 10, 4, 10, 16, 21, 25, 23, 20, 16, 11, 5, 11, 17, 27, 26, 24, 21, 17, 12, 6, 12},
    {47, 46, 45, 44, 43, 42, 41, 40, 24, 23, 22, 21, 20, 19, 18, 39, 25, 8, 7, 6, 5, 4, 17, 38,
     26, 9, 0, 1, 2, 3, 16, 37, 27, 10, 11, 12, 13, 14, 15, 36, 28, 29, 30, 31, 32, 33, 34, 35},
    {0, 1, 2, 3, 4, 5, 6, 7, 23, 24, 25, 26, 27, 28, 29, 8, 22, 39, 40, 41, 42, 43, 30, 9,
     21, 38, 47, 46, 45, 44, 31, 10, 20, 37, 36, 35, 34, 33, 32, 11, 19, 18, 17, 16, 15, 14, 13, 12},
    {1, 7, 13, 19, 25, 31, 37, 43, 2, 8, 14, 20, 26, 32, 38, 44, 3, 9, 15, 21, 27, 33, 39, 45,
     4, 10, 16, 22, 28, 34, 40, 46, 5, 11, 17, 23, 29, 35, 41, 47, 6, 12, 18, 24, 30, 36, 42, 48},
    {6, 12, 18, 24, 30, 36, 42, 48, 5, 11, 17, 23, 29, 35, 41, 47, 4, 10, 16, 22, 28, 34, 40, 46,
     3, 9, 15, 21, 27, 33, 39, 45, 2, 8, 14, 20, 26, 32, 38, 44, 1, 7, 13, 19, 25, 31, 37, 43},
    // 20 19 in the second row and 13 14 in the fifth are meant: those panels start together.
    {48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 20, 19, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25,
     24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 13, 14, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
    {16, 22, 16, 11, 7, 4, 2, 1, 11, 17, 23, 17, 12, 8, 5, 3, 7, 12, 18, 24, 18, 13, 9, 6,
     4, 8, 13, 19, 25, 19, 14, 10, 2, 5, 9, 14, 20, 26, 20, 15, 1, 3, 6, 10, 15, 21, 27, 21},
};

constexpr float kTurn = 0.5235987f;  // the angle a panel ends at

}  // namespace

void SfPanelFade::Start(std::uint32_t duration, IGBg* old_picture) {
  panelTime_ = duration / 2;
  spread_ = duration - panelTime_;
  panels_.clear();
  plane_.Reset();
  std::int32_t w = 0, h = 0;
  if (old_picture) old_picture->GetSize(&w, &h);
  if (w <= 0 || h <= 0) return;
  side_ = std::max((h + 5) / 6, (w + 7) / 8);
  const std::int32_t columns = (w + side_ - 1) / side_, rows = (h + side_ - 1) / side_;
  const std::int32_t plane_w = columns * side_, plane_h = rows * side_;
  const std::int32_t dx = (plane_w - w) / 2, dy = (plane_h - h) / 2;
  plane_ = CreateBlankBg(plane_w, plane_h, false, false);
  if (!plane_ || !plane_->GetPixels()) {
    plane_.Reset();
    return;
  }
  plane_->Blt(old_picture, dx, dy, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);

  const std::uint8_t* order = kOrders[table_ >= 0 && table_ < 8 ? table_ : 0];
  // The largest of the first rows × columns values, in table order (not by grid cell).
  const std::uint32_t max = *std::max_element(order, order + rows * columns);
  for (std::int32_t r = 0; r < rows; ++r) {
    for (std::int32_t c = 0; c < columns; ++c) {
      Panel p{};
      p.start = static_cast<std::uint32_t>(std::uint64_t{order[r * kColumns + c]} * spread_ / (max + 1));
      p.centreX = side_ / 2 + c * side_ - dx;
      p.centreY = r * side_ + side_ / 2 - dy;
      p.alpha = 255;
      const std::int32_t x0 = c * side_, x1 = (c + 1) * side_, y0 = r * side_, y1 = (r + 1) * side_;
      p.source[0] = {x0, y0};
      p.source[1] = {x1, y0};
      p.source[2] = {x0, y1};
      p.source[3] = {x1, y1};
      panels_.push_back(p);
    }
  }
  std::stable_sort(panels_.begin(), panels_.end(), [](const Panel& a, const Panel& b) { return a.start > b.start; });
  Update(duration, 0, nullptr);
}

void SfPanelFade::Update(std::uint32_t, std::uint32_t elapsed, IGBg*) {
  // The far half takes the odd pixel, so that panels of an odd side meet their neighbours
  // instead of leaving a one-pixel seam between them.
  const std::int32_t b = side_ / 2, e = side_ - b;
  // The lower two corners are deliberately not the mirror images of the upper two.
  const std::int32_t corners[4][2] = {{-b, -b}, {e, -b}, {1 - b, e}, {e, e + 1}};
  const auto t = static_cast<std::int64_t>(panelTime_);
  for (Panel& p : panels_) {
    const std::int64_t d = std::clamp(std::int64_t{elapsed} - p.start, std::int64_t{0}, t);
    float angle = kTurn, scale = 1.2f;
    if (d == t) {
      p.alpha = 0;
    } else {
      const auto df = static_cast<float>(d), tf = static_cast<float>(t);
      const float e = 1.0f - (df - tf) * (df - tf) / (tf * tf);
      const float s = std::sin(df / tf * kPi / 2.0f);
      angle = e * kTurn;
      scale = 1.0f - s + s * 1.2f;
      p.alpha = static_cast<std::uint8_t>(255.0f * (1.0f - e));
    }
    const float cs = std::cos(angle), sn = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
      const auto x = static_cast<float>(corners[i][0]), y = static_cast<float>(corners[i][1]);
      p.destination[i] = {static_cast<std::int32_t>(scale * (x * cs - y * sn) + static_cast<float>(p.centreX)),
                          static_cast<std::int32_t>(scale * (y * cs + x * sn) + static_cast<float>(p.centreY))};
    }
  }
}

void SfPanelFade::Draw(IGBg* destination, const BgRect* clip, IGBg* new_picture) {
  if (!destination) return;
  if (new_picture) destination->Blt(new_picture, 0, 0, 255, nullptr, nullptr, clip, BG_BLEND_NORMAL);
  if (!plane_) return;
  // Latest start first, so that the panels that started earlier lie on top.
  for (const Panel& p : panels_)
    destination->BltQuad(plane_.get(), p.source, p.destination, p.alpha, clip, false, BG_BLEND_NORMAL);
}
