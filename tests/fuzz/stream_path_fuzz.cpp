// Feeds arbitrary bytes to the stream manager's path operations (paths come from data tables):
// normalising twice changes nothing, and splitting a normalised path component by component
// gives back exactly that path.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/stream_mng.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  std::string path(reinterpret_cast<const char*>(data), size);
  VeskStreamMng::NormalizePath(path);
  std::string again = path;
  VeskStreamMng::NormalizePath(again);
  if (again != path) std::abort();

  std::string rest = path, first, joined;
  std::size_t steps = 0;
  while (VeskStreamMng::SplitFirst(rest, first)) {
    if (first.empty() || ++steps > path.size()) std::abort();
    joined += first;
  }
  if (joined != path || !first.empty()) std::abort();
  return 0;
}
