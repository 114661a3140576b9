// The picture work of the save thumbnails: taking the screen, reducing it and turning pictures
// into the bytes of a save file and back. Pictures, the display and the picture builders live in
// folders the scenario folder may not name, so the application files an implementation of this
// interface in the root registry under SID_ScPictureHost; the player looks it up when it needs
// it. Without one no thumbnail is taken and save headers give no picture.
#pragma once
#include <cstdint>
#include <vector>

#include "core/object.h"
#include "core/ref_ptr.h"

struct IGBg;

inline constexpr GUID SID_ScPictureHost = MakeGuid("{3C9D6B27-5E1A-4F08-A4B3-7D20C58E916F}");

struct IGScPictureHost : IUnknown {
  // Takes the screen: drawn onto the picture the handle holds at (0, 0), fully opaque, with the
  // plain copy blend; into a new copy of the screen when it holds none. False (the handle as it
  // was) when there is no screen picture.
  virtual bool CaptureScreen(ref_ptr<IGBg>& picture) = 0;
  // The picture's size; 0 x 0 for an empty handle or a picture without pixels.
  virtual void GetSize(const ref_ptr<IGBg>& picture, std::int32_t* width, std::int32_t* height) = 0;
  // The picture brought to width x height (area average; the picture itself when the size is
  // its own) as bytes B, G, R, A, top row first, rows without padding. False when the picture
  // is empty or the reduced one cannot be made.
  virtual bool GetPixelBytes(const ref_ptr<IGBg>& picture, std::int32_t width, std::int32_t height,
                             std::vector<std::uint8_t>& out) = 0;
  // A new picture without alpha of width x height holding the bytes (as GetPixelBytes gives
  // them); a side of 0 gives a picture without pixels. Empty when it cannot be made.
  virtual ref_ptr<IGBg> MakePicture(std::int32_t width, std::int32_t height, const std::uint8_t* bytes) = 0;
};

// The host filed in the root registry; empty without a registry or a host.
ref_ptr<IGScPictureHost> ScPictureHost();
