/*
 * Exercises the image object through its IGBg interface: creation and its refusals, heap and
 * bitmap-backed pixel storage, resizing, the alpha flag, rectangle fills, the cached opaque state,
 * stretched blits cut by clips, copying, named chunks with the info node, and reference counting.
 * The fixture installs the storage and raster classes and then creates an interface manager for
 * each test, and releases the manager afterwards. Images come from CreateBg and are held in
 * ref_ptr handles, which release them at scope end. Several tests read pixels directly through
 * GetRowTable or GetPixels to see what an interface call did.
 */
#include "raster/bg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/engine_classes.h"
#include "core/interface_mng.h"
#include "platform/bitmap.h"
#include "storage/cdb_node.h"
#include "storage/storage_classes.h"

namespace {

class BgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallStorageClasses();
    InstallRasterClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
  }
  void TearDown() override { ReleaseInterfaceMng(); }

  // A missing image is reported through EXPECT, but the empty handle is still returned.
  static ref_ptr<IGBg> NewBg() {
    ref_ptr<IGBg> bg = CreateBg();
    EXPECT_TRUE(bg);
    return bg;
  }
  // Allocates exactly the string's size and copies its bytes; an empty string copies nothing.
  static ref_ptr<IGBuffer> Buffer(const std::string& bytes) {
    ref_ptr<IGBuffer> b;
    EXPECT_EQ(CreateByClassId(CLSID_VeskBuffer, b), S_OK);
    b->Alloc(static_cast<std::uint32_t>(bytes.size()));
    if (!bytes.empty()) std::memcpy(b->GetData(), bytes.data(), bytes.size());
    return b;
  }
  // Reads GetSize() bytes, embedded NULs included, which the chunk-name checks depend on.
  static std::string Bytes(IGBuffer* b) {
    return std::string(static_cast<const char*>(b->GetData()), b->GetSize());
  }
};

// A fresh image is 0×0 (the 7s get overwritten), with no pixels, user word -1 and no info node.
// Fill fails without pixels, and the geometry's unstretched value starts at 1.
TEST_F(BgTest, NewImage) {
  ref_ptr<IGBg> bg = NewBg();
  std::int32_t w = 7, h = 7;
  EXPECT_EQ(bg->GetSize(&w, &h), S_OK);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(bg->GetPixels(), nullptr);
  EXPECT_EQ(bg->GetUserData(), -1);
  EXPECT_EQ(bg->GetInfo(), nullptr);
  EXPECT_EQ(bg->Fill(0, nullptr), E_FAIL);
  EXPECT_EQ(bg->QueryInterface(CLSID_VeskBg, nullptr), E_FAIL);
  EXPECT_EQ(static_cast<VeskBg*>(bg.get())->Geometry().unstretched, 1);
}

// After a successful 4×3 Create, each refused size empties the image: GetSize and GetRect give
// zero, and there are no pixels and no context. GetSizeRef is not reset.
TEST_F(BgTest, BadSizes) {
  struct Case {
    std::int32_t w, h;
  } cases[] = {{0, 5}, {5, -1}, {-3, -3}, {65536, 65536}, {0x7FFFFFFF, 2}, {30000, 30000}};
  for (const Case& c : cases) {
    // Each bad size is refused in the same way whether or not a bitmap is asked for.
    for (bool gdi : {false, true}) {
      ref_ptr<IGBg> bg = NewBg();
      ASSERT_EQ(bg->Create(4, 3, false, false), S_OK);
      EXPECT_EQ(bg->Create(c.w, c.h, false, gdi), VESK_E_BG_SIZE) << c.w << "x" << c.h;
      std::int32_t w, h;
      bg->GetSize(&w, &h);
      EXPECT_EQ(w + h, 0);
      EXPECT_EQ(bg->GetPixels(), nullptr);
      EXPECT_EQ(bg->GetRect()->right, 0);
      EXPECT_EQ(bg->GetSizeRef()->width, 4);  // the last successful size stays
      EXPECT_EQ(bg->GetDC(), nullptr);
    }
  }
}

// The four arguments reach the new image in their places; a size the image refuses still gives
// the image, without pixels.
TEST_F(BgTest, CreateBlankBg) {
  struct Case {
    std::int32_t w, h;
    bool alpha, gdi;
    bool pixels;
  } cases[] = {{3, 5, true, false, true}, {5, 3, false, true, true}, {0, 4, true, false, false}};
  // The 5×3 case asks for a bitmap and gets a context. The 0×4 case gets an image without pixels,
  // and so without a context either.
  for (const Case& c : cases) {
    ref_ptr<IGBg> bg = CreateBlankBg(c.w, c.h, c.alpha, c.gdi);
    ASSERT_TRUE(bg) << c.w << "x" << c.h;
    std::int32_t w = -1, h = -1;
    bg->GetSize(&w, &h);
    EXPECT_EQ(w, c.pixels ? c.w : 0) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.pixels ? c.h : 0) << c.w << "x" << c.h;
    EXPECT_EQ(bg->GetPixels() != nullptr, c.pixels) << c.w << "x" << c.h;
    EXPECT_EQ(bg->HasAlpha(), c.alpha) << c.w << "x" << c.h;
    EXPECT_EQ(bg->GetDC() != nullptr, c.gdi && c.pixels) << c.w << "x" << c.h;
  }
}

// Without an image class, or without a registry, the shortcuts give empty handles and touch no
// image.
TEST_F(BgTest, ShortcutsWithoutImageClass) {
  // The manager from SetUp is released first. The first pass runs with no manager at all; the
  // second runs with a new manager created after the image class's factory is unset.
  ReleaseInterfaceMng();
  for (bool registry : {false, true}) {
    if (registry) {
      SetEngineFactoryMaker(CLSID_VeskBg, nullptr);  // SetUp files it again for the next test
      ASSERT_EQ(CreateInterfaceMng(), S_OK);
    }
    EXPECT_FALSE(CreateBg()) << registry;
    ref_ptr<IGBg> blank = CreateBlankBg(4, 3, true, false);
    EXPECT_FALSE(blank) << registry;
    // An empty handle reports a TotalCount of 0.
    EXPECT_EQ(blank.TotalCount(), 0) << registry;
  }
}

// A heap image is zeroed, 8-byte aligned, and packs rows at 4 bytes per pixel: 3 wide gives pitch
// 12, and row 1 starts 12 bytes after row 0. It has no context and no bitmap.
TEST_F(BgTest, HeapImage) {
  ref_ptr<IGBg> bg = NewBg();
  ASSERT_EQ(bg->Create(3, 2, false, false), S_OK);
  const std::uint32_t* px = bg->GetPixels();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(px) % 8, 0u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(px[i], 0u);
  EXPECT_EQ(bg->GetPitch(), 12);
  EXPECT_EQ(bg->GetRowTable()[0], px);
  EXPECT_EQ(reinterpret_cast<const char*>(bg->GetRowTable()[1]) - reinterpret_cast<const char*>(px),
            12);
  EXPECT_EQ(bg->GetDC(), nullptr);
  EXPECT_EQ(bg->GetBitmap(), nullptr);
}

TEST_F(BgTest, BitmapImage) {
  // The live bitmap and context counts are taken first, so each later check is relative to what
  // other code holds.
  const std::int32_t bitmaps = platform::LiveBitmapCount(), contexts = platform::LiveContextCount();
  {
    ref_ptr<IGBg> bg = NewBg();
    ASSERT_EQ(bg->Create(3, 2, true, true), S_OK);
    ASSERT_NE(bg->GetDC(), nullptr);
    ASSERT_NE(bg->GetBitmap(), nullptr);
    // The context has the image's bitmap selected, and the bitmap's bits are the pixel buffer
    // itself.
    EXPECT_EQ(platform::SelectedBitmap(bg->GetDC()), bg->GetBitmap());
    EXPECT_EQ(platform::BitmapBits(bg->GetBitmap()), bg->GetPixels());  // top row first
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bg->GetPixels()) % 64, 0u);
    EXPECT_TRUE(bg->HasAlpha());
    // Re-creating releases the old pair.
    ASSERT_EQ(bg->Create(5, 5, true, true), S_OK);
    EXPECT_EQ(platform::LiveBitmapCount(), bitmaps + 1);
    EXPECT_EQ(platform::LiveContextCount(), contexts + 1);

    // With bitmap creation forced to fail, Create returns VESK_E_BG_BITMAP and leaves the image
    // empty. The count falling back to the start shows the 5×5 bitmap was released as well.
    platform::InjectBitmapCreationFailure(true);
    EXPECT_EQ(bg->Create(3, 2, false, true), VESK_E_BG_BITMAP);
    platform::InjectBitmapCreationFailure(false);
    EXPECT_EQ(bg->GetPixels(), nullptr);
    EXPECT_EQ(bg->GetDC(), nullptr);
    EXPECT_EQ(bg->GetBitmap(), nullptr);
    EXPECT_EQ(platform::LiveBitmapCount(), bitmaps);
    ASSERT_EQ(bg->Create(2, 2, false, true), S_OK);
  }
  // Leaving the scope releases the last image, which brings both counts back to where they
  // started.
  EXPECT_EQ(platform::LiveBitmapCount(), bitmaps);
  EXPECT_EQ(platform::LiveContextCount(), contexts);
}

// Resize to the same size keeps the pixels. Another size gives zeroed pixels (index 5 goes from
// the fill to 0) but keeps the alpha flag and the bitmap context, and width 0 is refused.
TEST_F(BgTest, Resize) {
  ref_ptr<IGBg> bg = NewBg();
  ASSERT_EQ(bg->Create(4, 4, true, true), S_OK);
  bg->Fill(0x12345678u, nullptr);
  EXPECT_EQ(bg->Resize(4, 4), S_OK);
  EXPECT_EQ(bg->GetPixels()[5], 0x12345678u);
  EXPECT_EQ(bg->Resize(6, 2), S_OK);
  EXPECT_EQ(bg->GetPixels()[5], 0u);
  EXPECT_TRUE(bg->HasAlpha());
  EXPECT_NE(bg->GetDC(), nullptr);
  EXPECT_EQ(bg->Resize(0, 2), VESK_E_BG_SIZE);
}

// Turning alpha off clears each pixel's alpha byte, and turning it on sets it to 0xFF. Setting the
// flag the image already has leaves the pixels alone, and an image without pixels still takes the
// flag.
TEST_F(BgTest, SetHasAlpha) {
  struct Case {
    bool had, set;
    std::uint32_t before, after;
  } cases[] = {{true, false, 0x80123456u, 0x00123456u},
               {false, true, 0x00123456u, 0xFF123456u},
               {true, true, 0x80123456u, 0x80123456u},
               {false, false, 0x80123456u, 0x80123456u}};
  for (const Case& c : cases) {
    ref_ptr<IGBg> bg = NewBg();
    ASSERT_EQ(bg->Create(2, 3, c.had, false), S_OK);
    bg->Fill(c.before, nullptr);
    EXPECT_EQ(bg->SetHasAlpha(c.set), S_OK);
    EXPECT_EQ(bg->HasAlpha(), c.set);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(bg->GetPixels()[i], c.after) << c.had << c.set;
  }
  ref_ptr<IGBg> empty = NewBg();
  EXPECT_EQ(empty->SetHasAlpha(true), S_OK);
  EXPECT_TRUE(empty->HasAlpha());
}

TEST_F(BgTest, FillRectangles) {
  struct Case {
    const char* what;
    BgRect r;
    std::string mask;  // 4 x 3, row by row: '#' filled
  } cases[] = {
      {"inside", {1, 1, 3, 2}, "....|.##.|...."},
      {"top = bottom", {0, 1, 4, 1}, "....|....|...."},
      {"reaching out is clipped", {-2, -2, 2, 1}, "##..|....|...."},
      {"covering all", {-9, -9, 99, 99}, "####|####|####"},
      {"reversed", {3, 0, 1, 3}, "....|....|...."},
      {"outside", {5, 0, 9, 3}, "....|....|...."},
  };
  // Each rectangle is filled on a fresh 4×3 alpha image and read back as a mask. Rectangles are
  // clipped to the image, and empty or reversed ones fill nothing.
  for (const Case& c : cases) {
    ref_ptr<IGBg> bg = NewBg();
    ASSERT_EQ(bg->Create(4, 3, true, false), S_OK);
    EXPECT_EQ(bg->Fill(0xFF0000FFu, &c.r), S_OK) << c.what;
    std::string got;
    for (int y = 0; y < 3; ++y) {
      if (y) got += '|';
      for (int x = 0; x < 4; ++x) got += bg->GetRowTable()[y][x] == 0xFF0000FFu ? '#' : '.';
    }
    EXPECT_EQ(got, c.mask) << c.what;
  }
}

// Known opaque once every alpha byte was seen at 255, until any change through the interface,
// even one that keeps it opaque.
TEST_F(BgTest, KnownOpaqueUntilAChange) {
  ref_ptr<IGBg> other = NewBg();
  ASSERT_EQ(other->Create(4, 4, false, false), S_OK);
  const BgPoint quad[4] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
  const BgRect all{0, 0, 4, 4};
  struct Case {
    const char* name;
    std::function<void(IGBg*)> change;
  };
  // Each case is one call through IGBg. GetDC is among them, so handing out the context also
  // counts as a change.
  const Case cases[] = {
      {"Create", [](IGBg* bg) { bg->Create(8, 8, true, false); }},
      {"Resize", [](IGBg* bg) { bg->Resize(9, 8); }},
      {"SetHasAlpha", [](IGBg* bg) { bg->SetHasAlpha(true); }},
      {"Fill", [](IGBg* bg) { bg->Fill(0xFF000000u, nullptr); }},
      {"CopyFrom", [&](IGBg* bg) { bg->CopyFrom(other.get()); }},
      {"FreePixels", [](IGBg* bg) { bg->FreePixels(); }},
      {"Blt", [&](IGBg* bg) { bg->Blt(other.get(), 0, 0, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL); }},
      {"BltQuad", [&](IGBg* bg) { bg->BltQuad(other.get(), quad, quad, 255, nullptr, false, BG_BLEND_NORMAL); }},
      {"BltParallelogram", [&](IGBg* bg) { bg->BltParallelogram(other.get(), &all, quad, 255, nullptr, BG_BLEND_NORMAL); }},
      {"FillRect", [](IGBg* bg) { bg->FillRect(0x123456, 255, nullptr, nullptr, BG_BLEND_NORMAL); }},
      {"FillQuad", [&](IGBg* bg) { bg->FillQuad(quad, 0x123456, 255, nullptr, BG_BLEND_NORMAL); }},
      {"FillAlpha", [&](IGBg* bg) { bg->FillAlpha(other.get(), 0, 0, 0x123456, 255, nullptr, nullptr, nullptr); }},
      {"Blur", [](IGBg* bg) { bg->Blur(1, 1, 1, 1, nullptr); }},
      {"GetDC", [](IGBg* bg) { bg->GetDC(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ref_ptr<IGBg> bg = NewBg();
    // CheckOpaque is false without pixels, and also right after Create, whose pixels start at zero
    // with alpha bytes of 0.
    EXPECT_FALSE(bg->CheckOpaque());  // no pixels
    ASSERT_EQ(bg->Create(8, 8, true, false), S_OK);
    EXPECT_FALSE(bg->CheckOpaque());
    bg->Fill(0xFF000000u, nullptr);
    // One 0xFE alpha byte at the last pixel fails the check. That pixel's colour bits do not
    // matter, since 0xFFFFFFFF then passes.
    bg->GetRowTable()[7][7] = 0xFE000000u;
    EXPECT_FALSE(bg->CheckOpaque());
    bg->GetRowTable()[7][7] = 0xFFFFFFFFu;
    EXPECT_TRUE(bg->CheckOpaque());
    EXPECT_TRUE(bg->IsKnownOpaque());
    c.change(bg.get());
    EXPECT_FALSE(bg->IsKnownOpaque());
  }
}

// A picture known opaque blits as the alpha blit gives it, at every place, clip and size.
TEST_F(BgTest, KnownOpaquePictureBlitsAsItsAlphaBlit) {
  // Every picture pixel has alpha 0xFF and a colour made from x and y, so the picture passes
  // CheckOpaque.
  ref_ptr<IGBg> picture = NewBg();
  ASSERT_EQ(picture->Create(37, 23, true, false), S_OK);
  for (std::int32_t y = 0; y < 23; ++y)
    for (std::int32_t x = 0; x < 37; ++x) picture->GetRowTable()[y][x] = 0xFF000000u | (x * 0x10203u + y * 0x30507u);
  const BgRect clip{3, 2, 40, 30};
  const BgRect part{5, 4, 30, 20};
  const BgSize stretched{61, 17};
  const struct {
    std::int32_t x, y;
    const BgRect* src;
    const BgSize* size;
    const BgRect* clip;
  } cases[] = {{0, 0, nullptr, nullptr, nullptr}, {-7, 5, nullptr, nullptr, &clip}, {9, -3, &part, nullptr, nullptr},
               {4, 6, &part, &stretched, &clip}, {-20, -20, nullptr, &stretched, nullptr}};
  for (const auto& c : cases) {
    ref_ptr<IGBg> plain = NewBg(), known = NewBg();
    for (IGBg* target : {plain.get(), known.get()}) {
      ASSERT_EQ(target->Create(48, 32, false, false), S_OK);
      target->Fill(0x00ABCDEFu, nullptr);
    }
    // plain is drawn while the picture is not known opaque, and known is drawn after CheckOpaque
    // marks it. The two blits therefore see the picture in both states and must give the same
    // bytes.
    ASSERT_FALSE(picture->IsKnownOpaque());
    plain->Blt(picture.get(), c.x, c.y, 255, c.src, c.size, c.clip, BG_BLEND_NORMAL);
    ASSERT_TRUE(picture->CheckOpaque());
    known->Blt(picture.get(), c.x, c.y, 255, c.src, c.size, c.clip, BG_BLEND_NORMAL);
    // 48 * 32 * 4 is the full byte size of each target, since both are heap images with packed
    // rows.
    EXPECT_EQ(std::memcmp(plain->GetPixels(), known->GetPixels(), 48 * 32 * 4), 0) << c.x << "," << c.y;
    picture->SetHasAlpha(true);  // forgets the answer for the next case
  }
}

// A stretched picture drawn a clip at a time (as dirty rectangles draw it, in bands) gives the
// pixels of one whole draw, in both stepping orders (onto a destination without alpha and with
// one), stretched or shrunk, wherever the clip cuts it: above all where the source passed by the
// clipped pixels ends exactly on a destination pixel's edge (3 onto 9 cut at 3, 10 onto 4 at 2).
TEST_F(BgTest, StretchedBlitCutByClipsGivesTheWholeDrawsPixels) {
  const struct {
    std::int32_t ws, hs, wd, hd;
  } sizes[] = {{3, 5, 9, 10}, {10, 7, 4, 2}, {5, 16, 5, 61}, {37, 4, 62, 9}, {16, 9, 10, 16}, {7, 3, 14, 21}};
  for (const auto& z : sizes)
    for (const bool alpha : {false, true}) {
      SCOPED_TRACE(testing::Message() << z.ws << "x" << z.hs << " onto " << z.wd << "x" << z.hd << (alpha ? " with alpha" : ""));
      ref_ptr<IGBg> picture = NewBg();
      ASSERT_EQ(picture->Create(z.ws, z.hs, true, false), S_OK);
      // Each picture pixel holds x in the second byte and y in the low byte, so every source pixel
      // is distinct and a wrong pick shows up.
      for (std::int32_t y = 0; y < z.hs; ++y)
        for (std::int32_t x = 0; x < z.ws; ++x) picture->GetRowTable()[y][x] = 0xFF000000u | (x << 8) | y;
      // The picture is drawn at (3,2), with a 3-pixel margin past its far sides, so the drawn area
      // never reaches the target's edge.
      const std::int32_t x0 = 3, y0 = 2, w = x0 + z.wd + 3, h = y0 + z.hd + 3;
      const BgSize size{z.wd, z.hd};
      // Each call starts from a fresh zero-filled target and applies the same Blt once per clip,
      // building the result from separate bands.
      auto draw = [&](const std::vector<BgRect>& clips) {
        ref_ptr<IGBg> target = NewBg();
        EXPECT_EQ(target->Create(w, h, alpha, false), S_OK);
        target->Fill(0, nullptr);
        for (const BgRect& clip : clips) target->Blt(picture.get(), x0, y0, 255, nullptr, &size, &clip, BG_BLEND_NORMAL);
        return std::vector<std::uint32_t>(target->GetPixels(), target->GetPixels() + std::size_t(w) * h);
      };
      const std::vector<std::uint32_t> whole = draw({BgRect{0, 0, w, h}});
      // Every interior column from x0 + 1 to x0 + wd - 1 is tried as a cut: the left band ends at
      // k and the right band starts there. Rows are cut in the same way below.
      for (std::int32_t k = x0 + 1; k < x0 + z.wd; ++k)
        EXPECT_EQ(draw({BgRect{0, 0, k, h}, BgRect{k, 0, w, h}}), whole) << "cut at x " << k;
      for (std::int32_t k = y0 + 1; k < y0 + z.hd; ++k)
        EXPECT_EQ(draw({BgRect{0, 0, w, k}, BgRect{0, k, w, h}}), whole) << "cut at y " << k;
    }
}

// Copying the 2×2 source into a 4×4 bitmap image takes the source's size, alpha flag and pixels. A
// bitmap image already at the source's size keeps its context, and copying from an image without
// pixels clears the destination's pixels.
TEST_F(BgTest, CopyFrom) {
  ref_ptr<IGBg> src = NewBg(), dst = NewBg(), same = NewBg(), empty = NewBg();
  ASSERT_EQ(src->Create(2, 2, true, false), S_OK);
  src->Fill(0x80A0B0C0u, nullptr);
  ASSERT_EQ(dst->Create(4, 4, false, true), S_OK);
  EXPECT_EQ(dst->CopyFrom(src.get()), S_OK);
  std::int32_t w, h;
  dst->GetSize(&w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(dst->GetDC(), nullptr);  // became a heap image
  EXPECT_TRUE(dst->HasAlpha());
  EXPECT_EQ(dst->GetPixels()[3], 0x80A0B0C0u);

  ASSERT_EQ(same->Create(2, 2, false, true), S_OK);
  EXPECT_EQ(same->CopyFrom(src.get()), S_OK);
  EXPECT_NE(same->GetDC(), nullptr);
  EXPECT_EQ(same->GetPixels()[0], 0x80A0B0C0u);

  EXPECT_EQ(dst->CopyFrom(empty.get()), S_OK);
  EXPECT_EQ(dst->GetPixels(), nullptr);
}

TEST_F(BgTest, ChunksInNameOrder) {
  ref_ptr<IGBg> bg = NewBg();
  // Chunks are set out of order and must come back sorted by their name bytes: "a", "ab", "b",
  // then the high byte.
  ref_ptr<IGBuffer> x = Buffer("x"), y = Buffer("yy"), z = Buffer("zzz"), w = Buffer("w");
  bg->SetChunk("b", x.get());
  bg->SetChunk("a", y.get());
  bg->SetChunk("ab", z.get());
  bg->SetChunk("\xE3", w.get());  // a high byte sorts after ASCII
  std::int32_t n = 0;
  bg->GetChunkCount(&n);
  EXPECT_EQ(n, 4);
  const char* names[] = {"a", "ab", "b", "\xE3"};
  for (int i = 0; i < 4; ++i) {
    IGBuffer* name = nullptr;
    IGBuffer* data = nullptr;
    ASSERT_EQ(bg->GetChunkAt(i, &name, &data), S_OK) << i;
    // Each returned name buffer holds the name followed by a terminating NUL.
    EXPECT_EQ(Bytes(name), std::string(names[i]) + '\0');
    // GetChunkAt hands out references that the caller must release.
    name->Release();
    data->Release();
  }
  // The sentinel 0x1 is never dereferenced. Failed lookups must leave the out pointers as they
  // were: an index past the end, a negative index and a missing name.
  IGBuffer* untouched = reinterpret_cast<IGBuffer*>(0x1);
  EXPECT_EQ(bg->GetChunkAt(4, &untouched, &untouched), E_FAIL);
  EXPECT_EQ(bg->GetChunkAt(-1, &untouched, &untouched), E_FAIL);
  EXPECT_EQ(bg->GetChunk("c", &untouched), E_FAIL);
  EXPECT_EQ(untouched, reinterpret_cast<IGBuffer*>(0x1));

  // Setting an existing name replaces its data, so the count stays 4. GetChunk returns a separate
  // buffer, and edits to it do not reach the stored chunk.
  ref_ptr<IGBuffer> replaced = Buffer("new");
  bg->SetChunk("a", replaced.get());
  bg->GetChunkCount(&n);
  EXPECT_EQ(n, 4);
  IGBuffer* copy = nullptr;
  ASSERT_EQ(bg->GetChunk("a", &copy), S_OK);
  EXPECT_EQ(Bytes(copy), "new");
  EXPECT_NE(copy, replaced.get());
  std::memcpy(copy->GetData(), "old", 3);  // a copy: the chunk does not change
  copy->Release();
  ASSERT_EQ(bg->GetChunk("a", &copy), S_OK);
  EXPECT_EQ(Bytes(copy), "new");
  copy->Release();

  EXPECT_EQ(bg->ClearChunks(), S_OK);
  bg->GetChunkCount(&n);
  EXPECT_EQ(n, 0);
}

// A null buffer is accepted, but it leaves nothing that GetChunk or GetChunkAt can return, and out
// stays null through both failed calls.
TEST_F(BgTest, ChunkWithoutBuffer) {
  ref_ptr<IGBg> bg = NewBg();
  EXPECT_EQ(bg->SetChunk("k", nullptr), S_OK);
  IGBuffer* out = nullptr;
  EXPECT_EQ(bg->GetChunk("k", &out), E_FAIL);
  IGBuffer* name = nullptr;
  EXPECT_EQ(bg->GetChunkAt(0, &name, &out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  // "info" without a buffer still attaches an (empty) node, and loads nothing.
  EXPECT_EQ(bg->SetChunk("info", nullptr), S_OK);
  EXPECT_NE(bg->GetInfo(), nullptr);
}

// A node holding part/x = 42 is saved into a buffer and offered as a chunk. The name "Info" loads
// nothing, while "info" attaches a node holding the value.
TEST_F(BgTest, InfoNode) {
  ref_ptr<IGCDBNode> node = CreateCDBNode();
  ASSERT_TRUE(node);
  node->GetLong("part/x")->Set(42);
  IGBuffer* block = nullptr;
  ASSERT_GT(node->SaveToBuffer(&block), 0);

  ref_ptr<IGBg> bg = NewBg();
  bg->SetChunk("Info", block);
  EXPECT_EQ(bg->GetInfo(), nullptr);
  bg->SetChunk("info", block);
  ASSERT_NE(bg->GetInfo(), nullptr);
  EXPECT_EQ(bg->GetInfo()->GetLong("part/x")->Get(), 42);
  IGCDBNode* info = bg->GetInfo();
  // ClearChunks removes the chunks but keeps the attached info node, as the same pointer.
  bg->ClearChunks();
  EXPECT_EQ(bg->GetInfo(), info);
  // A block that does not load leaves an attached node and still stores the chunk.
  ref_ptr<IGBuffer> junk = Buffer("junk");
  // Bytes that do not load still leave a node attached, and they are kept as the only chunk since
  // the clear.
  EXPECT_EQ(bg->SetChunk("info", junk.get()), S_OK);
  EXPECT_NE(bg->GetInfo(), nullptr);
  std::int32_t n = 0;
  bg->GetChunkCount(&n);
  EXPECT_EQ(n, 1);
  // block is held as a raw pointer rather than in a ref_ptr, so it is released by hand at the end.
  block->Release();
}

// The handle holds one reference, so AddRef gives 2 and Release goes back to 1. The user word set
// here reads back unchanged.
TEST_F(BgTest, ReferenceCount) {
  ref_ptr<IGBg> bg = NewBg();
  EXPECT_EQ(bg->AddRef(), 2);
  EXPECT_EQ(bg->Release(), 1);
  bg->SetUserData(77);
  EXPECT_EQ(bg->GetUserData(), 77);
}

}  // namespace
