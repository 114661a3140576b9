/*
 * Exercises the image manager end to end: each test writes picture files into its scratch
 * directory, creates a manager by class id and checks what LoadFile, LoadCached, LoadFromStream,
 * LoadPath and the cache calls give back, down to sizes, pixels, alpha, known opacity and the
 * texts of the warning box. The fixture's base sets up the registry the manager is created from,
 * and a derived fixture turns its module loading off. Helpers build layout .pgx pictures and
 * rewound memory streams.
 */
#include "presentation/image/bg_mng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/class_ids.h"
#include "platform/files.h"
#include "test_support/scratch_dir.h"
#include "platform/sjis.h"
#include "presentation/image/bg_info.h"
#include "presentation/image/bg_loader.h"
#include "test_support/picture_test_env.h"
#include "presentation/image/pgx.h"
#include "storage/archive.h"
#include "storage/cache.h"
#include "storage/cdb_node.h"
#include "storage/mem_stream.h"

namespace {

namespace fs = std::filesystem;

// Every test picture is 12 x 7, which the cache costs at 12 * 7 * 4 = 336 bytes; LayoutPgx cuts it
// into four cells 3 wide.
constexpr std::uint32_t kW = 12, kH = 7;

void Write(const std::string& path, const Bytes& bytes) {
  // A bare file name has an empty parent path, so the current directory is created instead.
  fs::create_directories(fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path());
  // A fatal assertion here leaves only this helper, not the test that called it.
  ASSERT_TRUE(platform::WriteFileAtomically(path, bytes.data(), bytes.size()));
}

// A four-cell layout picture with one "%text" rectangle.
Bytes LayoutPgx(bool pack) {
  // The info block: four cells of width 3 and height kH, and one rectangle under %text whose four
  // values come out as 1, 2, 3, 4, with the option left.
  ref_ptr<IGCDBNode> info(new VeskCDBNode());
  info->GetLong("PgxInfo/num")->Set(4);
  info->GetLong("PgxInfo/width")->Set(3);
  info->GetLong("PgxInfo/height")->Set(kH);
  IGCDBDataLongArray* rect = info->GetLongArray("LayerInfo/%text/0/rect");
  for (int i = 0; i < 4; ++i) rect->Set(i + 1, i);
  info->GetString("LayerInfo/%text/0/option")->Set("left");
  IGBuffer* block = nullptr;
  // SaveToBuffer hands over a buffer with one reference; its bytes are copied into p.info before
  // it is released.
  EXPECT_GT(info->SaveToBuffer(&block), 0);
  PgxPicture p;
  p.width = kW;
  p.height = kH;
  p.hasAlpha = true;
  p.pixels = TestPixels(kW, kH, true);
  auto* b = static_cast<std::uint8_t*>(block->GetData());
  p.info.assign(b, b + block->GetSize());
  block->Release();
  // pack picks LZSS-packed or raw pixel data, so both read paths of the .pgx loader get used.
  return WritePgx(p, pack);
}

// EXPECT rather than ASSERT, since a fatal assertion cannot return a value; a failure gives an
// empty pointer.
ref_ptr<IGBgMng> NewMng() {
  ref_ptr<IGBgMng> mng;
  EXPECT_EQ(CreateByClassId(CLSID_VeskBgMng, mng), S_OK);
  return mng;
}

// Writing leaves the position at the end; Seek(0) rewinds so a loader reads from the first byte.
ref_ptr<IGStream> MemStream(const Bytes& bytes) {
  ref_ptr<IGStream> s(new VeskMemStream());
  s->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  s->Seek(0);
  return s;
}

// dir_ is constructed with the fixture, before SetUp runs; a scratch directory that is not ready
// stops the test there.
class BgMngTest : public PictureRegistryTest {
 protected:
  void SetUp() override {
    PictureRegistryTest::SetUp();
    ASSERT_TRUE(dir_.Ready());
  }
  platform::ScratchDir dir_{true};
};

// Extensions match regardless of case (.PNG, .Jpg), and a .pgx loads the same whether packed or
// raw.
TEST_F(BgMngTest, LoadsEachFormatByExtension) {
  const auto plain = TestPixels(kW, kH, false);
  const auto alpha = TestPixels(kW, kH, true);
  Write("pic/a.pgx", LayoutPgx(true));
  Write("pic/raw.pgx", LayoutPgx(false));
  Write("pic/b.bmp", BmpFile(kW, kH, plain));
  Write("pic/c.PNG", PngFile(kW, kH, alpha, true));
  Write("pic/d.png", PngFile(kW, kH, plain, false));
  Write("pic/e.Jpg", JpegFile(kW, kH, plain));
  struct Case {
    const char* name;
    bool hasAlpha;
    const std::vector<std::uint32_t>* pixels;  // null: lossy, compared loosely
  } cases[] = {
      {"pic/a.pgx", true, &alpha}, {"pic/raw.pgx", true, &alpha}, {"pic/b.bmp", false, &plain},
      {"pic/c.PNG", true, &alpha}, {"pic/d.png", false, &plain},  {"pic/e.Jpg", false, nullptr},
  };
  ref_ptr<IGBgMng> mng = NewMng();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IGBg* raw = nullptr;
    // Tag 5 is kLoadFlags, the tag the game's screens load under.
    ASSERT_EQ(mng->LoadFile(c.name, &raw, 5), S_OK);
    // The ref_ptr takes its own reference, so the one LoadFile gave is released at once.
    ref_ptr<IGBg> bg(raw);
    raw->Release();
    std::int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    EXPECT_EQ(w, std::int32_t(kW));
    EXPECT_EQ(h, std::int32_t(kH));
    EXPECT_EQ(bg->HasAlpha(), c.hasAlpha);
    const auto got = ImagePixels(bg.get());
    if (c.pixels) {
      EXPECT_EQ(got, *c.pixels);
    } else {
      // JPEG is lossy: each colour channel may be off by up to 8, and the top byte stays 0 since
      // the picture has no alpha.
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i] >> 24, 0u);
        for (int shift : {0, 8, 16})
          EXPECT_NEAR(int((got[i] >> shift) & 0xFF), int((plain[i] >> shift) & 0xFF), 8) << i;
      }
    }
  }
  // No case in this test may show a warning.
  EXPECT_TRUE(BoxTexts().empty());
}

// A cached picture is shared and only read: one whose alpha is 255 throughout is known opaque.
// One loaded for its caller alone may be written into, so it is not looked at.
TEST_F(BgMngTest, ACachedPictureWithAlphaIsKnownOpaqueWhenItIs) {
  // opaque has alpha 255 everywhere; nearly differs only in its last pixel, whose alpha is 0xFE,
  // so that one pixel must keep the picture from being known opaque.
  auto opaque = TestPixels(kW, kH, false);
  for (std::uint32_t& p : opaque) p |= 0xFF000000u;
  auto nearly = opaque;
  nearly[kW * kH - 1] &= 0xFEFFFFFFu;
  Write("pic/opaque.png", PngFile(kW, kH, opaque, true));
  Write("pic/nearly.png", PngFile(kW, kH, nearly, true));
  Write("pic/plain.png", PngFile(kW, kH, TestPixels(kW, kH, false), false));
  ref_ptr<IGBgMng> mng = NewMng();
  const auto known = [](const std::function<HRESULT(IGBg**)>& load) {
    IGBg* raw = nullptr;
    EXPECT_EQ(load(&raw), S_OK);
    if (!raw) return false;
    const bool k = raw->IsKnownOpaque();
    raw->Release();
    return k;
  };
  // file makes a loader for one name; name is captured by value because the outer call returns
  // before the inner lambda runs.
  const auto file = [&](const char* name) { return [&mng, name](IGBg** out) { return mng->LoadFile(name, out, 5); }; };
  EXPECT_TRUE(known(file("pic/opaque.png")));
  EXPECT_FALSE(known(file("pic/nearly.png")));
  EXPECT_FALSE(known(file("pic/plain.png")));  // no alpha to look at
  ref_ptr<IGStream> stream = MemStream(PngFile(kW, kH, opaque, true));
  // The same opaque bytes are known opaque through LoadCached but not through LoadFromStream; the
  // rewind is needed because the first load read the stream.
  EXPECT_TRUE(known([&](IGBg** out) { return mng->LoadCached(stream.get(), out, "opaque key", 5); }));
  stream->Seek(0);
  EXPECT_FALSE(known([&](IGBg** out) { return mng->LoadFromStream(stream.get(), out); }));
}

// The cell and layer calls read the info block the .pgx carried into the image.
TEST_F(BgMngTest, LayoutMetadataRidesWithPgx) {
  Write("pic/a.pgx", LayoutPgx(true));
  IGBg* raw = nullptr;
  ASSERT_EQ(NewMng()->LoadFile("pic/a.pgx", &raw, 5), S_OK);
  ref_ptr<IGBg> bg(raw);
  raw->Release();
  VeskBgInfo info(bg.get());
  EXPECT_EQ(info.GetCellCount(), 4);
  BgRect r{};
  info.GetCellRect(9, &r);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{9, 0, 12, 7}));
  ASSERT_EQ(info.GetLayerRect("%text", 0, &r), S_OK);
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_STREQ(info.GetLayerOption("%text", 0), "left");
}

// One case per failure, silent or boxed: no loader for .gif, no extension, a missing file, JPEG
// bytes under .png refused by CanLoad, and a half PNG and a .pgx with a damaged info block refused
// by Load. 80004005 is the value of E_FAIL.
TEST_F(BgMngTest, FailuresAndTheirMessages) {
  const auto plain = TestPixels(kW, kH, false);
  Write("pic/a.gif", PngFile(kW, kH, plain, false));
  Write("pic/jpeg.png", JpegFile(kW, kH, plain));
  Bytes cut = PngFile(kW, kH, plain, false);
  cut.resize(cut.size() / 2);
  Write("pic/cut.png", cut);
  Bytes pgx = LayoutPgx(true);
  // The byte lies past the header inside the info block, so the header's size checks still pass
  // and only Load fails.
  pgx[kPgxHeaderSize + 10] ^= 0x55;  // inside the info block
  Write("pic/badinfo.pgx", pgx);
  struct Case {
    const char* name;
    const char* message;  // UTF-8; null: no box
  } cases[] = {
      {"pic/a.gif", nullptr},
      {"pic/noext", nullptr},
      {"pic/none.png", "ファイルがオープンできません (pic/none.png)"},
      {"pic/jpeg.png", "ファイルが異常です CanLoad (80004005)"},
      {"pic/cut.png", "ロード失敗 Load (80004005)"},
      {"pic/badinfo.pgx", "ロード失敗 Load (80004005)"},
  };
  ref_ptr<IGBgMng> mng = NewMng();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::headless::ClearMessageBoxes();
    // A sentinel a failed load must leave in place.
    IGBg* out = reinterpret_cast<IGBg*>(0x1);
    EXPECT_EQ(mng->LoadFile(c.name, &out, 5), E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<IGBg*>(0x1));
    if (c.message)
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{platform::ToSjis(c.message)});
    else
      EXPECT_TRUE(BoxTexts().empty());
  }
  IGBg* out = nullptr;
  // A failed load files nothing under its path.
  EXPECT_EQ(mng->FindInCache("pic/cut.png", &out), E_FAIL);
}

// A page, its rebuild and a later page ask for one missing picture: one box. A picture that
// opened in between is told again when it goes missing once more.
TEST_F(BgMngTest, AMissingPictureIsToldOnceUntilItOpens) {
  // Three requests for ending and one for other give two boxes; once ending has opened, its path
  // leaves the reported set, so going missing again shows a third box.
  ref_ptr<IGBgMng> mng = NewMng();
  platform::headless::ClearMessageBoxes();
  IGBg* out = nullptr;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mng->LoadFile("pic/bg/ending.png", &out, 5), E_FAIL);
  EXPECT_EQ(mng->LoadFile("pic/bg/other.png", &out, 5), E_FAIL);
  const std::string ending = platform::ToSjis("ファイルがオープンできません (pic/bg/ending.png)");
  const std::string other = platform::ToSjis("ファイルがオープンできません (pic/bg/other.png)");
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{ending, other}));

  Write("pic/bg/ending.png", PngFile(kW, kH, TestPixels(kW, kH, false), false));
  ASSERT_EQ(mng->LoadFile("pic/bg/ending.png", &out, 5), S_OK);
  out->Release();
  // Without clearing, the cached image would come back and the file would never be opened again.
  mng->ClearCache();
  fs::remove("pic/bg/ending.png");
  EXPECT_EQ(mng->LoadFile("pic/bg/ending.png", &out, 5), E_FAIL);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{ending, other, ending}));
}

// Cache keys are base directory + name, while the open box quotes the name as it was passed.
TEST_F(BgMngTest, CachedUntilCleared) {
  Write("pic/a.png", PngFile(kW, kH, TestPixels(kW, kH, true), true));
  ref_ptr<IGBgMng> mng = NewMng();
  mng->SetBaseDirectory("pic/");
  IGBg* first = nullptr;
  ASSERT_EQ(mng->LoadFile("a.png", &first, 5), S_OK);
  // remove returns true only when the file was there.
  ASSERT_TRUE(fs::remove("pic/a.png"));  // a cached load must not open the file
  IGBg* second = nullptr;
  ASSERT_EQ(mng->LoadFile("a.png", &second, 5), S_OK);
  // A cache hit returns the very same image object.
  EXPECT_EQ(first, second);
  second->Release();
  first->Release();
  IGBg* found = nullptr;
  ASSERT_EQ(mng->FindInCache("pic/a.png", &found), S_OK);  // keyed by base directory + name
  found->Release();
  EXPECT_EQ(mng->FindInCache("a.png", &found), E_FAIL);

  // After clearing, the removed file has to be opened again, and that fails.
  mng->ClearCache();
  EXPECT_EQ(mng->LoadFile("a.png", &found, 5), E_FAIL);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{platform::ToSjis("ファイルがオープンできません (a.png)")});

  // The budget survives clearing: a new load is cached again.
  Write("pic/a.png", PngFile(kW, kH, TestPixels(kW, kH, true), true));
  ASSERT_EQ(mng->LoadFile("a.png", &found, 5), S_OK);
  found->Release();
  ASSERT_EQ(mng->FindInCache("pic/a.png", &found), S_OK);
  found->Release();
}

// LoadCached and LoadFromStream pick their loader by probing; the base directory plays no part in
// them.
TEST_F(BgMngTest, StreamsByProbing) {
  ref_ptr<IGBgMng> mng = NewMng();
  mng->SetBaseDirectory("ignored/");
  const Bytes png = PngFile(kW, kH, TestPixels(kW, kH, false), false);
  ref_ptr<IGStream> stream = MemStream(png);
  IGBg* bg = nullptr;
  ASSERT_EQ(mng->LoadCached(stream.get(), &bg, "key", 5), S_OK);
  bg->Release();
  IGBg* again = nullptr;
  // The key alone finds it, whatever the stream holds now.
  ASSERT_EQ(mng->LoadCached(MemStream(Bytes{1, 2, 3}).get(), &again, "key", 5), S_OK);
  // Only pointers are compared; the cache still holds the image released above.
  EXPECT_EQ(again, bg);
  again->Release();

  // No loader accepts 100 bytes of 0x42, so both calls fail and show nothing.
  EXPECT_EQ(mng->LoadFromStream(MemStream(Bytes(100, 0x42)).get(), &bg), E_FAIL);
  EXPECT_EQ(mng->LoadCached(MemStream(Bytes(100, 0x42)).get(), &bg, "other", 5), E_FAIL);
  EXPECT_TRUE(BoxTexts().empty());

  // Forty bytes of PNG still pass the probe, so the failure comes from Load and is boxed.
  Bytes cut = png;
  cut.resize(40);
  EXPECT_EQ(mng->LoadFromStream(MemStream(cut).get(), &bg), E_FAIL);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{platform::ToSjis("ロード失敗 Load (80004005)")});

  // LoadFromStream caches nothing.
  ASSERT_EQ(mng->LoadFromStream(MemStream(png).get(), &bg), S_OK);
  bg->Release();
  // LoadFromStream has no key; nothing is filed, not even under the base directory.
  EXPECT_EQ(mng->FindInCache("ignored/", &bg), E_FAIL);
}

// The archive is finished and released before loading; the path then runs through the archive's
// name into its entry, for LoadFile and LoadPath alike.
TEST_F(BgMngTest, LoadsFromArchives) {
  ref_ptr<IGArchive> archive;
  ASSERT_EQ(CreateByClassId(CLSID_VeskArchive2, archive), S_OK);
  ASSERT_EQ(archive->CreateFile("data.v2"), S_OK);
  const Bytes pgx = LayoutPgx(true);
  ASSERT_EQ(archive->AddData("bg/a.pgx", pgx.data(), std::uint32_t(pgx.size())), S_OK);
  ASSERT_EQ(archive->EndCreate(), S_OK);
  archive.Reset();
  ref_ptr<IGBgMng> mng = NewMng();
  IGBg* bg = nullptr;
  ASSERT_EQ(mng->LoadFile("data.v2/bg/a.pgx", &bg, 5), S_OK);
  EXPECT_EQ(ImagePixels(bg), TestPixels(kW, kH, true));
  bg->Release();
  ASSERT_EQ(mng->LoadPath("data.v2/bg/a.pgx", &bg), S_OK);
  bg->Release();
}

// A 100 x 50 image costs 100 * 50 * 4 = 20000; with the budget at 20000 a second image makes
// 40000, and trimming drops a, the one used least recently.
TEST_F(BgMngTest, CacheCostAndBudget) {
  ref_ptr<IGBgMng> mng = NewMng();
  ref_ptr<IGBg> a = CreateBlankBg(100, 50, false, false), b = CreateBlankBg(100, 50, false, false);
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  IUnknown* shared = nullptr;
  ASSERT_EQ(GetInterfaceMng()->GetInstance(SID_BgCache, &shared), S_OK);
  ref_ptr<IGIfCash1> cache(static_cast<IGIfCash1*>(shared));
  shared->Release();
  // The manager's constructor set kCacheBudget on the shared cache.
  EXPECT_EQ(cache->GetLimit(), VeskBgMng::kCacheBudget);

  mng->SetCacheLimit(20000);
  mng->AddToCache("a", a.get(), 5);
  CashStatistics stats;
  cache->GetStatistics(&stats);
  EXPECT_EQ(stats.total_size, 20000u);
  a.Reset();  // now only the cache holds it
  mng->AddToCache("b", b.get(), 5);
  b.Reset();
  mng->TrimCache();
  IGBg* found = nullptr;
  EXPECT_EQ(mng->FindInCache("a", &found), E_FAIL);  // trimmed: 40000 is over budget
  ASSERT_EQ(mng->FindInCache("b", &found), S_OK);
  found->Release();

  // A second manager shares the one cache.
  ref_ptr<IGBgMng> other = NewMng();
  // The second manager takes the same registered cache, so b, added through the first, is found.
  ASSERT_EQ(other->FindInCache("b", &found), S_OK);
  found->Release();
}

class BgMngWithoutModuleTest : public BgMngTest {
 protected:
  // Modules are not loaded, so no loader class can be created.
  bool LoadsModules() const override { return false; }
};

TEST_F(BgMngWithoutModuleTest, MissingLoadersFailSilently) {
  Write("pic/a.png", PngFile(kW, kH, TestPixels(kW, kH, false), false));
  ref_ptr<IGBgMng> mng = NewMng();
  IGBg* bg = nullptr;
  // LoadFile finds no loader for .png and LoadPath's probe finds none, both before any box could
  // be shown.
  EXPECT_EQ(mng->LoadFile("pic/a.png", &bg, 5), E_FAIL);
  EXPECT_EQ(mng->LoadPath("pic/a.png", &bg), E_FAIL);
  EXPECT_TRUE(BoxTexts().empty());
}

}  // namespace
