// Parses arbitrary text as a decoration description.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "presentation/text/decoration.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // c_str() ends the text at its first NUL byte, so the parser sees only the bytes before it.
  const std::vector<AttributeElement> elements = ParseAttributeList(text.c_str());
  for (const AttributeElement& e : elements) {
    for (const auto& [name, value] : e.attributes) {
      const char* got = e.GetValue(name.c_str());
      // Each listed attribute must be found again by name with the same text.
      if (!got || value != got) std::abort();
    }
  }
  const FontDecoration d = DecorationFromElements(elements);
  // With no elements, the decoration must carry no flags.
  if (elements.empty() && d.flags != 0) std::abort();
  return 0;
}
