// The system's one compression codec: LZSS with a 4096-byte ring and matches of 3 to 18 bytes,
// found with binary search trees (the classic public-domain binary-tree encoder), except that
// the ring starts zero-filled, the length nibble of a match is stored inverted, and source and
// output are memory blocks.
//
// Packed format: groups of one flag byte and up to eight tokens. Flag bits, least significant
// first, describe the tokens: 1 a literal byte, 0 a match of two bytes b0 b1 with
//   ring position = b0 | (b1 & 0xF0) << 4     (absolute, not a distance)
//   length       = (~b1 & 0x0F) + 3           (0x0F means 3, 0x00 means 18)
// Every output byte is stored in the ring at the write position (starting at 4078), which then
// advances modulo 4096; a match copies byte by byte, so it may overlap what it produces. The
// last group may describe fewer than eight tokens; its unused flag bits are 0. Packed data has
// no header: callers store the unpacked (or packed) size themselves.
//
// Blocks the codec allocates are new[] arrays: free them with delete[] (or ref_ptr::ResetArray).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "storage/stream.h"

class VeskLZSS : public VeskObject {
 public:
  static constexpr int kRingSize = 4096;
  static constexpr int kMaxMatch = 18;
  // Matches of this length or shorter go out as literals.
  static constexpr int kThreshold = 2;
  // The most that `packed` packed bytes can ever unpack to: no token stands for more per byte
  // than a match (kMaxMatch bytes in two), and flag bytes stand for none. An unpacked size
  // claimed beyond it is damage, refused before anything is allocated.
  static constexpr std::int64_t MaxUnpackedSize(std::int64_t packed) { return packed * (kMaxMatch / 2); }

  VeskLZSS() = default;
  VeskLZSS(const VeskLZSS&) = delete;
  VeskLZSS& operator=(const VeskLZSS&) = delete;

  // Packs n bytes. With write set allocates a block of 2 * n bytes into *out and fills it;
  // without write only counts. Returns 0 and the packed size, or 1 when n < 1 or the packed size
  // would reach 2 * n (only a 1-byte source does); *out is then null.
  int Encode(const void* source, std::uint8_t** out, std::int32_t n, std::int32_t* packed_size,
             bool write);
  // The packed size of n bytes; 0 for n < 1.
  std::int32_t EncodedSize(const void* source, std::int32_t n);
  // Packs n bytes into *buffer of *capacity bytes; with allocate set the block is allocated
  // first (a capacity of 0 meaning 2 * n). Returns 0 with *capacity set to the packed size, 1 for
  // n < 1, or E_FAIL when the packed size would exceed the capacity (a block this call
  // allocated is then freed and *buffer cleared).
  HRESULT EncodeInto(const void* source, std::int32_t n, std::uint8_t** buffer,
                     std::int32_t* capacity, bool allocate);

  // Produces exactly `unpacked` bytes (into a new block when allocate is set, else into the
  // caller's block at *out) from packed data lying in a block of packed_limit bytes; the packed
  // data may end before the block does, and is never read past it. *used (optional) receives
  // the packed bytes consumed, including the whole token that produced the last byte.
  // Returns 0, 1 for an unpacked size of 0, or E_FAIL when the packed bytes run out first or
  // the unpacked size is negative or more than the block can produce (checked before any
  // allocation); a block allocated by a failed call is freed and *out cleared.
  HRESULT Decode(const void* packed, std::int32_t packed_limit, std::uint8_t** out,
                 std::int32_t unpacked, std::int32_t* used, bool allocate);
  // Decode without the consumed count.
  HRESULT DecodeTo(const void* packed, std::int32_t packed_limit, std::uint8_t** out,
                   std::int32_t unpacked, bool allocate);
  // The unpacked size of exactly packed_size bytes of packed data, found by decoding without
  // output; 0 for empty input, when the data ends inside a match or with a flag byte that has no
  // token after it, or when the size would not fit in 31 bits.
  std::int32_t CountDecodedSize(const void* packed, std::int32_t packed_size);
  // Decodes all packed_size bytes into *out of *size bytes, or with allocate set into a new
  // block of *size bytes (a *size of 0 counted first). Returns 0 with *size set to the bytes
  // produced; E_FAIL for packed_size < 1, for *size 0 without allocate, for a match cut off by
  // the end, for output beyond the block, and for an allocation size the packed bytes cannot
  // produce. A lone flag byte at the very end ends the data without error. Bytes of the block
  // past those produced may be overwritten.
  HRESULT DecodeCounted(const void* packed, std::int32_t packed_size, std::uint8_t** out,
                        std::int32_t* size, bool allocate);

 private:
  enum class End { kDone, kBoundary, kLoneFlag, kCutMatch, kOverflow };
  struct Run {
    std::int64_t produced = 0;
    std::size_t consumed = 0;
    End end = End::kDone;
  };

  // The encoder shared by the three entry points: writes to out (null to count only) and gives
  // up with -1 as soon as the packed size would pass max_size.
  std::int64_t Pack(const std::uint8_t* src, std::int32_t n, std::uint8_t* out,
                    std::int64_t max_size);
  void InitTrees();
  void InsertNode(int r);
  void DeleteNode(int p);
  // The two children of node p in one word: left in the low half, right in the high half.
  std::uint32_t Links(unsigned p) const {
    std::uint32_t both;
    std::memcpy(&both, son_[p], sizeof both);
    return both;
  }
  // The decoder shared by the decoding entry points: fills out[0 .. cap) from the packed bytes.
  // With `exact` it stops when out is full (inside a match if need be); otherwise it stops at
  // the end of the input, and output beyond cap ends it with kOverflow. Bytes of out past those
  // produced may be overwritten.
  static Run Unpack(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out,
                    std::size_t cap, bool exact);
  // The same walk without output: counts the bytes the input stands for.
  static Run Count(const std::uint8_t* in, std::size_t in_size);
  // The end of both walks, token by token with every bound checked, from a group boundary at
  // ip with `at` bytes produced; out null counts only.
  static Run Finish(const std::uint8_t* in, const std::uint8_t* ip, const std::uint8_t* in_end,
                    std::uint8_t* out, std::size_t at, std::size_t cap, bool exact);

  // The encoder's ring, its first 17 bytes mirrored after the end so that 18-byte comparisons
  // need no wrap. The decoder reads earlier output instead.
  std::uint8_t ring_[kRingSize + kMaxMatch - 1] = {};
  // Tree links of each ring position: children [0] left, [1] right, and parent; positions
  // kRingSize + 1 + c are the roots of the trees of first byte c, kRingSize is "none".
  std::uint16_t son_[kRingSize + 257][2] = {};
  std::uint16_t dad_[kRingSize + 1] = {};
  int match_position_ = 0;
  int match_length_ = 0;
};

// A new buffer (made through the registry) of exactly the packed size holding n packed bytes;
// empty for n < 1 or when no buffer can be made.
ref_ptr<IGBuffer> LZSSCompressToBuffer(const void* source, std::int32_t n);
// A new buffer of the unpacked size holding the unpacked bytes; the size is counted first when
// 0 is given. Empty when the data is damaged, when the packed bytes cannot produce the given
// size, or when they produce a different number of bytes than given.
ref_ptr<IGBuffer> LZSSDecompressToBuffer(const void* packed, std::int32_t packed_size,
                                         std::int32_t unpacked);
