// Loads arbitrary bytes as a sealed container followed by other data; a load that succeeds must
// leave the input inside its bounds and the content at least 100 bytes. The same bytes as a
// content must seal and load back unchanged (padded with zeros to 100 bytes).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "storage/seal_stream.h"

namespace {

// The content of s from position 0.
std::vector<std::uint8_t> Content(VeskMemStream& s) {
  std::vector<std::uint8_t> b(static_cast<std::size_t>(s.GetSize()));
  s.Seek(0);
  b.resize(s.Read(b.data(), static_cast<std::uint32_t>(b.size())));
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  VeskMemStream in(const_cast<std::uint8_t*>(data), static_cast<std::uint32_t>(size));
  in.AddRef();
  VeskSealStream seal;
  seal.AddRef();
  const bool ok = seal.LoadFrom(&in);
  if (seal.GetSize() < 100) std::abort();
  if (ok && (in.Tell() > static_cast<std::int32_t>(size) || in.Tell() < 17)) std::abort();

  // A 1-byte content cannot be packed and is left out.
  if (size < 2) return 0;
  VeskSealStream content;
  content.AddRef();
  content.Clear();
  content.Write(data, static_cast<std::uint32_t>(size));
  VeskMemStream sealed;
  sealed.AddRef();
  if (content.SaveTo(&sealed) != sealed.GetSize()) std::abort();
  sealed.Seek(0);
  VeskSealStream back;
  back.AddRef();
  if (!back.LoadFrom(&sealed) || sealed.Tell() != sealed.GetSize()) std::abort();
  std::vector<std::uint8_t> expected(data, data + size);
  if (expected.size() < 100) expected.resize(100, 0);
  if (Content(back) != expected) std::abort();
  return 0;
}
