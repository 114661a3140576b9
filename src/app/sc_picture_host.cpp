/*
 * Gives the scenario player screen capture and raw pixel access over IGBg pictures. CaptureScreen
 * reads the draw target's image through the display. GetPixelBytes and MakePicture convert between
 * a picture and a flat buffer of 4 bytes per pixel, with each 32-bit pixel stored lowest byte
 * first. The two functions use the same layout, so bytes taken from one picture rebuild an equal
 * picture.
 */
#include "app/sc_picture_host.h"

#include "core/draw_target.h"
#include "presentation/sprite/picture_builder.h"
#include "raster/bg.h"

bool VeskScPictureHost::CaptureScreen(ref_ptr<IGBg>& picture) {
  IGDrawTarget* target = display_ ? display_->GetDrawTarget() : nullptr;
  IGBg* screen = target ? target->GetImage() : nullptr;
  if (!screen) return false;
  // An existing picture is drawn over at 0,0 with full opacity and normal blending; otherwise a
  // new picture copies the screen.
  if (picture) return SUCCEEDED(picture->Blt(screen, 0, 0, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL));
  ref_ptr<IGBg> copy = CreateBg();
  if (!copy || FAILED(copy->CopyFrom(screen))) return false;
  picture = copy;
  return true;
}

void VeskScPictureHost::GetSize(const ref_ptr<IGBg>& picture, std::int32_t* width, std::int32_t* height) {
  *width = *height = 0;
  if (IGBg* p = picture.GetRaw()) p->GetSize(width, height);
}

bool VeskScPictureHost::GetPixelBytes(const ref_ptr<IGBg>& picture, std::int32_t width, std::int32_t height,
                                      std::vector<std::uint8_t>& out) {
  std::int32_t w = 0, h = 0;
  GetSize(picture, &w, &h);
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return false;
  ref_ptr<IGBg> sized = picture;
  if (w != width || h != height) {
    const BgSize size{width, height};
    // A size that differs goes through CreateReducedImage; an equal size reuses the picture
    // unchanged.
    CreateReducedImage(picture.GetRaw(), &size, sized);
    if (!sized) return false;
  }
  // 4 bytes a pixel, for example 160x90 gives 57600 bytes.
  out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::uint8_t* p = out.data();
  const std::uint32_t* const* rows = sized->GetRowTable();
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      for (int k = 0; k < 4; ++k) *p++ = static_cast<std::uint8_t>(rows[y][x] >> (8 * k));
  return true;
}

ref_ptr<IGBg> VeskScPictureHost::MakePicture(std::int32_t width, std::int32_t height, const std::uint8_t* bytes) {
  // Bad sizes or null bytes yield an empty picture rather than a failure.
  if (width <= 0 || height <= 0 || !bytes) return CreateBg();
  ref_ptr<IGBg> picture = CreateBlankBg(width, height, false, false);
  if (!picture || !picture->GetPixels()) return {};
  std::uint32_t* const* rows = picture->GetRowTable();
  // bytes must hold width*height*4 values, read row by row.
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x, bytes += 4)
      rows[y][x] = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                   static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  return picture;
}
