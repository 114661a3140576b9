/*
 * Builds, clears, saves and loads a one-byte-per-pixel map whose pitch always equals its width.
 * Create is the single place that sizes the map, and CreateFromImage goes through it. Save writes
 * the 20-byte header, then the LZSS-packed rows. Load checks the header and its sizes against the
 * stream and the codec before it allocates anything. It decodes into a new buffer and swaps that
 * buffer in only on success, so every failure leaves the current map untouched.
 */
#include "presentation/image/alpha_map.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/byte_io.h"
#include "storage/lzss.h"

namespace {

constexpr char kMagic[4] = {'A', 'M', 'A', 'P'};

// Negative sides are refused. The area is counted at 4 bytes a pixel, the same as a 32-bit picture
// of that size, and is computed in 64 bits so 0xFFFF × 0xFFFF cannot wrap before the compare.
bool WithinCap(std::int64_t width, std::int64_t height) {
  return width >= 0 && height >= 0 &&
         static_cast<std::uint64_t>(width * height) * 4 <= VeskBg::kMaxPixelBytes;
}

}  // namespace

std::uint8_t VeskAlphaMap::Grey(std::uint32_t pixel, bool hasAlpha) {
  const std::uint32_t b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
  // The weights add up to 1023, just under 1024, so a white pixel gives 255 × 1023 = 260865, and
  // 260865 >> 10 = 254 rather than 255.
  const std::uint32_t w = g * 600 + r * 306 + b * 117;
  // With alpha the weighted sum is also scaled by the alpha byte and shifted by a further 8 bits.
  // Opaque white gives 260865 × 255 >> 18 = 253, and half-alpha white (0x80) gives 127. The
  // product stays below 2^32.
  return static_cast<std::uint8_t>(hasAlpha ? (w * (pixel >> 24)) >> 18 : w >> 10);
}

HRESULT VeskAlphaMap::Create(std::int32_t width, std::int32_t height) {
  // The check runs before the assign, so a refused size leaves both the old data and the old size
  // as they were.
  if (!WithinCap(width, height)) return E_FAIL;
  data_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  size_ = {width, height, width};
  return S_OK;
}

HRESULT VeskAlphaMap::CreateFromImage(IGBg* image) {
  if (!image) return E_FAIL;
  std::int32_t w = 0, h = 0;
  image->GetSize(&w, &h);
  // Create already replaces the map with the image's size, so an image over the cap fails before
  // any pixel is read.
  if (FAILED(Create(w, h))) return E_FAIL;
  const bool alpha = image->HasAlpha();
  std::uint32_t* const* rows = image->GetRowTable();
  for (std::int32_t y = 0; y < h; ++y) {
    // Rows are addressed through the pitch, which Create has just set to the width.
    std::uint8_t* out = data_.data() + static_cast<std::size_t>(y) * size_.pitch;
    for (std::int32_t x = 0; x < w; ++x) out[x] = Grey(rows[y][x], alpha);
  }
  return S_OK;
}

HRESULT VeskAlphaMap::Free() {
  data_.clear();
  // Storage is released, not just emptied, and with the size zeroed GetData then returns null.
  data_.shrink_to_fit();
  size_ = {};
  return S_OK;
}

HRESULT VeskAlphaMap::Clear() {
  // Clear keeps the size and the allocation and only zeroes the bytes.
  std::fill(data_.begin(), data_.end(), 0);
  return S_OK;
}

HRESULT VeskAlphaMap::Save(IGStream* stream) {
  // The header holds each side in 16 bits, so a side above 0xFFFF is refused before anything is
  // written.
  if (!stream || size_.width > 0xFFFF || size_.height > 0xFFFF) return E_FAIL;
  const std::uint32_t bytes = static_cast<std::uint32_t>(size_.pitch) * static_cast<std::uint32_t>(size_.height);
  ref_ptr<IGBuffer> packed;
  // An empty map is not compressed: the file is then a header alone, with packed size 0.
  if (bytes > 0) {
    packed = LZSSCompressToBuffer(data_.data(), static_cast<std::int32_t>(bytes));
    if (!packed) return E_FAIL;
  }
  const std::uint32_t packedSize = packed ? packed->GetSize() : 0;
  ByteWriter w;
  w.Bytes(kMagic, sizeof kMagic);
  w.U16(static_cast<std::uint16_t>(size_.width));
  w.U16(static_cast<std::uint16_t>(size_.height));
  w.U16(8);
  w.U16(0);
  w.U32(packedSize);
  w.U32(bytes);
  // The writer holds exactly 4 + 2 × 4 + 4 × 2 = 20 bytes, which is kHeaderSize.
  if (stream->Write(w.bytes().data(), kHeaderSize) != kHeaderSize) return E_FAIL;
  if (packedSize > 0 && stream->Write(packed->GetData(), packedSize) != packedSize) return E_FAIL;
  return S_OK;
}

HRESULT VeskAlphaMap::Load(IGStream* stream) {
  if (!stream) return E_FAIL;
  std::uint8_t header[kHeaderSize];
  if (stream->Read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, kMagic, sizeof kMagic) != 0)
    return E_FAIL;
  ByteReader r(header, kHeaderSize);
  // The magic was already compared. The bits-per-pixel and reserved fields are skipped without
  // being checked.
  r.Skip(4);
  const std::uint16_t width = r.U16();
  const std::uint16_t height = r.U16();
  r.Skip(4);
  const std::uint32_t packedSize = r.U32();
  const std::uint32_t unpackedSize = r.U32();
  // The body is read only when the stream holds it, and the map is made only within the cap
  // and within what the body can unpack to: no size from the header drives an allocation on
  // its own.
  const std::int64_t rest = std::int64_t{stream->GetSize()} - stream->Tell();
  // The packed size is compared in 64 bits against the bytes left after the header, so a claimed
  // body longer than the stream fails before the vector is made.
  if (packedSize > rest || packedSize > 0x7FFFFFFFu) return E_FAIL;
  if (!WithinCap(width, height) || std::int64_t{width} * height > VeskLZSS::MaxUnpackedSize(packedSize))
    return E_FAIL;
  std::vector<std::uint8_t> body(packedSize);
  if (packedSize > 0 && stream->Read(body.data(), packedSize) != packedSize) return E_FAIL;

  // The bytes to take: what the data decodes to, no more than the header claims (when it
  // claims any) and no more than the map holds.
  auto codec = std::make_unique<VeskLZSS>();
  const auto packedLen = static_cast<std::int32_t>(packedSize);
  std::int64_t take = packedLen > 0 ? codec->CountDecodedSize(body.data(), packedLen) : 0;
  // Packed data that counts to zero decoded bytes is damaged.
  if (packedLen > 0 && take == 0) return E_FAIL;
  if (unpackedSize != 0) take = std::min<std::int64_t>(take, unpackedSize);
  // For example, six decodable bytes with a header claim of 2 and a 2 × 2 map give take = min(6,
  // 2, 4) = 2, and the map reads {1, 2, 0, 0}.
  take = std::min<std::int64_t>(take, std::int64_t{width} * height);

  std::vector<std::uint8_t> data(static_cast<std::size_t>(width) * height, 0);
  std::uint8_t* target = data.data();
  if (take > 0 && codec->Decode(body.data(), packedLen, &target, static_cast<std::int32_t>(take), nullptr, false) != S_OK)
    return E_FAIL;
  // Only now is the old map replaced, after every check and the decode have passed.
  data_ = std::move(data);
  size_ = {width, height, width};
  return S_OK;
}

bool VeskAlphaMap::CanLoad(IGStream* stream) {
  if (!stream) return false;
  const std::int32_t pos = stream->Tell();
  std::uint8_t header[kHeaderSize];
  const bool whole = stream->Read(header, kHeaderSize) == kHeaderSize;
  // The position is restored whether or not the read was whole.
  stream->Seek(pos);
  return whole && std::memcmp(header, kMagic, sizeof kMagic) == 0;
}
