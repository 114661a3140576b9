// The scenario player's picture work for save thumbnails, done with the display's screen, the
// picture class and the area-average reduction. The application files one under
// SID_ScPictureHost while its display lives.
#pragma once
#include "core/display.h"
#include "scenario/picture_host.h"

class VeskScPictureHost : public VeskUnknown<IGScPictureHost> {
 public:
  // The screen is the display's draw target image; null: there is no screen.
  explicit VeskScPictureHost(IGDisplay* display) : display_(display) {}

  bool CaptureScreen(ref_ptr<IGBg>& picture) override;
  void GetSize(const ref_ptr<IGBg>& picture, std::int32_t* width, std::int32_t* height) override;
  bool GetPixelBytes(const ref_ptr<IGBg>& picture, std::int32_t width, std::int32_t height, std::vector<std::uint8_t>& out) override;
  ref_ptr<IGBg> MakePicture(std::int32_t width, std::int32_t height, const std::uint8_t* bytes) override;

 private:
  ref_ptr<IGDisplay> display_;
};
