// Page flag texts from scenario data: at most eleven fields, none empty, each a piece of the text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "stage/text_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string first = text.substr(0, text.find('\0'));
  const std::vector<std::string> fields = SplitPageFlag(first.c_str());
  if (fields.size() > 11) std::abort();
  for (const std::string& f : fields)
    if (f.empty() || first.find(f) == std::string::npos) std::abort();
  return 0;
}
