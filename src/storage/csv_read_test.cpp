#include "storage/csv_read.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "platform/sjis.h"
#include "storage/mem_stream.h"

namespace {

// Fixtures are written in UTF-8 and fed to the parser as the CP932 bytes a spreadsheet saves.
std::string Sj(const char* utf8) { return platform::ToSjis(utf8); }

bool Parse(VeskCsvRead& t, const std::string& text) {
  return t.ParseText(text.c_str(), false) && t.ParseText(text.c_str(), true);
}

std::vector<std::uint8_t> Compile(const VeskCsvRead& t) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  EXPECT_TRUE(t.SaveCompiled(s.get()));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(s->GetSize()));
  s->Seek(0);
  s->Read(out.data(), static_cast<std::uint32_t>(out.size()));
  return out;
}

bool LoadBytes(VeskCsvRead& t, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> copy = bytes;  // the stream reads the caller's memory
  ref_ptr<VeskMemStream> s(new VeskMemStream(copy.data(), static_cast<std::uint32_t>(copy.size())));
  return t.Load(s.get());
}

struct Cell {
  int type;
  std::string text;  // GetString
};

void ExpectRow(const VeskCsvRead& t, int row, const std::vector<Cell>& want) {
  ASSERT_EQ(t.GetColumnCount(row), static_cast<int>(want.size())) << "row " << row;
  for (int c = 0; c < static_cast<int>(want.size()); ++c) {
    EXPECT_EQ(t.GetType(c, row), want[c].type) << "cell " << c;
    EXPECT_EQ(t.GetString(c, row), want[c].text) << "cell " << c;
  }
}

TEST(CsvRead, TypedCellsOfOneRow) {
  VeskCsvRead t;
  ASSERT_TRUE(Parse(t, "1,2.5,abc,,\"x,y\",\"say \"\"hi\"\"\",\"12\", 12,-.5"));
  EXPECT_EQ(t.RowCount(), 1);
  EXPECT_EQ(t.MaxColumnCount(), 9);
  ExpectRow(t, 0,
            {{CSV_CELL_INT, "1"},
             {CSV_CELL_REAL, "2.500000"},
             {CSV_CELL_STRING, "abc"},
             {CSV_CELL_EMPTY, ""},
             {CSV_CELL_STRING, "x,y"},
             {CSV_CELL_STRING, "say \"hi\""},
             {CSV_CELL_INT, "12"},  // quoting does not make a string
             {CSV_CELL_STRING, " 12"},
             {CSV_CELL_REAL, "-0.500000"}});
}

TEST(CsvRead, NumberClassification) {
  struct Case {
    const char* content;
    int type;
    std::int32_t as_int;
    float as_float;
  } cases[] = {
      {"-7", CSV_CELL_INT, -7, -7.0f},
      {"+3", CSV_CELL_INT, 3, 3.0f},
      {"007", CSV_CELL_INT, 7, 7.0f},
      {"1.", CSV_CELL_REAL, 1, 1.0f},
      {"-2.5", CSV_CELL_REAL, -2, -2.5f},
      {"99999999999", CSV_CELL_INT, 2147483647, 2147483647.0f},  // saturates like atoi
      {"-99999999999", CSV_CELL_INT, -2147483647 - 1, -2147483648.0f},
      {"1.2.3", CSV_CELL_STRING, 1, 1.2f},
      {"1e5", CSV_CELL_STRING, 1, 1e5f},
      {".", CSV_CELL_STRING, 0, 0.0f},
      {"-", CSV_CELL_STRING, 0, 0.0f},
      {"--1", CSV_CELL_STRING, 0, 0.0f},
      {"3-", CSV_CELL_STRING, 3, 3.0f},
      {"12abc", CSV_CELL_STRING, 12, 12.0f},
      {"1\"\"2", CSV_CELL_STRING, 1, 1.0f},  // a doubled quote inside is not a digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    VeskCsvRead t;
    ASSERT_TRUE(Parse(t, c.content));
    EXPECT_EQ(t.GetType(0, 0), c.type);
    EXPECT_EQ(t.GetInt(0, 0), c.as_int);
    EXPECT_FLOAT_EQ(t.GetFloat(0, 0), c.as_float);
  }
}

TEST(CsvRead, RowsAndLineEnds) {
  struct Case {
    const char* text;
    std::vector<std::vector<Cell>> rows;
  } cases[] = {
      {"a,b\r\nc", {{{3, "a"}, {3, "b"}}, {{3, "c"}}}},
      {"a\rb", {{{3, "a"}}, {{3, "b"}}}},
      {"a\nb", {{{3, "a\nb"}}}},  // a bare LF is part of the cell
      {"a\r\n", {{{3, "a"}}, {{0, ""}}}},
      {"", {{{0, ""}}}},
      {"a,,b", {{{3, "a"}, {0, ""}, {3, "b"}}}},
      {"\"l1\r\nl2\",x\r\n\r\ny", {{{3, "l1\r\nl2"}, {3, "x"}}, {{0, ""}}, {{3, "y"}}}},
      {"\"\",\"\"\"\"", {{{0, ""}, {3, "\""}}}},
      {"ab\"\"c", {{{3, "ab\"c"}}}},
      {"\"\"\"x\"\"\"", {{{3, "\"x\""}}}},  // a text that itself begins and ends with a quote
      {",\n1", {{{0, ""}, {1, "1"}}}},  // the LF right after a comma is skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    VeskCsvRead t;
    ASSERT_TRUE(Parse(t, c.text));
    ASSERT_EQ(t.RowCount(), static_cast<int>(c.rows.size()));
    int widest = 0, cells = 0;
    for (int r = 0; r < t.RowCount(); ++r) {
      ExpectRow(t, r, c.rows[r]);
      widest = std::max(widest, static_cast<int>(c.rows[r].size()));
      cells += static_cast<int>(c.rows[r].size());
    }
    EXPECT_EQ(t.MaxColumnCount(), widest);
    EXPECT_EQ(t.CellCount(), cells);
  }
}

TEST(CsvRead, BrokenQuotingLeavesTheTableEmpty) {
  for (const char* text : {"a,\"open", "\"a\"b,c", "x\r\nab\"c,d\"", "\"\"\"", "\"a\"\"\"b\""}) {
    SCOPED_TRACE(text);
    VeskCsvRead t;
    ASSERT_TRUE(Parse(t, "old,table"));
    EXPECT_FALSE(Parse(t, text));
    EXPECT_EQ(t.RowCount(), 0);
    EXPECT_EQ(t.CellCount(), 0);
    EXPECT_EQ(t.MaxColumnCount(), 0);
    EXPECT_EQ(t.GetCell(0, 0), nullptr);
  }
}

TEST(CsvRead, JapaneseTextAndTrailBytesThatLookLikeSyntax) {
  VeskCsvRead t;
  // 表 and ソ end in 0x5C; they must come through whole.
  ASSERT_TRUE(Parse(t, Sj("表示,ソース,\"名前、「台詞」\"\r\n能力,１２")));
  ExpectRow(t, 0, {{3, Sj("表示")}, {3, Sj("ソース")}, {3, Sj("名前、「台詞」")}});
  ExpectRow(t, 1, {{3, Sj("能力")}, {3, Sj("１２")}});  // full-width digits are text

  // Trail bytes 0x2C, 0x22 and 0x0D are no CP932 character's, so these are raw bytes: the
  // parser must still pair each with its lead byte rather than see a comma, quote or line end.
  struct Case {
    const char* text;
    std::vector<std::vector<Cell>> rows;
  } cases[] = {
      {"a\x81,b,c", {{{3, "a\x81,b"}, {3, "c"}}}},
      {"\x81\",x", {{{3, "\x81\""}, {3, "x"}}}},
      {"\"\x81\"\",x", {{{3, "\x81\""}, {3, "x"}}}},     // the closing quote is the third byte
      {"\"\x81\x22\x81\x22\"", {{{3, "\x81\x22\x81\x22"}}}},
      {"\x81\rx\r\ny", {{{3, "\x81\rx"}}, {{3, "y"}}}},
      {"\x95\x5C,\x83\x5C", {{{3, "\x95\x5C"}, {3, "\x83\x5C"}}}},
      {"a\x81", {{{3, "a\x81"}}}},  // a lead byte cut off by the end of the text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    VeskCsvRead u;
    ASSERT_TRUE(Parse(u, c.text));
    ASSERT_EQ(u.RowCount(), static_cast<int>(c.rows.size()));
    for (int r = 0; r < u.RowCount(); ++r) ExpectRow(u, r, c.rows[r]);
  }
  // A cell that begins with a quote must end with a real quote, not a trail byte equal to one.
  VeskCsvRead u;
  EXPECT_FALSE(Parse(u, "\"a\"\x81\x22"));
}

TEST(CsvRead, GettersOutsideTheTableGiveEmptyValues) {
  VeskCsvRead t;
  ASSERT_TRUE(Parse(t, "1,2\r\nx"));
  for (auto [col, row] : {std::pair{-1, 0}, {2, 0}, {1, 1}, {0, -1}, {0, 2}, {0, 1000000}}) {
    SCOPED_TRACE(testing::Message() << col << "," << row);
    EXPECT_EQ(t.GetCell(col, row), nullptr);
    EXPECT_EQ(t.GetType(col, row), CSV_CELL_EMPTY);
    EXPECT_EQ(t.GetString(col, row), "");
    EXPECT_EQ(t.GetInt(col, row), 0);
    EXPECT_EQ(t.GetFloat(col, row), 0.0f);
  }
  EXPECT_EQ(t.GetColumnCount(-1), 0);
  EXPECT_EQ(t.GetColumnCount(2), 0);
  // A cell that is not a string has no pool text, whatever its value.
  EXPECT_STREQ(t.GetStringCell(*t.GetCell(1, 0)), "");
  EXPECT_STREQ(t.GetStringCell(*t.GetCell(0, 1)), "x");
}

TEST(CsvRead, LoadReadsTextUpToTheFirstNul) {
  const std::string text = "a,1\r\nb\0junk,more";
  VeskCsvRead t;
  ASSERT_TRUE(LoadBytes(t, std::vector<std::uint8_t>(text.begin(), text.end())));
  ASSERT_EQ(t.RowCount(), 2);
  ExpectRow(t, 0, {{3, "a"}, {1, "1"}});
  ExpectRow(t, 1, {{3, "b"}});

  const std::string broken = "\"never closed";
  EXPECT_TRUE(LoadBytes(t, std::vector<std::uint8_t>(broken.begin(), broken.end())));
  EXPECT_EQ(t.RowCount(), 0);
}

TEST(CsvRead, CompiledFormRoundTrips) {
  const std::string text = Sj("name,value,note\r\n表示,2.5,\"a,\"\"b\"\"\"\r\n,-7,\r\n長い台詞の行\r\n");
  VeskCsvRead parsed;
  ASSERT_TRUE(Parse(parsed, text));
  const std::vector<std::uint8_t> bytes = Compile(parsed);
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(std::memcmp(bytes.data(), "BCS", 4), 0);

  VeskCsvRead loaded;
  ASSERT_TRUE(loaded.LoadCompiled(bytes.data(), bytes.size()));
  // One more row than the text: the closing entry of the row table, without cells.
  ASSERT_EQ(loaded.RowCount(), parsed.RowCount() + 1);
  EXPECT_EQ(loaded.GetColumnCount(parsed.RowCount()), 0);
  EXPECT_EQ(loaded.MaxColumnCount(), parsed.MaxColumnCount());
  EXPECT_EQ(loaded.CellCount(), parsed.CellCount());
  for (int r = 0; r < parsed.RowCount(); ++r) {
    ASSERT_EQ(loaded.GetColumnCount(r), parsed.GetColumnCount(r));
    for (int c = 0; c < parsed.GetColumnCount(r); ++c) {
      EXPECT_EQ(loaded.GetType(c, r), parsed.GetType(c, r)) << r << "," << c;
      EXPECT_EQ(loaded.GetString(c, r), parsed.GetString(c, r)) << r << "," << c;
    }
  }
  // Load prefers the compiled form, and a loaded table compiles to the same table again.
  VeskCsvRead via_load;
  ASSERT_TRUE(LoadBytes(via_load, bytes));
  EXPECT_EQ(via_load.RowCount(), loaded.RowCount());
  VeskCsvRead again;
  const std::vector<std::uint8_t> bytes2 = Compile(loaded);
  ASSERT_TRUE(again.LoadCompiled(bytes2.data(), bytes2.size()));
  EXPECT_EQ(again.RowCount(), loaded.RowCount());
  EXPECT_EQ(again.GetString(0, 1), Sj("表示"));

  // An empty table compiles too.
  VeskCsvRead empty, empty_back;
  const std::vector<std::uint8_t> none = Compile(empty);
  ASSERT_TRUE(empty_back.LoadCompiled(none.data(), none.size()));
  EXPECT_EQ(empty_back.RowCount(), 0);
}

TEST(CsvRead, SaveCompiledReportsAStreamThatTakesLess) {
  VeskCsvRead t;
  ASSERT_TRUE(Parse(t, "a,b"));
  std::vector<std::uint8_t> small(Compile(t).size() - 1);
  ref_ptr<VeskMemStream> s(new VeskMemStream(small.data(), static_cast<std::uint32_t>(small.size())));
  EXPECT_FALSE(t.SaveCompiled(s.get()));
  EXPECT_FALSE(t.SaveCompiled(nullptr));
}

// Rewrites a compiled table with a changed header field or body; the body is unpacked, patched
// and packed again so that only the inconsistency under test remains.
class CompiledDamage : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Parse(table_, "head,2\r\nxyz,\"q\"\r\n3.5"));
    bytes_ = Compile(table_);
  }
  VeskCsvRead table_;
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> Repack(const std::vector<std::uint8_t>& header, std::vector<std::uint8_t> body);
std::vector<std::uint8_t> Unpack(const std::vector<std::uint8_t>& file);

void PutU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST_F(CompiledDamage, InconsistentTablesAreRefusedAndReadAsText) {
  const std::vector<std::uint8_t> header(bytes_.begin(), bytes_.begin() + 24);
  const std::vector<std::uint8_t> body = Unpack(bytes_);
  ASSERT_FALSE(body.empty());
  {
    VeskCsvRead ok;
    const auto same = Repack(header, body);
    ASSERT_TRUE(ok.LoadCompiled(same.data(), same.size())) << "repacking alone must not damage";
  }
  // Rows: 4 entries (3 rows + closing). Cells: 5. Row 1 is entry 1 at body offset 8; cell 2
  // ("xyz") is at 32 + 2 * 8.
  struct Case {
    const char* what;
    std::size_t header_field;  // 0 for none
    std::uint32_t header_value;
    std::size_t body_at;  // SIZE_MAX for none
    std::uint32_t body_value;
  } cases[] = {
      {"row start past the cells", 0, 0, 8 + 4, 4},
      {"negative row start", 0, 0, 8 + 4, 0xFFFFFFFFu},
      {"row cell count past the cells", 0, 0, 8, 9},
      {"negative row cell count", 0, 0, 8, 0x80000000u},
      {"row wider than the widest", 0, 0, 0, 3},
      {"string offset past the pool", 0, 0, 32 + 2 * 8 + 4, 1000},
      {"string offset far past the pool", 0, 0, 32 + 2 * 8 + 4, 0xFFFFFFFFu},
      {"pool cut before a string's end", 20, 8, SIZE_MAX, 0},
      {"unknown cell type", 0, 0, 32 + 8, 7},
      {"pool larger than the payload", 20, 100000, SIZE_MAX, 0},
      {"negative pool", 20, 0x80000000u, SIZE_MAX, 0},
      {"more rows than the body holds", 8, 1000, SIZE_MAX, 0},
      {"more cells than the body holds", 16, 0x10000000u, SIZE_MAX, 0},
      {"widest row above the cell count", 12, 6, SIZE_MAX, 0},
      {"body size beyond the packed data", 4, 0x7FFFFFF0u, SIZE_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> h = header, b = body;
    if (c.header_field) PutU32(h, c.header_field, c.header_value);
    if (c.body_at != SIZE_MAX) PutU32(b, c.body_at, c.body_value);
    std::vector<std::uint8_t> file = Repack(h, b);
    if (c.header_field == 4) PutU32(file, 4, c.header_value);
    VeskCsvRead t;
    EXPECT_FALSE(t.LoadCompiled(file.data(), file.size()));
    EXPECT_EQ(t.RowCount(), 0);
    // Load falls back to the text, which ends at the magic's NUL: one row, the cell "BCS".
    ASSERT_TRUE(LoadBytes(t, file));
    ASSERT_EQ(t.RowCount(), 1);
    EXPECT_EQ(t.GetString(0, 0), "BCS");
  }
}

TEST_F(CompiledDamage, CutOrCorruptFilesAreRefused) {
  VeskCsvRead t;
  for (std::size_t n : {std::size_t(0), std::size_t(3), std::size_t(23), std::size_t(24), bytes_.size() - 1}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(t.LoadCompiled(bytes_.data(), n));
  }
  std::vector<std::uint8_t> bad = bytes_;
  bad[2] = 'T';
  EXPECT_FALSE(t.LoadCompiled(bad.data(), bad.size()));
  // Most flips fail the decoding or the pool's checksum; one that lands in a row or cell value
  // and passes the checks must still give a table whose getters stay inside it.
  for (std::size_t i = 24; i < bytes_.size(); ++i) {
    bad = bytes_;
    bad[i] ^= 0x40;
    VeskCsvRead u;
    if (u.LoadCompiled(bad.data(), bad.size())) {
      for (int r = -1; r <= u.RowCount(); ++r)
        for (int c = -1; c <= u.MaxColumnCount(); ++c) (void)u.GetString(c, r);
    }
  }
}

}  // namespace

// Helpers that take a compiled file apart and put it together again, written against the file
// layout rather than the reader.
#include "storage/lzss.h"

namespace {

std::vector<std::uint8_t> Unpack(const std::vector<std::uint8_t>& file) {
  const std::uint32_t size = file[4] | file[5] << 8 | file[6] << 16 | static_cast<std::uint32_t>(file[7]) << 24;
  VeskLZSS codec;
  std::uint8_t* out = nullptr;
  if (codec.DecodeTo(file.data() + 24, static_cast<std::int32_t>(file.size() - 24), &out,
                     static_cast<std::int32_t>(size), true) != S_OK)
    return {};
  std::vector<std::uint8_t> body(out, out + size);
  delete[] out;
  return body;
}

std::vector<std::uint8_t> Repack(const std::vector<std::uint8_t>& header, std::vector<std::uint8_t> body) {
  VeskLZSS codec;
  std::uint8_t* packed = nullptr;
  std::int32_t n = 0;
  EXPECT_EQ(codec.EncodeInto(body.data(), static_cast<std::int32_t>(body.size()), &packed, &n, true), S_OK);
  std::vector<std::uint8_t> file = header;
  PutU32(file, 4, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), packed, packed + n);
  delete[] packed;
  return file;
}

}  // namespace
