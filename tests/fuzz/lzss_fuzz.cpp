// Feeds arbitrary bytes to every LZSS decoder as packed data (each within the exact bounds of
// the input), and checks that packing the input and unpacking it gives it back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "storage/lzss.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const auto n = static_cast<std::int32_t>(size);
  VeskLZSS codec;

  const std::int32_t counted = codec.CountDecodedSize(data, n);
  std::uint8_t* out = nullptr;
  std::int32_t produced = 0;
  if (codec.DecodeCounted(data, n, &out, &produced, true) == S_OK) {
    if (counted != 0 && produced != counted) std::abort();
    delete[] out;
  }
  // The first two bytes claim an unpacked size for the rest, as the sealed container's header
  // does for its payload.
  if (size > 2) {
    const std::int32_t claim = data[0] | data[1] << 8;
    std::int32_t used = 0;
    out = nullptr;
    if (codec.Decode(data + 2, n - 2, &out, claim, &used, true) == S_OK) {
      if (used > n - 2) std::abort();
      delete[] out;
    }
  }

  if (size > 0) {
    std::int32_t packed_size = 0;
    std::uint8_t* packed = nullptr;
    if (codec.EncodeInto(data, n, &packed, &packed_size, true) != S_OK) std::abort();
    std::uint8_t* back = nullptr;
    std::int32_t used = 0;
    if (codec.Decode(packed, packed_size, &back, n, &used, true) != S_OK || used != packed_size ||
        std::memcmp(back, data, size) != 0)
      std::abort();
    delete[] back;
    delete[] packed;
  }
  return 0;
}
