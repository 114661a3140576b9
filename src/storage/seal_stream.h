// The sealed container: a payload inverted byte by byte, LZSS-packed, behind a 16-byte header.
// It keeps the global save data and the string pools of compiled tables.
//
// Container, at the position where it is written:
//   0   16  header, with SealExchange applied (its own inverse)
//   16  ..  the payload, every byte inverted, then LZSS-packed (the packed size is not stored;
//           the reader learns it by decoding)
// Header before the exchange, 32-bit little-endian fields:
//   0  tag "VSEL" (never checked by the reader)
//   4  SealChecksum of the plain payload
//   8  a pseudo-random number 0..32767, not read back
//   12 payload size in bytes
//
// VeskSealStream is a memory stream whose content is loaded from and saved to such a container.
// Its content starts as 100 zero bytes, and every load starts over from exactly that, so after
// construction or a load it is never shorter than 100 bytes (only Clear empties it).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/mem_stream.h"

inline constexpr std::uint32_t kSealHeaderSize = 16;
inline constexpr std::uint32_t kSealMinimumContent = 100;
// Shared by writer and reader; changing it makes every existing container unreadable.
inline constexpr std::uint32_t kSealChecksumModulus = 251;

// The unsigned 32-bit wrapping sum of b[i] + (i mod kSealChecksumModulus).
std::uint32_t SealChecksum(const std::uint8_t* payload, std::size_t size);
// Exchanges the fixed byte pairs of a header in place; applying it twice restores the header.
void SealExchange(std::array<std::uint8_t, kSealHeaderSize>& header);

class VeskSealStream : public VeskMemStream {
 public:
  // Content: 100 zero bytes, position 0, not bound.
  VeskSealStream();
  // A bound stream saves its content to the bound path first.
  ~VeskSealStream() override;

  // Writes the content as a container at output's position and returns the bytes written; 0
  // for an empty content. Unbinds the stream and leaves its position at the end. A 1-byte
  // content cannot be packed: then only the header is written.
  std::int32_t SaveTo(IGStream* output);
  // Saves the container to a temporary file beside path and renames it over path, so a failed
  // write (a full disk) keeps the old file. Returns the bytes written, or 0 on any failure
  // (nothing written, the old file kept).
  std::int32_t SaveFile(const char* path);
  // Loads the container at input's position. On success the content is the payload (padded
  // with zeros to 100 bytes), the position 0, and input stands right after the container. On
  // failure (short header, damaged or cut packed data, a size the remaining bytes cannot
  // produce, a checksum mismatch) returns false with the content at 100 zero bytes.
  bool LoadFrom(IGStream* input);
  // Saves to a bound path first and unbinds. Then loads path; unless keep_unbound is set, a
  // successful load binds the path (a failed one does not, so the damaged file is not
  // overwritten later). A file that cannot be opened gives true without keep_unbound (nothing
  // loaded, nothing bound) and false with it.
  bool LoadFile(const char* path, bool keep_unbound);

  // The bound path, empty when not bound.
  const std::string& BoundPath() const { return bound_path_; }

 private:
  void ResetContent();
  // The whole content as a container; empty (and nothing changed) for an empty content.
  // Unbinds the stream and leaves its position at the end.
  std::vector<std::uint8_t> Container();

  std::string bound_path_;
};
