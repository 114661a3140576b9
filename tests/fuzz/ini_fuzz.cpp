// Settings text of any shape: reading never fails, and a value set is the value read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ini.h"
#include "platform/sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The last section's second byte is ']' in Shift-JIS: it must not end the section name.
  static const char* kKeys[][2] = {{"setting", "screen"},
                                   {"setting", "pos"},
                                   {"system", "module"},
                                   {"config", "use_d3d"},
                                   {SJ("ゾーン"), SJ("表示")}};
  for (auto& k : kKeys) (void)platform::FindIniValue(text, k[0], k[1]);
  for (auto& k : kKeys) {
    std::string after = platform::SetIniValue(text, k[0], k[1], "full32");
    auto back = platform::FindIniValue(after, k[0], k[1]);
    if (!back || *back != "full32") std::abort();
  }
  return 0;
}
