// WAV files of any shape: opening never reads outside the input, and the data chunk reads back
// no more than its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/backend.h"
#include "sound/wav_stream.h"
#include "storage/mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::UseHeadless();
  ref_ptr<IGStream> file(new VeskMemStream(const_cast<std::uint8_t*>(data), static_cast<std::uint32_t>(size)));
  ref_ptr<VeskWavStream> wav(new VeskWavStream());
  if (!wav->Open(file.get())) return 0;
  (void)wav->FindLabel("loop");
  std::uint8_t buffer[4096];
  std::uint64_t total = 0;
  for (std::uint32_t n; (n = wav->Read(buffer, sizeof buffer)) > 0;) total += n;
  if (total > wav->DataSize() || total > size) std::abort();
  return 0;
}
