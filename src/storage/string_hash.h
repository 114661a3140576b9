// The string hash that identifies state-database keys and the caches' string keys.
#pragma once
#include <cstdint>
#include <string_view>

// h starts at 0x4dba7a9; each byte enters as a signed 8-bit value (so 0x95 counts as -107):
// h = h * 97 + c - 32, wrapping at 32 bits. Stored data and archive indexes depend on these exact
// values, so the signedness must not follow the compiler's char.
constexpr std::uint32_t StringHash(std::string_view text) {
  // Four bytes per step: the same sum, but one multiply chain per four bytes instead of per byte
  // (every state-database lookup hashes each path component).
  constexpr std::uint32_t k1 = 97u, k2 = k1 * k1, k3 = k2 * k1, k4 = k3 * k1;
  auto c = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(text[i])) - 32);
  };
  std::uint32_t h = 0x4dba7a9u;
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4) h = h * k4 + c(i) * k3 + c(i + 1) * k2 + c(i + 2) * k1 + c(i + 3);
  for (; i < text.size(); ++i) h = h * k1 + c(i);
  return h;
}
