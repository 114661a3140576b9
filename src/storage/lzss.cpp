#include "storage/lzss.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "storage/buffer.h"

namespace {

constexpr int kN = VeskLZSS::kRingSize;
constexpr int kF = VeskLZSS::kMaxMatch;
constexpr int kNil = kN;  // "no node" in the trees
constexpr int kStart = kN - kF;

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

static_assert(std::endian::native == std::endian::little, "word compares read little-endian");

std::uint64_t BigEndian64(const std::uint8_t* p) { return __builtin_bswap64(Load64(p)); }

}  // namespace

void VeskLZSS::InitTrees() {
  for (int i = kN + 1; i <= kN + 256; ++i) son_[i][1] = kNil;
  for (int i = 0; i < kN; ++i) dad_[i] = kNil;
}

// Hangs position r into the tree of its first byte and finds, on the way down, the longest
// earlier string matching the look-ahead at r. A node matching all 18 bytes is replaced by r:
// the newer position says the same and stays in the ring longer.
void VeskLZSS::InsertNode(int r) {
  const std::uint8_t* key = &ring_[r];
  unsigned p = kN + 1 + key[0];
  son_[r][0] = son_[r][1] = kNil;
  // The look-ahead after its first byte, as two big-endian words and a last byte: the order of
  // two strings is the order of these numbers, found without a branch on each byte.
  const std::uint64_t key_hi = BigEndian64(key + 1);
  const std::uint64_t key_lo = BigEndian64(key + 9);
  const unsigned key_last = key[17];
  int best = 0;
  unsigned best_position = static_cast<unsigned>(match_position_);
  unsigned right = 1;  // the key counts as greater than a tree's root
  // Both links of the node are read at once, before the comparison that picks one: the walk
  // then waits on one load a level, not two.
  std::uint32_t links = Links(p);
  for (;;) {
    const unsigned next = (links >> (16 * right)) & 0xFFFF;
    if (next == kNil) {
      son_[p][right] = static_cast<std::uint16_t>(r);
      dad_[r] = static_cast<std::uint16_t>(p);
      match_length_ = best;
      match_position_ = static_cast<int>(best_position);
      return;
    }
    p = next;
    links = Links(p);
    const std::uint8_t* node = &ring_[p];
    const std::uint64_t hi = BigEndian64(node + 1);
    const std::uint64_t lo = BigEndian64(node + 9);
    const unsigned last = node[17];
    right = (key_hi > hi) | ((key_hi == hi) & ((key_lo > lo) | ((key_lo == lo) & (key_last > last))));
    // The common length, 1 ... 18: the highest differing bit of the big-endian words marks the
    // first differing byte.
    int i;
    if (key_hi != hi) {
      i = 1 + (std::countl_zero(key_hi ^ hi) >> 3);
    } else if (key_lo != lo) {
      i = 9 + (std::countl_zero(key_lo ^ lo) >> 3);
    } else {
      i = key_last != last ? 17 : kF;
    }
    // Only a longer match replaces the best so far; a full one ends the walk.
    best_position = i > best ? p : best_position;
    best = i > best ? i : best;
    if (i == kF) break;
  }
  match_length_ = best;
  match_position_ = static_cast<int>(best_position);
  const unsigned up = dad_[p];
  dad_[r] = static_cast<std::uint16_t>(up);
  son_[r][0] = son_[p][0];
  son_[r][1] = son_[p][1];
  dad_[son_[p][0]] = static_cast<std::uint16_t>(r);
  dad_[son_[p][1]] = static_cast<std::uint16_t>(r);
  son_[up][son_[up][1] == p] = static_cast<std::uint16_t>(r);
  dad_[p] = kNil;
}

void VeskLZSS::DeleteNode(int p) {
  const unsigned up = dad_[p];
  if (up == kNil) return;
  unsigned q;
  if (son_[p][1] == kNil) {
    q = son_[p][0];
  } else if (son_[p][0] == kNil) {
    q = son_[p][1];
  } else {
    // The rightmost node of the left subtree takes p's place.
    q = son_[p][0];
    if (son_[q][1] != kNil) {
      do {
        q = son_[q][1];
      } while (son_[q][1] != kNil);
      son_[dad_[q]][1] = son_[q][0];
      dad_[son_[q][0]] = dad_[q];
      son_[q][0] = son_[p][0];
      dad_[son_[p][0]] = static_cast<std::uint16_t>(q);
    }
    son_[q][1] = son_[p][1];
    dad_[son_[p][1]] = static_cast<std::uint16_t>(q);
  }
  dad_[q] = static_cast<std::uint16_t>(up);
  son_[up][son_[up][1] == static_cast<unsigned>(p)] = static_cast<std::uint16_t>(q);
  dad_[p] = kNil;
}

std::int64_t VeskLZSS::Pack(const std::uint8_t* src, std::int32_t n, std::uint8_t* out,
                            std::int64_t max_size) {
  // The comparisons read ring bytes and the mirror before the input reaches them: zero them all
  // so the packed bytes depend on the input alone, not on what the object held before.
  std::memset(ring_, 0, sizeof ring_);
  std::memset(son_, 0, sizeof son_);
  std::memset(dad_, 0, sizeof dad_);
  match_position_ = match_length_ = 0;
  InitTrees();

  std::int64_t written = 0;
  std::uint8_t group[1 + 8 * 2];
  int group_len = 1;
  std::uint8_t mask = 1;
  group[0] = 0;
  auto flush = [&]() -> bool {
    if (written + group_len > max_size) return false;
    if (out) std::memcpy(out + written, group, static_cast<std::size_t>(group_len));
    written += group_len;
    return true;
  };

  std::int32_t next = 0;  // next source byte to enter the ring
  int s = 0;
  int r = kStart;
  int len = 0;
  for (; len < kF && next < n; ++len) ring_[r + len] = src[next++];
  if (len == 0) return -1;
  for (int i = 1; i <= kF; ++i) InsertNode(r - i);
  InsertNode(r);
  do {
    if (match_length_ > len) match_length_ = len;
    if (match_length_ <= kThreshold) {
      match_length_ = 1;
      group[0] |= mask;
      group[group_len++] = ring_[r];
    } else {
      group[group_len++] = static_cast<std::uint8_t>(match_position_);
      group[group_len++] = static_cast<std::uint8_t>(((match_position_ >> 4) & 0xF0) |
                                                     ((match_length_ - (kThreshold + 1)) ^ 0x0F));
    }
    mask = static_cast<std::uint8_t>(mask << 1);
    if (mask == 0) {
      if (!flush()) return -1;
      group[0] = 0;
      group_len = 1;
      mask = 1;
    }
    const int last_match_length = match_length_;
    int i = 0;
    for (; i < last_match_length && next < n; ++i) {
      DeleteNode(s);
      const std::uint8_t c = src[next++];
      ring_[s] = c;
      if (s < kF - 1) ring_[s + kN] = c;
      s = (s + 1) & (kN - 1);
      r = (r + 1) & (kN - 1);
      InsertNode(r);
    }
    while (i++ < last_match_length) {
      DeleteNode(s);
      s = (s + 1) & (kN - 1);
      r = (r + 1) & (kN - 1);
      if (--len) InsertNode(r);
    }
  } while (len > 0);
  if (group_len > 1 && !flush()) return -1;
  return written;
}

int VeskLZSS::Encode(const void* source, std::uint8_t** out, std::int32_t n,
                     std::int32_t* packed_size, bool write) {
  if (write && out) *out = nullptr;
  if (n < 1) return 1;
  std::uint8_t* block = write ? new std::uint8_t[2 * static_cast<std::size_t>(n)] : nullptr;
  const std::int64_t packed =
      Pack(static_cast<const std::uint8_t*>(source), n, block, 2 * std::int64_t{n} - 1);
  if (packed < 0) {
    delete[] block;
    return 1;
  }
  if (write && out) {
    *out = block;
  } else {
    delete[] block;
  }
  if (packed_size) *packed_size = static_cast<std::int32_t>(packed);
  return 0;
}

std::int32_t VeskLZSS::EncodedSize(const void* source, std::int32_t n) {
  if (n < 1) return 0;
  return static_cast<std::int32_t>(
      Pack(static_cast<const std::uint8_t*>(source), n, nullptr, std::int64_t{INT32_MAX}));
}

HRESULT VeskLZSS::EncodeInto(const void* source, std::int32_t n, std::uint8_t** buffer,
                             std::int32_t* capacity, bool allocate) {
  if (n < 1) return 1;
  if (!buffer || !capacity || *capacity < 0) return E_FAIL;
  if (allocate) {
    if (*capacity == 0) *capacity = static_cast<std::int32_t>(std::min<std::int64_t>(2 * std::int64_t{n}, INT32_MAX));
    *buffer = new std::uint8_t[static_cast<std::size_t>(*capacity)];
  }
  if (!*buffer) return E_FAIL;
  const std::int64_t packed = Pack(static_cast<const std::uint8_t*>(source), n, *buffer, *capacity);
  if (packed < 0) {
    if (allocate) {
      delete[] *buffer;
      *buffer = nullptr;
    }
    return E_FAIL;
  }
  *capacity = static_cast<std::int32_t>(packed);
  return S_OK;
}

// The ring is never built: output byte k was stored at ring position (kStart + k) mod 4096, so a
// match reads the output itself `dist` bytes back, and a byte before the output's start is one
// of the ring's initial zeros.
namespace {

// The most packed bytes of one group: a flag byte and eight matches.
constexpr std::ptrdiff_t kGroupIn = 1 + 8 * 2;

// How far back (1 ... 4096) ring position `position` lies from the byte about to be produced.
inline std::size_t Distance(std::size_t produced, unsigned position) {
  return ((kStart + produced - position - 1) & (kN - 1)) + 1;
}

// Copies a match byte by byte from the output itself; bytes before the output's start are
// zeros. Used where the fast copies would reach outside the rules: the first 4 KiB, and the
// last bytes of the output.
inline void CopyNearStart(std::uint8_t* out, std::size_t at, std::size_t dist, std::size_t len) {
  for (std::size_t k = 0; k < len; ++k, ++at) out[at] = at < dist ? 0 : out[at - dist];
}

}  // namespace

VeskLZSS::Run VeskLZSS::Unpack(const std::uint8_t* in, std::size_t in_size, std::uint8_t* out,
                               std::size_t cap, bool exact) {
  const std::uint8_t* ip = in;
  const std::uint8_t* const in_end = in + in_size;
  std::uint8_t* op = out;
  std::uint8_t* const out_end = out + cap;

  // Whole groups while a group's packed bytes are surely there and its output (at most 8
  // matches of 18) plus the stray bytes of the wide copies surely fits: no bounds checks.
  constexpr std::ptrdiff_t kGroupOut = 8 * kF + 8;
  while (in_end - ip >= kGroupIn && out_end - op >= kGroupOut) {
    unsigned flags = *ip++;
    if (flags == 0xFF) {
      std::memcpy(op, ip, 8);
      op += 8;
      ip += 8;
      continue;
    }
    for (int t = 0; t < 8; ++t, flags >>= 1) {
      if (flags & 1) {
        *op++ = *ip++;
        continue;
      }
      const unsigned b1 = ip[1];
      const unsigned position = ip[0] | (b1 & 0xF0) << 4;
      const std::size_t len = kF - (b1 & 0x0F);
      ip += 2;
      const std::size_t produced = static_cast<std::size_t>(op - out);
      const std::size_t dist = Distance(produced, position);
      if (dist >= len && dist <= produced) {
        // All source bytes precede the match: one 18-byte copy, read whole before it is
        // written, so the bytes past the match are scratch that the next tokens overwrite.
        const std::uint8_t* from = op - dist;
        const std::uint64_t w0 = Load64(from), w1 = Load64(from + 8);
        std::uint16_t w2;
        std::memcpy(&w2, from + 16, 2);
        std::memcpy(op, &w0, 8);
        std::memcpy(op + 8, &w1, 8);
        std::memcpy(op + 16, &w2, 2);
      } else if (dist > produced) {
        CopyNearStart(out, produced, dist, len);
      } else if (dist < 8) {
        // A period shorter than a word: the period is read once and spread over a word (the
        // multiplier puts copies of it side by side), which is stored at each multiple of the
        // period up to 8 bytes apart; nothing just stored is read back.
        static constexpr std::uint64_t kSpread[8] = {
            0, 0x0101010101010101, 0x0001000100010001, 0x0001000001000001,
            0x0000000100000001, 0x0000010000000001, 0x0001000000000001, 0x0100000000000001};
        static constexpr std::uint8_t kStep[8] = {0, 8, 8, 6, 8, 5, 6, 7};
        const std::uint64_t period = Load64(op - dist) & ((std::uint64_t{1} << (8 * dist)) - 1);
        const std::uint64_t word = period * kSpread[dist];
        const std::size_t step = kStep[dist];
        for (std::size_t k = 0; k < len; k += step) std::memcpy(op + k, &word, 8);
      } else {
        // Overlapping by 8 or more: each 8 bytes read were written before.
        for (std::size_t k = 0; k < len; k += 8) std::memcpy(op + k, op + k - dist, 8);
      }
      op += len;
    }
  }

  return Finish(in, ip, in_end, out, static_cast<std::size_t>(op - out), cap, exact);
}

VeskLZSS::Run VeskLZSS::Count(const std::uint8_t* in, std::size_t in_size) {
  const std::uint8_t* ip = in;
  const std::uint8_t* const in_end = in + in_size;
  std::size_t produced = 0;
  while (in_end - ip >= kGroupIn) {
    unsigned flags = *ip++;
    for (int t = 0; t < 8; ++t, flags >>= 1) {
      if (flags & 1) {
        ++ip;
        ++produced;
      } else {
        produced += kF - (ip[1] & 0x0F);
        ip += 2;
      }
    }
  }
  return Finish(in, ip, in_end, nullptr, produced, SIZE_MAX, false);
}

VeskLZSS::Run VeskLZSS::Finish(const std::uint8_t* in, const std::uint8_t* ip,
                               const std::uint8_t* in_end, std::uint8_t* out, std::size_t at,
                               std::size_t cap, bool exact) {
  Run run;
  unsigned flags = 0;
  for (;;) {
    if (exact && at == cap) {
      run.end = End::kDone;
      break;
    }
    bool fresh_flag = false;
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (ip == in_end) {
        run.end = End::kBoundary;
        break;
      }
      flags = *ip++ | 0xFF00u;
      fresh_flag = true;
    }
    if (ip == in_end) {
      run.end = fresh_flag ? End::kLoneFlag : End::kBoundary;
      break;
    }
    if (flags & 1) {
      if (at == cap) {
        run.end = End::kOverflow;
        break;
      }
      if (out) out[at] = *ip;
      ++ip;
      ++at;
      continue;
    }
    if (in_end - ip < 2) {
      ip = in_end;
      run.end = End::kCutMatch;
      break;
    }
    const unsigned b1 = ip[1];
    const unsigned position = ip[0] | (b1 & 0xF0) << 4;
    const std::size_t len = kF - (b1 & 0x0F);
    ip += 2;
    if (len > cap - at) {
      if (out) CopyNearStart(out, at, Distance(at, position), cap - at);
      at = cap;
      run.end = exact ? End::kDone : End::kOverflow;
      break;
    }
    if (out) CopyNearStart(out, at, Distance(at, position), len);
    at += len;
  }
  run.produced = static_cast<std::int64_t>(at);
  run.consumed = static_cast<std::size_t>(ip - in);
  return run;
}

HRESULT VeskLZSS::Decode(const void* packed, std::int32_t packed_limit, std::uint8_t** out,
                         std::int32_t unpacked, std::int32_t* used, bool allocate) {
  if (allocate && out) *out = nullptr;
  if (unpacked == 0) return 1;
  if (!out || unpacked < 0 || packed_limit < 1 || !packed) return E_FAIL;
  if (unpacked > MaxUnpackedSize(packed_limit)) return E_FAIL;
  if (allocate) *out = new std::uint8_t[static_cast<std::size_t>(unpacked)];
  if (!*out) return E_FAIL;
  const Run run = Unpack(static_cast<const std::uint8_t*>(packed),
                         static_cast<std::size_t>(packed_limit), *out,
                         static_cast<std::size_t>(unpacked), true);
  if (run.produced != unpacked) {
    if (allocate) {
      delete[] *out;
      *out = nullptr;
    }
    return E_FAIL;
  }
  if (used) *used = static_cast<std::int32_t>(run.consumed);
  return S_OK;
}

HRESULT VeskLZSS::DecodeTo(const void* packed, std::int32_t packed_limit, std::uint8_t** out,
                           std::int32_t unpacked, bool allocate) {
  return Decode(packed, packed_limit, out, unpacked, nullptr, allocate);
}

std::int32_t VeskLZSS::CountDecodedSize(const void* packed, std::int32_t packed_size) {
  if (!packed || packed_size < 1) return 0;
  const Run run = Count(static_cast<const std::uint8_t*>(packed), static_cast<std::size_t>(packed_size));
  if (run.end != End::kBoundary || run.produced > INT32_MAX) return 0;
  return static_cast<std::int32_t>(run.produced);
}

HRESULT VeskLZSS::DecodeCounted(const void* packed, std::int32_t packed_size, std::uint8_t** out,
                                std::int32_t* size, bool allocate) {
  if (!packed || !out || !size || packed_size < 1 || *size < 0) return E_FAIL;
  if (allocate) {
    *out = nullptr;
    if (*size == 0) *size = CountDecodedSize(packed, packed_size);
    if (*size == 0 || *size > MaxUnpackedSize(packed_size)) return E_FAIL;
    *out = new std::uint8_t[static_cast<std::size_t>(*size)];
  } else if (*size == 0 || !*out) {
    return E_FAIL;
  }
  const Run run = Unpack(static_cast<const std::uint8_t*>(packed),
                         static_cast<std::size_t>(packed_size), *out,
                         static_cast<std::size_t>(*size), false);
  if (run.end != End::kBoundary && run.end != End::kLoneFlag) {
    if (allocate) {
      delete[] *out;
      *out = nullptr;
    }
    return E_FAIL;
  }
  *size = static_cast<std::int32_t>(run.produced);
  return S_OK;
}

ref_ptr<IGBuffer> LZSSCompressToBuffer(const void* source, std::int32_t n) {
  ref_ptr<IGBuffer> result;
  if (n < 1) return result;
  VeskLZSS codec;
  std::int32_t size = codec.EncodedSize(source, n);
  ref_ptr<IGBuffer> buffer = CreateBuffer();
  if (!buffer || size < 1) return result;
  buffer->Alloc(static_cast<std::uint32_t>(size));
  auto* data = static_cast<std::uint8_t*>(buffer->GetData());
  if (codec.EncodeInto(source, n, &data, &size, false) != S_OK) return result;
  return buffer;
}

ref_ptr<IGBuffer> LZSSDecompressToBuffer(const void* packed, std::int32_t packed_size,
                                         std::int32_t unpacked) {
  ref_ptr<IGBuffer> result;
  if (!packed || packed_size < 1 || unpacked < 0) return result;
  VeskLZSS codec;
  if (unpacked == 0) unpacked = codec.CountDecodedSize(packed, packed_size);
  if (unpacked == 0 || unpacked > VeskLZSS::MaxUnpackedSize(packed_size)) return result;
  ref_ptr<IGBuffer> buffer = CreateBuffer();
  if (!buffer) return result;
  buffer->Alloc(static_cast<std::uint32_t>(unpacked));
  auto* data = static_cast<std::uint8_t*>(buffer->GetData());
  std::int32_t produced = unpacked;
  // A shorter result would leave bytes the caller takes for data undefined: the stored size
  // and the packed bytes disagree, so the block is damaged.
  if (codec.DecodeCounted(packed, packed_size, &data, &produced, false) != S_OK ||
      produced != unpacked)
    return result;
  return buffer;
}
