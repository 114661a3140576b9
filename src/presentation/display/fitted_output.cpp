/*
 * Keeps a picture-sized frame that the display's Copy, Stretch and Fill calls draw into, each one
 * widening a single changed rectangle. Present scales only that rectangle, nearest pixel, into the
 * window's letterbox. The forward Edge mapping picks which client pixels the changed area covers,
 * and the backward Scale mapping picks each one's source pixel, so each client pixel has one
 * source however the redraw was split. Place must come first, and a change covering the whole
 * frame also repaints the four bars around the letterbox.
 */
#include "presentation/display/fitted_output.h"

#include <algorithm>

#include "presentation/display/display_geometry.h"

namespace {

// pitch is in bytes, so the row offset is taken on a byte pointer before stepping x whole pixels.
const std::uint32_t* At(const platform::FrameView& f, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(f.pixels) +
                                                static_cast<std::ptrdiff_t>(y) * f.pitch) +
         x;
}

// The product is formed in 64 bits and then divided with truncation, so large sizes cannot
// overflow int; Scale(600, 800, 1200) is 400.
int Scale(int v, int by, int over) { return static_cast<int>(static_cast<long long>(v) * by / over); }

}  // namespace

void FittedOutput::Place(int w, int h, int client_w, int client_h, const BgRect& letterbox) {
  // The frame is reallocated and painted bar colour only on a size change; same-size calls keep
  // its contents and only move the letterbox and client size.
  if (w != width_ || h != height_) {
    width_ = std::max(w, 0);
    height_ = std::max(h, 0);
    frame_.assign(static_cast<std::size_t>(width_) * height_, kBarColour);
  }
  clientWidth_ = client_w;
  clientHeight_ = client_h;
  letterbox_ = letterbox;
}

bool FittedOutput::Touch(platform::Rect& d) {
  // Clips to the frame; changed_ counts as empty while its left is not below its right, as after
  // Present.
  d = {std::max(d.left, 0), std::max(d.top, 0), std::min(d.right, width_), std::min(d.bottom, height_)};
  if (d.left >= d.right || d.top >= d.bottom) return false;
  if (changed_.left >= changed_.right)
    changed_ = {d.left, d.top, d.right, d.bottom};
  else
    changed_ = {std::min(changed_.left, d.left), std::min(changed_.top, d.top), std::max(changed_.right, d.right),
                std::max(changed_.bottom, d.bottom)};
  return true;
}

// Example: dst {10,10,110,60} with sx −5 and a frame 50 wide clips to left 15 and right 65, so
// source column 0 lands at x 15.
void FittedOutput::Copy(const platform::FrameView& frame, int sx, int sy, const platform::Rect& dst) {
  // Clipped to the source frame as well as to ours.
  platform::Rect d{std::max(dst.left, dst.left - sx), std::max(dst.top, dst.top - sy),
                   std::min(dst.right, dst.left - sx + frame.width), std::min(dst.bottom, dst.top - sy + frame.height)};
  if (!Touch(d)) return;
  for (int y = d.top; y < d.bottom; ++y)
    std::copy_n(At(frame, sx + d.left - dst.left, sy + y - dst.top), d.right - d.left, Row(y) + d.left);
}

void FittedOutput::Stretch(const platform::FrameView& frame, const platform::Rect& src, const platform::Rect& dst) {
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || frame.width <= 0 || frame.height <= 0) return;
  platform::Rect d = dst;
  if (!Touch(d)) return;
  for (int y = d.top; y < d.bottom; ++y) {
    // Nearest source row by truncation, clamped so a src rectangle reaching past the frame repeats
    // its edge pixels.
    const int fy = std::clamp(src.top + Scale(y - dst.top, sh, dh), 0, frame.height - 1);
    std::uint32_t* out = Row(y);
    for (int x = d.left; x < d.right; ++x)
      out[x] = *At(frame, std::clamp(src.left + Scale(x - dst.left, sw, dw), 0, frame.width - 1), fy);
  }
}

void FittedOutput::Fill(const platform::Rect& dst, std::uint32_t colour) {
  platform::Rect d = dst;
  if (!Touch(d)) return;
  for (int y = d.top; y < d.bottom; ++y) std::fill(Row(y) + d.left, Row(y) + d.right, colour);
}

bool FittedOutput::Present(const platform::Rect&) {
  const BgRect& lb = letterbox_;
  const int lw = lb.right - lb.left, lh = lb.bottom - lb.top;
  if (changed_.left < changed_.right && lw > 0 && lh > 0) {
    // Edge rounds up, so each range starts at the first client pixel whose backward Scale lands
    // inside changed_. For 800 columns shown 1200 wide at offset 60, Edge(400) is 660 and
    // Scale(600, 800, 1200) is 400.
    const platform::Rect dst{Edge(changed_.left, width_, lw, lb.left), Edge(changed_.top, height_, lh, lb.top),
                             Edge(changed_.right, width_, lw, lb.left), Edge(changed_.bottom, height_, lh, lb.top)};
    const int bw = dst.right - dst.left, bh = dst.bottom - dst.top;
    if (bw > 0 && bh > 0) {
      columns_.resize(static_cast<std::size_t>(bw));
      // One source column per output column, worked out once and reused for every row of the
      // block.
      for (int i = 0; i < bw; ++i) columns_[static_cast<std::size_t>(i)] = Scale(dst.left + i - lb.left, width_, lw);
      block_.resize(static_cast<std::size_t>(bw) * bh);
      for (int y = 0; y < bh; ++y) {
        const std::uint32_t* from = Row(Scale(dst.top + y - lb.top, height_, lh));
        std::uint32_t* to = block_.data() + static_cast<std::size_t>(y) * bw;
        for (int i = 0; i < bw; ++i) to[i] = from[columns_[static_cast<std::size_t>(i)]];
      }
      // The block is packed, so its pitch is bw × 4 bytes, and it is copied from its own origin.
      window_.Copy({block_.data(), bw, bh, bw * 4}, 0, 0, dst);
    }
    // The bars go with every whole redraw: the first one after a change of place, and an exposed
    // window.
    if (changed_.left == 0 && changed_.top == 0 && changed_.right == width_ && changed_.bottom == height_) {
      const platform::Rect bars[] = {{0, 0, clientWidth_, lb.top},
                                     {0, lb.bottom, clientWidth_, clientHeight_},
                                     {0, lb.top, lb.left, lb.bottom},
                                     {lb.right, lb.top, clientWidth_, lb.bottom}};
      for (const platform::Rect& bar : bars)
        if (bar.right > bar.left && bar.bottom > bar.top) window_.Fill(bar, kBarColour);
    }
  }
  // Cleared even when nothing was shown, so the next Present starts from an empty change.
  changed_ = {0, 0, 0, 0};
  return window_.Present({lb.left, lb.top, lb.right, lb.bottom});
}
