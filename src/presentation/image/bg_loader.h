// The picture loaders: plug-in objects that turn a stream into an image. The image manager never
// decodes a format itself; it creates a loader by the class id of the file's extension (or tries
// them all in the order below), asks it whether it reads the stream and lets it load. The picture
// module files one factory per class id.
#pragma once
#include <cstdint>

#include "core/object.h"
#include "raster/bg.h"
#include "storage/stream.h"

struct IGBgLoader : IUnknown {
  // Non-negative when this loader reads the stream. Leaves the stream where it found it, since
  // Load follows on the same stream.
  virtual HRESULT CanLoad(IGStream* stream) = 0;
  // Non-negative with a new image (one reference for the caller) in *out; a damaged stream gives
  // E_FAIL and leaves *out alone. flags is 0.
  virtual HRESULT Load(IGStream* stream, IGBg** out, std::int32_t flags) = 0;
};

inline constexpr GUID CLSID_VeskBgLoaderPgx = MakeGuid("{40E6C2C3-8D92-4F89-A7E0-50C8BD2878D5}");
inline constexpr GUID CLSID_VeskBgLoaderBmp = MakeGuid("{74B886BF-3E71-40FC-B3D5-4EE90B7AA019}");
inline constexpr GUID CLSID_VeskBgLoaderJpg = MakeGuid("{CD5FE492-F2AB-44CD-A07C-6BE10171BDB0}");
inline constexpr GUID CLSID_VeskBgLoaderPng = MakeGuid("{4018AD2A-55E8-4264-A67E-1DC29BE65D9E}");

// The file-name extensions the loaders serve, with their classes, in probing order.
struct BgLoaderClass {
  const char* extension;
  GUID clsid;
};
inline constexpr BgLoaderClass kBgLoaderClasses[] = {
    {".pgx", CLSID_VeskBgLoaderPgx},
    {".bmp", CLSID_VeskBgLoaderBmp},
    {".jpg", CLSID_VeskBgLoaderJpg},
    {".png", CLSID_VeskBgLoaderPng},
};
