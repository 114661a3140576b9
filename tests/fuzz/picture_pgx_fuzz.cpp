// The ".pgx" loader on arbitrary bytes, and the whole-file reader the data tool unpacks with: a
// picture it reads holds all its pixels.
#include "picture_fuzz_input.h"
#include "presentation/image/pgx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PgxPicture picture;
  std::string error;
  if (ReadPgx(data, size, picture, error) && picture.pixels.size() != std::size_t(picture.width) * picture.height)
    std::abort();
  return FuzzPictureLoader(CLSID_VeskBgLoaderPgx, data, size);
}
