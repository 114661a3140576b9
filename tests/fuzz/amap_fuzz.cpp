// The "AMAP" reader on arbitrary bytes; a map that loads is saved and read back unchanged. Maps
// above 64K pixels are legal but only slow the search down, so the headers of those the reader
// could make are skipped; larger ones than the input could unpack to go through, to be refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/interface_mng.h"
#include "presentation/image/alpha_map.h"
#include "storage/lzss.h"
#include "storage/mem_stream.h"
#include "storage/storage_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    InstallStorageClasses();
    return CreateInterfaceMng() == S_OK;
  }();
  if (!ready) std::abort();
  if (size >= 8) {
    const std::int64_t pixels = std::int64_t(data[4] | data[5] << 8) * std::int64_t(data[6] | data[7] << 8);
    if (pixels > (1 << 16) && pixels <= VeskLZSS::MaxUnpackedSize(std::int64_t(size))) return 0;
  }
  std::vector<std::uint8_t> bytes(data, data + size);
  ref_ptr<IGStream> in(new VeskMemStream(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  ref_ptr<VeskAlphaMap> map(new VeskAlphaMap());
  const bool header = map->CanLoad(in.get());
  if (in->Tell() != 0) std::abort();
  if (FAILED(map->Load(in.get()))) return 0;
  if (!header) std::abort();
  const AlphaMapSize s = *map->GetSize();
  ref_ptr<IGStream> out(new VeskMemStream());
  if (map->Save(out.get()) != S_OK) std::abort();
  out->Seek(0);
  ref_ptr<VeskAlphaMap> back(new VeskAlphaMap());
  if (back->Load(out.get()) != S_OK || back->GetSize()->width != s.width || back->GetSize()->height != s.height)
    std::abort();
  const std::size_t n = std::size_t(s.width) * std::size_t(s.height);
  if (n && std::memcmp(back->GetData(), map->GetData(), n) != 0) std::abort();
  return 0;
}
