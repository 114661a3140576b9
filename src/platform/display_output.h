// Where the display's frames go. Two kinds: the window output draws into the window itself
// (unscaled copies, nearest stretching, updated by rectangles); the accelerated output keeps a
// texture of the content size in the frame buffer's byte order, takes the copies into it and
// draws it, linearly scaled, into the letterbox rectangle of the window at each Present.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/backend.h"

namespace platform {

inline constexpr int OUTPUT_WINDOW = 0;
inline constexpr int OUTPUT_ACCELERATED = 1;

// A frame as the display hands it over: 0xAARRGGBB pixels, top row first, pitch in bytes.
struct FrameView {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

class DisplayOutput {
 public:
  virtual ~DisplayOutput() = default;
  // The accelerated output's device check: false while it cannot take frames.
  virtual bool IsUsable() = 0;
  // Copies the frame's pixels from (sx, sy) into dst (output coordinates), unscaled; dst is
  // already clipped to the frame.
  virtual void Copy(const FrameView& frame, int sx, int sy, const Rect& dst) = 0;
  // Scales the frame's src rectangle into dst, nearest pixel.
  virtual void Stretch(const FrameView& frame, const Rect& src, const Rect& dst) = 0;
  virtual void Fill(const Rect& dst, std::uint32_t colour) = 0;
  // Shows what changed since the last Present; the accelerated output draws into letterbox
  // (client coordinates), the window output ignores it. False when the frame was lost (a reset
  // device): the caller redraws everything next time.
  virtual bool Present(const Rect& letterbox) = 0;
  // The accelerated output's new content size, after a mode switch or a resize. False when no
  // texture of that size can be had.
  virtual bool Reset(int width, int height) = 0;
  // Pixel bytes handed to the device since the output opened.
  virtual std::uint64_t UploadedBytes() = 0;
};

}  // namespace platform
