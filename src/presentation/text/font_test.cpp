/*
 * Tests the font. One group renders installed faces into coverage masks sampled four times per
 * pixel in each direction and checks their metrics. Others check that hand-set glyph images take
 * priority over the face, that the dash-pair code draws two bars with no gap, and how each glyph
 * source answers HasGlyph and IsGdi. The last group checks the font file: BuildFile and WriteFile
 * produce bytes that LoadFileBytes and LoadFileByName read back exactly, and damaged files are
 * refused. FontFileTest builds a font of three hand-set glyphs and reaches the file methods
 * through VeskFont.
 */
#include "presentation/text/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/byte_io.h"
#include "platform/glyph.h"
#include "test_support/scratch_dir.h"
#include "platform/sjis.h"
#include "test_support/text_test_env.h"

namespace {

using FontTest = TextTest;

// Each of the 4 x 4 samples adds 16, so a pixel holds 0, 16, ..., 240, or 255 when all 16 samples
// give 256 and it is capped. That makes seventeen levels.
bool IsLevel(std::uint8_t v) { return v == 255 || v % 16 == 0; }

TEST_F(FontTest, IpaGlyphsHaveTheCellMetricsAndSeventeenLevels) {
  ref_ptr<IGFont> font = NewFont();
  ASSERT_EQ(font->SetFace(16, SJ("ＭＳ ゴシック"), 4), S_OK);
  std::int32_t cw = 0, ch = 0;
  font->GetCellSize(&cw, &ch);
  EXPECT_EQ(ch, 16);
  // The cell may be wider than 16, but each glyph's mask is only as wide as its advance.
  EXPECT_GE(cw, 16);
  struct Case {
    std::uint16_t code;
    std::int16_t advance;
    bool inked;
  } cases[] = {
      {0x82A0, 16, true},  // あ
      {0x8341, 16, true},  // ア
      {0x8ABF, 16, true},  // 漢
      {0x41, 8, true},     // A
      {0xB1, 8, true},     // ｱ, half-width katakana
      {0x20, 8, false},    // space
      {0x8140, 16, false}, // full-width space
  };
  for (const Case& c : cases) {
    VeskGlyphMetrics m;
    std::vector<std::uint8_t> mask = Coverage(font.get(), c.code, &m);
    // One byte per pixel, advance wide and 16 rows high. A half-width 'A' gives 8 × 16 = 128
    // bytes.
    ASSERT_EQ(mask.size(), static_cast<std::size_t>(c.advance) * 16) << std::hex << c.code;
    EXPECT_EQ(m.advance, c.advance);
    EXPECT_EQ(m.height, 16);
    EXPECT_GE(m.ascent, 12);
    EXPECT_LE(m.ascent, 16);
    bool any = false, full = false;
    for (std::uint8_t v : mask) {
      EXPECT_TRUE(IsLevel(v)) << int(v);
      any |= v != 0;
      full |= v == 255;
    }
    EXPECT_EQ(any, c.inked) << std::hex << c.code;
    // Only the dense kanji is sure to fill all sixteen samples of some pixel.
    if (c.code == 0x8ABF) EXPECT_TRUE(full);
    // Glyphs with no ink report a black box width of zero.
    if (!c.inked) EXPECT_EQ(m.black_box_width, 0);
  }
  // The proportional face gives narrower Latin letters than the full cell.
  ASSERT_EQ(font->SetFace(16, SJ("ＭＳ Ｐゴシック"), 4), S_OK);
  VeskGlyphMetrics m;
  ASSERT_EQ(font->GetGlyphImage('i', nullptr, &m), S_OK);
  // In the proportional face a narrow letter advances less than the 8 of a half-width cell.
  EXPECT_LT(m.advance, 8);
  EXPECT_EQ(font->GetGlyphImage(0x82, nullptr, &m), E_FAIL);  // a lead byte alone
}

// Every set sample inside the cell adds 16 to its block; a full block is capped at 255. So the
// mask's sum is 16 per sample less one per full block, whatever the outline looks like.
TEST_F(FontTest, MaskAveragesTheFourTimesSamplesExactly) {
  ref_ptr<IGFont> font = NewFont();
  ASSERT_EQ(font->SetFace(16, SJ("ＭＳ 明朝"), 4), S_OK);
  // Opened at 64 = 16 × 4, the size of the sample grid the font renders from, so the test can
  // count its samples.
  auto face = platform::GlyphFace::Open(SJ("ＭＳ 明朝"), 64);
  ASSERT_NE(face, nullptr);
  for (std::uint16_t code : {0x8ABF, 0x82A0, 0x41, 0x67 /* g, below the baseline */}) {
    VeskGlyphMetrics m;
    std::vector<std::uint8_t> mask = Coverage(font.get(), code, &m);
    ASSERT_FALSE(mask.empty());
    platform::MonoGlyph g;
    ASSERT_TRUE(face->Render(platform::SjisCodeToUnicode(code), true, &g));
    // Metrics round to the nearest pixel: an advance of 66 samples gives (66 + 2) / 4 = 17, and 65
    // gives 16.
    EXPECT_EQ(m.advance, (g.advance + 2) / 4);
    EXPECT_EQ(m.ascent, (face->Metrics().ascent + 2) / 4);
    EXPECT_EQ(m.origin_x, (g.origin_x + 2) / 4);
    EXPECT_EQ(m.black_box_width, (g.black_box_x + 2) / 4);
    std::int64_t samples = 0;
    for (int r = 0; r < g.black_box_y; ++r) {
      for (int j = 0; j < g.black_box_x; ++j) {
        // Row r of the black box lands ascent − origin_y + r samples below the cell top, and
        // column j lands origin_x + j samples from its left.
        const int x = j + g.origin_x, y = r - g.origin_y + face->Metrics().ascent;
        // Only samples inside the advance × 4 by 64 sample cell are counted, because samples
        // outside it never reach the mask.
        if (x >= 0 && x < m.advance * 4 && y >= 0 && y < 64 &&
            (g.bits[r * g.pitch + j / 8] & (0x80 >> (j % 8))))
          ++samples;
      }
    }
    std::int64_t sum = 0, full = 0;
    for (std::uint8_t v : mask) {
      sum += v;
      full += v == 255;
    }
    // A block with all 16 samples set would add 256 but holds 255, so the sum loses one per full
    // block.
    EXPECT_EQ(sum, samples * 16 - full) << std::hex << code;
  }
}

TEST_F(FontTest, ImageIsWhiteWithTheMaskAsAlpha) {
  ref_ptr<IGFont> font = NewFont();
  // A null face name selects the default face, whose name is checked next.
  ASSERT_EQ(font->SetFace(10, nullptr, 4), S_OK);
  EXPECT_STREQ(font->GetFaceName(), SJ("ＭＳ ゴシック"));
  VeskGlyphMetrics m1, m2;
  std::vector<std::uint8_t> mask = Coverage(font.get(), 0x82A0, &m1);
  ref_ptr<IGBg> image;
  IUnknown** slot = image.MakeOutSlot();
  ASSERT_EQ(font->GetGlyphImage(0x82A0, reinterpret_cast<IGBg**>(slot), &m2), S_OK);
  // The metrics match whether they come from the coverage or the image.
  EXPECT_EQ(m1, m2);
  std::int32_t w = 0, h = 0;
  image->GetSize(&w, &h);
  ASSERT_EQ(w, m1.advance);
  // The image is advance wide and as high as the cell, with one pixel per mask byte.
  ASSERT_EQ(h, 10);
  EXPECT_TRUE(image->HasAlpha());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(image->GetRowTable()[y][x], 0x00FFFFFFu | std::uint32_t{mask[y * w + x]} << 24);
}

TEST_F(FontTest, HandSetGlyphsComeFirst) {
  ref_ptr<IGFont> font = NewFont();
  ASSERT_EQ(font->SetFace(16, nullptr, 4), S_OK);
  ref_ptr<IGBg> glyph = Glyph(3, 2, {1, 2, 3, 4, 5, 6});
  // A null metrics argument leaves the font to give the glyph its own metrics.
  ASSERT_EQ(font->SetGlyphImage(0x41, glyph.get(), nullptr), S_OK);
  VeskGlyphMetrics m;
  IGBg* out = nullptr;
  ASSERT_EQ(font->GetGlyphImage(0x41, &out, &m), S_OK);
  EXPECT_EQ(out, glyph.get());  // shared, not copied
  out->Release();
  EXPECT_EQ(m, (VeskGlyphMetrics{3, 2, 0, 1, 1}));
  // The coverage of a hand-set glyph is its image's alpha bytes, unchanged.
  EXPECT_EQ(Coverage(font.get(), 0x41, nullptr), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  // A null image removes the hand-set glyph, so the face's half-width 'A' of 8 x 16 comes back.
  ASSERT_EQ(font->SetGlyphImage(0x41, nullptr, nullptr), S_OK);
  EXPECT_EQ(Coverage(font.get(), 0x41, &m).size(), 8u * 16);  // the face's own again
}

// "――" is one unbroken line two characters long: each bar (0x815C) fills its cell, and the
// private code scenario text gives the pair draws both bars when no picture is bound to it.
TEST_F(FontTest, DashesAreUnbrokenLines) {
  ref_ptr<IGFont> font = NewFont();
  ASSERT_EQ(font->SetFace(24, SJ("ＭＳ ゴシック"), 4), S_OK);
  // The columns of the mask that hold ink, and whether some row is inked from end to end.
  const auto inkedColumns = [](const std::vector<std::uint8_t>& mask, int width) {
    std::vector<bool> columns(static_cast<std::size_t>(width), false);
    for (std::size_t i = 0; i < mask.size(); ++i) columns[i % width] = columns[i % width] || mask[i] != 0;
    return static_cast<int>(std::count(columns.begin(), columns.end(), true));
  };
  VeskGlyphMetrics bar;
  const std::vector<std::uint8_t> barMask = Coverage(font.get(), 0x815C, &bar);
  EXPECT_EQ(bar.advance, 24);
  EXPECT_EQ(bar.origin_x, 0);
  // All 24 columns are inked, so a bar reaches both sides of its cell and two bars meet with no
  // gap.
  EXPECT_EQ(inkedColumns(barMask, bar.advance), 24);
  VeskGlyphMetrics pair;
  const std::vector<std::uint8_t> pairMask = Coverage(font.get(), kDashPairCode, &pair);
  // Two 24-pixel cells side by side give 48.
  EXPECT_EQ(pair.advance, 48);
  EXPECT_EQ(pair.height, 24);
  EXPECT_EQ(pair.ascent, bar.ascent);
  EXPECT_EQ(pair.black_box_width, 48);
  ASSERT_EQ(pairMask.size(), 48u * 24);
  EXPECT_EQ(inkedColumns(pairMask, 48), 48);
  // The same rows as the single bar, twice.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 48; ++x)
      EXPECT_EQ(pairMask[y * 48 + x], barMask[y * 24 + x % 24]) << x << "," << y;
  // A bound picture still comes first.
  ref_ptr<IGBg> picture = Glyph(2, 1, {7, 8});
  // A picture bound to the pair code overrides the drawn bars, as for any other code.
  ASSERT_EQ(font->SetGlyphImage(kDashPairCode, picture.get(), nullptr), S_OK);
  EXPECT_EQ(Coverage(font.get(), kDashPairCode, nullptr), (std::vector<std::uint8_t>{7, 8}));
}

TEST_F(FontTest, GlyphQuestionsBySource) {
  ref_ptr<IGFont> font = NewFont();
  VeskLogFont lf;
  // A char_set of 0 with a Latin face: 'A' is found, but the hiragana あ is not.
  lf.char_set = 0;
  std::strcpy(lf.face_name, "IPAGothic");
  ASSERT_EQ(font->Create(16, &lf, 4), S_OK);
  EXPECT_TRUE(font->HasGlyph(0x41));
  EXPECT_FALSE(font->HasGlyph(0x82A0));
  EXPECT_TRUE(font->IsGdi());
  ASSERT_EQ(font->SetFace(16, nullptr, 4), S_OK);
  // Switching to the default face makes あ available.
  EXPECT_TRUE(font->HasGlyph(0x82A0));
  // A size of 0 or a last argument of 0 makes Create fail.
  EXPECT_EQ(font->Create(0, nullptr, 4), E_FAIL);
  EXPECT_EQ(font->Create(16, nullptr, 0), E_FAIL);
  EXPECT_EQ(font->GetGlyphCoverage(0x41, nullptr, nullptr), E_FAIL);  // left reset
}

class FontFileTest : public TextTest {
 protected:
  // Three glyphs: an empty cell (packs well), noise (stays plain) and a ramp.
  static ref_ptr<IGFont> HandFont() {
    ref_ptr<IGFont> font = NewFont();
    std::vector<std::uint8_t> zeros(16 * 16, 0), noise(8 * 16), ramp(12 * 16);
    std::uint32_t seed = 12345;
    // The fixed seed gives the same noise each run, so the noise mask never packs well and its
    // stored size stays predictable.
    for (auto& v : noise) v = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    // Each row of 12 bytes holds row × 16, so the rows run 0, 16, ..., 240.
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<std::uint8_t>(i / 12 * 16);
    VeskGlyphMetrics m1{16, 16, 14, 0, 0}, m2{8, 16, 14, 1, 6}, m3{12, 16, -3, -2, 11};
    font->SetGlyphImage(0x8140, Glyph(16, 16, zeros).get(), &m1);
    font->SetGlyphImage(0x41, Glyph(8, 16, noise).get(), &m2);
    font->SetGlyphImage(0xEAA4, Glyph(12, 16, ramp).get(), &m3);
    return font;
  }
  static std::vector<std::uint8_t> FileOf(IGFont* font) {
    return static_cast<VeskFont*>(font)->BuildFile();
  }
  static HRESULT Load(IGFont* font, const std::vector<std::uint8_t>& bytes) {
    return static_cast<VeskFont*>(font)->LoadFileBytes(bytes.data(), bytes.size());
  }
};

TEST_F(FontFileTest, WrittenFileReadsBackEveryMaskByteForByte) {
  platform::ScratchDir dir;
  ASSERT_TRUE(dir.Ready());
  ref_ptr<IGFont> source = HandFont();
  const std::string path = dir.Dir() + "/fonts.gfnt";
  // The call with 1 is refused, while the call with 0 writes the file and returns 1, not S_OK.
  EXPECT_EQ(source->WriteFile(path.c_str(), 1), E_FAIL);
  ASSERT_EQ(source->WriteFile(path.c_str(), 0), 1);
  ref_ptr<IGFont> read = NewFont();
  ASSERT_EQ(read->LoadFileByName(path.c_str()), S_OK);
  // A font loaded from a file is not GDI, and HasGlyph is false for it even for 'A', which the
  // file holds.
  EXPECT_FALSE(read->IsGdi());
  EXPECT_FALSE(read->HasGlyph(0x41));
  for (std::uint16_t code : {0x8140, 0x41, 0xEAA4}) {
    VeskGlyphMetrics a, b;
    EXPECT_EQ(Coverage(read.get(), code, &a), Coverage(source.get(), code, &b));
    EXPECT_EQ(a, b);
  }
  // A code not in the file has no glyph.
  EXPECT_EQ(read->GetGlyphImage(0x42, nullptr, nullptr), E_FAIL);
  // The file's layout: header, index in code order, the empty cell packed, the noise plain.
  std::vector<std::uint8_t> bytes = FileOf(source.get());
  ByteReader r(bytes.data(), bytes.size());
  // The count is at byte 20 and the data size at byte 24, after 20 leading header bytes. The
  // header is 28 bytes, so the file totals 28 + 20 per entry + the data.
  r.Skip(20);
  EXPECT_EQ(r.U32(), 3u);
  const std::uint32_t dataSize = r.U32();
  EXPECT_EQ(bytes.size(), 28 + 3 * 20 + dataSize);
  std::uint16_t codes[3], flags[3], stored[3];
  for (int i = 0; i < 3; ++i) {
    // Each 20-byte entry has its code at +0, the stored size at +16 and the flags at +18. The +2
    // and +12 fields patched in the next test lie in the 14 skipped bytes.
    codes[i] = r.U16();
    r.Skip(14);
    stored[i] = r.U16();
    flags[i] = r.U16();
  }
  // The index is sorted by code, although the glyphs were set as 0x8140, 0x41 and 0xEAA4.
  EXPECT_EQ(codes[0], 0x41);
  EXPECT_EQ(codes[1], 0x8140);
  EXPECT_EQ(codes[2], 0xEAA4);
  // The noise is stored plain (flags 0) as its full 8 × 16 = 128 bytes. The empty cell is packed
  // (flags 1) to less than 256 / 5 = 51 bytes.
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(stored[0], 8 * 16);
  EXPECT_EQ(flags[1], 1);
  EXPECT_LT(stored[1], 16 * 16 / 5);
  // Read again through a file written of a file font.
  ASSERT_EQ(Load(read.get(), bytes), S_OK);
  EXPECT_EQ(FileOf(read.get()), bytes);
}

TEST_F(FontFileTest, BadFilesAreRefusedAndLeaveTheFontReset) {
  const std::vector<std::uint8_t> good = FileOf(HandFont().get());
  ASSERT_FALSE(good.empty());
  auto patch16 = [](std::vector<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
    return b;
  };
  // Writes a 32-bit value little-endian as two 16-bit halves.
  auto patch32 = [&](std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    return patch16(patch16(b, at, v & 0xFFFF), at + 2, v >> 16);
  };
  // Entry 0 starts right after the 28-byte header, and entry 1 starts 20 bytes later. Sorted by
  // code, 'A' comes before the empty cell.
  const std::size_t entry0 = 28, entry1 = 48;  // 'A' plain, the empty cell packed
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"wrong magic", patch16(good, 0, 0x4E47)},
      {"wrong format id", patch16(good, 6, 0)},
      {"cut in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 27)},
      {"cut in the index", std::vector<std::uint8_t>(good.begin(), good.begin() + 60)},
      {"cut in the data", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
      {"huge count", patch32(good, 20, 0xFFFFFFFF)},
      {"huge data size", patch32(good, 24, 0xFFFFFFF0)},
      {"offset past the data", patch32(good, entry0 + 12, 0x10000)},
      {"plain mask short of the cell", patch16(good, entry0 + 16, 8 * 16 - 1)},
      {"zero advance", patch16(good, entry0 + 2, 0)},
      {"packed mask of another size", patch16(good, entry1 + 2, 15)},
  };
  for (const Case& c : cases) {
    ref_ptr<IGFont> font = NewFont();
    // Each case loads the good file first, so the failed load must also drop glyphs already held.
    ASSERT_EQ(Load(font.get(), good), S_OK);
    EXPECT_EQ(Load(font.get(), c.bytes), E_FAIL) << c.what;
    // After a refused file the font is back to its reset state: GDI and with no glyphs.
    EXPECT_TRUE(font->IsGdi()) << c.what;
    EXPECT_EQ(font->GetGlyphCoverage(0x41, nullptr, nullptr), E_FAIL) << c.what;
  }
  ref_ptr<IGFont> font = NewFont();
  // A missing file is refused, and an empty font has nothing to write.
  EXPECT_EQ(font->LoadFileByName("no/such/file.gfnt"), E_FAIL);
  EXPECT_EQ(font->WriteFile("unused", 0), E_FAIL);  // nothing to write
}

}  // namespace
