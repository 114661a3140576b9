/*
 * Reads and writes .pgx pictures: a header of magic, version, flags, width, height, info size and
 * pixel-data size, then the info block, then 32-bit pixels either raw or LZSS-packed. ReadPgx
 * checks the whole header against the buffer before DecodePgxPixels touches any pixel data, and
 * only fills its output once both have succeeded. WritePgx builds the same layout and falls back
 * to raw pixels when packing fails.
 */
#include "presentation/image/pgx.h"

#include <cstring>
#include <memory>

#include "core/byte_io.h"
#include "storage/lzss.h"

bool IsPgx(const void* data, std::size_t size) {
  return size >= sizeof kPgxMagic && std::memcmp(data, kPgxMagic, sizeof kPgxMagic) == 0;
}

bool ReadPgxHeader(const void* data, std::size_t size, std::uint64_t fileSize, PgxHeader& out,
                   std::string& error) {
  // Each rejection assigns the message and yields false through the comma operator.
  if (size < kPgxHeaderSize || fileSize < kPgxHeaderSize) return error = "shorter than a header", false;
  if (!IsPgx(data, size)) return error = "not a .pgx picture", false;
  ByteReader r(data, kPgxHeaderSize);
  r.Skip(sizeof kPgxMagic);
  const std::uint16_t version = r.U16();
  const std::uint16_t flags = r.U16();
  PgxHeader h;
  h.width = r.U32();
  h.height = r.U32();
  h.infoSize = r.U32();
  h.pixelSize = r.U32();
  h.hasAlpha = (flags & kPgxHasAlpha) != 0;
  h.packed = (flags & kPgxPacked) != 0;
  // Fields are read before they are checked, but out is only assigned once every check has passed.
  if (version != kPgxVersion) return error = "unknown version " + std::to_string(version), false;
  if (flags & ~(kPgxHasAlpha | kPgxPacked)) return error = "unknown flags", false;
  if (h.width < 1 || h.height < 1) return error = "empty picture", false;
  // Each side is bounded before they are multiplied: two sides of 2^31 make 2^64 bytes, which
  // wraps to 0 in 64 bits.
  if (h.width > kPgxMaxPixelBytes / 4 || h.height > kPgxMaxPixelBytes / 4 || h.PixelBytes() > kPgxMaxPixelBytes)
    return error = "picture too large", false;
  // The sum is taken in 64 bits so two large sizes cannot wrap, and must equal exactly what
  // follows the header; fileSize is at least a header long, so the subtraction cannot underflow.
  if (std::uint64_t{h.infoSize} + h.pixelSize != fileSize - kPgxHeaderSize)
    return error = "sizes do not match the file", false;
  if (!h.packed && h.pixelSize != h.PixelBytes()) return error = "pixel data of the wrong size", false;
  // A packed block can only expand so far: an image that needs more bytes than MaxUnpackedSize
  // allows for pixelSize packed bytes is refused up front.
  if (h.packed && h.PixelBytes() > std::uint64_t(VeskLZSS::MaxUnpackedSize(h.pixelSize)))
    return error = "packed pixel data too short", false;
  out = h;
  return true;
}

// Expects a header accepted by ReadPgxHeader and room in out for PixelBytes bytes.
bool DecodePgxPixels(const PgxHeader& header, const void* pixelData, std::uint32_t* out,
                     std::string& error) {
  const auto bytes = static_cast<std::int32_t>(header.PixelBytes());
  if (!header.packed) {
    std::memcpy(out, pixelData, static_cast<std::size_t>(bytes));
    return true;
  }
  // The codec keeps large search trees; one per call keeps this reentrant.
  auto codec = std::make_unique<VeskLZSS>();
  auto* target = reinterpret_cast<std::uint8_t*>(out);
  std::int32_t used = 0;
  if (codec->Decode(pixelData, static_cast<std::int32_t>(header.pixelSize), &target, bytes, &used,
                    false) != S_OK)
    return error = "damaged packed pixel data", false;
  // Every packed byte must have been used; leftover input means the block holds more than the
  // picture.
  if (static_cast<std::uint32_t>(used) != header.pixelSize)
    return error = "packed pixel data longer than the picture", false;
  return true;
}

bool ReadPgx(const void* data, std::size_t size, PgxPicture& out, std::string& error) {
  PgxHeader h;
  // The buffer is the whole file, so its size also serves as the file size.
  if (!ReadPgxHeader(data, size, size, h, error)) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  PgxPicture p;
  p.width = h.width;
  p.height = h.height;
  p.hasAlpha = h.hasAlpha;
  p.info.assign(bytes + kPgxHeaderSize, bytes + kPgxHeaderSize + h.infoSize);
  // One 32-bit value per pixel, counted in size_t.
  p.pixels.resize(static_cast<std::size_t>(h.width) * h.height);
  if (!DecodePgxPixels(h, bytes + kPgxHeaderSize + h.infoSize, p.pixels.data(), error)) return false;
  out = std::move(p);
  return true;
}

std::vector<std::uint8_t> WritePgx(const PgxPicture& picture, bool pack) {
  // Four bytes per pixel: a 12 x 7 picture gives 336.
  const auto pixelBytes = static_cast<std::int32_t>(picture.pixels.size() * 4);
  std::unique_ptr<std::uint8_t[]> packed;
  std::int32_t packedSize = 0;
  if (pack) {
    auto codec = std::make_unique<VeskLZSS>();
    std::uint8_t* block = nullptr;
    // Packing can fail only for a one-byte source, which a picture never is.
    if (codec->EncodeInto(picture.pixels.data(), pixelBytes, &block, &packedSize, true) == S_OK)
      packed.reset(block);
    else
      pack = false;
  }
  ByteWriter w;
  w.Bytes(kPgxMagic, sizeof kPgxMagic);
  w.U16(kPgxVersion);
  // The flags record alpha and whether packing actually took place, so a failed pack is written as
  // raw.
  w.U16(static_cast<std::uint16_t>((picture.hasAlpha ? kPgxHasAlpha : 0) | (pack ? kPgxPacked : 0)));
  w.U32(picture.width);
  w.U32(picture.height);
  w.U32(static_cast<std::uint32_t>(picture.info.size()));
  // The pixel-size field holds the packed length when packed and the raw length otherwise, which
  // the reader's size check relies on.
  w.U32(static_cast<std::uint32_t>(pack ? packedSize : pixelBytes));
  w.Bytes(picture.info.data(), picture.info.size());
  if (pack) {
    w.Bytes(packed.get(), static_cast<std::size_t>(packedSize));
  } else {
    for (std::uint32_t px : picture.pixels) w.U32(px);
  }
  return std::move(w.bytes());
}
