// The string hash that identifies state-database keys and the caches' string keys.
#pragma once
#include <cstdint>
#include <string_view>

// h starts at 0x4dba7a9; each byte enters as a signed 8-bit value (so 0x95 counts as -107):
// h = h * 97 + c - 32, wrapping at 32 bits. Stored data and archive indexes depend on these exact
// values, so the signedness must not follow the compiler's char.
constexpr std::uint32_t StringHash(std::string_view text) {
  std::uint32_t h = 0x4dba7a9u;
  for (char ch : text) {
    auto c = static_cast<std::int32_t>(static_cast<std::int8_t>(ch));
    h = h * 97u + static_cast<std::uint32_t>(c - 32);
  }
  return h;
}
