/*
 * Tests the alpha map through its class id: grey levels taken from pictures with and without
 * alpha, a save/load round trip that includes 16-bit side limits, how Load clips or pads the
 * unpacked bytes, files that are refused and leave the old map in place, and how CanLoad keeps the
 * stream position.
 */
#include "presentation/image/alpha_map.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/byte_io.h"
#include "core/class_ids.h"
#include "test_support/picture_test_env.h"
#include "storage/lzss.h"
#include "storage/mem_stream.h"

namespace {

class AlphaMapTest : public PictureRegistryTest {
 protected:
  bool LoadsModules() const override { return false; }
  static ref_ptr<IGAlphaMap> NewMap() {
    ref_ptr<IGAlphaMap> map;
    EXPECT_EQ(CreateByClassId(CLSID_VeskAlphaMap, map), S_OK);
    return map;
  }
  // The stream is rewound after writing so Load and CanLoad read from the file's first byte.
  static ref_ptr<IGStream> Stream(const Bytes& b) {
    ref_ptr<IGStream> s(new VeskMemStream());
    s->Write(b.data(), std::uint32_t(b.size()));
    s->Seek(0);
    return s;
  }
  // An "AMAP" file with the given header fields around the packed bytes.
  static Bytes File(std::uint16_t w, std::uint16_t h, const Bytes& body, std::uint32_t unpacked) {
    ByteWriter b;
    b.Bytes("AMAP");
    b.U16(w);
    b.U16(h);
    b.U16(8);
    b.U16(0);
    b.U32(std::uint32_t(body.size()));
    b.U32(unpacked);
    b.Bytes(body.data(), body.size());
    return b.bytes();
  }
  static Bytes Packed(const Bytes& plain) {
    ref_ptr<IGBuffer> p = LZSSCompressToBuffer(plain.data(), std::int32_t(plain.size()));
    auto* d = static_cast<std::uint8_t*>(p->GetData());
    return Bytes(d, d + p->GetSize());
  }
};

TEST_F(AlphaMapTest, GreyLevels) {
  struct Case {
    std::uint32_t pixel;
    int opaque, withAlpha;
  } cases[] = {
      {0xFFFFFFFF, 254, 253}, {0xFF000000, 0, 0}, {0xFFFF0000, 76, 75}, {0xFF0000FF, 29, 29}, {0x80FFFFFF, 254, 127},
  };
  for (bool alpha : {false, true}) {
    // Two rows: row 0 stays zero and row 1 holds the cases, which checks that the map's rows
    // follow the pitch.
    ref_ptr<IGBg> bg = CreateBlankBg(std::size(cases), 2, alpha, false);
    ASSERT_TRUE(bg);
    for (std::size_t i = 0; i < std::size(cases); ++i) bg->GetRowTable()[1][i] = cases[i].pixel;
    if (!alpha)  // the alpha byte of a picture without alpha does not count
      for (std::size_t i = 0; i < std::size(cases); ++i) bg->GetRowTable()[1][i] &= 0x00FFFFFF;
    ref_ptr<IGAlphaMap> map = NewMap();
    ASSERT_EQ(map->CreateFromImage(bg.get()), S_OK);
    EXPECT_EQ(map->GetPitch(), int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      EXPECT_EQ(map->GetData()[i], 0);
      EXPECT_EQ(map->GetData()[map->GetPitch() + i], alpha ? cases[i].withAlpha : cases[i].opaque) << i << alpha;
    }
  }
}

TEST_F(AlphaMapTest, SaveLoadRoundTrip) {
  ref_ptr<IGAlphaMap> map = NewMap();
  ASSERT_EQ(map->Create(640, 480), S_OK);
  // A varied pattern, so the round trip exercises real matches and literals in the packed data.
  for (int i = 0; i < 640 * 480; ++i) map->GetData()[i] = std::uint8_t((i * 7) ^ (i >> 9));
  ref_ptr<IGStream> out(new VeskMemStream());
  ASSERT_EQ(map->Save(out.get()), S_OK);
  std::uint8_t header[20];
  out->Seek(0);
  out->Read(header, 20);
  ByteReader r(header, 20);
  // Offset 16 is the unpacked-size field, which should be pitch × height = 640 × 480.
  r.Skip(16);
  EXPECT_EQ(r.U32(), 640u * 480u);

  out->Seek(0);
  ref_ptr<IGAlphaMap> back = NewMap();
  ASSERT_EQ(back->Load(out.get()), S_OK);
  EXPECT_EQ(back->GetSize()->width, 640);
  EXPECT_EQ(back->GetSize()->height, 480);
  EXPECT_EQ(std::memcmp(back->GetData(), map->GetData(), 640 * 480), 0);

  // Sides above 32767 are unsigned 16-bit values.
  ASSERT_EQ(map->Create(40000, 3), S_OK);
  out = ref_ptr<IGStream>(new VeskMemStream());
  ASSERT_EQ(map->Save(out.get()), S_OK);
  out->Seek(0);
  // The same map object is loaded again, and the 640 × 480 map it held is replaced.
  ASSERT_EQ(back->Load(out.get()), S_OK);
  EXPECT_EQ(back->GetSize()->width, 40000);
  // Wider than the format can say.
  ASSERT_EQ(map->Create(70000, 1), S_OK);
  // Create accepts 70000 × 1, but the width cannot fit the header's 16 bits, so Save fails.
  EXPECT_EQ(map->Save(out.get()), E_FAIL);
}

TEST_F(AlphaMapTest, LoadTakesAtMostTheMap) {
  const Bytes six = {1, 2, 3, 4, 5, 6};
  struct Case {
    const char* what;
    Bytes file;
    Bytes expect;
  } cases[] = {
      {"short data leaves zeros", File(2, 2, Packed({9, 8, 7}), 3), {9, 8, 7, 0}},
      {"long data is cut", File(2, 2, Packed(six), 6), {1, 2, 3, 4}},
      {"unpacked size 0 counts", File(2, 2, Packed(six), 0), {1, 2, 3, 4}},
      {"header claims less", File(2, 2, Packed(six), 2), {1, 2, 0, 0}},
      {"header claims far more", File(2, 2, Packed({5}), 0xFFFFFFF0u), {5, 0, 0, 0}},
      {"as large as two packed bytes can unpack to", File(2, 9, Packed({5}), 1), {5, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ref_ptr<IGAlphaMap> map = NewMap();
    ASSERT_EQ(map->Load(Stream(c.file).get()), S_OK);
    EXPECT_EQ(Bytes(map->GetData(), map->GetData() + 4), c.expect);
  }
}

TEST_F(AlphaMapTest, RefusedFilesLeaveTheMap) {
  Bytes wrongMagic = File(2, 2, Packed({1, 2, 3, 4}), 4);
  wrongMagic[0] = 'B';
  Bytes shortBody = File(2, 2, Packed({1, 2, 3, 4}), 4);
  // Dropping the last packed byte makes the claimed packed size exceed what remains in the stream.
  shortBody.pop_back();
  Bytes damaged = File(2, 2, {0x00, 0x10}, 4);  // a match cut off by the end
  Bytes shortHeader = File(2, 2, {}, 0);
  // A header-only file is exactly 20 bytes, so removing one byte leaves the header short.
  shortHeader.pop_back();
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"short header", shortHeader},
      {"wrong magic", wrongMagic},
      {"short body", shortBody},
      {"damaged body", damaged},
      {"above the image cap", File(0xFFFF, 0xFFFF, Packed({1, 2, 3}), 0xFFFE0001u)},
      {"a header alone", File(0xFFFF, 0x1FFF, {}, 0)},
      {"larger than two packed bytes can unpack to", File(2, 10, Packed({5}), 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ref_ptr<IGAlphaMap> map = NewMap();
    // A distinct 3 × 1 map with a marked first byte, so each check below shows the failed Load
    // left it unchanged.
    map->Create(3, 1);
    map->GetData()[0] = 42;
    EXPECT_EQ(map->Load(Stream(c.file).get()), E_FAIL);
    EXPECT_EQ(map->GetSize()->width, 3);
    EXPECT_EQ(map->GetData()[0], 42);
  }
}

TEST_F(AlphaMapTest, CanLoadKeepsThePosition) {
  Bytes file = {7, 7, 7};
  const Bytes amap = File(1, 1, Packed({1}), 1);
  file.insert(file.end(), amap.begin(), amap.end());
  ref_ptr<IGStream> s = Stream(file);
  ref_ptr<IGAlphaMap> map = NewMap();
  // At offset 0 the three filler bytes come before the magic, so CanLoad answers false and rewinds
  // to where it started.
  EXPECT_FALSE(map->CanLoad(s.get()));
  EXPECT_EQ(s->Tell(), 0);
  s->Seek(3);
  EXPECT_TRUE(map->CanLoad(s.get()));
  EXPECT_EQ(s->Tell(), 3);
  EXPECT_EQ(map->Load(s.get()), S_OK);
  // Partway into the file there is no whole header with the magic. CanLoad must still restore this
  // position.
  s->Seek(3 + 19);
  EXPECT_FALSE(map->CanLoad(s.get()));
  EXPECT_EQ(s->Tell(), 3 + 19);

  EXPECT_EQ(map->Free(), S_OK);
  EXPECT_EQ(map->GetData(), nullptr);
  EXPECT_EQ(map->GetSize()->pitch, 0);
  // A negative side is refused before anything is allocated.
  EXPECT_EQ(map->Create(-1, 4), E_FAIL);
}

}  // namespace
