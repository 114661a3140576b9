#include "raster/predictive_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "raster/blend_tables.h"
#include "raster/pixel_kernels.h"

namespace {

constexpr std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// --- Slide stream ---

struct Slide {
  std::vector<std::uint8_t> window = std::vector<std::uint8_t>(4096, 0);
  std::vector<std::uint8_t> out;
  std::int32_t position = 0, written = 0;
  void Run(const std::vector<std::uint8_t>& in, std::int32_t capacity = 1000) {
    out.assign(static_cast<std::size_t>(capacity) + 1, 0xEE);
    position = SlideDecode(out.data(), capacity, in.data(), static_cast<std::int32_t>(in.size()),
                           window.data(), position, &written);
    EXPECT_EQ(out.back(), 0xEE);  // the guard past the capacity
    out.resize(static_cast<std::size_t>(written));
  }
};

TEST(SlideDecode, Example) {
  Slide s;
  s.Run({0x02, 0x41, 0x00, 0x10});
  EXPECT_EQ(s.out, std::vector<std::uint8_t>(5, 0x41));
  EXPECT_EQ(s.position, 5);
}

TEST(SlideDecode, Copies) {
  struct Case {
    const char* what;
    std::int32_t position;
    std::vector<std::uint8_t> in;
    std::size_t produced;
    std::int32_t newPosition;
  } cases[] = {
      {"nibble 15 and extra 0 copy 18", 0, {0x01, 0x00, 0xF0, 0x00}, 18, 18},
      {"nibble 15 and extra 255 copy 273", 0, {0x01, 0x00, 0xF0, 0xFF}, 273, 273},
      {"shortest copy", 7, {0x01, 0x00, 0x00}, 3, 10},
      {"writes wrap", 4094, {0x01, 0x00, 0x10}, 4, 2},
  };
  for (const Case& c : cases) {
    Slide s;
    s.position = c.position;
    s.Run(c.in);
    EXPECT_EQ(s.out.size(), c.produced) << c.what;
    EXPECT_EQ(s.position, c.newPosition) << c.what;
  }
  // Reading at p while writing at p + 1 repeats the byte at p; reads wrap from 4095 to 0.
  Slide s;
  s.position = 4095;
  s.Run({0x02, 0x7A, 0xFF, 0x1F});  // a literal at 4095, then 4 bytes from 4095
  EXPECT_EQ(s.out, std::vector<std::uint8_t>(5, 0x7A));
  EXPECT_EQ(s.window[3], 0x7A);
  EXPECT_EQ(s.window[4], 0x00);
  EXPECT_EQ(s.position, 4);
  Slide r;
  r.window[10] = 9;
  r.position = 11;
  r.Run({0x01, 0x0A, 0x10});
  EXPECT_EQ(r.out, std::vector<std::uint8_t>(4, 9));
}

TEST(SlideDecode, Bounds) {
  // The capacity stops a copy part way and the call there.
  Slide s;
  s.Run({0x02, 0x41, 0x00, 0x10, 0x00, 0x42}, 3);
  EXPECT_EQ(s.out, std::vector<std::uint8_t>(3, 0x41));
  EXPECT_EQ(s.position, 3);
  // A copy cut short by the input's end reads nothing more.
  Slide t;
  t.Run({0x06, 0x41, 0x00, 0x10, 0x00});
  EXPECT_EQ(t.out.size(), 5u);
  Slide u;
  u.Run({0x01, 0x00, 0xF0});  // the extra length byte is missing
  EXPECT_TRUE(u.out.empty());
  // The window position is taken modulo the window.
  Slide v;
  v.position = 4096 + 3;
  v.Run({0x00, 0x55});
  EXPECT_EQ(v.window[3], 0x55);
  EXPECT_EQ(v.position, 4);
  Slide w;
  w.Run({}, 0);
  EXPECT_EQ(w.position, 0);
}

// --- Run/value stream ---

// Writes streams the way an encoder must, with the escape for long value prefixes.
class BitWriter {
 public:
  void Bit(unsigned b) {
    if (pos_ % 8 == 0) bytes.push_back(0);
    bytes.back() |= static_cast<std::uint8_t>((b & 1) << (pos_ % 8));
    ++pos_;
  }
  void Bits(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Bit(v >> i);
  }
  void Gamma(std::uint32_t n, int zeros = -1) {
    const int l = zeros >= 0 ? zeros : 31 - __builtin_clz(n);
    Bits(0, l);
    Bit(1);
    Bits(n - (1u << l), l);
  }
  void Rice(std::uint32_t e, int k) {
    const std::uint32_t m = e >> k;
    if (m >= 32 - pos_ % 8) {
      const std::size_t at = pos_ / 8;
      while (pos_ < 8 * (at + 4)) Bit(0);
      Bits(m, 8);
    } else {
      Bits(0, static_cast<int>(m));
      Bit(1);
    }
    Bits(e & ((1u << k) - 1), k);
  }
  std::vector<std::uint8_t> bytes;

 private:
  std::size_t pos_ = 0;
};

// Encodes a row of byte values as the decoder's adaptive code reads them.
std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& values) {
  BitWriter w;
  w.Bit(values.empty() || values[0] != 0);
  std::uint32_t a = 0;
  int group = 3;
  for (std::size_t i = 0; i < values.size();) {
    const bool zero = values[i] == 0;
    std::size_t j = i;
    while (j < values.size() && (values[j] == 0) == zero) ++j;
    w.Gamma(static_cast<std::uint32_t>(j - i));
    if (!zero)
      for (std::size_t v = i; v < j; ++v) {
        const int d = static_cast<std::int8_t>(values[v]);
        const std::uint32_t e = static_cast<std::uint32_t>(d > 0 ? 2 * d - 1 : -2 * d - 2);
        w.Rice(e, GolombLengthTable()[a * 4 + static_cast<std::uint32_t>(group)]);
        a += e / 2;
        if (--group < 0) a /= 2, group = 3;
      }
    i = j;
  }
  return w.bytes;
}

std::vector<std::uint32_t> Words(const std::vector<std::uint8_t>& stream, std::int32_t count,
                                 bool* ok = nullptr) {
  std::vector<std::uint32_t> out(static_cast<std::size_t>(count) + 1, 0xABABABAB);
  const bool good =
      GolombDecodeValues(out.data(), count, stream.data(), static_cast<std::int32_t>(stream.size()));
  if (ok) *ok = good;
  EXPECT_EQ(out.back(), 0xABABABABu);
  out.pop_back();
  return out;
}

TEST(GolombDecodeValues, Examples) {
  InitPixelLibrary();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> stream;
    std::vector<std::uint32_t> want;
  } cases[] = {
      {"zero run then values", {0x24, 0x03}, {0, 0, 1, 255}},
      {"one zero", {0x02}, {0}},
      {"escape prefix", {0x03, 0x00, 0x00, 0x00, 0x6E}, {200}},
      {"values first, e = 0", {0x07}, {255}},
  };
  for (const Case& c : cases) {
    bool ok = false;
    EXPECT_EQ(Words(c.stream, static_cast<std::int32_t>(c.want.size()), &ok), c.want) << c.what;
    EXPECT_TRUE(ok) << c.what;
  }
}

TEST(GolombDecodeValues, RoundTrip) {
  InitPixelLibrary();
  std::mt19937 rng(17);
  for (int n = 0; n < 40; ++n) {
    std::vector<std::uint8_t> values(1 + rng() % 300);
    for (auto& v : values) {
      const unsigned pick = rng() % 10;
      v = pick < 4 ? 0 : pick < 8 ? static_cast<std::uint8_t>(rng() % 7 - 3) : static_cast<std::uint8_t>(rng());
    }
    const std::vector<std::uint8_t> stream = Encode(values);
    bool ok = false;
    const std::vector<std::uint32_t> words = Words(stream, static_cast<std::int32_t>(values.size()), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(std::vector<std::uint32_t>(values.begin(), values.end()), words);
    // The byte forms fill one byte of each word; the scan form leaves zero runs alone.
    std::vector<std::uint8_t> bytes(4 * values.size(), 0x11), scan(4 * values.size(), 0x11);
    ASSERT_TRUE(GolombDecodeValues2(bytes.data() + 2, static_cast<std::int32_t>(values.size()),
                                    stream.data(), static_cast<std::int32_t>(stream.size())));
    ASSERT_TRUE(GolombDecodeValuesScan2(scan.data() + 2, static_cast<std::int32_t>(values.size()),
                                        stream.data(), static_cast<std::int32_t>(stream.size())));
    for (std::size_t i = 0; i < values.size(); ++i) {
      ASSERT_EQ(bytes[4 * i + 2], values[i]);
      ASSERT_EQ(scan[4 * i + 2], values[i] == 0 ? 0x11 : values[i]);
      ASSERT_EQ(bytes[4 * i + 1], 0x11);
    }
  }
}

// Three values in one run and one in the next complete a group, so the accumulator is halved.
TEST(GolombDecodeValues, GroupsCountAcrossRuns) {
  InitPixelLibrary();
  const std::vector<std::uint8_t> values = {100, 100, 100, 0, 100, 100};
  bool ok = false;
  const std::vector<std::uint32_t> words = Words(Encode(values), 6, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(words, (std::vector<std::uint32_t>{100, 100, 100, 0, 100, 100}));
  // The same values coded with the accumulator never halved decode differently.
  BitWriter w;
  w.Bit(1);
  w.Gamma(3);
  std::uint32_t a = 0;
  const int groups[] = {3, 2, 1, 0, 3};
  for (int v = 0; v < 3; ++v, a += 99) w.Rice(199, GolombLengthTable()[a * 4 + groups[v]]);
  w.Gamma(1);
  w.Gamma(2);
  for (int v = 3; v < 5; ++v, a += 99) w.Rice(199, GolombLengthTable()[a * 4 + groups[v]]);
  EXPECT_NE(Words(w.bytes, 6), words);
}

TEST(GolombDecodeValues, Malformed) {
  InitPixelLibrary();
  {
    BitWriter w;  // a run length code of 25 zero bits
    w.Bit(0);
    w.Gamma((1u << 25) + 1, 25);
    bool ok = true;
    EXPECT_EQ(Words(w.bytes, 2, &ok), (std::vector<std::uint32_t>{0xABABABAB, 0xABABABAB}));
    EXPECT_FALSE(ok);
  }
  {
    BitWriter w;  // 24 zero bits still decode
    w.Bit(0);
    w.Gamma(1u << 24, 24);
    bool ok = false;
    EXPECT_EQ(Words(w.bytes, 3, &ok), std::vector<std::uint32_t>(3, 0));
    EXPECT_TRUE(ok);
  }
  {
    BitWriter w;  // an accumulator pushed past 1023
    w.Bit(1);
    w.Gamma(2);
    w.Rice(255, 0);
    const int k = GolombLengthTable()[127 * 4 + 2];
    w.Rice(255u << k, k);
    bool ok = true;
    const std::vector<std::uint32_t> words = Words(w.bytes, 2, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(words[0], 128u);
  }
  {
    // Runs that claim more than count are cut at count.
    BitWriter w;
    w.Bit(1);
    w.Gamma(6);
    for (int i = 0; i < 6; ++i) w.Rice(1, 0);
    bool ok = false;
    EXPECT_EQ(Words(w.bytes, 2, &ok), (std::vector<std::uint32_t>{1, 1}));
    EXPECT_TRUE(ok);
  }
  // A stream too short for count: zero bits past its end, and a failure.
  bool ok = true;
  Words({0x24, 0x03}, 9, &ok);
  EXPECT_FALSE(ok);
  Words({}, 1, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(GolombDecodeValues(nullptr, 0, nullptr, 0));
}

// --- Filter lines ---

TEST(MedPredict, Cases) {
  struct Case {
    std::uint32_t a, b, c, want;
  } cases[] = {
      {0x10, 0x30, 0x30, 0x10},  // c = max gives min
      {0x10, 0x30, 0x40, 0x10},
      {0x10, 0x30, 0x05, 0x30},
      {0x10, 0x30, 0x20, 0x20},
      {0x77, 0x77, 0x00, 0x77},
      {0x77, 0x77, 0xFF, 0x77},
      {0x10203050, 0x10253243, 0x10203040, 0x10253250},
  };
  for (const Case& c : cases) EXPECT_EQ(MedPredict(c.a, c.b, c.c), c.want) << std::hex << c.a;
}

struct Line {
  std::vector<std::uint32_t> upper, current;
  void Decode(std::int32_t start, std::int32_t end, const std::vector<std::uint8_t>& types,
              const std::vector<std::uint32_t>& diffs, std::int32_t stride, std::int32_t odd,
              std::int32_t direction, std::uint32_t initial = 0) {
    const auto width = static_cast<std::int32_t>(upper.size());
    current.push_back(0xC0FFEE00);
    DecodeFilterLine(upper.data(), current.data(), width, start, end, types.data(),
                     static_cast<std::int32_t>(types.size()), stride, diffs.data(),
                     static_cast<std::int32_t>(diffs.size()), initial, odd, direction);
    EXPECT_EQ(current.back(), 0xC0FFEE00u);
    current.pop_back();
  }
};

TEST(DecodeFilterLine, Example) {
  Line l{{Argb(0x10, 0x20, 0x30, 0x40), Argb(0x10, 0x20, 0x30, 0x50)}, {0, 0}};
  l.Decode(0, 1, {2}, {0x00030201, 0x00000001}, 8, 0, 1);
  EXPECT_EQ(l.current, (std::vector<std::uint32_t>{Argb(0x10, 0x25, 0x32, 0x43),
                                                   Argb(0x10, 0x25, 0x32, 0x51)}));
}

TEST(DecodeFilterLine, Transforms) {
  // Differences d0..d3 = 1, 2, 3, 4 over a zero prediction: each transform's blue, green, red.
  const std::uint32_t want[16][3] = {{1, 2, 3}, {3, 2, 5}, {1, 3, 6}, {6, 5, 3},
                                     {4, 6, 9}, {4, 6, 3}, {3, 2, 3}, {1, 3, 3},
                                     {1, 2, 5}, {7, 6, 4}, {4, 5, 3}, {1, 3, 4},
                                     {1, 6, 4}, {3, 8, 6}, {6, 5, 9}, {1, 4, 5}};
  for (int t = 0; t < 16; ++t) {
    Line l{{0}, {0}};
    l.Decode(0, 1, {static_cast<std::uint8_t>(2 * t)}, {0x04030201}, 8, 0, 1);
    EXPECT_EQ(l.current[0], Argb(4, want[t][2], want[t][1], want[t][0])) << t;
  }
  // The average predictor rounds up: up 1 and left 2 give 2.
  Line avg{{1}, {0}};
  avg.Decode(0, 1, {1}, {0}, 8, 0, 1, 2);
  EXPECT_EQ(avg.current[0], 2u);
}

TEST(DecodeFilterLine, BlocksAndBounds) {
  std::vector<std::uint32_t> diffs(32);
  for (std::uint32_t i = 0; i < 32; ++i) diffs[i] = i + 1;
  const std::vector<std::uint32_t> zeros(9, 0);
  // Width 9: the second block has one pixel, whose backward difference is its block's first
  // word. Type 0 with zero rows: each pixel is the running sum of its differences.
  Line back{zeros, std::vector<std::uint32_t>(9, 0)};
  back.Decode(0, 2, {0, 0}, diffs, 8, 0, 0);
  EXPECT_EQ(back.current[0], 8u);  // first pixel takes word 7 backward
  EXPECT_EQ(back.current[8], 36u + 9u);
  // Odd blocks start odd-offset block widths further on.
  Line odd{zeros, std::vector<std::uint32_t>(9, 0)};
  odd.Decode(0, 2, {1, 1}, diffs, 8, 2, 1);
  EXPECT_EQ(odd.current[8], ((odd.current[7] + 1) >> 1) + diffs[8 + 2]);
  // Start block 1 takes its left and upper-left pixels from pixel 7.
  Line mid{std::vector<std::uint32_t>(16, 0), std::vector<std::uint32_t>(16, 0)};
  mid.current[7] = 0x05;
  mid.Decode(1, 2, {0, 0}, diffs, 8, 0, 1);
  EXPECT_EQ(mid.current[8], 0x05u + 9u);
  // A type above 31 leaves its block and every later one untouched.
  Line stop{std::vector<std::uint32_t>(24, 0), std::vector<std::uint32_t>(24, 0x77)};
  stop.Decode(0, 3, {0, 32, 0}, diffs, 8, 0, 1);
  EXPECT_EQ(stop.current[7], 36u);
  EXPECT_EQ(stop.current[8], 0x77u);
  EXPECT_EQ(stop.current[23], 0x77u);
  // Ends beyond the row or the types are clamped; differences too short end the row there.
  Line clamp{zeros, std::vector<std::uint32_t>(9, 0x77)};
  clamp.Decode(0, 99, {0, 0, 0, 0}, diffs, 8, 0, 1);
  EXPECT_EQ(clamp.current[8], 45u);
  Line shortDiffs{zeros, std::vector<std::uint32_t>(9, 0x77)};
  shortDiffs.Decode(0, 2, {0, 0}, std::vector<std::uint32_t>(diffs.begin(), diffs.begin() + 8),
                    8, 0, 1);
  EXPECT_EQ(shortDiffs.current[7], 36u);
  EXPECT_EQ(shortDiffs.current[8], 0x77u);
  Line negative{zeros, std::vector<std::uint32_t>(9, 0x77)};
  negative.Decode(0, 2, {0, 0}, diffs, -8, 0, 1);
  EXPECT_EQ(negative.current[7], 36u);
  EXPECT_EQ(negative.current[8], 0x77u);
}

TEST(DecodeFilterLine, EntryIsLineFromBlockZero) {
  InitPixelLibrary();
  std::mt19937 rng(23);
  const std::int32_t width = 45, blocks = 6;
  std::vector<std::uint32_t> upper(width), diffs(blocks * 16), a(width, 0), b(width, 0);
  std::vector<std::uint8_t> types(blocks);
  for (auto& x : upper) x = rng();
  for (auto& x : diffs) x = rng();
  for (auto& x : types) x = static_cast<std::uint8_t>(rng() % 32);
  for (std::int32_t dir : {0, 1}) {
    DecodeFilterLine(upper.data(), a.data(), width, 0, blocks, types.data(), blocks, 10,
                     diffs.data(), blocks * 16, 0x01020304, 1, dir);
    PixelKernels().decoder.filterLineEntry(upper.data(), b.data(), width, blocks, types.data(),
                                           blocks, 10, diffs.data(), blocks * 16, 0x01020304, 1,
                                           dir);
    EXPECT_EQ(a, b);
  }
}

TEST(ComposeColorPlanes, SumsAlongTheRow) {
  const std::uint8_t p0[] = {1, 255, 0}, p1[] = {2, 0, 1}, p2[] = {3, 0, 0}, p3[] = {10, 250, 1};
  const std::uint8_t* planes[] = {p0, p1, p2, p3};
  const std::uint32_t upper[] = {Argb(1, 0x10, 0x20, 0x30), Argb(2, 0xFF, 0xFF, 0xFF),
                                 Argb(3, 0, 0, 0)};
  std::uint32_t out[4] = {0, 0, 0, 0x99};
  ComposeColorPlanes(out, upper, planes, 3);
  // Sums: blue 3, 2, 3; green 2, 2, 3; red 5, 5, 6.
  EXPECT_EQ(out[0], Argb(255, 0x15, 0x22, 0x33));
  EXPECT_EQ(out[1], Argb(255, 0x04, 0x01, 0x01));
  EXPECT_EQ(out[2], Argb(255, 6, 3, 3));
  EXPECT_EQ(out[3], 0x99u);
  ComposeColorPlanes2(out, upper, planes, 3);
  EXPECT_EQ(out[0], Argb(11, 0x15, 0x22, 0x33));
  EXPECT_EQ(out[1], Argb(6, 0x04, 0x01, 0x01));
  EXPECT_EQ(out[2], Argb(8, 6, 3, 3));
  ComposeColorPlanes(out, upper, planes, 0);
  EXPECT_EQ(out[0], Argb(11, 0x15, 0x22, 0x33));
}

TEST(DecoderSlots, ScanFormEverywhere) {
  PixelKernelSlots slots;
  InitPixelKernels(slots);
  EXPECT_EQ(slots.decoder.golombValues2, &GolombDecodeValues2);
  SelectSimdKernels(slots, KernelSelection{CPU_FPU, IsaLevel::SCALAR});
  EXPECT_EQ(slots.decoder.golombValues2, &GolombDecodeValuesScan2);
  EXPECT_EQ(slots.decoder.slideDecode, &SlideDecode);
  EXPECT_EQ(slots.decoder.filterLineEntry, &DecodeFilterLineEntry);
}

}  // namespace
