/*
 * Implements the decoder kernels declared in predictive_decoder.h and their slot table. A
 * least-significant-first bit reader feeds gamma and Rice code readers, and one template decodes
 * the run/value stream in three forms that differ by where values go and whether zero runs are
 * written. Filter lines go through a table of 32 block decoders, one instantiation per type byte,
 * with left and upper-left predictors carried from block to block. The slide decoder shares its
 * 4096-byte window with the caller across calls through the position it returns.
 * SelectDecoderSlots changes only the byte-form value slot.
 */
#include "raster/predictive_decoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "raster/blend_tables.h"
#include "raster/pixel_kernels.h"

namespace {

// Bits least significant first from a stream of known length. Bytes past the end read as 0;
// consuming a bit past the end sets the error flag. Peeking the 32-bit window may reach past
// the end without harm: a well-formed stream's last field can end in its last byte.
class BitReader {
 public:
  // The length in bits is computed in 64 bits so 8 * INT32_MAX cannot overflow; a length of 0 or
  // less gives an empty stream whose every byte reads 0.
  BitReader(const std::uint8_t* data, std::int32_t length)
      : data_(data), bits_(length > 0 ? 8 * static_cast<std::uint64_t>(length) : 0) {}

  bool Failed() const { return failed_; }
  std::uint32_t Byte(std::uint64_t index) const {
    return index < bits_ / 8 ? data_[index] : 0u;
  }
  // The 32 bits from the current byte, shifted down to the current bit.
  std::uint32_t Window() const {
    // Assembles four bytes little-endian and shifts out the bits already consumed, so only 32 -
    // (pos_ % 8), at least 25, bits are meaningful; hence the n <= 25 limit of Bits. Example: pos_
    // = 13 reads bytes 1..4 and shifts by 5.
    const std::uint64_t at = pos_ / 8;
    const std::uint32_t w = Byte(at) | Byte(at + 1) << 8 | Byte(at + 2) << 16 | Byte(at + 3) << 24;
    return w >> (pos_ % 8);
  }
  // n <= 25: the field fits the window.
  std::uint32_t Bits(int n) {
    const std::uint32_t v = n == 0 ? 0 : Window() & ((1u << n) - 1);
    Skip(static_cast<std::uint64_t>(n));
    return v;
  }
  void Skip(std::uint64_t n) {
    pos_ += n;
    // Landing exactly on the end is allowed, so a field ending in the last byte succeeds; only
    // passing it fails.
    if (pos_ > bits_) failed_ = true;
  }
  // The escape of a value prefix: the byte 4 places on, continuing at the byte after it.
  std::uint32_t EscapeByte() {
    // The current bit offset is dropped: from pos_ = 19 (byte 2) the value is byte 6 and reading
    // continues at bit 56.
    const std::uint64_t at = pos_ / 8;
    pos_ = 8 * (at + 5);
    if (pos_ > bits_) failed_ = true;
    return Byte(at + 4);
  }

 private:
  const std::uint8_t* data_;
  std::uint64_t bits_;
  std::uint64_t pos_ = 0;
  bool failed_ = false;
};

// Caps a gamma prefix so that Bits(zeros) stays within its 25-bit limit and 1u << zeros cannot
// overflow.
constexpr int kMaxGammaZeros = 24;
constexpr std::uint32_t kAccumulatorRows = 1024;

// A run length; 0 when its code has more than 24 leading zeros (or none in the window).
std::uint32_t ReadGamma(BitReader& r) {
  const std::uint32_t w = r.Window();
  // A window without a one bit means the prefix is too long to see; it also keeps __builtin_ctz
  // away from 0, where its result is undefined.
  if (w == 0) return 0;
  const int zeros = __builtin_ctz(w);
  if (zeros > kMaxGammaZeros) return 0;
  r.Skip(static_cast<std::uint64_t>(zeros) + 1);
  // Example: bits 0, 0, 1, 1, 0 in stream order give w ending in 0b1100, zeros = 2, skip 3, then x
  // = 1, so the run length is 4 + 1 = 5.
  return (1u << zeros) + r.Bits(zeros);
}

std::uint32_t ReadRice(BitReader& r, int k) {
  const std::uint32_t w = r.Window();
  std::uint32_t m;
  if (w == 0) {
    m = r.EscapeByte();
  } else {
    m = static_cast<std::uint32_t>(__builtin_ctz(w));
    r.Skip(m + 1);
  }
  // Example: k = 2, m = 3, x = 1 gives e = 13; an escaped m of up to 255 still fits after the
  // shift since k comes from a byte table.
  return m << k | r.Bits(k);
}

// Writes value index i: a whole word, or one byte of every fourth.
struct WordOut {
  std::uint32_t* out;
  // The byte is widened, so the upper three bytes of the word become 0.
  void Put(std::int64_t i, std::uint8_t v) const { out[i] = v; }
};
struct ByteOut {
  std::uint8_t* out;
  // Stride 4: value i lands in the same byte of word i.
  void Put(std::int64_t i, std::uint8_t v) const { out[4 * i] = v; }
};

template <bool kWriteZeroRuns, typename Out>
bool DecodeValues(Out out, std::int32_t count, const std::uint8_t* stream, std::int32_t length) {
  // Nothing is read for an empty request, so even an empty stream succeeds.
  if (count <= 0) return true;
  BitReader r(stream, length);
  bool values = r.Bits(1) != 0;
  // a selects the table row and group the column; group counts 3 down to 0 so that a is halved
  // after every fourth value of a values run.
  std::uint32_t a = 0;
  int group = 3;
  std::int64_t done = 0;
  const std::uint8_t* lengths = GolombLengthTable();
  while (done < count) {
    const std::uint32_t n = ReadGamma(r);
    // A gamma code never yields 0, so 0 here means an over-long prefix; either that or a read past
    // the end makes the stream malformed.
    if (n == 0 || r.Failed()) return false;
    // A run longer than what remains is cut: done = 8, count = 10, n = 5 gives end = 10.
    const std::int64_t end = std::min<std::int64_t>(count, done + n);
    if (!values) {
      if (kWriteZeroRuns)
        for (std::int64_t i = done; i < end; ++i) out.Put(i, 0);
      done = end;
    } else {
      for (; done < end; ++done) {
        // k is taken from the accumulator state before this value updates it; the check below
        // keeps a under 1024, so the index stays below 4096.
        const std::uint32_t e = ReadRice(r, lengths[a * 4 + static_cast<std::uint32_t>(group)]);
        if (r.Failed()) return false;
        // e = 0 gives 0xFF (-1), e = 1 gives 1, e = 2 gives 0xFE (-2), e = 3 gives 2; a zero
        // difference cannot be coded here and comes only from zero runs.
        out.Put(done, static_cast<std::uint8_t>(e & 1 ? (e + 1) / 2 : ~(e / 2)));
        // Example: e = 13 adds 6 to the accumulator.
        a += e / 2;
        if (a >= kAccumulatorRows) return false;
        if (--group < 0) a /= 2, group = 3;
      }
    }
    values = !values;
  }
  return true;
}

inline std::uint32_t AddBytes(std::uint32_t a, std::uint32_t b) {
  // Per-byte addition modulo 256: the low seven bits of each byte are summed without reaching the
  // next byte, and the top bits are restored by exclusive or. Example: 0xFF + 0x01 gives 0x80 ^
  // 0x80 = 0x00 in that byte.
  return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}

// Per byte (a + b + 1) >> 1.
inline std::uint32_t AverageUp(std::uint32_t a, std::uint32_t b) {
  // The mask stops the shifted bit of one byte from entering the byte below. Example: 3 and 4 give
  // 7 - 3 = 4 = (3 + 4 + 1) >> 1.
  return (a | b) - ((a ^ b) >> 1 & 0x7F7F7F7Fu);
}

// The colour transforms: blue, green and red from d0, d1, d2; alpha is d3 in all of them.
template <int kTransform>
inline std::uint32_t Transform(std::uint32_t d) {
  const std::uint32_t d0 = d & 255, d1 = d >> 8 & 255, d2 = d >> 16 & 255;
  std::uint32_t b = d0, g = d1, r = d2;
  switch (kTransform) {
    case 0: break;
    case 1: b = d0 + d1, r = d2 + d1; break;
    case 2: g = d0 + d1, r = d0 + d1 + d2; break;
    case 3: b = d0 + d1 + d2, g = d1 + d2; break;
    case 4: b = d0 + d2, g = d0 + d1 + d2, r = d0 + d1 + 2 * d2; break;
    case 5: b = d0 + d2, g = d0 + d1 + d2; break;
    case 6: b = d0 + d1; break;
    case 7: g = d0 + d1; break;
    case 8: r = d1 + d2; break;
    case 9: b = 2 * d0 + d1 + d2, g = d0 + d1 + d2, r = d0 + d2; break;
    case 10: b = d0 + d2, g = d1 + d2; break;
    case 11: g = d0 + d1, r = d0 + d2; break;
    case 12: g = d0 + d1 + d2, r = d0 + d2; break;
    case 13: b = d0 + d1, g = d0 + 2 * d1 + d2, r = d0 + d1 + d2; break;
    case 14: b = d0 + d1 + d2, g = d1 + d2, r = d0 + d1 + 2 * d2; break;
    default: g = 2 * d0 + d1, r = 2 * d0 + d2; break;
  }
  // The sums are masked to a byte, so each channel is taken modulo 256; the template parameter
  // ranges over 0..15 and the default case is transform 15.
  return (b & 255) | (g & 255) << 8 | (r & 255) << 16 | (d & 0xFF000000u);
}

struct Predictors {
  // Kept across blocks so the first pixel of a block is predicted from the last pixel of the one
  // before.
  std::uint32_t left, upperLeft;
};

// One block of one filter type: a tight loop per type.
template <int kType>
void DecodeBlock(const std::uint32_t* upper, std::uint32_t* current, std::int32_t h,
                 const std::uint32_t* words, std::int32_t step, Predictors& p) {
  for (std::int32_t x = 0; x < h; ++x, words += step) {
    const std::uint32_t up = upper[x];
    // The predictor choice is fixed per instantiation, keeping the loop free of branches on the
    // type.
    const std::uint32_t prediction =
        kType & 1 ? AverageUp(up, p.left) : MedPredict(up, p.left, p.upperLeft);
    const std::uint32_t pixel = AddBytes(prediction, Transform<(kType >> 1)>(*words));
    current[x] = pixel;
    p.upperLeft = up;
    p.left = pixel;
  }
}

using DecodeBlockFn = void (*)(const std::uint32_t*, std::uint32_t*, std::int32_t,
                               const std::uint32_t*, std::int32_t, Predictors&);

template <int... kTypes>
constexpr auto BlockDecoders(std::integer_sequence<int, kTypes...>) {
  return std::array<DecodeBlockFn, sizeof...(kTypes)>{&DecodeBlock<kTypes>...};
}

template <bool kFour>
void ComposePlanes(std::uint32_t* out, const std::uint32_t* upper,
                   const std::uint8_t* const* planes, std::int32_t count) {
  // Running sums along the row, each kept modulo 256 by the masking below; green is added into
  // blue and red before they accumulate.
  std::uint32_t sb = 0, sg = 0, sr = 0, sa = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t g = planes[1][i];
    sb += planes[0][i] + g;
    sg += g;
    sr += planes[2][i] + g;
    if (kFour) sa += planes[3][i];
    const std::uint32_t sums = (sb & 255) | (sg & 255) << 8 | (sr & 255) << 16 | (sa & 255) << 24;
    const std::uint32_t pixel = AddBytes(upper[i], sums);
    // With three planes sa stays 0, so the sum leaves the upper row's alpha unchanged and the OR
    // then forces it to 255.
    out[i] = kFour ? pixel : pixel | 0xFF000000u;
  }
}

}  // namespace

std::int32_t SlideDecode(std::uint8_t* out, std::int32_t capacity, const std::uint8_t* in,
                         std::int32_t length, std::uint8_t* window, std::int32_t position,
                         std::int32_t* written) {
  // The window position is taken modulo 4096, so any position, even a negative one, names a window
  // byte.
  std::uint32_t pos = static_cast<std::uint32_t>(position) & 4095;
  std::int32_t ip = 0, op = 0;
  auto put = [&](std::uint8_t c) {
    // Every output byte also goes into the window, so a later copy in this call or the next one
    // can repeat it.
    out[op++] = c;
    window[pos] = c;
    pos = (pos + 1) & 4095;
  };
  bool room = true;
  while (room && ip < length) {
    const std::uint32_t flags = in[ip++];
    // The inner loop also ends when the input runs out, so a trailing flag byte with no tokens is
    // simply consumed.
    for (int bit = 0; bit < 8 && ip < length; ++bit) {
      if (!(flags >> bit & 1)) {
        // A literal with no room left stops before consuming its byte.
        if (op >= capacity) {
          room = false;
          break;
        }
        put(in[ip++]);
        continue;
      }
      if (length - ip < 2) {  // a copy cut short by the end of the input
        room = false;
        break;
      }
      const std::uint32_t b0 = in[ip], b1 = in[ip + 1];
      // The high nibble gives 3..18; 18 (nibble 15) takes an extension byte, giving at most 18 +
      // 255 = 273 bytes.
      std::int32_t n = static_cast<std::int32_t>(b1 >> 4) + 3;
      ip += 2;
      if (n == 18) {
        if (ip >= length) {
          room = false;
          break;
        }
        n += in[ip++];
      }
      std::uint32_t from = b0 + (b1 & 15) * 256;
      // The source position wraps at 4096 like the write position; a copy cut by the capacity
      // writes what fits and ends the call with the rest of that copy dropped.
      for (; n > 0 && op < capacity; --n, from = (from + 1) & 4095) put(window[from]);
      if (n > 0) {
        room = false;
        break;
      }
    }
  }
  if (written) *written = op;
  // The position after the last byte written, to be passed to the next call sharing this window.
  return static_cast<std::int32_t>(pos);
}

bool GolombDecodeValues(std::uint32_t* out, std::int32_t count, const std::uint8_t* stream,
                        std::int32_t length) {
  return DecodeValues<true>(WordOut{out}, count, stream, length);
}

bool GolombDecodeValues2(std::uint8_t* out, std::int32_t count, const std::uint8_t* stream,
                         std::int32_t length) {
  return DecodeValues<true>(ByteOut{out}, count, stream, length);
}

bool GolombDecodeValuesScan2(std::uint8_t* out, std::int32_t count, const std::uint8_t* stream,
                             std::int32_t length) {
  return DecodeValues<false>(ByteOut{out}, count, stream, length);
}

std::uint32_t MedPredict(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  // Example byte: x = 10, y = 20, z = 25 gives 10; z = 15 gives 10 + 20 - 15 = 15. When z lies
  // between the two, the result lies between them too, so no byte carries into the next.
  std::uint32_t out = 0;
  for (int k = 0; k < 32; k += 8) {
    const std::uint32_t x = a >> k & 255, y = b >> k & 255, z = c >> k & 255;
    const std::uint32_t lo = std::min(x, y), hi = std::max(x, y);
    out |= (z > hi ? lo : z < lo ? hi : x + y - z) << k;
  }
  return out;
}

void DecodeFilterLine(const std::uint32_t* upper, std::uint32_t* current, std::int32_t width,
                      std::int32_t start, std::int32_t end, const std::uint8_t* types,
                      std::int32_t typesLength, std::int32_t stride,
                      const std::uint32_t* differences, std::int32_t differencesLength,
                      std::uint32_t initial, std::int32_t oddOffset, std::int32_t direction) {
  static constexpr auto kDecoders = BlockDecoders(std::make_integer_sequence<int, 32>());
  // A row of no width or a negative start leaves current untouched.
  if (width <= 0 || start < 0) return;
  // ceil(width / 8) blocks per row: width 20 gives 3 blocks, the last of 4 pixels.
  end = std::min({end, (width - 1) / 8 + 1, typesLength});
  if (start >= end) return;
  Predictors p{initial, initial};
  // Resuming at a later block needs the pixel before it already decoded in current and present in
  // upper.
  if (start > 0) p = {current[8 * start - 1], upper[8 * start - 1]};
  const bool forward = (direction & 1) != 0;
  for (std::int32_t j = start; j < end; ++j) {
    const std::int32_t x = 8 * j, h = std::min(8, width - x);
    // Backward blocks start at their last word: j = 2, stride 8, h = 8 gives first = 23, walking
    // down to 16.
    std::int64_t first = static_cast<std::int64_t>(j) * stride + (forward ? 0 : h - 1);
    if (j & 1) first += static_cast<std::int64_t>(oddOffset) * h;
    const std::int64_t lowest = forward ? first : first - (h - 1);
    const std::uint8_t type = types[j];
    // Computed in 64 bits so large strides or offsets cannot wrap; returning leaves this and later
    // blocks of current untouched.
    if (type > 31 || lowest < 0 || lowest + h > differencesLength) return;
    kDecoders[type](upper + x, current + x, h, differences + first, forward ? 1 : -1, p);
  }
}

void DecodeFilterLineEntry(const std::uint32_t* upper, std::uint32_t* current, std::int32_t width,
                           std::int32_t blockCount, const std::uint8_t* types,
                           std::int32_t typesLength, std::int32_t stride,
                           const std::uint32_t* differences, std::int32_t differencesLength,
                           std::uint32_t initial, std::int32_t oddOffset, std::int32_t direction) {
  // Goes through the installed table rather than calling DecodeFilterLine directly, so it needs
  // InitPixelLibrary to have run.
  PixelKernels().decoder.filterLine(upper, current, width, 0, blockCount, types, typesLength,
                                    stride, differences, differencesLength, initial, oddOffset,
                                    direction);
}

void ComposeColorPlanes(std::uint32_t* out, const std::uint32_t* upper,
                        const std::uint8_t* const* planes, std::int32_t count) {
  ComposePlanes<false>(out, upper, planes, count);
}

void ComposeColorPlanes2(std::uint32_t* out, const std::uint32_t* upper,
                         const std::uint8_t* const* planes, std::int32_t count) {
  ComposePlanes<true>(out, upper, planes, count);
}

const DecoderKernels& PortableDecoderKernels() {
  // Built on first use, in the field order of DecoderKernels.
  static const DecoderKernels k{ComposeColorPlanes, ComposeColorPlanes2, GolombDecodeValues,
                                GolombDecodeValues2, SlideDecode,        DecodeFilterLine,
                                DecodeFilterLineEntry};
  return k;
}

void FillDecoderSlots(PixelKernelSlots& slots) { slots.decoder = PortableDecoderKernels(); }

// Whatever the processor, the byte form's slot takes the scan version, which leaves the bytes
// of zero runs alone. Within their bounds the word form's and the slide decoder's second
// versions and the Mmx and Sse versions give exactly these results, so no other slot changes.
void SelectDecoderSlots(PixelKernelSlots& slots, const KernelSelection&) {
  slots.decoder.golombValues2 = GolombDecodeValuesScan2;
}
