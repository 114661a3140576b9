#include "platform/glyph.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/sjis.h"

namespace platform {
namespace {

// fontconfig knows no alias for the Japanese system face names that data ask for.
struct FaceAlias {
  const char* utf8_name;
  const char* family;
};
constexpr FaceAlias kFaceTable[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
};
constexpr const char* kDefaultFamily = "IPAGothic";

std::mutex& FontMutex() {
  static std::mutex m;
  return m;
}

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

bool FontconfigReady() {
  static bool ready = [] {
    if (FcInit() != FcTrue) return false;
    std::atexit([] { FcFini(); });  // hands fontconfig's caches back, for leak checkers
    return true;
  }();
  return ready;
}

// The file of the best face of exactly this family, or empty.
std::string MatchFamily(const std::string& utf8_family) {
  if (!FontconfigReady()) return {};
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8_family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  if (match) {
    // fontconfig always answers with something; only a face that really carries the family
    // counts, so that an unknown name reaches the default face and not an arbitrary one.
    bool same = false;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
      if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(utf8_family.c_str())) == 0)
        same = true;
    }
    FcChar8* path = nullptr;
    if (same && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

std::string FamilyOf(const char* sjis_face_name) {
  if (!sjis_face_name || !*sjis_face_name) return kDefaultFamily;
  for (const FaceAlias& a : kFaceTable) {
    if (std::strcmp(sjis_face_name, SjisText(a.utf8_name).c_str()) == 0) return a.family;
  }
  return ToUtf8(sjis_face_name);
}

std::int32_t CeilPixels(FT_Pos v) { return static_cast<std::int32_t>((v + 63) >> 6); }

}  // namespace

struct GlyphFace::Impl {
  FT_Face face = nullptr;
  ~Impl() {
    if (face) {
      std::lock_guard lock(FontMutex());
      FT_Done_Face(face);
    }
  }
};

std::string FindFaceFile(const char* sjis_face_name) {
  std::lock_guard lock(FontMutex());
  std::string file = MatchFamily(FamilyOf(sjis_face_name));
  if (file.empty()) file = MatchFamily(kDefaultFamily);
  return file;
}

std::unique_ptr<GlyphFace> GlyphFace::Open(const char* sjis_face_name, std::int32_t em_pixels) {
  return OpenFile(FindFaceFile(sjis_face_name), em_pixels);
}

std::unique_ptr<GlyphFace> GlyphFace::OpenFile(std::string file, std::int32_t em_pixels) {
  if (em_pixels < 1 || em_pixels > 4096 || file.empty()) return nullptr;
  auto impl = std::make_unique<Impl>();
  {
    std::lock_guard lock(FontMutex());
    if (!Library() || FT_New_Face(Library(), file.c_str(), 0, &impl->face) != 0) {
      impl->face = nullptr;
      return nullptr;
    }
  }
  FT_Face f = impl->face;
  if (FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0 ||
      FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(em_pixels)) != 0)
    return nullptr;
  std::unique_ptr<GlyphFace> face(new GlyphFace(std::move(impl), std::move(file)));
  FaceMetrics& m = face->metrics_;
  m.ascent = CeilPixels(f->size->metrics.ascender);
  m.descent = CeilPixels(-f->size->metrics.descender);
  m.max_advance = CeilPixels(f->size->metrics.max_advance);
  m.fixed_pitch = FT_IS_FIXED_WIDTH(f);
  m.average_advance = m.max_advance;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
    m.average_advance = CeilPixels(FT_MulFix(os2->xAvgCharWidth, f->size->metrics.x_scale));
    // The gothic and mincho faces have full- and half-width glyphs only: fixed pitch as the
    // system faces they stand in for (panose proportion 9 is monospaced).
    if (os2->panose[3] == 9) m.fixed_pitch = true;
  }
  return face;
}

GlyphFace::GlyphFace(std::unique_ptr<Impl> impl, std::string file)
    : impl_(std::move(impl)), file_(std::move(file)) {}

GlyphFace::~GlyphFace() = default;

namespace {

// The dash of Japanese print: in the system faces the horizontal bar and the em dash run from
// one edge of the cell to the other, so that "――" is one unbroken line two characters long.
// The IPA fonts leave a margin on both sides, which breaks it in the middle.
bool IsJoiningBar(char32_t code_point) { return code_point == U'\u2015' || code_point == U'\u2014'; }

// The bar's inked rows drawn across the whole advance.
bool JoinBar(const FT_Bitmap& bm, bool bits, MonoGlyph* out) {
  out->origin_x = 0;
  out->black_box_x = out->advance;
  out->pitch = (out->advance + 7) / 8;
  if (!bits) return true;
  out->bits.assign(static_cast<std::size_t>(out->pitch) * bm.rows, 0);
  for (unsigned r = 0; r < bm.rows; ++r) {
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
    const unsigned bytes = (bm.width + 7) / 8;
    if (std::all_of(row, row + bytes, [](unsigned char b) { return b == 0; })) continue;
    std::uint8_t* dst = out->bits.data() + static_cast<std::size_t>(r) * out->pitch;
    for (std::int32_t x = 0; x < out->advance; ++x) dst[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  }
  return true;
}

}  // namespace

bool GlyphFace::Render(char32_t code_point, bool bits, MonoGlyph* out) {
  FT_Face f = impl_->face;
  const FT_UInt index = FT_Get_Char_Index(f, code_point);
  if (index == 0) return false;
  FT_Int32 flags = FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
  if (FT_Load_Glyph(f, index, flags) != 0) return false;
  FT_GlyphSlot slot = f->glyph;
  // FreeType makes a 1 x 1 bitmap of an empty outline; the engine expects no ink at all.
  const bool empty = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0;
  if (!empty && slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0)
    return false;
  const FT_Bitmap& bm = slot->bitmap;
  if (!empty && bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.rows != 0) return false;
  *out = MonoGlyph{};
  out->advance = static_cast<std::int32_t>((slot->advance.x + 32) >> 6);
  out->black_box_x = static_cast<std::int32_t>(bm.width);
  out->black_box_y = static_cast<std::int32_t>(bm.rows);
  out->origin_x = slot->bitmap_left;
  out->origin_y = slot->bitmap_top;
  if (empty || bm.width == 0 || bm.rows == 0) {
    out->black_box_x = out->black_box_y = 0;
    return true;
  }
  out->pitch = static_cast<std::int32_t>((bm.width + 7) / 8);
  if (IsJoiningBar(code_point) && out->advance > 0) return JoinBar(bm, bits, out);
  if (bits) {
    out->bits.resize(static_cast<std::size_t>(out->pitch) * bm.rows);
    for (unsigned r = 0; r < bm.rows; ++r) {
      const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
      std::memcpy(out->bits.data() + static_cast<std::size_t>(r) * out->pitch, row,
                  static_cast<std::size_t>(out->pitch));
    }
  }
  return true;
}

std::vector<FaceInfo> ListJapaneseFaces(std::int32_t em_pixels) {
  std::vector<FaceInfo> faces;
  std::set<std::string> families;  // UTF-8
  {
    std::lock_guard lock(FontMutex());
    if (FontconfigReady()) {
      FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
      FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
      FcFontSet* set = FcFontList(nullptr, pattern, objects);
      for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        for (int j = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, j, &family) == FcResultMatch;
             ++j) {
          if (family[0] != '@') families.insert(reinterpret_cast<const char*>(family));
        }
      }
      if (set) FcFontSetDestroy(set);
      FcObjectSetDestroy(objects);
      FcPatternDestroy(pattern);
    }
  }
  // The aliases name the same few files as the families: each file is opened once (a face is
  // megabytes of tables to parse).
  std::map<std::string, FaceMetrics> opened;
  auto add = [&](const std::string& sjis_name) {
    const std::string file = FindFaceFile(sjis_name.c_str());
    if (file.empty()) return;
    auto known = opened.find(file);
    if (known == opened.end()) {
      auto face = GlyphFace::OpenFile(file, em_pixels);
      if (!face) return;
      known = opened.emplace(file, face->Metrics()).first;
    }
    faces.push_back({sjis_name, known->second});
  };
  for (const std::string& f : families) add(ToSjis(f));
  for (const FaceAlias& a : kFaceTable) add(SjisText(a.utf8_name).c_str());
  return faces;
}

}  // namespace platform
