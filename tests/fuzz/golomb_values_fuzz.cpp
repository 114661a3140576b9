// Feeds arbitrary bytes as a run/value stream to the word and byte forms of the value decoder,
// with an arbitrary count; the stream and the outputs have exactly the sizes the calls are given.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "raster/pixel_kernels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  InitPixelLibrary();
  const std::int32_t count = data[0] | (data[1] & 0x3F) << 8;
  const std::vector<std::uint8_t> stream(data + 2, data + size);
  const auto length = static_cast<std::int32_t>(stream.size());
  const DecoderKernels& k = PixelKernels().decoder;

  std::vector<std::uint32_t> words(static_cast<std::size_t>(count));
  const bool wordsOk = k.golombValues(words.data(), count, stream.data(), length);
  for (std::uint32_t w : words)
    if (w > 255) std::abort();
  if (count == 0) return 0;
  // The byte forms write bytes 0, 4, .. 4 (count - 1) of their output.
  const std::size_t span = 4 * static_cast<std::size_t>(count) - 3;
  std::vector<std::uint8_t> bytes(span, 0), scan(span, 0);
  const bool bytesOk = GolombDecodeValues2(bytes.data(), count, stream.data(), length);
  const bool scanOk = k.golombValues2(scan.data(), count, stream.data(), length);
  if (bytesOk != wordsOk || scanOk != wordsOk) std::abort();
  if (wordsOk)
    for (std::int32_t i = 0; i < count; ++i)
      if (bytes[4 * static_cast<std::size_t>(i)] != words[static_cast<std::size_t>(i)]) std::abort();
  return 0;
}
