/*
 * Supplies 8-bit coverage masks and white alpha images for single Shift-JIS codes, and writes and
 * reads the pre-rendered font files described in the header. GetMask is the single source for
 * every glyph request. It tries images set by hand first, then a loaded file's entries, then
 * RenderMask, which renders the code at scale times the size through the platform face and
 * averages each scale-by-scale block. Reset clears all three sources. Create or SetFace must
 * succeed before rendering works, and after LoadFileBytes only file glyphs and hand-set images are
 * served. BuildFile walks every storable code through GetMask, so a written file captures whatever
 * the font currently gives.
 */
#include "presentation/text/font.h"

#include <algorithm>
#include <cstring>

#include "core/byte_io.h"
#include "core/class_ids.h"
#include "platform/files.h"
#include "platform/glyph.h"
#include "platform/sjis.h"
#include "storage/buffer.h"
#include "storage/lzss.h"
#include "storage/stream_mng.h"

namespace {

constexpr char kMagic[4] = {'G', 'F', 'N', 'T'};

// Writes the GUID field by field through the writer rather than as raw memory; ReadGuid reads the
// same four fields in the same order.
void WriteGuid(ByteWriter& w, const GUID& g) {
  w.U32(g.Data1);
  w.U16(g.Data2);
  w.U16(g.Data3);
  w.Bytes(g.Data4, sizeof g.Data4);
}

GUID ReadGuid(ByteReader& r) {
  GUID g;
  g.Data1 = r.U32();
  g.Data2 = r.U16();
  g.Data3 = r.U16();
  r.Bytes(g.Data4, sizeof g.Data4);
  return g;
}

// Every code a font file can hold, ascending: the printable single bytes, then the double-byte
// codes of a Shift-JIS lead and trail byte.
template <class F>
void ForEachFileCode(F&& f) {
  // Code 0 is never produced, which lets a zero code in a file mean no glyph; control bytes and
  // 0x7F are skipped too.
  for (unsigned c = 1; c < 256; ++c) {
    if (c < 0x20 || c == 0x7F) continue;
    f(static_cast<std::uint16_t>(c));
  }
  // Each candidate above 0xFF is split into lead and trail byte and kept only when both are valid
  // Shift-JIS bytes; 0xFFFF itself is never tried.
  for (unsigned c = 0x100; c < 0xFFFF; ++c) {
    if (platform::IsSjisLead(static_cast<unsigned char>(c >> 8)) &&
        platform::IsSjisTrail(static_cast<unsigned char>(c & 0xFF)))
      f(static_cast<std::uint16_t>(c));
  }
}

ref_ptr<IGBg> NewImage(std::int32_t w, std::int32_t h) {
  ref_ptr<IGBg> bg = CreateBlankBg(w, h, true, false);
  // Empty when the image or its pixel storage could not be made, so callers only test for null.
  if (!bg || !bg->GetPixels()) return {};
  return bg;
}

}  // namespace

VeskFont::VeskFont() { Reset(); }

VeskFont::~VeskFont() { Reset(); }

void VeskFont::Reset() {
  face_.reset();
  fileData_.clear();
  // shrink_to_fit gives the file's memory back rather than only emptying the vectors.
  fileData_.shrink_to_fit();
  fileEntries_.clear();
  fileLookup_.clear();
  fileLookup_.shrink_to_fit();
  logFont_ = VeskLogFont{};
  // The default face name is copied with its last byte left as NUL, so the name stays terminated.
  std::strncpy(logFont_.face_name, SJ("ＭＳ ゴシック"), VeskLogFont::kFaceSize - 1);
  scale_ = 4;
  glyphs_.clear();
  cellWidth_ = 0;
  size_ = 0;
  scaledAscent_ = 0;
  fromFile_ = false;
}

HRESULT VeskFont::SetFace(std::int32_t size, const char* face, std::int32_t scale) {
  Reset();
  const char* name = face ? face : SJ("ＭＳ ゴシック");
  std::memset(logFont_.face_name, 0, sizeof logFont_.face_name);
  std::strncpy(logFont_.face_name, name, VeskLogFont::kFaceSize - 1);
  // Create begins with Reset, which overwrites logFont_, so it is given a copy taken before that;
  // passing &logFont_ itself would lose the name.
  VeskLogFont copy = logFont_;
  return Create(size, &copy, scale);
}

HRESULT VeskFont::Create(std::int32_t size, const VeskLogFont* logFont, std::int32_t scale) {
  Reset();
  // Only sizes 1 to 1024 and scales 1 to 16 are accepted; a refusal leaves the font reset.
  if (size < 1 || scale < 1 || size > 1024 || scale > 16) return E_FAIL;
  scale_ = scale;
  if (logFont) {
    logFont_ = *logFont;
    // The caller's name may fill all 32 bytes, so the last one is forced to NUL.
    logFont_.face_name[VeskLogFont::kFaceSize - 1] = '\0';
  }
  logFont_.width = 0;
  // The face is opened at the scaled height: size 16 at scale 4 opens a 64-pixel face.
  logFont_.height = size * scale;
  face_ = platform::GlyphFace::Open(logFont_.face_name, logFont_.height);
  if (!face_) return E_FAIL;
  const platform::FaceMetrics& m = face_->Metrics();
  // The widest advance is scaled down, rounding up: a maximum of 62 scaled pixels at scale 4 gives
  // (62 + 3) / 4 = 16.
  cellWidth_ = (m.max_advance + scale - 1) / scale;
  size_ = size;
  // The ascent stays in scaled pixels; RenderMask divides it for each glyph.
  scaledAscent_ = m.ascent;
  return S_OK;
}

void VeskFont::GetCellSize(std::int32_t* width, std::int32_t* height) {
  if (width) *width = cellWidth_;
  if (height) *height = size_;
}

bool VeskFont::HasGlyph(std::uint16_t code) {
  // Hand-set images are not consulted here. A font read from a file answers false even for codes
  // it holds, and every single-byte code answers true.
  if (fromFile_) return false;
  if (code > 0xFF && logFont_.char_set != kShiftJisCharSet) return false;
  return true;
}

HRESULT VeskFont::SetGlyphImage(std::uint16_t code, IGBg* image, const VeskGlyphMetrics* metrics) {
  if (!image) {
    glyphs_.erase(code);
    return S_OK;
  }
  HandGlyph g;
  g.image = ref_ptr<IGBg>(image);
  if (metrics) {
    g.metrics = *metrics;
  } else {
    std::int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    // For a 24 x 24 image this gives advance 24, height 24, ascent 22, origin x 1 and black box
    // 22.
    g.metrics = {static_cast<std::int16_t>(w), static_cast<std::int16_t>(h),
                 static_cast<std::int16_t>(h - 2), 1, static_cast<std::int16_t>(w - 2)};
  }
  // A later image for the same code replaces the earlier one and drops its reference.
  glyphs_[code] = std::move(g);
  return S_OK;
}

HRESULT VeskFont::RenderMask(std::uint16_t code, std::vector<std::uint8_t>* mask,
                             VeskGlyphMetrics* metrics) {
  if (!face_) return E_FAIL;
  // The dash-pair code renders U+2015 twice. Every other code goes through the Shift-JIS table,
  // where 0 means no Unicode character.
  const std::int32_t copies = code == kDashPairCode ? 2 : 1;
  const char32_t cp = copies == 2 ? U'\u2015' : platform::SjisCodeToUnicode(code);
  if (cp == 0) return E_FAIL;
  platform::MonoGlyph g;
  // Bits are requested only when a mask is wanted; metrics alone need just the outline's measures.
  if (!face_->Render(cp, mask != nullptr, &g)) return E_FAIL;
  const std::int32_t s = scale_;
  if (copies == 2) {
    // Two bars side by side; the glyph layer draws each from edge to edge of its cell, so they
    // are one line.
    platform::MonoGlyph pair = g;
    pair.advance = 2 * g.advance;
    // The pair's black box runs from the first bar's left edge to the second bar's right edge, the
    // second bar starting one advance later. The pitch is that width in whole bytes.
    pair.black_box_x = g.advance + g.black_box_x;
    pair.pitch = (pair.black_box_x + 7) / 8;
    pair.bits.assign(mask ? static_cast<std::size_t>(pair.pitch) * g.black_box_y : 0, 0);
    // Each set bit of the single glyph is copied to column j and to column j plus one advance.
    for (std::int32_t r = 0; mask && r < g.black_box_y; ++r)
      for (std::int32_t j = 0; j < g.black_box_x; ++j)
        if (g.bits[static_cast<std::size_t>(r) * g.pitch + j / 8] & (0x80 >> (j % 8)))
          for (std::int32_t x : {j, j + g.advance})
            pair.bits[static_cast<std::size_t>(r) * pair.pitch + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    g = std::move(pair);
  }
  // Scaled values are rounded to the nearest pixel: an advance of 62 at scale 4 gives (62 + 2) / 4
  // = 16. An advance of zero, or one too large for an int16, is refused.
  const std::int32_t advance = (g.advance + s / 2) / s;
  if (advance < 1 || advance > 0x7FFF) return E_FAIL;
  if (metrics) {
    metrics->advance = static_cast<std::int16_t>(advance);
    metrics->height = static_cast<std::int16_t>(size_);
    metrics->ascent = static_cast<std::int16_t>((scaledAscent_ + s / 2) / s);
    metrics->origin_x = static_cast<std::int16_t>((g.origin_x + s / 2) / s);
    metrics->black_box_width = static_cast<std::int16_t>((g.black_box_x + s / 2) / s);
  }
  if (!mask) return S_OK;
  // The mask always covers the whole cell, advance by size bytes, starting at zero; a glyph with
  // no ink, such as a space, stays all zeros.
  mask->assign(static_cast<std::size_t>(advance) * size_, 0);
  if (g.black_box_x == 0) return S_OK;
  // Each set sample adds its weight to the output pixel its block lies in: the same sums as
  // visiting every block's samples, in time of the black box only. A sample of black-box column
  // j and row r lies in the block of scaled column j + origin x and scaled row r - origin y + A.
  const std::int32_t weight = 256 / (s * s);
  const std::int32_t width = advance * s, height = size_ * s;
  std::vector<std::int32_t> sums(mask->size(), 0);
  for (std::int32_t r = 0; r < g.black_box_y; ++r) {
    // Rows and columns outside the scaled cell are dropped, so ink beyond the cell is clipped.
    const std::int32_t ys = r - g.origin_y + scaledAscent_;
    if (ys < 0 || ys >= height) continue;
    const std::uint8_t* bits = g.bits.data() + static_cast<std::size_t>(r) * g.pitch;
    std::int32_t* row = sums.data() + static_cast<std::size_t>(ys / s) * advance;
    for (std::int32_t j = 0; j < g.black_box_x; ++j) {
      if (!(bits[j >> 3] & (0x80 >> (j & 7)))) continue;
      const std::int32_t xs = j + g.origin_x;
      if (xs < 0 || xs >= width) continue;
      row[xs / s] += weight;
    }
  }
  // Sums are clamped because a full block can reach 256.
  for (std::size_t i = 0; i < sums.size(); ++i)
    (*mask)[i] = static_cast<std::uint8_t>(std::min(sums[i], 255));
  return S_OK;
}

HRESULT VeskFont::GetMask(std::uint16_t code, std::vector<std::uint8_t>* mask,
                          VeskGlyphMetrics* metrics) {
  // Hand-set glyphs win over file and rendering. Their mask is the image's alpha, sized by the
  // image itself.
  if (auto it = glyphs_.find(code); it != glyphs_.end()) {
    if (metrics) *metrics = it->second.metrics;
    if (mask) {
      IGBg* image = it->second.image.get();
      std::int32_t w = 0, h = 0;
      image->GetSize(&w, &h);
      mask->resize(static_cast<std::size_t>(w) * h);
      const std::uint32_t* const* rows = image->GetRowTable();
      for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
          (*mask)[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(rows[y][x] >> 24);
    }
    return S_OK;
  }
  if (fromFile_) {
    // The lookup is empty only while no file is loaded; codes absent from the file hold -1.
    const std::int32_t index = fileLookup_.empty() ? -1 : fileLookup_[code];
    if (index < 0) return E_FAIL;
    const FileEntry& e = fileEntries_[static_cast<std::size_t>(index)];
    if (metrics) *metrics = e.metrics;
    if (mask) {
      // LoadFileBytes already checked that advance and height are positive and that the stored
      // bytes cover n.
      const std::int32_t n = e.metrics.advance * e.metrics.height;
      const std::uint8_t* stored = fileData_.data() + e.offset;
      mask->resize(static_cast<std::size_t>(n));
      if (e.flags & 1) {
        VeskLZSS codec;
        std::uint8_t* out = mask->data();
        // Checked at load: the packed bytes give exactly n bytes.
        if (FAILED(codec.DecodeTo(stored, e.stored, &out, n, false))) return E_FAIL;
      } else {
        std::memcpy(mask->data(), stored, static_cast<std::size_t>(n));
      }
    }
    return S_OK;
  }
  // Reached only when neither a hand image nor a file applies; RenderMask fails when no face is
  // open.
  return RenderMask(code, mask, metrics);
}

HRESULT VeskFont::GetGlyphImage(std::uint16_t code, IGBg** image, VeskGlyphMetrics* metrics) {
  if (image) {
    // A hand-set image is handed out itself, with one more reference, and is not copied.
    if (auto it = glyphs_.find(code); it != glyphs_.end()) {
      *image = it->second.image.get();
      (*image)->AddRef();
      if (metrics) *metrics = it->second.metrics;
      return S_OK;
    }
  }
  std::vector<std::uint8_t> mask;
  VeskGlyphMetrics m;
  // The mask is fetched only when an image is wanted; otherwise GetMask supplies the metrics
  // alone.
  if (FAILED(GetMask(code, image ? &mask : nullptr, &m))) return E_FAIL;
  if (image) {
    ref_ptr<IGBg> bg = NewImage(m.advance, m.height);
    if (!bg) return E_FAIL;
    std::uint32_t* const* rows = bg->GetRowTable();
    // Every pixel is white; only the alpha byte carries the coverage.
    for (std::int32_t y = 0; y < m.height; ++y)
      for (std::int32_t x = 0; x < m.advance; ++x)
        rows[y][x] = 0x00FFFFFFu | std::uint32_t{mask[static_cast<std::size_t>(y) * m.advance + x]} << 24;
    *image = bg.get();
    (*image)->AddRef();
  }
  if (metrics) *metrics = m;
  return S_OK;
}

HRESULT VeskFont::GetGlyphCoverage(std::uint16_t code, IGBuffer** mask, VeskGlyphMetrics* metrics) {
  std::vector<std::uint8_t> bytes;
  VeskGlyphMetrics m;
  if (FAILED(GetMask(code, mask ? &bytes : nullptr, &m))) return E_FAIL;
  if (mask) {
    ref_ptr<IGBuffer> buffer = CreateBuffer();
    // The buffer is exactly the mask's size; an empty mask copies nothing.
    if (!buffer || FAILED(buffer->Alloc(static_cast<std::uint32_t>(bytes.size())))) return E_FAIL;
    if (!bytes.empty()) std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
    *mask = buffer.get();
    (*mask)->AddRef();
  }
  if (metrics) *metrics = m;
  return S_OK;
}

std::vector<std::uint8_t> VeskFont::BuildFile() {
  ByteWriter index, data;
  std::uint32_t count = 0;
  VeskLZSS codec;
  std::vector<std::uint8_t> mask;
  // Codes arrive in ascending order, which gives the file the ascending index it needs. mask is
  // reused across codes, and GetMask refills it each time.
  ForEachFileCode([&](std::uint16_t code) {
    VeskGlyphMetrics m;
    // Codes without a glyph, and glyphs with an empty mask, are left out of the file.
    if (FAILED(GetMask(code, &mask, &m)) || mask.empty()) return;
    const auto n = static_cast<std::int32_t>(mask.size());
    std::uint8_t* packed = nullptr;
    std::int32_t packedSize = 0;
    const std::uint8_t* stored = mask.data();
    std::int32_t storedSize = n;
    std::uint16_t flags = 0;
    if (codec.Encode(mask.data(), &packed, n, &packedSize, true) == 0 &&
        packedSize < n * 8 / 10) {
      stored = packed;
      storedSize = packedSize;
      flags = 1;
    }
    // The stored size has 16 bits: a mask that cannot be stored in 65535 bytes stays out.
    if (storedSize <= 0xFFFF) {
      index.U16(code);
      for (std::int16_t v : {m.advance, m.height, m.ascent, m.origin_x, m.black_box_width})
        index.U16(static_cast<std::uint16_t>(v));
      // The offset is the size of the data part before this glyph is appended.
      index.U32(static_cast<std::uint32_t>(data.bytes().size()));
      index.U16(static_cast<std::uint16_t>(storedSize));
      index.U16(flags);
      data.Bytes(stored, static_cast<std::size_t>(storedSize));
      ++count;
    }
    // The packed block is freed whether or not it was stored.
    delete[] packed;
  });
  if (count == 0) return {};
  ByteWriter file;
  // 4 + 16 + 4 + 4 bytes make the kHeaderSize header; the index and then the data follow it.
  file.Bytes(kMagic, sizeof kMagic);
  WriteGuid(file, CLSID_VeskFont);
  file.U32(count);
  file.U32(static_cast<std::uint32_t>(data.bytes().size()));
  file.Bytes(index.bytes().data(), index.bytes().size());
  file.Bytes(data.bytes().data(), data.bytes().size());
  return std::move(file.bytes());
}

HRESULT VeskFont::WriteFile(const char* path, std::int32_t selector) {
  if (selector != 0 || !path) return E_FAIL;
  std::vector<std::uint8_t> file = BuildFile();
  // A font with no storable glyph writes nothing.
  if (file.empty()) return E_FAIL;
  if (!platform::WriteFileAtomically(platform::ToUtf8(path), file.data(), file.size()))
    return E_FAIL;
  // Success is reported as 1, not S_OK.
  return 1;
}

HRESULT VeskFont::LoadFileBytes(const std::uint8_t* bytes, std::size_t size) {
  // Reset runs first, and the members are set only after every check has passed, so any refusal
  // leaves the font reset.
  Reset();
  ByteReader r(bytes, size);
  char magic[4] = {};
  r.Bytes(magic, sizeof magic);
  const GUID id = ReadGuid(r);
  const std::uint32_t count = r.U32();
  const std::uint32_t dataSize = r.U32();
  // All four header fields are read first and then checked together: the reader's state, the magic
  // and the format id.
  if (!r.ok() || std::memcmp(magic, kMagic, sizeof kMagic) != 0 || !(id == CLSID_VeskFont))
    return E_FAIL;
  // The product is taken in 64 bits so a huge count cannot wrap; once it fits, the index reads
  // below stay inside the buffer.
  if (std::uint64_t{count} * kEntrySize + dataSize > r.remaining()) return E_FAIL;
  std::vector<FileEntry> entries(count);
  for (FileEntry& e : entries) {
    e.code = r.U16();
    e.metrics.advance = r.I16();
    e.metrics.height = r.I16();
    e.metrics.ascent = r.I16();
    e.metrics.origin_x = r.I16();
    e.metrics.black_box_width = r.I16();
    e.offset = r.U32();
    e.stored = r.U16();
    e.flags = r.U16();
  }
  const std::uint8_t* data = bytes + r.pos();
  VeskLZSS codec;
  for (const FileEntry& e : entries) {
    if (e.code == 0) continue;  // "no glyph" in the lookup table
    if (e.metrics.advance < 1 || e.metrics.height < 1) return E_FAIL;
    const std::int64_t n = std::int64_t{e.metrics.advance} * e.metrics.height;
    // Offset plus stored size is summed in 64 bits and must lie within the data part.
    if (std::uint64_t{e.offset} + e.stored > dataSize) return E_FAIL;
    if (e.flags & 1) {
      // A packed mask must unpack to exactly advance x height bytes, which lets GetMask decode it
      // without checking. A plain mask may be longer; only its first n bytes are read.
      if (codec.CountDecodedSize(data + e.offset, e.stored) != n) return E_FAIL;
    } else if (e.stored < n) {
      return E_FAIL;
    }
  }
  fileData_.assign(data, data + dataSize);
  // Every code starts at -1; when a code repeats, the last entry wins.
  fileLookup_.assign(65536, -1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].code != 0) fileLookup_[entries[i].code] = static_cast<std::int32_t>(i);
  }
  fileEntries_ = std::move(entries);
  // Set last, so HasGlyph, IsGdi and GetMask switch to the file only after a complete load.
  fromFile_ = true;
  return S_OK;
}

// Reads from the stream's current position to its end; a short read fails before any parsing.
HRESULT VeskFont::LoadFile(IGStream* stream) {
  Reset();
  if (!stream) return E_FAIL;
  const std::int32_t size = stream->GetSize();
  const std::int32_t at = stream->Tell();
  if (size < 0 || at < 0 || at > size) return E_FAIL;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size - at));
  if (stream->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != bytes.size())
    return E_FAIL;
  return LoadFileBytes(bytes.data(), bytes.size());
}

HRESULT VeskFont::LoadFileByName(const char* path) {
  IGStreamMng* mng = GetStreamMng();
  ref_ptr<IGStream> stream;
  if (!mng || !path) return E_FAIL;
  // The out slot lets Open store its reference straight into stream, which then owns it.
  IUnknown** slot = stream.MakeOutSlot();
  if (FAILED(mng->Open(path, reinterpret_cast<IGStream**>(slot))) || !stream) return E_FAIL;
  return LoadFile(stream.get());
}
