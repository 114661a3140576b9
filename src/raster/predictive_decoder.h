// Kernels of the decoder of the block-predictive image format: the inner layers that turn a
// file's data into pixel rows. What the format stores around them (headers, sizes, the order
// of the layers, the first row) belongs to their caller.
//
// Every kernel is bounded by its arguments: it reads only the input length it is given and
// writes only the capacity it is given, whatever the data say. Malformed data end decoding
// early; what was decoded stays written and the rest of the output keeps its contents.
//
// Slide stream (SlideDecode): groups of a flag byte, whose bits (least significant first) each
// announce a literal byte (0) or a copy (1) of b0 b1 [b2]: window position b0 + (b1 & 15) *
// 256, length (b1 >> 4) + 3, or 18 + b2 when the high nibble is 15. Copies take bytes one at
// a time from the absolute window position, so a copy reaching its own output repeats it.
//
// Run/value stream (GolombDecodeValues*): bits least significant first. Bit 0 tells whether
// the first run holds zeros (0) or values (1); runs then alternate. A run length is an
// Elias-gamma code (L zero bits, a one, L bits x: 2^L + x), L at most 24. A value is a
// Golomb-Rice code with the parameter k = GolombLengthTable[a][i] of an adaptive accumulator a
// and a group counter i: m zero bits and a one (or, when the 32 bits from the current byte
// hold no one bit, m = the byte 4 places on, continuing at the byte after it), then k bits x;
// e = m * 2^k + x stands for the byte difference (e + 1) / 2 (e odd) or -(e / 2) - 1 (e
// even). After each value a += e / 2 and, every fourth value, a is halved; an accumulator of
// 1024 or more is refused. Reading past the stream's end gives zero bits and fails the call.
//
// Filter line (DecodeFilterLine): one row of pixels, block by block of 8, from difference
// words (bytes d0..d3 for blue, green, red, alpha). A block's type byte picks the predictor
// (bit 0: 0 the median edge predictor MedPredict(up, left, upper-left), 1 the rounded-up
// average of up and left) and one of 16 colour transforms of the difference (bits 1..4); the
// pixel is the prediction plus the transformed difference, byte by byte. A type above 31 ends
// the row there.
//
// Colour planes (ComposeColorPlanes*): one byte plane per channel difference; green is added
// to blue and red, the differences are summed along the row and the sums added to the row
// above. Three planes give alpha 255; the fourth plane sums into alpha.
#pragma once
#include <cstdint>

// Decodes the whole input (length bytes) through the caller's 4096-byte window, writing at
// most capacity bytes to out; returns the new window position. *written (when given) receives
// the bytes written. A token cut short by the input's end, or whose bytes do not fit the
// capacity, is decoded as far as both allow and ends the call.
using SlideDecodeFn = std::int32_t (*)(std::uint8_t* out, std::int32_t capacity,
                                       const std::uint8_t* in, std::int32_t length,
                                       std::uint8_t* window, std::int32_t position,
                                       std::int32_t* written);
// Decodes count values from length bytes of stream into count words (value in the low byte,
// the upper bytes 0); false when the stream is malformed (a run length code over 24 zero bits,
// an accumulator of 1024 or more, bits needed past its end). Runs are clamped to what remains
// of count.
using GolombDecodeValuesFn = bool (*)(std::uint32_t* out, std::int32_t count,
                                      const std::uint8_t* stream, std::int32_t length);
// The same into one byte of each word: out is the address of the first such byte, count bytes
// at a stride of 4 are written (out + 4 * (count - 1) is the last).
using GolombDecodeValues2Fn = bool (*)(std::uint8_t* out, std::int32_t count,
                                       const std::uint8_t* stream, std::int32_t length);
// Decodes blocks start .. end - 1 of a row of width pixels (upper and current rows hold width
// pixels). types holds typesLength bytes indexed by block number; block j's difference words
// begin at word j * stride of differences (differencesLength words), taken forward when bit 0
// of direction is set, else backward from the block's last word; odd blocks start oddOffset *
// (block width) words further. The end is clamped to the blocks of the row and the types; a
// block whose words lie outside the differences ends the row like a type above 31.
using DecodeFilterLineFn = void (*)(const std::uint32_t* upper, std::uint32_t* current,
                                    std::int32_t width, std::int32_t start, std::int32_t end,
                                    const std::uint8_t* types, std::int32_t typesLength,
                                    std::int32_t stride, const std::uint32_t* differences,
                                    std::int32_t differencesLength, std::uint32_t initial,
                                    std::int32_t oddOffset, std::int32_t direction);
// The whole row, blocks 0 .. blockCount - 1, through the DecodeFilterLine slot.
using DecodeFilterLineEntryFn = void (*)(const std::uint32_t* upper, std::uint32_t* current,
                                         std::int32_t width, std::int32_t blockCount,
                                         const std::uint8_t* types, std::int32_t typesLength,
                                         std::int32_t stride, const std::uint32_t* differences,
                                         std::int32_t differencesLength, std::uint32_t initial,
                                         std::int32_t oddOffset, std::int32_t direction);
// planes[0..2] (and planes[3]) each hold count bytes.
using ComposeColorPlanesFn = void (*)(std::uint32_t* out, const std::uint32_t* upper,
                                      const std::uint8_t* const* planes, std::int32_t count);

// The seven slots.
struct DecoderKernels {
  ComposeColorPlanesFn composePlanes;
  ComposeColorPlanesFn composePlanes2;
  GolombDecodeValuesFn golombValues;
  GolombDecodeValues2Fn golombValues2;
  SlideDecodeFn slideDecode;
  DecodeFilterLineFn filterLine;
  DecodeFilterLineEntryFn filterLineEntry;
};

std::int32_t SlideDecode(std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t,
                         std::uint8_t*, std::int32_t, std::int32_t*);
bool GolombDecodeValues(std::uint32_t*, std::int32_t, const std::uint8_t*, std::int32_t);
// The portable byte form writes 0 into the bytes of zero runs; the scan form, which start-up
// installs on every processor, leaves them as they are (0 when GolombDecodeValues has just
// written their words).
bool GolombDecodeValues2(std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t);
bool GolombDecodeValuesScan2(std::uint8_t*, std::int32_t, const std::uint8_t*, std::int32_t);
// Per byte: min(a, b) when c > max(a, b), max(a, b) when c < min(a, b), else a + b - c.
std::uint32_t MedPredict(std::uint32_t a, std::uint32_t b, std::uint32_t c);
void DecodeFilterLine(const std::uint32_t*, std::uint32_t*, std::int32_t, std::int32_t,
                      std::int32_t, const std::uint8_t*, std::int32_t, std::int32_t,
                      const std::uint32_t*, std::int32_t, std::uint32_t, std::int32_t,
                      std::int32_t);
void DecodeFilterLineEntry(const std::uint32_t*, std::uint32_t*, std::int32_t, std::int32_t,
                           const std::uint8_t*, std::int32_t, std::int32_t, const std::uint32_t*,
                           std::int32_t, std::uint32_t, std::int32_t, std::int32_t);
void ComposeColorPlanes(std::uint32_t*, const std::uint32_t*, const std::uint8_t* const*,
                        std::int32_t);
void ComposeColorPlanes2(std::uint32_t*, const std::uint32_t*, const std::uint8_t* const*,
                         std::int32_t);

const DecoderKernels& PortableDecoderKernels();
