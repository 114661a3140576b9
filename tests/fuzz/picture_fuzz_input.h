// The picture fuzz targets: arbitrary bytes through one picture loader, as the image manager
// hands it a stream: CanLoad, then Load on the same stream. A loaded image must be whole.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/interface_mng.h"
#include "modules/picture/picture_loaders.h"
#include "presentation/image/bg_loader.h"
#include "raster/bg.h"
#include "storage/mem_stream.h"
#include "storage/storage_classes.h"

inline int FuzzPictureLoader(const GUID& clsid, const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    InstallStorageClasses();
    InstallRasterClasses();
    return CreateInterfaceMng() == S_OK && RegisterPictureLoaders(GetInterfaceMng()) == S_OK;
  }();
  if (!ready) std::abort();
  IUnknown* made = nullptr;
  if (FAILED(GetInterfaceMng()->CreateInstance(clsid, &made))) std::abort();
  ref_ptr<IGBgLoader> loader(static_cast<IGBgLoader*>(made));
  made->Release();

  std::vector<std::uint8_t> bytes(data, data + size);
  ref_ptr<IGStream> stream(new VeskMemStream(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  const bool accepted = SUCCEEDED(loader->CanLoad(stream.get()));
  if (stream->Tell() != 0) std::abort();
  IGBg* image = nullptr;
  if (SUCCEEDED(loader->Load(stream.get(), &image, 0))) {
    if (!image || !accepted) std::abort();
    std::int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    if (w < 1 || h < 1) std::abort();
    // Every pixel must be there to read.
    volatile std::uint32_t sum = 0;
    for (std::int32_t y = 0; y < h; ++y) sum = sum + image->GetRowTable()[y][w - 1];
    image->Release();
  }
  return 0;
}
