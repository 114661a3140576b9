/*
 * Two ways to put frames on screen. RendererOutput uploads frame pieces into one streaming ARGB
 * texture and draws it into the letterbox on Present. SurfaceOutput blits straight into the window
 * surface and updates only the rectangles it touched. NoteRenderReset bumps a counter shared by
 * every RendererOutput. Each one compares the counter with the count it last saw, reports itself
 * unusable while they differ, and recreates its texture on the next Present.
 */
#include <SDL.h>

#include "platform/sdl/sdl_functions.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/x11_link.h"

namespace platform {
namespace sdl {
namespace {

// Atomic so that it can be bumped and read without a lock.
std::atomic<unsigned> g_render_resets{0};

// Rect right and bottom are exclusive: {10, 20, 110, 70} becomes x 10, y 20, 100 by 50.
SDL_Rect ToSdl(const Rect& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

const void* At(const FrameView& f, int x, int y) {
  // pitch is bytes per row and pixels are 4 bytes. y is widened first so a large frame's offset
  // cannot overflow int.
  return reinterpret_cast<const std::uint8_t*>(f.pixels) + static_cast<std::ptrdiff_t>(y) * f.pitch + x * 4;
}

// Nearest-pixel scaling of the frame's src into a dst-sized block, for the texture.
void StretchInto(std::vector<std::uint32_t>& out, const FrameView& frame, const Rect& src, int dw, int dh) {
  out.resize(static_cast<std::size_t>(dw) * dh);
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  for (int y = 0; y < dh; ++y) {
    // The product is taken in 64 bits. Stretching 240 source rows to 480, row y 301 reads source
    // row 150; the result is clamped inside the frame.
    const int fy = std::clamp(src.top + static_cast<int>(static_cast<long long>(y) * sh / dh), 0, frame.height - 1);
    const auto* row = static_cast<const std::uint32_t*>(At(frame, 0, fy));
    for (int x = 0; x < dw; ++x) {
      const int fx = std::clamp(src.left + static_cast<int>(static_cast<long long>(x) * sw / dw), 0, frame.width - 1);
      out[static_cast<std::size_t>(y) * dw + x] = row[fx];
    }
  }
}

class RendererOutput final : public DisplayOutput {
 public:
  RendererOutput(SDL_Window* window, SDL_Renderer* renderer) : window_(window), renderer_(renderer) {
    SDL_RendererInfo info;
    // Any renderer whose name starts with "opengl" counts rows from the bottom (see HiddenRows).
    bottom_up_ = SDL_GetRendererInfo(renderer, &info) == 0 && info.name && std::strncmp(info.name, "opengl", 6) == 0;
  }
  ~RendererOutput() override {
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
  }

  bool IsUsable() override { return texture_ && seen_resets_ == g_render_resets.load(); }

  void Copy(const FrameView& frame, int sx, int sy, const Rect& dst) override {
    Rect c = ClipToTexture(dst);
    // Clipping moves the source by as much as it cut: a dst.left of -5 clipped to 0 reads from sx
    // + 5.
    if (c.right <= c.left || c.bottom <= c.top || !texture_) return;
    SDL_Rect r = ToSdl(c);
    SDL_UpdateTexture(texture_, &r, At(frame, sx + c.left - dst.left, sy + c.top - dst.top), frame.pitch);
    // Counts only the clipped bytes actually sent.
    uploaded_ += std::uint64_t(r.w) * r.h * 4;
  }

  void Stretch(const FrameView& frame, const Rect& src, const Rect& dst) override {
    const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    if (dw <= 0 || dh <= 0 || src.right <= src.left || src.bottom <= src.top || !texture_) return;
    // Scaled on the CPU into scratch_. The block's origin is dst's, so Copy reads it from 0, 0 and
    // clips it like any frame.
    StretchInto(scratch_, frame, src, dw, dh);
    FrameView block{scratch_.data(), dw, dh, dw * 4};
    Copy(block, 0, 0, dst);
  }

  void Fill(const Rect& dst, std::uint32_t colour) override {
    Rect c = ClipToTexture(dst);
    const int w = c.right - c.left, h = c.bottom - c.top;
    if (w <= 0 || h <= 0 || !texture_) return;
    // scratch_ is reused for each fill, so no buffer is kept per colour.
    scratch_.assign(static_cast<std::size_t>(w) * h, colour);
    SDL_Rect r = ToSdl(c);
    SDL_UpdateTexture(texture_, &r, scratch_.data(), w * 4);
    uploaded_ += std::uint64_t(w) * h * 4;
  }

  bool Present(const Rect& letterbox) override {
    // The remembered size is used to recreate the texture. This Present shows nothing and returns
    // false.
    if (seen_resets_ != g_render_resets.load()) {
      // Targets or the device were reset: the texture's content is gone.
      seen_resets_ = g_render_resets.load();
      Reset(width_, height_);
      return false;
    }
    if (!texture_) return false;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect d = ToSdl(letterbox);
    // Moves the picture down by the rows the window does not show.
    d.y += HiddenRows();
    SDL_RenderCopy(renderer_, texture_, nullptr, &d);
    SDL_RenderPresent(renderer_);
    return true;
  }

  bool Reset(int width, int height) override {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    width_ = width;
    height_ = height;
    // A zero size leaves no texture, so IsUsable stays false and the draw calls do nothing.
    if (width <= 0 || height <= 0) return false;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!texture_) {
      std::fprintf(stderr, "SDL_CreateTexture: %s\n", SDL_GetError());
      return false;
    }
    // Linear filtering serves the letterbox scaling in RenderCopy. With no blending, the frame's
    // alpha byte is ignored.
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    return true;
  }

  std::uint64_t UploadedBytes() override { return uploaded_; }

 private:
  // The renderer draws for the size SDL believes the window has, which in full screen is the size
  // it asked for. A window that kept a smaller one (no window manager granted the request) shows
  // the top rows of that picture, or with OpenGL, which counts rows from the bottom, its bottom
  // rows: the letterbox (client coordinates) moves down by the rows not shown.
  int HiddenRows() const {
    if (!bottom_up_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) return 0;
    int ow = 0, oh = 0, cw = 0, ch = 0;
    if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0 || !x11::ClientSize(window_, &cw, &ch)) return 0;
    // For example, a renderer output 768 rows high in a window that kept 600 rows moves the
    // letterbox down 168 rows.
    return std::max(oh - ch, 0);
  }

  Rect ClipToTexture(const Rect& r) const {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width_), std::min(r.bottom, height_)};
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  bool bottom_up_ = false;
  SDL_Texture* texture_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  // Starts at the current count, so resets before construction do not count against this output.
  unsigned seen_resets_ = g_render_resets.load();
  std::vector<std::uint32_t> scratch_;
  std::uint64_t uploaded_ = 0;
};

class SurfaceOutput final : public DisplayOutput {
 public:
  explicit SurfaceOutput(SDL_Window* window) : window_(window) {}

  // The window surface is fetched on each call, so no state of this output can go stale.
  bool IsUsable() override { return true; }

  void Copy(const FrameView& frame, int sx, int sy, const Rect& dst) override {
    // Copy is an unscaled blit of a dst-sized source rectangle taken at sx, sy.
    Blit(frame, {sx, sy, sx + dst.right - dst.left, sy + dst.bottom - dst.top}, dst, false);
  }
  void Stretch(const FrameView& frame, const Rect& src, const Rect& dst) override { Blit(frame, src, dst, true); }

  void Fill(const Rect& dst, std::uint32_t colour) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    SDL_Rect r = ToSdl(dst);
    // colour is read as 0xRRGGBB and mapped into the surface's format; its top byte is ignored.
    SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
    rects_.push_back(r);
  }

  bool Present(const Rect&) override {
    // Only the rectangles drawn since the last Present are updated, and the list starts over each
    // time.
    if (!rects_.empty()) SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
    rects_.clear();
    return true;
  }

  bool Reset(int, int) override { return true; }
  std::uint64_t UploadedBytes() override { return uploaded_; }

 private:
  void Blit(const FrameView& frame, const Rect& src, const Rect& dst, bool scaled) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || src.right <= src.left || src.bottom <= src.top) return;
    // Wraps the frame's pixels as a read-only blit source, without a copy.
    SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(frame.pixels), frame.width,
                                                           frame.height, 32, frame.pitch, SDL_PIXELFORMAT_ARGB8888);
    if (!from) return;
    // The frame's alpha byte means nothing on screen.
    SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_NONE);
    SDL_Rect s = ToSdl(src), d = ToSdl(dst);
    if (scaled)
      SDL_BlitScaled(from, &s, surface, &d);
    else
      SDL_BlitSurface(from, &s, surface, &d);
    SDL_FreeSurface(from);
    // Records and counts the whole dst, whatever part SDL clipped.
    rects_.push_back(ToSdl(dst));
    uploaded_ += std::uint64_t(dst.right - dst.left) * (dst.bottom - dst.top) * 4;
  }

  SDL_Window* window_;
  std::vector<SDL_Rect> rects_;
  std::uint64_t uploaded_ = 0;
};

}  // namespace

// Each bump makes every RendererOutput unusable until its next Present rebuilds the texture.
void NoteRenderReset() { g_render_resets.fetch_add(1); }

std::unique_ptr<DisplayOutput> OpenRendererOutput(SDL_Window* window, int width, int height) {
  // Index -1 and no flags take the first driver SDL can create for this window.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) {
    std::fprintf(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
    return nullptr;
  }
  auto output = std::make_unique<RendererOutput>(window, renderer);
  // When no texture can be made, the output is dropped and its destructor destroys the renderer.
  if (!output->Reset(width, height)) return nullptr;
  return output;
}

std::unique_ptr<DisplayOutput> OpenSurfaceOutput(SDL_Window* window) { return std::make_unique<SurfaceOutput>(window); }

}  // namespace sdl
}  // namespace platform
