// The window output of a window whose client area is not the picture's size (a full screen that
// kept the desktop's resolution or got a larger mode): the display's copies land in a frame of
// the picture's size kept here, and each Present shows the part that changed scaled (nearest
// pixel) into the letterbox rectangle, with black bars around it on a whole redraw. Every window
// pixel is taken from the frame by one mapping, so a part redrawn alone meets its unchanged
// neighbours without a seam.
#pragma once
#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "platform/display_output.h"

class FittedOutput final : public platform::DisplayOutput {
 public:
  explicit FittedOutput(platform::DisplayOutput& window) : window_(window) {}

  // The picture's size w × h and where it shows in a client area of client_w × client_h. The
  // caller redraws the whole picture after any change of these.
  void Place(int w, int h, int client_w, int client_h, const BgRect& letterbox);

  bool IsUsable() override { return window_.IsUsable(); }
  void Copy(const platform::FrameView& frame, int sx, int sy, const platform::Rect& dst) override;
  void Stretch(const platform::FrameView& frame, const platform::Rect& src, const platform::Rect& dst) override;
  void Fill(const platform::Rect& dst, std::uint32_t colour) override;
  // Shows the changed part in the letterbox given to Place; the argument is not looked at.
  bool Present(const platform::Rect& letterbox) override;
  bool Reset(int, int) override { return true; }
  std::uint64_t UploadedBytes() override { return window_.UploadedBytes(); }

 private:
  // dst clipped to the frame; grows the changed area by it. False when nothing is left.
  bool Touch(platform::Rect& dst);
  std::uint32_t* Row(int y) { return frame_.data() + static_cast<std::size_t>(y) * width_; }
  // The client pixels whose picture column (row) lies in [from, to) start at Edge(from).
  static int Edge(int from, int picture, int shown, int offset) {
    return offset + static_cast<int>((static_cast<long long>(from) * shown + picture - 1) / picture);
  }

  platform::DisplayOutput& window_;
  int width_ = 0;
  int height_ = 0;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  BgRect letterbox_{0, 0, 0, 0};
  std::vector<std::uint32_t> frame_;
  BgRect changed_{0, 0, 0, 0};
  std::vector<std::uint32_t> block_;
  std::vector<int> columns_;
};
