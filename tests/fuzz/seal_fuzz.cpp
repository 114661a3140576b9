// Loads arbitrary bytes as a sealed container followed by other data; a load that succeeds must
// leave the input inside its bounds and the content at least 100 bytes.
#include <cstdint>
#include <cstdlib>

#include "storage/seal_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  VeskMemStream in(const_cast<std::uint8_t*>(data), static_cast<std::uint32_t>(size));
  in.AddRef();
  VeskSealStream seal;
  seal.AddRef();
  const bool ok = seal.LoadFrom(&in);
  if (seal.GetSize() < 100) std::abort();
  if (ok && (in.Tell() > static_cast<std::int32_t>(size) || in.Tell() < 17)) std::abort();
  return 0;
}
