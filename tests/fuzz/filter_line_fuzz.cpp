// Drives the filter-line decoders with arbitrary geometry (width, blocks, stride, odd-block
// offset, direction) and arbitrary types and differences, every buffer exactly as large as the
// call is told.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "raster/pixel_kernels.h"

namespace {

// Reads a little-endian 16-bit value as signed (-32768..32767) and moves p past its two bytes; the
// eight reads fill the 16-byte header.
std::int32_t Take16(const std::uint8_t*& p) {
  const std::int32_t v = static_cast<std::int16_t>(p[0] | p[1] << 8);
  p += 2;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 16;
  if (size < kHeader || size > (1u << 16)) return 0;
  InitPixelLibrary();
  const std::uint8_t* p = data;
  // Width is masked to 0..1023, but start and end keep their sign, so % 200 yields -199..199;
  // stride, odd offset and direction pass through unrestricted.
  const std::int32_t width = Take16(p) & 0x3FF;
  const std::int32_t start = Take16(p) % 200;
  const std::int32_t end = Take16(p) % 200;
  const std::int32_t typesLength = Take16(p) & 0xFF;
  const std::int32_t stride = Take16(p);
  const std::int32_t oddOffset = Take16(p);
  const std::int32_t direction = Take16(p);
  // The signed value is converted to unsigned and multiplied with wrap-around to spread it over 32
  // bits.
  const std::uint32_t initial = static_cast<std::uint32_t>(Take16(p)) * 0x9E3779B1u;
  const std::uint8_t* rest = data + kHeader;
  const std::size_t restSize = size - kHeader;

  std::vector<std::uint8_t> types(static_cast<std::size_t>(typesLength));
  // Types keep only their low six bits; when the input is shorter than typesLength, the remaining
  // types stay 0.
  for (std::size_t i = 0; i < types.size() && i < restSize; ++i) types[i] = rest[i] & 0x3F;
  // The difference words follow the types. For example, restSize 10 and typesLength 3 leave 7
  // bytes, which is one word with 3 bytes dropped.
  const std::size_t wordBytes = restSize > types.size() ? restSize - types.size() : 0;
  std::vector<std::uint32_t> diffs(wordBytes / 4);
  if (!diffs.empty()) std::memcpy(diffs.data(), rest + types.size(), diffs.size() * 4);
  std::vector<std::uint32_t> upper(static_cast<std::size_t>(width)), a(upper.size()), b(upper.size());
  // The upper row gets a fixed pattern that wraps at 32 bits, so only the header and trailing
  // bytes vary between runs.
  for (std::size_t i = 0; i < upper.size(); ++i) upper[i] = static_cast<std::uint32_t>(i * 0x01030507u);

  const DecoderKernels& k = PixelKernels().decoder;
  const auto words = static_cast<std::int32_t>(diffs.size());
  k.filterLine(upper.data(), a.data(), width, start, end, types.data(), typesLength, stride,
               diffs.data(), words, initial, oddOffset, direction);
  // This second call always starts at 0 so that its output can be compared with filterLineEntry,
  // which takes no start.
  k.filterLine(upper.data(), b.data(), width, 0, end, types.data(), typesLength, stride,
               diffs.data(), words, initial, oddOffset, direction);
  std::vector<std::uint32_t> c(upper.size());
  k.filterLineEntry(upper.data(), c.data(), width, end, types.data(), typesLength, stride,
                    diffs.data(), words, initial, oddOffset, direction);
  // The entry point must produce exactly the line produced by a call from position 0.
  if (b != c) std::abort();
  return 0;
}
