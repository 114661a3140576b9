// The picture plane's texts from scenario and table data: overlay texts "file,x,y,alpha", event
// picture file names with a view suffix, and stand picture paths turned into their large
// variant. Whatever the bytes, the file field is a prefix of the text and the path keeps every
// byte of the input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "stage/picture_plane.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = text.find('\0');
  const std::string first = text.substr(0, nul);
  const std::string second = nul == std::string::npos ? std::string() : text.substr(nul + 1);

  const PlaneOverlay overlay = ParseOverlay(first.c_str());
  if (first.compare(0, overlay.file.size(), overlay.file) != 0) std::abort();

  const std::string named = InsertViewSuffix(first, second);
  if (named.size() != first.size() + (first.find('.') == std::string::npos ? 0 : second.size())) std::abort();

  const std::string large = LargeStandPath(first);
  if (large.size() != first.size() + 2) std::abort();
  return 0;
}
