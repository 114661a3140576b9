/*
 * Round-trips archives through the writer and reader. Pack builds an archive in memory from named
 * members, OpenBytes opens bytes and checks the result against an expected one, and Member and
 * Version query what was opened. The tests cover block-wise encipherment against the member
 * records, the writer's edge cases, damaged headers and indexes, nested archives and the name
 * upper-casing rule. They also check, in a scratch directory, that CreateFile replaces a file only
 * after a complete EndCreate. Most tests run under CipherRegistryTest; the writer failure test
 * registers its own cipher manager, whose passes run out on a shared counter.
 */
#include "storage/archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "storage/archive_name.h"
#include "storage/buffer.h"
#include "storage/mem_stream.h"
#include "test_support/archive_test_env.h"
#include "test_support/cipher_test_env.h"
#include "test_support/disk_full_test_env.h"
#include "test_support/scratch_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Member sizes around multiples of this put reads, writes and enciphering across block boundaries.
constexpr std::uint32_t kBlock = kArchiveBlockSize;

// Seeded bytes, so a failing case repeats exactly; each byte keeps the low 8 bits of one mt19937
// draw.
Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// The Write is skipped for an empty vector, so an empty member gives an empty stream, still
// positioned at 0.
ref_ptr<VeskMemStream> MemOf(const Bytes& b) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  if (!b.empty()) s->Write(b.data(), static_cast<std::uint32_t>(b.size()));
  s->Seek(0);
  return s;
}

// The resize to Read's count trims the vector when the stream gives fewer bytes than GetSize
// reported; the position is left where reading stopped.
Bytes All(IGStream* s) {
  Bytes b(static_cast<std::size_t>(s->GetSize()));
  s->Seek(0);
  b.resize(s->Read(b.data(), static_cast<std::uint32_t>(b.size())));
  return b;
}

// gtest's ASSERT macros need a void function, so a failed creation is marked with EXPECT_EQ and
// the caller gets an empty handle.
ref_ptr<IGArchive> NewArchive() {
  ref_ptr<IGArchive> a;
  EXPECT_EQ(CreateByClassId(CLSID_VeskArchive2, a), S_OK);
  return a;
}

// Packs the members, in order, into a new archive and gives its bytes.
Bytes Pack(const std::vector<std::pair<std::string, Bytes>>& members) {
  ref_ptr<IGArchive> a = NewArchive();
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  EXPECT_EQ(a->Create(out.get()), S_OK);
  for (const auto& [name, bytes] : members)
    EXPECT_EQ(a->AddData(name.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size())), S_OK);
  // Only after EndCreate has written the index and final header do the bytes open; a missing call
  // shows up later as an Open failure.
  EXPECT_EQ(a->EndCreate(), S_OK);
  return All(out.get());
}

// Damaged-file cases pass want as E_FAIL, so one helper serves both the good and the refused
// opens.
ref_ptr<IGArchive> OpenBytes(const Bytes& file, HRESULT want = S_OK) {
  ref_ptr<IGArchive> a = NewArchive();
  ref_ptr<VeskMemStream> in = MemOf(file);
  EXPECT_EQ(a->Open(in.get()), want);
  return a;
}

// The ref_ptr built from raw takes its own reference, so the one OpenMember handed out is released
// at once; an empty handle means the lookup failed.
ref_ptr<IGStream> Member(IGArchive* a, const char* name) {
  IGStream* raw = nullptr;
  ref_ptr<IGStream> s;
  if (a->OpenMember(name, &raw) == S_OK) {
    s = ref_ptr<IGStream>(raw);
    raw->Release();
  }
  return s;
}

// "none" tells a failed GetIndex apart from "", which means the version item is absent or not a
// string.
std::string Version(IGArchive* a) {
  IGCDBNode* raw = nullptr;
  if (a->GetIndex(&raw) != S_OK) return "none";
  ref_ptr<IGCDBNode> index(raw);
  raw->Release();
  IGCDBData* item = index->FindData(kArchiveVersionKey);
  return item && item->GetType() == CDB_TYPE_STRING ? static_cast<IGCDBDataString*>(item)->Get() : "";
}

// Little-endian; the top byte is cast before the shift so bit 31 is set in unsigned arithmetic
// rather than in an int.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// Writes v little-endian, low byte first, matching U32At.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

using ArchiveTest = CipherRegistryTest;

// The sizes cover an empty member, exactly one block, one block plus one byte, and 4 * kBlock +
// 77, which makes five blocks with a 77-byte tail.
TEST_F(ArchiveTest, WrittenMembersReadBack) {
  const std::vector<std::pair<std::string, Bytes>> members = {
      {"bg/bg01.pgx", Random(1000, 1)},
      {"bg/empty.txt", {}},
      {"one_block", Random(kBlock, 2)},
      {"x/y/z/two_blocks", Random(kBlock + 1, 3)},
      {"snd/five_blocks.ogg", Random(4 * kBlock + 77, 4)},
  };
  const Bytes file = Pack(members);
  ref_ptr<IGArchive> a = OpenBytes(file);
  EXPECT_EQ(Version(a.get()), "2.1");
  for (const auto& [name, bytes] : members) {
    SCOPED_TRACE(name);
    ref_ptr<IGStream> m = Member(a.get(), name.c_str());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetSize(), static_cast<std::int32_t>(bytes.size()));
    // One read over every block boundary.
    Bytes got(bytes.size() + 10);
    // Asking 10 bytes past the end gives back only the member's size, and Tell then stands at the
    // end.
    EXPECT_EQ(m->Read(got.data(), static_cast<std::uint32_t>(got.size())), bytes.size());
    got.resize(bytes.size());
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(m->Tell(), m->GetSize());
  }
  // Names were stored upper-cased, so any case finds them; directories and absent names do not.
  EXPECT_TRUE(Member(a.get(), "BG/BG01.PGX"));
  EXPECT_TRUE(Member(a.get(), "Bg/Bg01.pgx"));
  // "bg" and "x/y" are directory prefixes of stored names, so only whole member paths are found.
  for (const char* bad : {"bg", "bg/", "bg/nosuch", "", "x/y"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Member(a.get(), bad));
  }
  // The version item's key holds a vertical tab; the escape spelt out finds nothing.
  IGCDBNode* raw = nullptr;
  ASSERT_EQ(a->GetIndex(&raw), S_OK);
  ref_ptr<IGCDBNode> index(raw);
  raw->Release();
  EXPECT_EQ(index->FindData("??archive_version\\version"), nullptr);
}

TEST_F(ArchiveTest, SeeksAndReadsAcrossBlocks) {
  const Bytes plain = Random(4 * kBlock + 500, 9);
  ref_ptr<IGArchive> a = OpenBytes(Pack({{"m", plain}}));
  ref_ptr<IGStream> m = Member(a.get(), "m");
  ASSERT_TRUE(m);
  struct Case {
    std::int32_t pos;
    std::uint32_t len;
  };
  // Back and forth over more blocks than the cache holds.
  const Case cases[] = {{0, 10},           {kBlock - 4, 10},     {4 * kBlock + 490, 50}, {kBlock, 1},
                        {3 * kBlock - 1, kBlock + 2}, {12, 3}, {2 * kBlock + 7, 100}, {kBlock - 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(m->Seek(c.pos), 0);
    // For example, pos 4 * kBlock + 490 with len 50 on a member of 4 * kBlock + 500 bytes leaves
    // 10 bytes, so 10 come back.
    const std::size_t want = std::min<std::size_t>(c.len, plain.size() - static_cast<std::size_t>(c.pos));
    Bytes got(c.len);
    ASSERT_EQ(m->Read(got.data(), c.len), want);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(want), plain.begin() + c.pos));
    EXPECT_EQ(m->Tell(), c.pos + static_cast<std::int32_t>(want));
  }
  // A seek past the end stops at the size, after which reading gives 0 bytes; member streams take
  // no writes.
  m->Seek(m->GetSize() + 1000);
  EXPECT_EQ(m->Tell(), m->GetSize());
  std::uint8_t byte;
  EXPECT_EQ(m->Read(&byte, 1), 0u);
  EXPECT_EQ(m->Write("x", 1), 0u);

  // Two member streams over one source, read in turns, and one that outlives its archive.
  ref_ptr<IGStream> n = Member(a.get(), "m");
  m->Seek(kBlock);
  n->Seek(0);
  Bytes x(8), y(8);
  m->Read(x.data(), 8);
  n->Read(y.data(), 8);
  EXPECT_TRUE(std::equal(x.begin(), x.end(), plain.begin() + kBlock));
  EXPECT_TRUE(std::equal(y.begin(), y.end(), plain.begin()));
  // After the archive handle is dropped, n still reads the whole member.
  a.Reset();
  EXPECT_EQ(All(n.get()), plain);
}

// Block b of a member is enciphered on its own with member key b mod 4.
TEST_F(ArchiveTest, BlocksUseMemberKeysInTurn) {
  const Bytes plain = Random(4 * kBlock + 1, 5);
  const Bytes file = Pack({{"five", plain}});
  ref_ptr<IGArchive> a = OpenBytes(file);
  IGCDBNode* raw = nullptr;
  ASSERT_EQ(a->GetIndex(&raw), S_OK);
  ref_ptr<IGCDBNode> index(raw);
  raw->Release();
  auto* record = static_cast<IGCDBDataBinary*>(index->FindData("FIVE"));
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->GetSize(), kArchiveRecordSize);
  const auto* r = static_cast<const std::uint8_t*>(record->GetPointer());
  const Bytes rec(r, r + kArchiveRecordSize);
  // The record as read here: a 32-bit zero, the member size, the member's offset (right after the
  // header, as it is the only member), then 16-byte keys starting at byte 12.
  EXPECT_EQ(U32At(rec, 0), 0u);
  EXPECT_EQ(U32At(rec, 4), plain.size());
  EXPECT_EQ(U32At(rec, 8), kArchiveHeaderSize);
  ref_ptr<IGCipherMng> mng = CreateCipherMng();
  for (std::uint32_t b = 0; b < 5; ++b) {
    SCOPED_TRACE(b);
    // The last block is short: for b = 4 the length is (4 * kBlock + 1) - 4 * kBlock = 1 byte.
    const std::uint32_t len = std::min<std::uint32_t>(kBlock, static_cast<std::uint32_t>(plain.size()) - b * kBlock);
    ref_ptr<IGBuffer> buf = CreateBuffer();
    buf->Alloc(len);
    std::memcpy(buf->GetData(), file.data() + kArchiveHeaderSize + b * kBlock, len);
    // Block b uses the key at 12 + 16 * (b % 4), so block 4 goes back to the key at byte 12 that
    // block 0 used.
    ref_ptr<IGCipher> c = MakeCipher(mng.get(), rec.data() + 12 + 16 * (b % 4));
    ASSERT_TRUE(DecipherBuffer(c.get(), buf));
    EXPECT_EQ(std::memcmp(buf->GetData(), plain.data() + b * kBlock, len), 0);
  }
}

TEST_F(ArchiveTest, WriterEdges) {
  // No members: the index holds only the root, and every lookup fails.
  ref_ptr<IGArchive> empty = OpenBytes(Pack({}));
  // Even with no members, the index is written with its version item.
  EXPECT_EQ(Version(empty.get()), "2.1");
  EXPECT_FALSE(Member(empty.get(), "a"));

  // A member from the middle of a stream; the stream's position is put back.
  ref_ptr<IGArchive> w = NewArchive();
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  ASSERT_EQ(w->Create(out.get()), S_OK);
  const Bytes thirty = Random(30, 6);
  ref_ptr<VeskMemStream> src = MemOf(thirty);
  src->Seek(10);
  ASSERT_EQ(w->AddStream("part", src.get(), 0), S_OK);
  // AddStream read from 10 to the end yet put the position back to 10.
  EXPECT_EQ(src->Tell(), 10);
  // The same path in other case: the later one wins.
  ASSERT_EQ(w->AddData("bg/a.png", "old", 3), S_OK);
  ASSERT_EQ(w->AddData("BG/A.PNG", "newer", 5), S_OK);
  EXPECT_EQ(w->AddUnsupported(), E_FAIL);
  ASSERT_EQ(w->EndCreate(), S_OK);
  // A second EndCreate fails, and so does any AddData after the archive is finished.
  EXPECT_EQ(w->EndCreate(), E_FAIL);
  EXPECT_EQ(w->AddData("late", "x", 1), E_FAIL);

  ref_ptr<IGArchive> a = OpenBytes(All(out.get()));
  ref_ptr<IGStream> part = Member(a.get(), "PART");
  ASSERT_TRUE(part);
  // The member holds bytes 10 to 29 of the source, the 20 bytes after the position AddStream
  // started from.
  EXPECT_EQ(All(part.get()), Bytes(thirty.begin() + 10, thirty.end()));
  ref_ptr<IGStream> png = Member(a.get(), "bg/a.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(All(png.get()), (Bytes{'n', 'e', 'w', 'e', 'r'}));
}

TEST_F(ArchiveTest, NestedArchive) {
  const Bytes deep = Random(kBlock + 9, 8);
  const Bytes inner = Pack({{"deep/data.bin", deep}});
  // "pre" comes first, so the inner archive does not begin right after the outer header.
  ref_ptr<IGArchive> outer = OpenBytes(Pack({{"pre", Random(50, 1)}, {"inner.v2", inner}}));
  ref_ptr<IGStream> m = Member(outer.get(), "inner.v2");
  ASSERT_TRUE(m);
  ref_ptr<IGArchive> a = NewArchive();
  // The inner archive is opened straight from a member stream of the outer one, with no copy to
  // memory.
  ASSERT_EQ(a->Open(m.get()), S_OK);
  ref_ptr<IGStream> d = Member(a.get(), "deep/data.bin");
  ASSERT_TRUE(d);
  EXPECT_EQ(All(d.get()), deep);
}

TEST_F(ArchiveTest, OlderVersionKeepsNameCase) {
  const Bytes v21 = Pack({{"bg/a.png", Random(10, 2)}});
  // With the version byte changed the archive reads as 2.0, and lookups keep the name's case, so
  // only the upper-case name the writer stored is found.
  const Bytes v20 = WithHeader(v21, [](Bytes& h) { h[17] = '0'; });
  ref_ptr<IGArchive> a = OpenBytes(v20);
  EXPECT_EQ(Version(a.get()), "2.0");
  EXPECT_TRUE(Member(a.get(), "BG/A.PNG"));
  EXPECT_FALSE(Member(a.get(), "bg/a.png"));
}

TEST_F(ArchiveTest, DamagedArchivesFailToOpen) {
  const Bytes good = Pack({{"a/b", Random(3000, 4)}, {"c", Random(10, 5)}});
  const Bytes h = HeaderPass(Bytes(good.begin(), good.begin() + kArchiveHeaderSize), false);
  const std::uint32_t index_offset = U32At(h, 84);
  const std::uint32_t index_size = U32At(h, 88);
  // The index is the last thing in the file, so the size and offset cases below can point it past
  // the end.
  ASSERT_EQ(index_offset + index_size, good.size());
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"empty", {}},
      {"short header", Bytes(good.begin(), good.begin() + kArchiveHeaderSize - 1)},
      {"unknown magic", WithHeader(good, [](Bytes& x) { x[17] = '2'; })},
      {"index cut short", Bytes(good.begin(), good.end() - 1)},
      {"index size past the end", WithHeader(good, [&](Bytes& x) { PutU32(x, 88, index_size + 1); })},
      {"index size huge", WithHeader(good, [&](Bytes& x) { PutU32(x, 88, 0xFFFFFFF0u); })},
      {"index offset past the end", WithHeader(good, [&](Bytes& x) { PutU32(x, 84, 0xFFFFFF00u); })},
      {"index size zero", WithHeader(good, [&](Bytes& x) { PutU32(x, 88, 0); })},
      {"index key changed", WithHeader(good, [](Bytes& x) { x[20] ^= 1; })},
      {"writer never finished", [&] {
         Bytes f = good;
         // Putting the plain magic back at the start gives the header a finished writer
         // overwrites; readers refuse it.
         std::memcpy(f.data(), kArchiveMagic21, kArchiveMagicSize);
         return f;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<IGArchive> a = OpenBytes(c.file, E_FAIL);
    IGCDBNode* raw = nullptr;
    // After a refused Open the archive holds no index and opens no member.
    EXPECT_EQ(a->GetIndex(&raw), E_FAIL);
    EXPECT_FALSE(Member(a.get(), "c"));
  }

  // Another header key setting cannot read the archive.
  SetArchiveHeaderKey(MakeGuid("{00000000-0000-0000-0000-000000000001}"));
  OpenBytes(good, E_FAIL);
  // The default key is restored so the tests after this one read with it.
  SetArchiveHeaderKey(kDefaultArchiveHeaderKey);
  OpenBytes(good, S_OK);
}

// A member record whose bytes lie outside the archive opens nothing; the archive opens (the
// index is fine) and the other members still read.
TEST_F(ArchiveTest, RecordOutsideArchiveFails) {
  ref_ptr<IGArchive> w = NewArchive();
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  ASSERT_EQ(w->Create(out.get()), S_OK);
  ASSERT_EQ(w->AddData("ok", "fine", 4), S_OK);
  ASSERT_EQ(w->EndCreate(), S_OK);
  ref_ptr<IGArchive> a = OpenBytes(All(out.get()));
  IGCDBNode* raw = nullptr;
  ASSERT_EQ(a->GetIndex(&raw), S_OK);
  ref_ptr<IGCDBNode> index(raw);
  raw->Release();
  Bytes record(kArchiveRecordSize, 0);
  // A 100-byte member at offset 0x7FFFFFF0 lies far past the end of this small archive.
  PutU32(record, 4, 100);
  PutU32(record, 8, 0x7FFFFFF0u);
  // Records are added to the index object of the open archive, which member lookups use; SHORT is
  // one byte short of a record and NUMBER is not binary.
  index->GetBinary("BAD")->SetData(record.data(), kArchiveRecordSize);
  index->GetBinary("SHORT")->SetData(record.data(), kArchiveRecordSize - 1);
  index->GetLong("NUMBER")->Set(5);
  for (const char* bad : {"bad", "short", "number"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Member(a.get(), bad));
  }
  ref_ptr<IGStream> ok = Member(a.get(), "ok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(All(ok.get()), (Bytes{'f', 'i', 'n', 'e'}));
}

// A cipher manager whose ciphers XOR with a constant until the shared count of passes runs out,
// then fail: a stand-in for the module that fails on cue.
int g_passes_left = 0;

class CountedCipher : public VeskUnknown<IGCipher> {
 public:
  // Both directions are the same XOR, so a Decipher undoes an Encipher.
  HRESULT Encipher(IGBuffer* in, IGBuffer** out) override { return Pass(in, out); }
  HRESULT Decipher(IGBuffer* in, IGBuffer** out) override { return Pass(in, out); }

 private:
  HRESULT Pass(IGBuffer* in, IGBuffer** out) {
    // A post-decrement: with 1 left the first pass sees 1 and succeeds, the next sees 0 and fails,
    // and so does every pass after that.
    if (g_passes_left-- <= 0) return E_FAIL;
    ref_ptr<IGBuffer> b = CreateBuffer();
    b->Alloc(in->GetSize());
    auto* from = static_cast<const std::uint8_t*>(in->GetData());
    auto* to = static_cast<std::uint8_t*>(b->GetData());
    for (std::uint32_t i = 0; i < in->GetSize(); ++i) to[i] = from[i] ^ 0x5A;
    return b.CopyTo(out);
  }
};

class CountedCipherMng : public VeskUnknown<IGCipherMng> {
 public:
  HRESULT Unused() override { return S_OK; }
  // Every key is the same fixed array, and CreateCipher ignores it, so every member key gives the
  // same counted cipher.
  const std::uint8_t* GenerateKey() override { return key_; }
  HRESULT CreateCipher(const std::uint8_t*, IGCipher** out) override {
    *out = new CountedCipher();
    (*out)->AddRef();
    return S_OK;
  }

 private:
  std::uint8_t key_[kCipherKeySize] = {};
};

class ArchiveWriterFailureTest : public testing::Test {
 protected:
  void SetUp() override {
    InstallStorageClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    // Registering under CLSID_VeskCipherMng makes the archive writer use this manager in place of
    // the registry's usual one.
    ref_ptr<IGFactory> factory(new VeskFactory<CountedCipherMng>());
    ASSERT_EQ(GetInterfaceMng()->RegisterFactory(CLSID_VeskCipherMng, factory.get()), S_OK);
  }
  void TearDown() override { ReleaseInterfaceMng(); }
};

// The first block of a three-block member goes out, the second fails: the members after it
// would be found at the wrong offsets, so the archive must not be reported as complete.
TEST_F(ArchiveWriterFailureTest, AMemberFailingHalfWayFailsTheArchive) {
  ref_ptr<IGArchive> w = NewArchive();
  ref_ptr<VeskMemStream> out(new VeskMemStream());
  ASSERT_EQ(w->Create(out.get()), S_OK);
  const Bytes big = Random(2 * kBlock + 1, 3);
  ref_ptr<VeskMemStream> src = MemOf(big);
  src->Seek(5);
  // One pass is allowed: block 0 of the three-block member is written and block 1 fails.
  g_passes_left = 1;
  EXPECT_EQ(w->AddStream("big", src.get(), 0), E_FAIL);
  // The source position is put back to 5 even though the member failed.
  EXPECT_EQ(src->Tell(), 5);
  g_passes_left = 100;
  EXPECT_EQ(w->AddData("after", "x", 1), E_FAIL);  // the archive has failed already
  EXPECT_EQ(w->EndCreate(), E_FAIL);
}

TEST(ArchiveNameTest, UpperCaseRule) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"bg/bg01.pgx", "BG/BG01.PGX"},
      {"Already_UP-9", "ALREADY_UP-9"},
      // Full-width a, Greek alpha, Cyrillic a and ya (past the 0x7F gap) to their capitals.
      {"\x82\x81\x83\xBF\x84\x70\x84\x91", "\x82\x60\x83\x9F\x84\x40\x84\x60"},
      // Trail bytes that look like small letters stay; so does a kana.
      {"\x83\x61\x83\x7A\x82\xA0z", "\x83\x61\x83\x7A\x82\xA0Z"},
      // A lead byte at the very end is kept.
      {"ab\x82", "AB\x82"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ArchiveUpperCaseName(c.in), c.out);
  }
}

// The stored name and the lookup names both go through ArchiveUpperCaseName, so the small and
// capital double-byte forms find one record.
TEST_F(ArchiveTest, DoubleByteNamesFoundInAnyCase) {
  const Bytes data = Random(20, 3);
  ref_ptr<IGArchive> a = OpenBytes(Pack({{"\x82\x82\x82\x87/\x82\x81.png", data}}));  // ｂｇ/ａ.png
  for (const char* name : {"\x82\x82\x82\x87/\x82\x81.png", "\x82\x61\x82\x66/\x82\x60.PNG"}) {
    ref_ptr<IGStream> m = Member(a.get(), name);
    ASSERT_TRUE(m);
    EXPECT_EQ(All(m.get()), data);
  }
}

class ArchiveFileTest : public CipherRegistryTest {
 protected:
  void SetUp() override {
    CipherRegistryTest::SetUp();
    ASSERT_TRUE(dir_.Ready());
  }
  std::string Path(const char* name) const { return dir_.Path(name); }
  static Bytes ReadFile(const std::string& p) { return platform::FileBytes(p); }
  // Counting every entry in the scratch directory shows whether a temporary file was left beside
  // the archive.
  std::size_t FileCount() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_.Dir()), {}));
  }
  platform::ScratchDir dir_;
};

TEST_F(ArchiveFileTest, CreateFileReplacesOnlyWhenComplete) {
  const std::string path = Path("data.v2");
  {
    ref_ptr<IGArchive> w = NewArchive();
    ASSERT_EQ(w->CreateFile(path.c_str()), S_OK);
    ASSERT_EQ(w->AddData("m", "first", 5), S_OK);
    ASSERT_EQ(w->EndCreate(), S_OK);
  }
  const Bytes first = ReadFile(path);
  ref_ptr<IGArchive> a = OpenBytes(first);
  EXPECT_TRUE(Member(a.get(), "m"));

  // Abandoned half-way: the old archive stays, no temporary file is left.
  {
    ref_ptr<IGArchive> w = NewArchive();
    ASSERT_EQ(w->CreateFile(path.c_str()), S_OK);
    ASSERT_EQ(w->AddData("m", "second", 6), S_OK);
  }
  EXPECT_EQ(ReadFile(path), first);
  EXPECT_EQ(FileCount(), 1u);

  // The disk fills up: EndCreate reports it and the old archive stays.
  {
    ref_ptr<IGArchive> w = NewArchive();
    ASSERT_EQ(w->CreateFile(path.c_str()), S_OK);
    const Bytes big = Random(300000, 7);
    // The file size is limited to 8192 bytes, so the 300000-byte member cannot be written whole;
    // AddData fails and EndCreate reports the archive incomplete.
    ScopedFileSizeLimit full(8192);
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(w->AddData("big", big.data(), static_cast<std::uint32_t>(big.size())), E_FAIL);
    EXPECT_EQ(w->EndCreate(), E_FAIL);
  }
  EXPECT_EQ(ReadFile(path), first);
  EXPECT_EQ(FileCount(), 1u);

  ref_ptr<IGArchive> w = NewArchive();
  // A missing parent directory fails at CreateFile, before any member is added.
  EXPECT_EQ(w->CreateFile(Path("no/such/dir.v2").c_str()), E_FAIL);
}

}  // namespace
