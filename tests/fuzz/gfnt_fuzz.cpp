// Reads arbitrary bytes as a font file; a file that loads must write back as a file that loads
// and writes the same bytes again.
#include <cstdint>
#include <cstdlib>

#include "presentation/text/font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  ref_ptr<VeskFont> font(new VeskFont());
  if (FAILED(font->LoadFileBytes(data, size))) return 0;
  const std::vector<std::uint8_t> once = font->BuildFile();
  if (once.empty()) return 0;
  ref_ptr<VeskFont> again(new VeskFont());
  if (FAILED(again->LoadFileBytes(once.data(), once.size()))) std::abort();
  if (again->BuildFile() != once) std::abort();
  return 0;
}
