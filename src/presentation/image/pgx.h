// ".pgx", the system's own picture container: 32-bit pixels with an alpha flag and the layout
// metadata riding along as a state-database block. One reader and one writer, both here.
//
// Layout, all numbers little-endian:
//   offset  size        field
//   0       4           magic "PGX\x1A"
//   4       2           version: 1
//   6       2           flags: 1 has alpha, 2 pixels LZSS-packed; other bits are 0
//   8       4           width, 1 or more
//   12      4           height, 1 or more
//   16      4           info size: bytes of the "info" block that follows, 0 for none
//   20      4           pixel size: bytes of the pixel data that follows
//   24      info size   the "info" block: a state-database block ("CDBD") holding the layout
//                       metadata ("PgxInfo/...", "LayerInfo/...")
//   ...     pixel size  width x height pixels, top row first, each as the bytes B, G, R, A:
//                       raw (exactly width x height x 4 bytes) or LZSS-packed to that many
// Nothing follows the pixel data. A picture without alpha stores its alpha bytes as 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr char kPgxMagic[4] = {'P', 'G', 'X', '\x1A'};
inline constexpr std::size_t kPgxHeaderSize = 24;
inline constexpr std::uint16_t kPgxVersion = 1;
inline constexpr std::uint16_t kPgxHasAlpha = 1;
inline constexpr std::uint16_t kPgxPacked = 2;
// The most pixel bytes a picture may have: the image cap of the raster code, kept within what
// the LZSS codec can produce in one call.
inline constexpr std::uint64_t kPgxMaxPixelBytes = 0x7FFFFFFCu;

struct PgxHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool hasAlpha = false;
  bool packed = false;
  std::uint32_t infoSize = 0;
  std::uint32_t pixelSize = 0;

  std::uint64_t PixelBytes() const { return std::uint64_t{width} * height * 4; }
};

// Whether the bytes begin with the magic.
bool IsPgx(const void* data, std::size_t size);

// Reads the header from the first kPgxHeaderSize bytes of data and checks every size in it
// against fileSize, the bytes of the whole file, before anyone allocates. False with a
// one-line reason.
bool ReadPgxHeader(const void* data, std::size_t size, std::uint64_t fileSize, PgxHeader& out,
                   std::string& error);

// Unpacks (or copies) the header's pixel data into out, which has room for width x height
// words; on a big-endian host this would need a swap, which the build does not target.
bool DecodePgxPixels(const PgxHeader& header, const void* pixelData, std::uint32_t* out,
                     std::string& error);

// One picture in memory, as the writer takes it and the whole-file reader gives it.
struct PgxPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool hasAlpha = false;
  std::vector<std::uint32_t> pixels;  // width x height, top row first
  std::vector<std::uint8_t> info;     // the "info" block, empty for none
};

// The whole file from memory. False with a one-line reason.
bool ReadPgx(const void* data, std::size_t size, PgxPicture& out, std::string& error);

// The file of a picture; pack chooses LZSS for the pixels. Alpha bytes are written as they are.
std::vector<std::uint8_t> WritePgx(const PgxPicture& picture, bool pack);
