#include "storage/lzss.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/interface_mng.h"
#include "storage/storage_classes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pack(const Bytes& src) {
  VeskLZSS codec;
  std::uint8_t* out = nullptr;
  std::int32_t size = 0;
  EXPECT_EQ(codec.EncodeInto(src.data(), static_cast<std::int32_t>(src.size()), &out, &size, true), S_OK);
  Bytes packed(out, out + size);
  delete[] out;
  return packed;
}

// Random bytes mixed with repeated runs and copies of earlier stretches, so that literals,
// short and long matches, overlapping matches and ring wrap-around all occur.
Bytes Mixed(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b;
  b.reserve(n);
  while (b.size() < n) {
    switch (rng() % 4) {
      case 0:
        for (int i = rng() % 40; i > 0; --i) b.push_back(static_cast<std::uint8_t>(rng()));
        break;
      case 1:
        b.insert(b.end(), rng() % 300, static_cast<std::uint8_t>(rng() % 4));
        break;
      default:
        if (b.size() > 20) {
          std::size_t from = rng() % b.size();
          std::size_t len = rng() % 60;
          for (std::size_t i = 0; i < len; ++i) b.push_back(b[from + i]);
        }
    }
  }
  b.resize(n);
  return b;
}

Bytes Noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// The packed bytes of a few larger inputs, taken from the encoder as first written: any change
// to the encoder must keep every byte (packed data is stored in files).
TEST(LZSSTest, PacksExactlyAsBefore) {
  auto fnv = [](const Bytes& b) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
  };
  auto text = [] {
    static const char* kWords[] = {"flag", "text", "$jump", "label", "voice", ",", "\r\n", "255"};
    std::mt19937 rng(5);
    Bytes b;
    while (b.size() < 150000) {
      for (const char* w = kWords[rng() % 8]; *w; ++w) b.push_back(static_cast<std::uint8_t>(*w));
      if (rng() % 7 == 0) b.push_back(static_cast<std::uint8_t>(rng()));
    }
    return b;
  };
  struct Case {
    const char* name;
    Bytes plain;
    std::size_t packed_size;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {"mixed", Mixed(200000, 21), 45137, 0x18f95c8d44563ea8},
      {"noise", Noise(60000, 8), 67479, 0xe549ac4306cbafce},
      {"zeros", Bytes(50000, 0), 5904, 0xfa68b3925dbffabc},
      {"text", text(), 39468, 0x5832ea38184849bb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = Pack(c.plain);
    EXPECT_EQ(packed.size(), c.packed_size);
    EXPECT_EQ(fnv(packed), c.hash);
  }
}

TEST(LZSSTest, KnownVectors) {
  struct Case {
    const char* name;
    Bytes plain;
    Bytes packed;
  };
  const Case cases[] = {
      {"one byte", {0x5A}, {0x01, 0x5A}},
      // The zero-filled ring makes the first 18 zeros one match at 4060.
      {"twenty zeros", Bytes(20, 0), {0x06, 0xDC, 0xF0, 0x00, 0x00}},
      // Two literals, then a 6-byte match on its own output at 4078 (length nibble 15 - 3).
      {"repeat pair", {'A', 'B', 'A', 'B', 'A', 'B', 'A', 'B'}, {0x03, 'A', 'B', 0xEE, 0xFC}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Pack(c.plain), c.packed);
    VeskLZSS codec;
    EXPECT_EQ(codec.EncodedSize(c.plain.data(), static_cast<std::int32_t>(c.plain.size())),
              static_cast<std::int32_t>(c.packed.size()));
    EXPECT_EQ(codec.CountDecodedSize(c.packed.data(), static_cast<std::int32_t>(c.packed.size())),
              static_cast<std::int32_t>(c.plain.size()));
  }
}

TEST(LZSSTest, MatchTokensDecode) {
  struct Case {
    const char* name;
    Bytes packed;
    Bytes plain;
  };
  const Case cases[] = {
      {"nibble F is 3 bytes", {0x00, 0x12, 0xFF}, Bytes(3, 0)},
      {"nibble 3 is 15 bytes", {0x00, 0x12, 0xF3}, Bytes(15, 0)},
      {"nibble 0 is 18 bytes", {0x00, 0x12, 0xF0}, Bytes(18, 0)},
      // Position is absolute in the ring: the literals land at 0xFEE.. and are copied back.
      {"absolute position", {0x07, 'x', 'y', 'z', 0xEE, 0xFF}, {'x', 'y', 'z', 'x', 'y', 'z'}},
      // A match may read the bytes it is producing.
      {"overlapping", {0x01, 'q', 0xEE, 0xFC}, Bytes(7, 'q')},
      // 18 copies of k fill the ring's end, z lands at byte 0; a match at 0xFFF wraps to it.
      {"wraps ring", {0x05, 'k', 0xEE, 0xF1, 'z', 0xFF, 0xFF}, [] {
         Bytes b(22, 'k');
         b[18] = b[20] = 'z';
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VeskLZSS codec;
    const auto n = static_cast<std::int32_t>(c.plain.size());
    const auto m = static_cast<std::int32_t>(c.packed.size());
    EXPECT_EQ(codec.CountDecodedSize(c.packed.data(), m), n);
    std::uint8_t* out = nullptr;
    std::int32_t used = -1;
    ASSERT_EQ(codec.Decode(c.packed.data(), m, &out, n, &used, true), S_OK);
    EXPECT_EQ(Bytes(out, out + n), c.plain);
    EXPECT_EQ(used, m);
    delete[] out;
  }
}

TEST(LZSSTest, RoundTripsEveryWay) {
  const std::size_t sizes[] = {1, 2, 3, 17, 18, 19, 20, 4095, 4096, 4097, 70000};
  for (std::size_t n : sizes) {
    for (unsigned seed : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << "n=" << n << " seed=" << seed);
      const Bytes src = seed == 1 ? Mixed(n, n) : Noise(n, static_cast<unsigned>(n));
      const auto sn = static_cast<std::int32_t>(n);
      const Bytes packed = Pack(src);
      const auto pn = static_cast<std::int32_t>(packed.size());
      EXPECT_LE(packed.size(), n + (n + 7) / 8);

      VeskLZSS codec;
      EXPECT_EQ(codec.EncodedSize(src.data(), sn), pn);
      std::uint8_t* enc = nullptr;
      std::int32_t enc_size = 0;
      if (n == 1) {
        EXPECT_EQ(codec.Encode(src.data(), &enc, sn, &enc_size, true), 1);
        EXPECT_EQ(enc, nullptr);
      } else {
        ASSERT_EQ(codec.Encode(src.data(), &enc, sn, &enc_size, true), 0);
        EXPECT_EQ(Bytes(enc, enc + enc_size), packed);
        delete[] enc;
      }

      EXPECT_EQ(codec.CountDecodedSize(packed.data(), pn), sn);
      std::uint8_t* out = nullptr;
      std::int32_t used = 0;
      ASSERT_EQ(codec.Decode(packed.data(), pn, &out, sn, &used, true), S_OK);
      EXPECT_EQ(Bytes(out, out + n), src);
      EXPECT_EQ(used, pn);
      delete[] out;

      std::int32_t size = 0;
      ASSERT_EQ(codec.DecodeCounted(packed.data(), pn, &out, &size, true), S_OK);
      EXPECT_EQ(Bytes(out, out + size), src);
      delete[] out;

      Bytes into(n);
      std::uint8_t* p = into.data();
      size = sn;
      ASSERT_EQ(codec.DecodeCounted(packed.data(), pn, &p, &size, false), S_OK);
      EXPECT_EQ(size, sn);
      EXPECT_EQ(into, src);
    }
  }
}

// One codec object used for a long input first must pack a short one exactly as a fresh object
// does: nothing left in the ring or the trees may leak into the output.
TEST(LZSSTest, OutputDependsOnlyOnInput) {
  const Bytes big = Mixed(9000, 7);
  for (std::size_t n : {1u, 5u, 17u, 30u, 31u}) {
    SCOPED_TRACE(n);
    // Zeros match the zero-filled ring, so the encoder compares far into the untouched ring.
    const Bytes small = n == 31 ? Mixed(n, 99) : Bytes(n, 0);
    auto used = std::make_unique<VeskLZSS>();
    std::uint8_t* scratch = nullptr;
    std::int32_t cap = 0;
    ASSERT_EQ(used->EncodeInto(big.data(), 9000, &scratch, &cap, true), S_OK);
    delete[] scratch;
    std::uint8_t* out = nullptr;
    cap = 0;
    ASSERT_EQ(used->EncodeInto(small.data(), static_cast<std::int32_t>(n), &out, &cap, true), S_OK);
    EXPECT_EQ(Bytes(out, out + cap), Pack(small));
    delete[] out;
  }
}

// The decoder as the format describes it, byte by byte through the ring: the oracle for the
// fast decoder's copies. Stops after `want` bytes or at the end of the input; *used receives
// the packed bytes read.
Bytes RingDecode(const Bytes& in, std::size_t want, std::size_t* used) {
  std::uint8_t ring[4096] = {};
  unsigned r = 4078, flags = 0;
  std::size_t i = 0;
  Bytes out;
  while (out.size() < want) {
    if (((flags >>= 1) & 0x100) == 0) {
      if (i == in.size()) break;
      flags = in[i++] | 0xFF00u;
    }
    if (i == in.size()) break;
    if (flags & 1) {
      out.push_back(ring[r++ & 0xFFF] = in[i++]);
    } else {
      const unsigned pos = in[i] | (in[i + 1] & 0xF0) << 4, len = (~in[i + 1] & 0x0F) + 3u;
      i += 2;
      for (unsigned k = 0; k < len && out.size() < want; ++k)
        out.push_back(ring[r++ & 0xFFF] = ring[(pos + k) & 0xFFF]);
    }
    r &= 0xFFF;
  }
  *used = i;
  return out;
}

// Any sequence of whole tokens is valid packed data. These streams aim matches at the ring's
// zeros before the first output, at the bytes just written (every overlap of short distances)
// and anywhere at all, at every length, so that each copy path meets each case.
TEST(LZSSTest, DecodesAnyStreamAsTheRingDoes) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const unsigned literal_share = seed % 4 * 3;  // in twelfths
    Bytes packed;
    std::size_t produced = 0;
    const std::size_t groups = seed < 4 ? 5 + seed * 40 : 3000 + seed * 500;
    for (std::size_t g = 0; g < groups; ++g) {
      unsigned flags = 0;
      Bytes tokens;
      for (int t = 0; t < 8; ++t) {
        if (rng() % 12 < literal_share) {
          flags |= 1u << t;
          tokens.push_back(static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng()));
          ++produced;
          continue;
        }
        const unsigned len = 3 + rng() % 16;
        const unsigned r = static_cast<unsigned>(4078 + produced) & 0xFFF;
        unsigned dist;
        switch (rng() % 3) {
          case 0: dist = 1 + rng() % 20; break;
          case 1: dist = 4096 - rng() % 24; break;
          default: dist = 1 + rng() % 4096;
        }
        const unsigned pos = (r - dist) & 0xFFF;
        tokens.push_back(static_cast<std::uint8_t>(pos));
        tokens.push_back(static_cast<std::uint8_t>((pos >> 4 & 0xF0) | (18 - len)));
        produced += len;
      }
      packed.push_back(static_cast<std::uint8_t>(flags));
      packed.insert(packed.end(), tokens.begin(), tokens.end());
    }
    std::size_t used = 0;
    const Bytes plain = RingDecode(packed, SIZE_MAX, &used);
    ASSERT_EQ(plain.size(), produced);
    const auto m = static_cast<std::int32_t>(packed.size());
    const auto n = static_cast<std::int32_t>(produced);

    VeskLZSS codec;
    EXPECT_EQ(codec.CountDecodedSize(packed.data(), m), n);
    std::uint8_t* out = nullptr;
    std::int32_t size = 0;
    ASSERT_EQ(codec.DecodeCounted(packed.data(), m, &out, &size, true), S_OK);
    EXPECT_EQ(Bytes(out, out + size), plain);
    delete[] out;
    // One byte too few: the block's end is never written past.
    Bytes short_block(produced - 1);
    std::uint8_t* p = short_block.data();
    size = n - 1;
    EXPECT_EQ(codec.DecodeCounted(packed.data(), m, &p, &size, false), E_FAIL);

    // Decode stops anywhere, also inside a match, and counts the whole last token.
    for (std::size_t want : {produced, produced - 1, produced / 2 + 1, std::size_t{7}}) {
      SCOPED_TRACE(want);
      std::int32_t used_by_codec = 0;
      ASSERT_EQ(codec.Decode(packed.data(), m, &out, static_cast<std::int32_t>(want), &used_by_codec, true), S_OK);
      std::size_t used_by_ring = 0;
      EXPECT_EQ(Bytes(out, out + want), RingDecode(packed, want, &used_by_ring));
      EXPECT_EQ(static_cast<std::size_t>(used_by_codec), used_by_ring);
      delete[] out;
    }
  }
}

TEST(LZSSTest, EncoderRefusals) {
  VeskLZSS codec;
  const Bytes src = Mixed(100, 3);
  std::uint8_t* out = reinterpret_cast<std::uint8_t*>(1);
  std::int32_t size = 0;
  EXPECT_EQ(codec.Encode(src.data(), &out, 0, &size, true), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(codec.EncodedSize(src.data(), 0), 0);
  EXPECT_EQ(codec.EncodeInto(src.data(), 0, &out, &size, true), 1);

  // A 1-byte source packs to 2 bytes: refused by Encode, fine for EncodeInto with room for it.
  EXPECT_EQ(codec.Encode(src.data(), nullptr, 1, &size, false), 1);
  std::uint8_t two[2];
  std::uint8_t* p = two;
  size = 2;
  EXPECT_EQ(codec.EncodeInto(src.data(), 1, &p, &size, false), S_OK);
  EXPECT_EQ(size, 2);

  // One byte short of the packed size fails; an allocated block is released and cleared.
  const std::int32_t packed = codec.EncodedSize(src.data(), 100);
  size = packed - 1;
  out = nullptr;
  EXPECT_EQ(codec.EncodeInto(src.data(), 100, &out, &size, true), E_FAIL);
  EXPECT_EQ(out, nullptr);
  Bytes exact(static_cast<std::size_t>(packed));
  p = exact.data();
  size = packed;
  EXPECT_EQ(codec.EncodeInto(src.data(), 100, &p, &size, false), S_OK);
  EXPECT_EQ(exact, Pack(src));
}

// Decode is given only a bound on the packed block: every cut must fail without reading past
// it (the copies below are exactly as long as the cut, so ASan sees any overrun).
TEST(LZSSTest, CutInputsFailCleanly) {
  const Bytes src = Mixed(600, 11);
  const Bytes packed = Pack(src);
  const auto n = static_cast<std::int32_t>(src.size());
  for (std::size_t cut = 0; cut < packed.size(); ++cut) {
    SCOPED_TRACE(cut);
    auto part = std::make_unique<std::uint8_t[]>(cut == 0 ? 1 : cut);
    std::memcpy(part.get(), packed.data(), cut);
    const auto m = static_cast<std::int32_t>(cut);
    VeskLZSS codec;
    std::uint8_t* out = nullptr;
    EXPECT_EQ(codec.Decode(part.get(), m, &out, n, nullptr, true), E_FAIL);
    EXPECT_EQ(out, nullptr);

    // The counting decoders accept a cut at a token boundary (with fewer bytes) and refuse one
    // inside a match.
    const std::int32_t counted = codec.CountDecodedSize(part.get(), m);
    EXPECT_LT(counted, n);
    std::int32_t size = 0;
    const HRESULT hr = codec.DecodeCounted(part.get(), m, &out, &size, true);
    if (hr == S_OK) {
      EXPECT_EQ(Bytes(out, out + size), Bytes(src.begin(), src.begin() + size));
      delete[] out;
    }
  }
}

TEST(LZSSTest, DecoderEdges) {
  VeskLZSS codec;
  std::uint8_t* out = nullptr;
  // A full group of eight literals, then a flag byte with no token after it.
  const std::uint8_t lone[] = {0xFF, 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 0x01};
  const std::uint8_t cut_match[] = {0x00, 0x12};
  const std::uint8_t zeros[] = {0x00, 0x12, 0xF0};

  EXPECT_EQ(codec.Decode(zeros, 3, &out, 0, nullptr, true), 1);
  EXPECT_EQ(codec.CountDecodedSize(zeros, 0), 0);
  EXPECT_EQ(codec.CountDecodedSize(lone, 10), 0);
  EXPECT_EQ(codec.CountDecodedSize(cut_match, 2), 0);

  std::int32_t size = 8;
  ASSERT_EQ(codec.DecodeCounted(lone, 10, &out, &size, true), S_OK);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(Bytes(out, out + 8), Bytes(8, 'a'));
  delete[] out;
  size = 0;
  EXPECT_EQ(codec.DecodeCounted(lone, 10, &out, &size, true), E_FAIL);  // counts to 0
  size = 5;
  EXPECT_EQ(codec.DecodeCounted(cut_match, 2, &out, &size, true), E_FAIL);
  EXPECT_EQ(codec.DecodeCounted(zeros, 0, &out, &size, true), E_FAIL);
  size = 0;
  std::uint8_t room[17];
  std::uint8_t* p = room;
  EXPECT_EQ(codec.DecodeCounted(zeros, 3, &p, &size, false), E_FAIL);
  size = 17;  // the match makes 18
  EXPECT_EQ(codec.DecodeCounted(zeros, 3, &p, &size, false), E_FAIL);

  // Decode stops inside a match at the asked size and counts the whole token as used.
  std::int32_t used = 0;
  ASSERT_EQ(codec.Decode(zeros, 3, &out, 5, &used, true), S_OK);
  EXPECT_EQ(used, 3);
  delete[] out;

  // A claimed size beyond 9 bytes per packed byte fails before anything is allocated.
  EXPECT_EQ(codec.Decode(zeros, 3, &out, 28, nullptr, true), E_FAIL);
  EXPECT_EQ(codec.Decode(zeros, 3, &out, INT32_MAX, nullptr, true), E_FAIL);
  EXPECT_EQ(codec.Decode(zeros, 3, &out, -4, nullptr, true), E_FAIL);
  size = INT32_MAX;
  EXPECT_EQ(codec.DecodeCounted(zeros, 3, &out, &size, true), E_FAIL);
}

}  // namespace

namespace {

class LZSSBufferTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallStorageClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
  }
  void TearDown() override { ReleaseInterfaceMng(); }
};

TEST_F(LZSSBufferTest, CompressAndDecompressToBuffers) {
  const Bytes src = Mixed(5000, 5);
  ref_ptr<IGBuffer> packed = LZSSCompressToBuffer(src.data(), 5000);
  ASSERT_TRUE(packed);
  auto* p = static_cast<std::uint8_t*>(packed->GetData());
  const auto pn = static_cast<std::int32_t>(packed->GetSize());
  EXPECT_EQ(Bytes(p, p + pn), Pack(src));

  for (std::int32_t given : {5000, 0}) {
    ref_ptr<IGBuffer> plain = LZSSDecompressToBuffer(p, pn, given);
    ASSERT_TRUE(plain);
    auto* q = static_cast<std::uint8_t*>(plain->GetData());
    EXPECT_EQ(Bytes(q, q + plain->GetSize()), src);
  }
  // A stored size that disagrees with the data, or more than it could ever produce, is damage.
  EXPECT_FALSE(LZSSDecompressToBuffer(p, pn, 5001));
  EXPECT_FALSE(LZSSDecompressToBuffer(p, pn, 4999));
  EXPECT_FALSE(LZSSDecompressToBuffer(p, pn, INT32_MAX));
  EXPECT_FALSE(LZSSDecompressToBuffer(p, pn - 1, 0).IsValid() &&
               LZSSDecompressToBuffer(p, pn - 1, 0)->GetSize() == 5000);
  EXPECT_FALSE(LZSSCompressToBuffer(src.data(), 0));
}

}  // namespace
