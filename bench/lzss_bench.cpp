// LZSS packing and unpacking of four inputs, beside the classic implementation of the same
// format: the 1989 public-domain byte-at-a-time decoder and binary-tree encoder (ring of 4096,
// matches of 3 to 18), here with a zero-filled ring, the inverted length nibble and memory
// blocks. They are written out below on purpose, so that the figures compare our codec with
// the plain algorithm and not with itself; both encoders must give the same bytes, and both
// decoders the input back, or the benchmark stops with an error.
//
// Inputs: text (words of tables and scenarios with an odd stray byte), noise (all literals,
// the encoder's worst tree work), mixed (text with stretches of noise) and picture (32-bit
// pixels: a background of rows fading down, flat shapes with soft edges, a grainy patch).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "storage/lzss.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Indexes the input cache and is the benchmark argument; its order matches the names in `Label`
// and `Alternate`.
enum Kind { kText, kNoise, kMixed, kPicture };

// Appends words picked from the ten until `b` reaches `size`, cutting the last word short if
// needed; about one word in seven is followed by a random byte.
void AddText(Bytes& b, std::size_t size, std::mt19937& rng) {
  static const char* kWords[] = {"flag", "text", "$jump", "label", "voice",
                                 "bg01", ",",    "\r\n",  "0",     "255"};
  while (b.size() < size) {
    const char* w = kWords[rng() % 10];
    while (*w && b.size() < size) b.push_back(static_cast<std::uint8_t>(*w++));
    if (rng() % 7 == 0 && b.size() < size) b.push_back(static_cast<std::uint8_t>(rng()));
  }
}

void AddNoise(Bytes& b, std::size_t size, std::mt19937& rng) {
  while (b.size() < size) b.push_back(static_cast<std::uint8_t>(rng()));
}

// Builds `w * h` four-byte pixels: a vertical gradient, 24 discs blended over it, and a grainy
// patch.
Bytes Picture(int w, int h, std::mt19937& rng) {
  Bytes b(static_cast<std::size_t>(w) * h * 4);
  struct Shape {
    int cx, cy, r;
    std::uint8_t c[3];
  };
  std::vector<Shape> shapes;
  for (int i = 0; i < 24; ++i)
    shapes.push_back({static_cast<int>(rng() % w), static_cast<int>(rng() % h),
                      20 + static_cast<int>(rng() % (w / 6)),
                      {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                       static_cast<std::uint8_t>(rng())}});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &b[(static_cast<std::size_t>(y) * w + x) * 4];
      // At y = 0 the first three bytes are 200, 150 and 90; near y = h they approach 80, 50 and
      // 150.
      p[0] = static_cast<std::uint8_t>(200 - y * 120 / h);
      p[1] = static_cast<std::uint8_t>(150 - y * 100 / h);
      p[2] = static_cast<std::uint8_t>(90 + y * 60 / h);
      p[3] = 255;
      for (const Shape& s : shapes) {
        const int dx = x - s.cx, dy = y - s.cy;
        const int d2 = dx * dx + dy * dy, r2 = s.r * s.r;
        if (d2 > r2) continue;
        // A soft rim a few pixels wide, as drawn pictures have after anti-aliasing.
        const int a = d2 < r2 - 6 * s.r ? 256 : (r2 - d2) * 256 / (6 * s.r);
        for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>((s.c[k] * a + p[k] * (256 - a)) >> 8);
      }
      // The grainy patch covers the right half of the bottom third, with the two low bits of each
      // colour byte flipped at random.
      if (x > w / 2 && y > h * 2 / 3)
        for (int k = 0; k < 3; ++k) p[k] = static_cast<std::uint8_t>(p[k] ^ (rng() & 3));
    }
  }
  return b;
}

// Each input is built once, on first use, and cached for all benchmarks. The fixed seed gives
// every run the same bytes.
const Bytes& Input(Kind kind) {
  static Bytes cache[4];
  Bytes& b = cache[kind];
  if (!b.empty()) return b;
  std::mt19937 rng(42);
  switch (kind) {
    case kText:
      AddText(b, 1 << 20, rng);
      break;
    case kNoise:
      AddNoise(b, 1 << 20, rng);
      break;
    case kMixed:
      while (b.size() < (4u << 20)) {
        // Text chunks of 8192 to 73727 bytes; one in three is followed by up to 16383 bytes of
        // noise. Every chunk is capped at 4 MiB in total.
        AddText(b, std::min<std::size_t>(b.size() + 8192 + rng() % 65536, 4u << 20), rng);
        if (rng() % 3 == 0) AddNoise(b, std::min<std::size_t>(b.size() + rng() % 16384, 4u << 20), rng);
      }
      break;
    case kPicture:
      b = Picture(1024, 1024, rng);
      break;
  }
  return b;
}

// ---- The classic codec ----

constexpr int N = 4096;  // ring size
constexpr int F = 18;    // longest match
// Matches of two bytes or fewer are sent as literals, so lengths 3 to 18 fit a nibble as length
// minus 3.
constexpr int THRESHOLD = 2;
// One past the last ring index marks "no node".
constexpr int NIL = N;

// Keeps one binary search tree of ring positions per first byte, with roots at `rson[N + 1 .. N +
// 256]`. `text_buf` has F - 1 extra bytes mirroring the start of the ring, so F-byte comparisons
// run past the end without wrapping.
struct ClassicEncoder {
  unsigned char text_buf[N + F - 1];
  int match_position, match_length;
  int lson[N + 1], rson[N + 257], dad[N + 1];

  // Empties every root and marks every ring position as out of the tree; a position's child links
  // are set when `InsertNode` adds it.
  void InitTree() {
    for (int i = N + 1; i <= N + 256; i++) rson[i] = NIL;
    for (int i = 0; i < N; i++) dad[i] = NIL;
  }

  // Walks the tree for `key[0]`, comparing up to F bytes at each node and keeping the longest
  // match in `match_position` and `match_length`. A later node of equal length does not replace
  // it. On a full F-byte match the old node `p` is replaced by `r` instead of gaining a child.
  void InsertNode(int r) {
    int i, p, cmp;
    unsigned char* key;
    // A positive start sends the first step from the root to its right child.
    cmp = 1;
    key = &text_buf[r];
    p = N + 1 + key[0];
    rson[r] = lson[r] = NIL;
    match_length = 0;
    for (;;) {
      if (cmp >= 0) {
        if (rson[p] != NIL)
          p = rson[p];
        else {
          rson[p] = r;
          dad[r] = p;
          return;
        }
      } else {
        if (lson[p] != NIL)
          p = lson[p];
        else {
          lson[p] = r;
          dad[r] = p;
          return;
        }
      }
      // Starts at byte 1, since byte 0 already chose this tree.
      for (i = 1; i < F; i++)
        if ((cmp = key[i] - text_buf[p + i]) != 0) break;
      if (i > match_length) {
        match_position = p;
        if ((match_length = i) >= F) break;
      }
    }
    // `r` takes over `p`'s parent and both subtrees, and `p` leaves the tree.
    dad[r] = dad[p];
    lson[r] = lson[p];
    rson[r] = rson[p];
    dad[lson[p]] = r;
    dad[rson[p]] = r;
    if (rson[dad[p]] == p)
      rson[dad[p]] = r;
    else
      lson[dad[p]] = r;
    dad[p] = NIL;
  }

  // Returns at once for a position not in the tree. A node with two children is replaced by its
  // predecessor, the rightmost node of its left subtree.
  void DeleteNode(int p) {
    int q;
    if (dad[p] == NIL) return;
    if (rson[p] == NIL)
      q = lson[p];
    else if (lson[p] == NIL)
      q = rson[p];
    else {
      q = lson[p];
      if (rson[q] != NIL) {
        do {
          q = rson[q];
        } while (rson[q] != NIL);
        rson[dad[q]] = lson[q];
        dad[lson[q]] = dad[q];
        lson[q] = lson[p];
        dad[lson[p]] = q;
      }
      rson[q] = rson[p];
      dad[rson[p]] = q;
    }
    dad[q] = dad[p];
    if (rson[dad[p]] == p)
      rson[dad[p]] = q;
    else
      lson[dad[p]] = q;
    dad[p] = NIL;
  }

  // Packs in[0..n) to out (room for n + n / 8 + 1 bytes); returns the packed size.
  std::size_t Encode(const unsigned char* in, std::size_t n, unsigned char* out) {
    const unsigned char* const in_end = in + n;
    unsigned char* const out_start = out;
    int i, c, len, r, s, last_match_length, code_buf_ptr;
    unsigned char code_buf[17], mask;
    // The zero-filled ring can be matched from the start; the decoder begins with the same zeros.
    std::memset(text_buf, 0, sizeof text_buf);
    InitTree();
    code_buf[0] = 0;
    code_buf_ptr = mask = 1;
    s = 0;
    r = N - F;
    for (len = 0; len < F && in < in_end; len++) text_buf[r + len] = *in++;
    if (len == 0) return 0;
    // Inserts the F positions just before the first input byte, so early input can match the zero
    // fill.
    for (i = 1; i <= F; i++) InsertNode(r - i);
    InsertNode(r);
    do {
      if (match_length > len) match_length = len;
      // A literal sets its flag bit to 1; a match leaves it 0.
      if (match_length <= THRESHOLD) {
        match_length = 1;
        code_buf[0] |= mask;
        code_buf[code_buf_ptr++] = text_buf[r];
      } else {
        // The low 8 bits of the position go first; the second byte holds the high 4 bits and the
        // inverted length minus 3. Position 0x5A3 with length 5 gives 0xA3, then 0x50 | (2 ^ 0x0F)
        // = 0x5D.
        code_buf[code_buf_ptr++] = (unsigned char)match_position;
        code_buf[code_buf_ptr++] =
            (unsigned char)(((match_position >> 4) & 0xf0) | ((match_length - (THRESHOLD + 1)) ^ 0x0f));
      }
      // `mask` is a byte, so after eight items the shift leaves 0 and the group of flag byte plus
      // items is written out.
      if ((mask <<= 1) == 0) {
        for (i = 0; i < code_buf_ptr; i++) *out++ = code_buf[i];
        code_buf[0] = 0;
        code_buf_ptr = mask = 1;
      }
      last_match_length = match_length;
      // Slides the window by the consumed length: the oldest position leaves the tree, the new
      // byte is written in its place, and the new current position is inserted.
      for (i = 0; i < last_match_length && in < in_end; i++) {
        c = *in++;
        DeleteNode(s);
        text_buf[s] = (unsigned char)c;
        // Also writes the byte to the mirror past the ring's end, which `InsertNode` compares
        // into.
        if (s < F - 1) text_buf[s + N] = (unsigned char)c;
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        InsertNode(r);
      }
      // Once input has run out, the window keeps sliding without reading, shrinking `len` until no
      // look-ahead remains.
      while (i++ < last_match_length) {
        DeleteNode(s);
        s = (s + 1) & (N - 1);
        r = (r + 1) & (N - 1);
        if (--len) InsertNode(r);
      }
    } while (len > 0);
    // Writes out a final group that holds fewer than eight items.
    if (code_buf_ptr > 1)
      for (i = 0; i < code_buf_ptr; i++) *out++ = code_buf[i];
    return static_cast<std::size_t>(out - out_start);
  }
};

// Unpacks all of in[0..n) to out, which has room for the whole result; returns its size.
std::size_t ClassicDecode(const unsigned char* in, std::size_t n, unsigned char* out) {
  unsigned char text_buf[N + F - 1];
  const unsigned char* const in_end = in + n;
  unsigned char* const out_start = out;
  int i, j, k, r, c;
  unsigned int flags;
  std::memset(text_buf, 0, N);
  r = N - F;
  flags = 0;
  for (;;) {
    // The 0xFF00 set when a flag byte is loaded counts the eight shifts: after the eighth, bit 8
    // is clear and the next flag byte is read.
    if (((flags >>= 1) & 256) == 0) {
      // Input ending at a group boundary, before a literal or inside a match pair, ends decoding
      // with what has been written so far.
      if (in == in_end) break;
      flags = *in++ | 0xff00;
    }
    if (flags & 1) {
      if (in == in_end) break;
      c = *in++;
      *out++ = (unsigned char)c;
      text_buf[r++] = (unsigned char)c;
      r &= (N - 1);
    } else {
      if (in_end - in < 2) break;
      i = *in++;
      j = *in++;
      i |= ((j & 0xf0) << 4);
      // Undoes the inversion and adds 2, and the loop copies j + 1 bytes. The byte 0x5D gives j =
      // 4, so 5 bytes are copied.
      j = (~j & 0x0f) + THRESHOLD;
      for (k = 0; k <= j; k++) {
        // Reads the ring masked to its size, so a match may overlap bytes it has just written and
        // repeat a short run.
        c = text_buf[(i + k) & (N - 1)];
        *out++ = (unsigned char)c;
        text_buf[r++] = (unsigned char)c;
        r &= (N - 1);
      }
    }
  }
  return static_cast<std::size_t>(out - out_start);
}

// ---- Benchmarks ----

Bytes PackedByUs(const Bytes& src) {
  VeskLZSS codec;
  Bytes out(src.size() + src.size() / 8 + 1);
  std::uint8_t* p = out.data();
  std::int32_t size = static_cast<std::int32_t>(out.size());
  codec.EncodeInto(src.data(), static_cast<std::int32_t>(src.size()), &p, &size, false);
  out.resize(static_cast<std::size_t>(size));
  return out;
}

void Label(benchmark::State& state, const Bytes& src, const Bytes& packed) {
  static const char* kNames[] = {"text", "noise", "mixed", "picture"};
  // Sets the name from the argument, the bytes processed, and the packed size over the input size.
  // 1 MiB packed to 400 KiB gives about 0.39.
  state.SetLabel(kNames[state.range(0)]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(src.size());
}

void BM_Encode(benchmark::State& state) {
  const Bytes& src = Input(static_cast<Kind>(state.range(0)));
  const auto n = static_cast<std::int32_t>(src.size());
  Bytes out(src.size() + src.size() / 8 + 1);
  std::int32_t packed = 0;
  for (auto _ : state) {
    // A new codec each pass, so every timed iteration includes its construction.
    VeskLZSS codec;
    std::uint8_t* p = out.data();
    // Reset each pass, because `EncodeInto` writes the packed size back into it.
    packed = static_cast<std::int32_t>(out.size());
    if (codec.EncodeInto(src.data(), n, &p, &packed, false) != S_OK) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Keeps the last pass's packed size.
  out.resize(static_cast<std::size_t>(packed));
  Label(state, src, out);
}

void BM_ClassicEncode(benchmark::State& state) {
  const Bytes& src = Input(static_cast<Kind>(state.range(0)));
  Bytes out(src.size() + src.size() / 8 + 1);
  std::size_t packed = 0;
  // Its tables take over 50 KB and live on the heap; they are reused, and `Encode` clears what it
  // needs at each call.
  auto encoder = std::make_unique<ClassicEncoder>();
  for (auto _ : state) {
    packed = encoder->Encode(src.data(), src.size(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  out.resize(packed);
  // Both encoders must give identical bytes, not just the same size.
  if (out != PackedByUs(src)) state.SkipWithError("the classic encoder and ours disagree");
  Label(state, src, out);
}

void BM_Decode(benchmark::State& state) {
  const Bytes& src = Input(static_cast<Kind>(state.range(0)));
  const auto n = static_cast<std::int32_t>(src.size());
  const Bytes packed = PackedByUs(src);
  Bytes out(src.size());
  for (auto _ : state) {
    VeskLZSS codec;
    std::uint8_t* p = out.data();
    if (codec.Decode(packed.data(), static_cast<std::int32_t>(packed.size()), &p, n, nullptr, false) != S_OK)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Checks the last pass's output against the input.
  if (out != src) state.SkipWithError("decoded bytes differ");
  Label(state, src, packed);
}

void BM_ClassicDecode(benchmark::State& state) {
  const Bytes& src = Input(static_cast<Kind>(state.range(0)));
  const Bytes packed = PackedByUs(src);
  Bytes out(src.size() + F);
  std::size_t size = 0;
  for (auto _ : state) {
    size = ClassicDecode(packed.data(), packed.size(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  out.resize(size);
  if (out != src) state.SkipWithError("the classic decoder gives other bytes");
  Label(state, src, packed);
}

// Ours and the classic one after the other in each iteration, so that both meet the same load
// on a shared machine: "speedup" is the classic's time over ours.
template <typename Ours, typename Classic>
void Alternate(benchmark::State& state, const Bytes& src, Ours ours, Classic classic) {
  using Clock = std::chrono::steady_clock;
  Clock::duration ours_time{}, classic_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ours();
    const auto t1 = Clock::now();
    classic();
    const auto t2 = Clock::now();
    ours_time += t1 - t0;
    classic_time += t2 - t1;
    benchmark::ClobberMemory();
  }
  // Doubled because each iteration runs both codecs over the input.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size() * 2));
  // The classic's total time over ours: 30 ms against 10 ms gives 3.0.
  state.counters["speedup"] = std::chrono::duration<double>(classic_time).count() /
                              std::chrono::duration<double>(ours_time).count();
  static const char* kNames[] = {"text", "noise", "mixed", "picture"};
  state.SetLabel(kNames[state.range(0)]);
}

void BM_EncodeVsClassic(benchmark::State& state) {
  const Bytes& src = Input(static_cast<Kind>(state.range(0)));
  const auto n = static_cast<std::int32_t>(src.size());
  Bytes out(src.size() + src.size() / 8 + 1);
  auto encoder = std::make_unique<ClassicEncoder>();
  // Made once and reused for every pass, unlike `BM_Encode`.
  auto codec = std::make_unique<VeskLZSS>();
  Alternate(
      state, src,
      [&] {
        std::uint8_t* p = out.data();
        std::int32_t packed = static_cast<std::int32_t>(out.size());
        codec->EncodeInto(src.data(), n, &p, &packed, false);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        encoder->Encode(src.data(), src.size(), out.data());
        benchmark::DoNotOptimize(out.data());
      });
}

void BM_DecodeVsClassic(benchmark::State& state) {
  const Bytes& src = Input(static_cast<Kind>(state.range(0)));
  const auto n = static_cast<std::int32_t>(src.size());
  const Bytes packed = PackedByUs(src);
  Bytes out(src.size() + F);
  auto codec = std::make_unique<VeskLZSS>();
  Alternate(
      state, src,
      [&] {
        std::uint8_t* p = out.data();
        codec->Decode(packed.data(), static_cast<std::int32_t>(packed.size()), &p, n, nullptr, false);
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        ClassicDecode(packed.data(), packed.size(), out.data());
        benchmark::DoNotOptimize(out.data());
      });
}

// Registers one run for each kind of input, with the argument shown as "input".
void Inputs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"input"})->Unit(benchmark::kMillisecond);
  for (int k : {kText, kNoise, kMixed, kPicture}) b->Arg(k);
}

}  // namespace

BENCHMARK(BM_Encode)->Apply(Inputs);
BENCHMARK(BM_ClassicEncode)->Apply(Inputs);
BENCHMARK(BM_Decode)->Apply(Inputs);
BENCHMARK(BM_ClassicDecode)->Apply(Inputs);
BENCHMARK(BM_EncodeVsClassic)->Apply(Inputs);
BENCHMARK(BM_DecodeVsClassic)->Apply(Inputs);
BENCHMARK_MAIN();
