#include "storage/seal_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "storage/lzss.h"
#include "test_support/disk_full_test_env.h"
#include "test_support/scratch_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Content(IGStream* s) {
  Bytes b(static_cast<std::size_t>(s->GetSize()));
  const std::int32_t at = s->Tell();
  s->Seek(0);
  b.resize(s->Read(b.data(), static_cast<std::uint32_t>(b.size())));
  s->Seek(at);
  return b;
}

// A stream on the stack whose count never reaches 0.
struct Mem : VeskMemStream {
  Mem() { AddRef(); }
  explicit Mem(const Bytes& b) {
    AddRef();
    Write(b.data(), static_cast<std::uint32_t>(b.size()));
    Seek(0);
  }
};
struct Seal : VeskSealStream {
  Seal() { AddRef(); }
};

Bytes Sealed(const Bytes& payload) {
  Seal s;
  s.Clear();
  s.Write(payload.data(), static_cast<std::uint32_t>(payload.size()));
  Mem out;
  EXPECT_GT(s.SaveTo(&out), 0);
  return Content(&out);
}

Bytes ReadFile(const std::string& p) { return platform::FileBytes(p); }

TEST(SealStreamTest, NewStreamIsHundredZeros) {
  Seal s;
  EXPECT_EQ(s.GetSize(), 100);
  EXPECT_EQ(s.Tell(), 0);
  EXPECT_EQ(Content(&s), Bytes(100, 0));
}

// Every container written so far depends on the tag, the exchange and the modulus: this one
// must never change. Bytes 1 and 8 carry the random filler and are not compared.
TEST(SealStreamTest, GoldenContainer) {
  const Bytes payload = {'s', 'a', 'v', 'e', 0, 0, 0, 0, 0, 0, 'd', 'a', 't', 'a', 0xFF, 0x81, 0x40};
  const Bytes golden = {
      0x56, 0x00, 0x45, 0x00, 0x91, 0x00, 0x00, 0x00, 0x00, 0x53, 0x00, 0x4C, 0x11, 0x05, 0x00, 0x00,
      0xDF, 0x8C, 0x9E, 0x89, 0x9A, 0xFF, 0xF2, 0xFD, 0x9B, 0x9E, 0x1F, 0x8B, 0x9E, 0x00, 0x7E, 0xBF};
  Bytes got = Sealed(payload);
  ASSERT_EQ(got.size(), golden.size());
  got[1] = got[8] = 0;
  EXPECT_EQ(got, golden);

  // The header fields as documented, once the exchange is undone.
  std::array<std::uint8_t, kSealHeaderSize> h;
  std::copy(got.begin(), got.begin() + 16, h.begin());
  SealExchange(h);
  EXPECT_EQ(Bytes(h.begin(), h.begin() + 4), (Bytes{'V', 'S', 'E', 'L'}));
  const std::uint32_t sum = SealChecksum(payload.data(), payload.size());
  EXPECT_EQ(h[4] | h[5] << 8 | h[6] << 16 | h[7] << 24, static_cast<int>(sum));
  EXPECT_EQ(h[12], payload.size());
  // Per-byte position terms 0..16 on top of the bytes themselves.
  std::uint32_t expect = 16 * 17 / 2;
  for (auto b : payload) expect += b;
  EXPECT_EQ(sum, expect);
}

TEST(SealStreamTest, ChecksumWrapsPositionAtModulus) {
  const Bytes zeros(253, 0);
  // 0 + 1 + ... + 250, then 0, 1 again.
  EXPECT_EQ(SealChecksum(zeros.data(), zeros.size()), 250u * 251u / 2u + 1u);
}

TEST(SealStreamTest, RoundTripPadsShortPayloadToHundred) {
  struct Case {
    const char* name;
    Bytes payload;
    Bytes loaded;
  };
  Bytes block40(40);
  for (std::size_t i = 0; i < 40; ++i) block40[i] = static_cast<std::uint8_t>(i * 7 + 1);
  Bytes padded = block40;
  padded.resize(100, 0);
  Bytes big(50000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>((i * i) >> 5);
  const Case cases[] = {
      {"40-byte block in the initial content", block40, padded},
      {"short payload", {1, 2, 3}, [] {
         Bytes b{1, 2, 3};
         b.resize(100, 0);
         return b;
       }()},
      {"large payload", big, big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seal w;
    if (c.payload.size() > 100) w.Clear();
    w.Write(c.payload.data(), static_cast<std::uint32_t>(c.payload.size()));
    Mem file;
    const std::int32_t n = w.SaveTo(&file);
    EXPECT_EQ(n, file.GetSize());
    EXPECT_EQ(w.Tell(), w.GetSize());
    file.Seek(0);
    Seal r;
    ASSERT_TRUE(r.LoadFrom(&file));
    EXPECT_EQ(r.Tell(), 0);
    EXPECT_EQ(Content(&r), c.loaded);
    EXPECT_EQ(file.Tell(), n);
  }
}

TEST(SealStreamTest, DataAfterContainerStaysReadable) {
  Bytes file = Sealed(Bytes(300, 'x'));
  const std::size_t end = file.size();
  const Bytes tail = {'t', 'a', 'i', 'l'};
  file.insert(file.end(), tail.begin(), tail.end());
  Mem in(file);
  Seal r;
  ASSERT_TRUE(r.LoadFrom(&in));
  EXPECT_EQ(in.Tell(), static_cast<std::int32_t>(end));
  Bytes rest(4);
  EXPECT_EQ(in.Read(rest.data(), 4), 4u);
  EXPECT_EQ(rest, tail);
}

// Damage must fail with the content back at 100 zero bytes, whatever was loaded before.
TEST(SealStreamTest, DamagedContainersFailToZeros) {
  Bytes payload(120);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 37);
  const Bytes good = Sealed(payload);
  // Find a literal in the packed data: the first token after the first flag byte when its bit
  // is set (a flipped byte inside a match may decode to the same payload).
  ASSERT_TRUE(good[16] & 1);
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  auto header_field = [&](Bytes& b, std::size_t offset, std::uint32_t v) {
    std::array<std::uint8_t, kSealHeaderSize> h;
    std::copy(b.begin(), b.begin() + 16, h.begin());
    SealExchange(h);
    for (int i = 0; i < 4; ++i) h[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
    SealExchange(h);
    std::copy(h.begin(), h.end(), b.begin());
  };
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"literal flipped", with([](Bytes& b) { b[17] ^= 0x20; })},
      {"checksum flipped", with([&](Bytes& b) { header_field(b, 4, SealChecksum(payload.data(), payload.size()) + 1); })},
      {"size zero", with([&](Bytes& b) { header_field(b, 12, 0); })},
      {"size larger than the data can give", with([&](Bytes& b) { header_field(b, 12, 0x7FFFFFF0); })},
      {"size off by one", with([&](Bytes& b) { header_field(b, 12, 121); })},
      {"header only", Bytes(good.begin(), good.begin() + 16)},
      {"short header", Bytes(good.begin(), good.begin() + 15)},
      {"cut body", Bytes(good.begin(), good.end() - 1)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seal r;
    Bytes ones(150, 1);
    r.Write(ones.data(), 150);
    Mem in(c.file);
    EXPECT_FALSE(r.LoadFrom(&in));
    EXPECT_EQ(Content(&r), Bytes(100, 0));
    EXPECT_EQ(r.Tell(), 0);
  }
}

TEST(SealStreamTest, EmptyOrOneByteContent) {
  Seal s;
  s.Clear();
  Mem out;
  EXPECT_EQ(s.SaveTo(&out), 0);
  EXPECT_EQ(out.GetSize(), 0);
  // A single byte cannot be packed: only the header goes out, and it does not load.
  const std::uint8_t one = 7;
  s.Write(&one, 1);
  EXPECT_EQ(s.SaveTo(&out), 16);
  out.Seek(0);
  Seal r;
  EXPECT_FALSE(r.LoadFrom(&out));
}

TEST(SealStreamTest, SaveFileReplacesWholeOrKeepsOld) {
  platform::ScratchDir dir;
  ASSERT_TRUE(dir.Ready());
  const std::string path = dir.Path("global.sav");
  Seal s;
  s.Write("first", 5);
  const std::int32_t n = s.SaveFile(path.c_str());
  ASSERT_GT(n, 0);
  const Bytes first = ReadFile(path);
  EXPECT_EQ(first.size(), static_cast<std::size_t>(n));

  // A disk that fills up mid-write: the old file must survive and the save must report failure.
  Seal big;
  big.Clear();
  Bytes noise(200000);
  std::uint32_t x = 1;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  big.Write(noise.data(), static_cast<std::uint32_t>(noise.size()));
  {
    ScopedFileSizeLimit full(4096);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(big.SaveFile(path.c_str()), 0);
  }
  EXPECT_EQ(ReadFile(path), first);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Dir()), {}), 1);

  EXPECT_EQ(s.SaveFile(dir.Path("no/such/dir/x.sav").c_str()), 0);
}

TEST(SealStreamTest, LoadFileBindingRules) {
  platform::ScratchDir dir;
  ASSERT_TRUE(dir.Ready());
  const std::string path = dir.Path("g.sav");
  const std::string missing = dir.Path("missing.sav");
  {
    Seal s;
    s.Write("abc", 3);
    ASSERT_GT(s.SaveFile(path.c_str()), 0);
  }
  {
    Seal s;
    EXPECT_FALSE(s.LoadFile(missing.c_str(), true));
    EXPECT_TRUE(s.LoadFile(missing.c_str(), false));
    EXPECT_TRUE(s.BoundPath().empty());
    ASSERT_TRUE(s.LoadFile(path.c_str(), true));
    EXPECT_TRUE(s.BoundPath().empty());
    EXPECT_EQ(Content(&s).size(), 100u);
    EXPECT_EQ(Content(&s)[0], 'a');

    // Bound: the destructor writes the changed content back.
    ASSERT_TRUE(s.LoadFile(path.c_str(), false));
    EXPECT_EQ(s.BoundPath(), path);
    s.Seek(0);
    s.Write("xyz", 3);
  }
  {
    Seal s;
    ASSERT_TRUE(s.LoadFile(path.c_str(), true));
    EXPECT_EQ(Content(&s)[0], 'x');
  }
  // A damaged file is not bound, so nothing writes zeros over it later.
  Bytes damaged = ReadFile(path);
  damaged.back() ^= 0xFF;
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
  }
  {
    Seal s;
    EXPECT_FALSE(s.LoadFile(path.c_str(), false));
    EXPECT_TRUE(s.BoundPath().empty());
  }
  EXPECT_EQ(ReadFile(path), damaged);
}

}  // namespace
