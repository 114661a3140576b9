// Sound files of every format we decode (PCM, IMA ADPCM, Ogg Vorbis in WAV): the first byte
// chooses looping and a loop start, the rest is the file. Decoding ends or keeps filling,
// never crashes, never hangs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/backend.h"
#include "sound/pcm_decoder.h"
#include "storage/mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  platform::UseHeadless();
  const std::uint8_t control = data[0];
  ref_ptr<IGStream> file(new VeskMemStream(const_cast<std::uint8_t*>(data + 1), static_cast<std::uint32_t>(size - 1)));
  ref_ptr<VeskPcmDecorder> decoder(new VeskPcmDecorder());
  if (FAILED(decoder->Open(file.get()))) return 0;
  if (control & 1) decoder->SetLoop(1, (control >> 1) * 37u);
  (void)decoder->GetLengthMs();
  (void)decoder->GetBufferBytes(4);
  static std::uint8_t buffer[1 << 13];
  std::uint64_t total = 0;
  for (int pass = 0; pass < 32; ++pass) {
    const std::uint32_t n = decoder->Decode(buffer, sizeof buffer - (control & 0x7F));
    total += n;
    if (n == 0) break;
    if (pass == 8 && (control & 0x80)) decoder->Seek(control);
  }
  return total > (std::uint64_t(32) << 13) ? (std::abort(), 0) : 0;
}
