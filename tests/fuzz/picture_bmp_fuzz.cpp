// The ".bmp" loader on arbitrary bytes.
#include "picture_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzPictureLoader(CLSID_VeskBgLoaderBmp, data, size);
}
