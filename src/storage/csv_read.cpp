#include "storage/csv_read.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <memory>

#include "core/byte_io.h"
#include "core/ref_ptr.h"
#include "platform/sjis.h"
#include "storage/lzss.h"
#include "storage/mem_stream.h"
#include "storage/seal_stream.h"
#include "storage/stream_mng.h"

namespace {

constexpr unsigned char kQuote = 0x22;
constexpr char kMagic[4] = {'B', 'C', 'S', 0};
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kRowEntrySize = 8;
constexpr std::size_t kCellSize = 8;

// Table text is data, not the user's locale: numbers always read with a decimal point.
locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

double CReal(const char* text) { return strtod_l(text, nullptr, CLocale()); }

// Narrowing that keeps out-of-range values as infinities instead of leaving them undefined.
float ToFloat(double d) {
  if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

std::int32_t TruncateReal(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(f);
}

float BitsToFloat(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

std::uint32_t FloatToBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A cell's content is a number when it has a digit, at most one point, at most one sign and
// that only first, and nothing else. Quotes are skipped as the spreadsheet's own cells need:
// one at either end is ignored, one inside hands its place to the character after it.
bool IsNumeric(const unsigned char* b, const unsigned char* e, bool* real) {
  int digits = 0, points = 0, signs = 0;
  for (const unsigned char* k = b; k < e; ++k) {
    unsigned char c = *k;
    if (c == kQuote) {
      if (k == b || k == e - 1) continue;
      c = *++k;
    }
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else if (c == '+' || c == '-') {
      if (k != b) return false;
      ++signs;
    } else {
      return false;
    }
  }
  if (digits == 0 || points > 1 || signs > 1) return false;
  *real = points == 1;
  return true;
}

// Unescapes a string cell's content into out (when given) and returns its length, or -1 for a
// quote that is not doubled.
std::int64_t CopyString(const unsigned char* b, const unsigned char* e, char* out) {
  std::int64_t n = 0;
  for (const unsigned char* k = b; k < e;) {
    unsigned char c = *k;
    std::size_t step = 1;
    if (c == kQuote) {
      if (k + 1 >= e || k[1] != kQuote) return -1;
      step = 2;
    } else if (platform::IsSjisLead(c) && k + 1 < e) {
      if (out) out[n] = static_cast<char>(c);
      ++n;
      c = k[1];
      step = 2;
    }
    if (out) out[n] = static_cast<char>(c);
    ++n;
    k += step;
  }
  return n;
}

// Scans the cell that begins at p[i], leaving i at its terminator (',', CR or the text's NUL), and
// gives its content [b, e): the raw text, without the enclosing quotes when it begins with one.
// False for a quote still open at the end of the text, or for a cell that begins with a quote
// and does not end with a real one (a trail byte 0x22 is none).
bool ScanCell(const unsigned char* p, std::size_t& i, const unsigned char*& b,
              const unsigned char*& e) {
  const std::size_t start = i;
  std::size_t last_char = start;  // start of the cell's last character, when it has one
  bool in_quotes = false;
  for (;;) {
    const unsigned char c = p[i];
    if (!in_quotes) {
      if (c == 0 || c == ',' || c == '\r') break;
      if (c == kQuote) in_quotes = true;
    } else if (c == 0) {
      return false;
    } else if (c == kQuote) {
      if (p[i + 1] == kQuote) {
        last_char = i + 1;
        i += 2;
        continue;
      }
      in_quotes = false;
    }
    last_char = i;
    // A lead byte takes the next byte with it, unless the text ends there.
    i += platform::IsSjisLead(c) && p[i + 1] != 0 ? 2 : 1;
  }
  b = p + start;
  e = p + i;
  if (i > start && *b == kQuote) {
    if (last_char == start || p[last_char] != kQuote) return false;
    b += 1;
    e = p + last_char;
  }
  return true;
}

}  // namespace

std::int32_t CsvDecimal(const char* text) {
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

void VeskCsvRead::Clear() {
  max_columns_ = row_count_ = cell_count_ = 0;
  pool_.clear();
  rows_.clear();
  cells_.clear();
}

bool VeskCsvRead::ParseText(const char* text, bool fill) {
  if (!text) {
    Clear();
    return false;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::int64_t rows = 0, cells = 0, max_columns = 0, row_cells = 0, pool_bytes = 0;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  // The filling pass must meet the tables the counting pass sized; anything else is refused.
  auto fail = [this] {
    Clear();
    return false;
  };

  std::size_t i = 0;
  for (;;) {
    const unsigned char* b;
    const unsigned char* e;
    if (!ScanCell(p, i, b, e)) return fail();
    const unsigned char end = p[i];

    VeskCsvCell cell;
    bool real = false;
    if (b == e) {
      // empty cell
    } else if (IsNumeric(b, e, &real)) {
      const std::string number(reinterpret_cast<const char*>(b), static_cast<std::size_t>(e - b));
      if (real) {
        cell.type = CSV_CELL_REAL;
        cell.value = FloatToBits(ToFloat(CReal(number.c_str())));
      } else {
        cell.type = CSV_CELL_INT;
        cell.value = static_cast<std::uint32_t>(CsvDecimal(number.c_str()));
      }
    } else {
      const std::int64_t n = CopyString(b, e, nullptr);
      if (n < 0) return fail();
      if (fill) {
        if (pool_bytes + n + 1 > static_cast<std::int64_t>(pool_.size())) return fail();
        CopyString(b, e, pool_.data() + pool_bytes);
        pool_[static_cast<std::size_t>(pool_bytes + n)] = 0;
      }
      cell.type = CSV_CELL_STRING;
      cell.value = static_cast<std::uint32_t>(pool_bytes);
      pool_bytes += n + 1;
    }
    if (fill) {
      if (cells >= static_cast<std::int64_t>(cells_.size()) || rows >= static_cast<std::int64_t>(rows_.size()))
        return fail();
      cells_[static_cast<std::size_t>(cells)] = cell;
      ++rows_[static_cast<std::size_t>(rows)].cell_count;
    }
    ++cells;
    ++row_cells;
    if (cells > kLimit || pool_bytes > kLimit) return fail();

    if (end == ',' || end == '\r') {
      ++i;
      if (p[i] == '\n') ++i;
    }
    if (end == ',') continue;

    if (row_cells > max_columns) max_columns = row_cells;
    row_cells = 0;
    ++rows;
    if (fill) {
      if (rows >= static_cast<std::int64_t>(rows_.size())) return fail();
      rows_[static_cast<std::size_t>(rows)] = {0, static_cast<std::int32_t>(cells)};
    }
    if (end == 0) break;
  }

  if (!fill) {
    Clear();
    if (pool_bytes + max_columns > kLimit) return fail();
    pool_.assign(static_cast<std::size_t>(pool_bytes + max_columns), 0);
    rows_.assign(static_cast<std::size_t>(rows + 1), VeskCsvRow{});
    cells_.assign(static_cast<std::size_t>(cells), VeskCsvCell{});
  } else if (cells != static_cast<std::int64_t>(cells_.size()) ||
             rows + 1 != static_cast<std::int64_t>(rows_.size())) {
    return fail();
  }
  row_count_ = static_cast<std::int32_t>(rows);
  cell_count_ = static_cast<std::int32_t>(cells);
  max_columns_ = static_cast<std::int32_t>(max_columns);
  return true;
}

bool VeskCsvRead::Load(IGStream* stream) {
  Clear();
  if (!stream) return true;
  // Read what the stream really holds rather than trusting its size for one large allocation.
  const std::int32_t size = stream->GetSize();
  std::vector<char> text;
  stream->Seek(0);
  std::size_t want = size > 0 ? static_cast<std::size_t>(size) : 0;
  while (text.size() < want) {
    const std::size_t piece = std::min<std::size_t>(want - text.size(), 1 << 16);
    const std::size_t at = text.size();
    text.resize(at + piece);
    const std::uint32_t got = stream->Read(text.data() + at, static_cast<std::uint32_t>(piece));
    text.resize(at + got);
    if (got == 0) break;
  }
  const std::size_t length = text.size();
  text.push_back(0);
  if (LoadCompiled(text.data(), length)) return true;
  if (ParseText(text.data(), false)) ParseText(text.data(), true);
  return true;
}

bool VeskCsvRead::LoadCompiled(const void* bytes, std::size_t length) {
  Clear();
  if (!bytes || length < kHeaderSize || std::memcmp(bytes, kMagic, 4) != 0) return false;
  ByteReader header(bytes, kHeaderSize);
  header.Skip(4);
  const std::uint32_t body_size = header.U32();
  const std::int32_t entries = header.I32();
  const std::int32_t max_columns = header.I32();
  const std::int32_t cells = header.I32();
  const std::int32_t pool_size = header.I32();
  // The tables must fit in the body before anything is allocated for them.
  if (entries < 0 || max_columns < 0 || cells < 0 || pool_size < 0 || max_columns > cells ||
      body_size > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
      static_cast<std::uint64_t>(entries) * kRowEntrySize + static_cast<std::uint64_t>(cells) * kCellSize >
          body_size)
    return false;

  const auto* packed = static_cast<const std::uint8_t*>(bytes) + kHeaderSize;
  const std::size_t packed_size =
      std::min<std::size_t>(length - kHeaderSize, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
  std::uint8_t* decoded = nullptr;
  VeskLZSS codec;
  if (codec.DecodeTo(packed, static_cast<std::int32_t>(packed_size), &decoded, static_cast<std::int32_t>(body_size),
                     true) != S_OK)
    return false;
  const std::unique_ptr<std::uint8_t[]> body_holder(decoded);

  ByteReader body(decoded, body_size);
  std::vector<VeskCsvRow> rows(static_cast<std::size_t>(entries));
  for (VeskCsvRow& r : rows) {
    r.cell_count = body.I32();
    r.first_cell = body.I32();
    // Every row lies inside the cell table and within the largest column count.
    if (r.cell_count < 0 || r.first_cell < 0 || r.cell_count > max_columns ||
        static_cast<std::int64_t>(r.first_cell) + r.cell_count > cells)
      return false;
  }
  std::vector<VeskCsvCell> cell_table(static_cast<std::size_t>(cells));
  for (VeskCsvCell& c : cell_table) {
    c.type = body.U8();
    body.Skip(3);
    c.value = body.U32();
    if (c.type > CSV_CELL_STRING) return false;
  }
  if (!body.ok()) return false;

  ref_ptr<VeskMemStream> rest(new VeskMemStream(decoded + body.pos(), static_cast<std::uint32_t>(body.remaining())));
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  if (!seal->LoadFrom(rest.get())) return false;
  // The pool must be wholly inside the stored payload.
  if (pool_size > seal->GetSize()) return false;
  std::vector<char> pool(static_cast<std::size_t>(pool_size));
  seal->Seek(0);
  if (seal->Read(pool.data(), static_cast<std::uint32_t>(pool_size)) != static_cast<std::uint32_t>(pool_size))
    return false;

  // A string is terminated inside the pool when it starts at or before the pool's last NUL.
  std::int64_t last_nul = -1;
  for (std::size_t i = pool.size(); i-- > 0;) {
    if (pool[i] == 0) {
      last_nul = static_cast<std::int64_t>(i);
      break;
    }
  }
  for (const VeskCsvCell& c : cell_table)
    if (c.type == CSV_CELL_STRING && static_cast<std::int64_t>(c.value) > last_nul) return false;

  rows_ = std::move(rows);
  cells_ = std::move(cell_table);
  pool_ = std::move(pool);
  row_count_ = entries;
  max_columns_ = max_columns;
  cell_count_ = cells;
  return true;
}

bool VeskCsvRead::SaveCompiled(IGStream* stream) const {
  if (!stream) return false;
  ByteWriter body;
  for (const VeskCsvRow& r : rows_) {
    body.I32(r.cell_count);
    body.I32(r.first_cell);
  }
  for (const VeskCsvCell& c : cells_) {
    body.U8(c.type);
    body.U8(0);
    body.U8(0);
    body.U8(0);
    body.U32(c.value);
  }
  ref_ptr<VeskSealStream> seal(new VeskSealStream());
  seal->Seek(0);
  seal->Write(pool_.data(), static_cast<std::uint32_t>(pool_.size()));
  ref_ptr<VeskMemStream> sealed(new VeskMemStream());
  seal->SaveTo(sealed.get());
  const std::size_t at = body.size();
  body.bytes().resize(at + static_cast<std::size_t>(sealed->GetSize()));
  sealed->Seek(0);
  sealed->Read(body.bytes().data() + at, static_cast<std::uint32_t>(sealed->GetSize()));

  VeskLZSS codec;
  std::uint8_t* packed = nullptr;
  std::int32_t packed_size = 0;
  if (codec.EncodeInto(body.bytes().data(), static_cast<std::int32_t>(body.size()), &packed, &packed_size, true) !=
      S_OK)
    return false;
  const std::unique_ptr<std::uint8_t[]> packed_holder(packed);

  ByteWriter out;
  out.Bytes(kMagic, 4);
  out.U32(static_cast<std::uint32_t>(body.size()));
  out.I32(static_cast<std::int32_t>(rows_.size()));
  out.I32(max_columns_);
  out.I32(static_cast<std::int32_t>(cells_.size()));
  out.I32(static_cast<std::int32_t>(pool_.size()));
  out.Bytes(packed, static_cast<std::size_t>(packed_size));
  return stream->Write(out.bytes().data(), static_cast<std::uint32_t>(out.size())) == out.size();
}

bool VeskCsvRead::LoadFile(const char* path) {
  IGStreamMng* mng = GetStreamMng();
  IGStream* raw = nullptr;
  if (!mng || FAILED(mng->Open(path, &raw)) || !raw) return false;
  ref_ptr<IGStream> stream(raw);
  raw->Release();
  return Load(stream.get());
}

std::int32_t VeskCsvRead::GetColumnCount(std::int32_t row) const {
  if (row < 0 || row >= row_count_) return 0;
  return rows_[static_cast<std::size_t>(row)].cell_count;
}

const VeskCsvCell* VeskCsvRead::GetCell(std::int32_t column, std::int32_t row) const {
  if (row < 0 || row >= row_count_) return nullptr;
  const VeskCsvRow& r = rows_[static_cast<std::size_t>(row)];
  if (column < 0 || column >= r.cell_count) return nullptr;
  return &cells_[static_cast<std::size_t>(r.first_cell) + static_cast<std::size_t>(column)];
}

std::int32_t VeskCsvRead::GetType(std::int32_t column, std::int32_t row) const {
  const VeskCsvCell* c = GetCell(column, row);
  return c ? c->type : std::int32_t{CSV_CELL_EMPTY};
}

const char* VeskCsvRead::GetStringCell(const VeskCsvCell& cell) const {
  if (cell.type != CSV_CELL_STRING || cell.value >= pool_.size()) return "";
  return pool_.data() + cell.value;
}

std::string VeskCsvRead::GetString(std::int32_t column, std::int32_t row) const {
  const VeskCsvCell* c = GetCell(column, row);
  if (!c) return {};
  switch (c->type) {
    case CSV_CELL_INT:
      return std::to_string(static_cast<std::int32_t>(c->value));
    case CSV_CELL_REAL: {
      // "%f" of the value, without depending on the process locale.
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(BitsToFloat(c->value)),
                             std::chars_format::fixed, 6);
      return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
    }
    case CSV_CELL_STRING:
      return GetStringCell(*c);
    default:
      return {};
  }
}

std::int32_t VeskCsvRead::GetInt(std::int32_t column, std::int32_t row) const {
  const VeskCsvCell* c = GetCell(column, row);
  if (!c) return 0;
  switch (c->type) {
    case CSV_CELL_INT:
      return static_cast<std::int32_t>(c->value);
    case CSV_CELL_REAL:
      return TruncateReal(BitsToFloat(c->value));
    case CSV_CELL_STRING:
      return CsvDecimal(GetStringCell(*c));
    default:
      return 0;
  }
}

float VeskCsvRead::GetFloat(std::int32_t column, std::int32_t row) const {
  const VeskCsvCell* c = GetCell(column, row);
  if (!c) return 0;
  switch (c->type) {
    case CSV_CELL_INT:
      return static_cast<float>(static_cast<std::int32_t>(c->value));
    case CSV_CELL_REAL:
      return BitsToFloat(c->value);
    case CSV_CELL_STRING:
      return ToFloat(CReal(GetStringCell(*c)));
    default:
      return 0;
  }
}
