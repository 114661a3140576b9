/*
 * Keeps the headless output's picture in memory. Copy, Stretch and Fill each call Fit, log their
 * operation in pending_ and draw clipped to the output. Present moves that log to last_ and may
 * write the picture out as a PNG. The window output's size follows its window's client area, while
 * the accelerated output's size changes only through Reset. The backend tracks the newest output,
 * which clears itself from there when destroyed.
 */
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "platform/headless/headless_backend.h"

namespace platform {

bool HeadlessWindow::SetFullScreen(int kind, const DisplayModeInfo* mode) {
  // Staying windowed returns at once without WM_SIZE; any other call, even one repeating a
  // full-screen kind, recomputes the rectangle and sends WM_SIZE.
  if (kind == full_screen_ && kind == FULLSCREEN_NONE) return true;
  // The windowed rectangle is saved only on leaving windowed mode, so switching between
  // full-screen kinds keeps the one to return to.
  if (full_screen_ == FULLSCREEN_NONE) windowed_ = rect_;
  full_screen_ = kind;
  if (kind == FULLSCREEN_NONE) {
    rect_ = windowed_;
  } else if (kind == FULLSCREEN_MODE && mode) {
    rect_ = {0, 0, mode->width, mode->height};
  } else {
    int w = 0, h = 0;
    Owner().GetScreenSize(&w, &h);
    rect_ = {0, 0, w, h};
  }
  SendSize(SIZE_RESTORED);
  return true;
}

std::unique_ptr<DisplayOutput> HeadlessBackend::OpenDisplayOutput(NativeWindow* window, int kind, int width,
                                                                  int height) {
  if (!window || (kind == OUTPUT_ACCELERATED && !accelerated_)) return nullptr;
  auto output = std::make_unique<HeadlessDisplayOutput>(*this, window, kind, width, height);
  last_output_ = output.get();
  return output;
}

HeadlessDisplayOutput::HeadlessDisplayOutput(HeadlessBackend& backend, NativeWindow* window, int kind, int width,
                                             int height)
    : backend_(backend), window_(window), kind_(kind) {
  // Only the accelerated output takes width and height, once here; the window output ignores them
  // and takes its client size in Fit.
  if (kind_ == OUTPUT_ACCELERATED) Reset(width, height);
  Fit();
}

HeadlessDisplayOutput::~HeadlessDisplayOutput() {
  if (backend_.last_output_ == this) backend_.last_output_ = nullptr;
}

// The window output follows the client area, as a window surface does.
void HeadlessDisplayOutput::Fit() {
  if (kind_ == OUTPUT_ACCELERATED) return;
  int w = 0, h = 0;
  if (window_ && !window_->IsDestroyed()) window_->GetClientSize(&w, &h);
  // Reallocating only on a change keeps the picture between frames; a resize starts a new block.
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  Allocate(static_cast<std::size_t>(std::max(w, 0)) * std::max(h, 0));
}

void HeadlessDisplayOutput::Allocate(std::size_t count) {
  pixels_ = NewZeroedBlock<std::uint32_t>(count);
  if (!pixels_) throw std::bad_alloc();
  count_ = count;
}

bool HeadlessDisplayOutput::Reset(int width, int height) {
  // The window output follows its window, so Reset leaves it alone; negative sizes become 0.
  if (kind_ != OUTPUT_ACCELERATED) return true;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  Allocate(static_cast<std::size_t>(width_) * height_);
  return true;
}

namespace {
Rect Clip(const Rect& r, int w, int h) {
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h)};
}
// pitch counts bytes, so the row offset goes onto a byte pointer before the pixel index is added.
const std::uint32_t* At(const FrameView& f, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::uint8_t*>(f.pixels) +
                                                static_cast<std::ptrdiff_t>(y) * f.pitch) +
         x;
}
}  // namespace

void HeadlessDisplayOutput::Copy(const FrameView& frame, int sx, int sy, const Rect& dst) {
  Fit();
  pending_.push_back({Op::COPY, {sx, sy, 0, 0}, dst, 0});
  Rect c = Clip(dst, width_, height_);
  // Every frame goes through here: whole rows at once, clipped to the frame's own columns.
  const int left = std::max(c.left, dst.left - sx), right = std::min(c.right, dst.left - sx + frame.width);
  // left and right keep only columns whose source column sx + (x - dst.left) lies in the frame:
  // with dst.left 10, sx 5 and a frame 100 wide, an 80-wide output copies columns 10..79 from
  // source columns 5..74.
  if (right > left)
    for (int y = c.top; y < c.bottom; ++y) {
      int fy = sy + (y - dst.top);
      if (fy < 0 || fy >= frame.height) continue;
      std::copy_n(At(frame, sx + (left - dst.left), fy), right - left,
                  pixels_.get() + static_cast<std::ptrdiff_t>(y) * width_ + left);
    }
  // Upload counts the clipped destination area at 4 bytes a pixel, even columns that had no
  // source.
  if (c.right > c.left && c.bottom > c.top) uploaded_ += std::uint64_t(c.right - c.left) * (c.bottom - c.top) * 4;
}

void HeadlessDisplayOutput::Stretch(const FrameView& frame, const Rect& src, const Rect& dst) {
  Fit();
  pending_.push_back({Op::STRETCH, src, dst, 0});
  int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  if (dw <= 0 || dh <= 0) return;
  Rect c = Clip(dst, width_, height_);
  for (int y = c.top; y < c.bottom; ++y) {
    // Nearest sample by floor division in 64 bits: a 320-wide source on a 640-wide dst maps x -
    // dst.left = 3 to 3 * 320 / 640 = 1.
    int fy = src.top + static_cast<int>(static_cast<long long>(y - dst.top) * (src.bottom - src.top) / dh);
    for (int x = c.left; x < c.right; ++x) {
      int fx = src.left + static_cast<int>(static_cast<long long>(x - dst.left) * (src.right - src.left) / dw);
      if (fx >= 0 && fy >= 0 && fx < frame.width && fy < frame.height)
        pixels_[static_cast<std::size_t>(y) * width_ + x] = *At(frame, fx, fy);
    }
  }
  if (c.right > c.left && c.bottom > c.top) uploaded_ += std::uint64_t(c.right - c.left) * (c.bottom - c.top) * 4;
}

void HeadlessDisplayOutput::Fill(const Rect& dst, std::uint32_t colour) {
  Fit();
  pending_.push_back({Op::FILL, {}, dst, colour});
  Rect c = Clip(dst, width_, height_);
  for (int y = c.top; y < c.bottom; ++y)
    std::fill_n(pixels_.get() + static_cast<std::ptrdiff_t>(y) * width_ + c.left, c.right - c.left, colour);
}

bool HeadlessDisplayOutput::Present(const Rect& letterbox) {
  // A lost output drops the frame's operations without counting or dumping it.
  if (lost_) {
    pending_.clear();
    return false;
  }
  letterbox_ = letterbox;
  last_ = std::move(pending_);
  pending_.clear();
  ++presents_;
  Dump();
  return true;
}

void HeadlessDisplayOutput::Dump() {
  const char* folder = std::getenv("VESK_FRAME_DUMP");
  // Dumping is off without the variable, for an empty picture, and for good once a write fails.
  if (!folder || !*folder || width_ <= 0 || height_ <= 0 || dump_failed_) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // Writing a picture costs far more than drawing it: a long run may keep only every n-th.
  const char* every = std::getenv("VESK_FRAME_DUMP_EVERY");
  const int step = every ? std::max(std::atoi(every), 1) : 1;
  // With step 3, frames 1, 4, 7 and so on are written; a non-numeric value makes atoi give 0,
  // hence step 1.
  if ((presents_ - 1) % step != 0) return;
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%06d.png", presents_);
  std::string path = std::string(folder) + name;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB little-endian
  // The frame's alpha byte carries nothing: written opaque.
  dump_.resize(count_);
  std::transform(pixels_.get(), pixels_.get() + count_, dump_.begin(), [](std::uint32_t p) { return p | 0xFF000000u; });
  if (!png_image_write_to_file(&image, path.c_str(), 0, dump_.data(), width_ * 4, nullptr)) {
    // Said once: every later frame would fail the same way.
    std::fprintf(stderr, "VESK_FRAME_DUMP: cannot write %s: %s; no more frames are written\n", path.c_str(),
                 image.message);
    dump_failed_ = true;
  }
}

}  // namespace platform
