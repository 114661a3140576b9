// Glyph rendering over FreeType and fontconfig: the engine's stand-in for the system font
// service. A face is asked for by its Windows face name as data write it (Shift-JIS); the four
// Japanese system faces map onto the IPA fonts through one table, other names go through
// fontconfig, and a name nothing knows falls back to the default face (IPAGothic).
//
// Faces are sized by their nominal em: the em is the pixel size asked for. Glyphs come out as
// 1-bit bitmaps with the measurements the engine's averaging is written in (black box, its
// origin relative to the pen position on the baseline, and the whole-pixel advance).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One glyph in one bit per pixel, rows top to bottom, bit 7 of a byte the leftmost pixel.
struct MonoGlyph {
  std::int32_t advance = 0;       // pen advance, whole pixels
  std::int32_t black_box_x = 0;   // inked width; 0 for a glyph without ink (a space)
  std::int32_t black_box_y = 0;   // inked height
  std::int32_t origin_x = 0;      // pen position to the left of the black box
  std::int32_t origin_y = 0;      // baseline up to the top of the black box
  std::int32_t pitch = 0;         // bytes per row of bits
  std::vector<std::uint8_t> bits; // pitch * black_box_y bytes, empty when not asked for
};

// Measurements of a face at its em size, whole pixels.
struct FaceMetrics {
  std::int32_t ascent = 0;       // baseline to the top of the cell, rounded up
  std::int32_t descent = 0;      // baseline to the bottom of the cell, rounded up
  std::int32_t max_advance = 0;  // widest advance of any glyph
  std::int32_t average_advance = 0;
  bool fixed_pitch = false;      // monospaced, or dual-width as the Japanese gothic faces are
};

class GlyphFace {
 public:
  // The face of that name at em_pixels (1 or more); null when no font file can be opened.
  // The name is Shift-JIS; null or empty asks for the default face.
  static std::unique_ptr<GlyphFace> Open(const char* sjis_face_name, std::int32_t em_pixels);
  // The face in a font file FindFaceFile gave; null as Open.
  static std::unique_ptr<GlyphFace> OpenFile(std::string file, std::int32_t em_pixels);
  ~GlyphFace();
  GlyphFace(const GlyphFace&) = delete;
  GlyphFace& operator=(const GlyphFace&) = delete;

  const FaceMetrics& Metrics() const { return metrics_; }
  // The font file the face was opened from.
  const std::string& File() const { return file_; }
  // Renders one Unicode character; with bits false only the measurements are filled. False
  // when the face has no glyph for it or FreeType fails.
  bool Render(char32_t code_point, bool bits, MonoGlyph* out);

 private:
  struct Impl;
  explicit GlyphFace(std::unique_ptr<Impl> impl, std::string file);
  std::unique_ptr<Impl> impl_;
  std::string file_;
  FaceMetrics metrics_;
};

// The font file a face name resolves to, or empty when even the default face is missing.
std::string FindFaceFile(const char* sjis_face_name);

// A face that can show Japanese, as the font list reports it.
struct FaceInfo {
  std::string name;  // Shift-JIS family name
  FaceMetrics metrics;
};
// Every family name fontconfig knows for faces that cover Japanese, then the four system face
// names of the table, each with its metrics at em_pixels. Vertical faces ("@" names) are left out.
std::vector<FaceInfo> ListJapaneseFaces(std::int32_t em_pixels);

}  // namespace platform
