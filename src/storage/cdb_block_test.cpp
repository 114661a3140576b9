/*
 * Tests for the node tree's block form and its copies. Saving writes a "CDBD" magic and a header
 * of entry count, table size and data size. Then comes a table of 24-byte entries with a
 * NUL-separated name pool, then a data area, and loading must read the block back exactly or
 * reject it with the node unchanged. The helpers SaveBytes, LoadBytes and Dump wrap each node call
 * in an in-memory stream, so most tests compare byte vectors or DumpText output. Later tests check
 * that CopyFrom copies change independently of their sources, also across threads, and that very
 * deep trees neither recurse per level nor lose data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/byte_io.h"
#include "core/interface_mng.h"
#include "platform/backend.h"
#include "storage/cdb_node.h"
#include "storage/mem_stream.h"
#include "storage/storage_classes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns the whole stream, not only the count Save reported, so any byte written beyond that
// count would show in the byte comparisons; Save's own count goes to result when one is given.
Bytes SaveBytes(IGCDBNode* node, std::int32_t* result = nullptr) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  std::int32_t n = node->Save(s.get());
  if (result) *result = n;
  Bytes out(static_cast<std::size_t>(s->GetSize()));
  s->Seek(0);
  s->Read(out.data(), static_cast<std::uint32_t>(out.size()));
  return out;
}

// Takes the bytes by value so callers can pass temporaries such as truncated prefixes; returns
// Load's count, which the tests expect to be 0 for any rejected block.
std::int32_t LoadBytes(IGCDBNode* node, Bytes bytes) {
  ref_ptr<VeskMemStream> s(new VeskMemStream(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
  return node->Load(s.get());
}

// depth sets the indentation of the first line: depth 0 and 1 both start at column 0, depth 3 at
// 12 spaces, six per level (see the DumpText test).
std::string Dump(IGCDBNode* node, std::int32_t depth = 1) {
  ref_ptr<VeskMemStream> s(new VeskMemStream());
  node->DumpText(s.get(), depth);
  std::string out(static_cast<std::size_t>(s->GetSize()), '\0');
  s->Seek(0);
  s->Read(out.data(), static_cast<std::uint32_t>(out.size()));
  return out;
}

// Writes v little-endian over the four bytes from at; at + 4 must not pass the end, since
// operator[] does no check. For example v = -1 writes four 0xff bytes.
void PatchI32(Bytes& b, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

class CDBBlockTest : public ::testing::Test {
 protected:
  // Runs once for the suite, before any fixture object exists, so every test sees the headless
  // platform and the installed storage classes.
  static void SetUpTestSuite() {
    platform::UseHeadless();
    InstallStorageClasses();
  }
  // Declared before root_, so it is constructed before the node and destroyed after it.
  VeskInterfaceMng registry_;
  ref_ptr<VeskCDBNode> root_{new VeskCDBNode()};
};

TEST_F(CDBBlockTest, EmptyRootIsFortyOneBytes) {
  ref_ptr<IGCDBNode> made = CreateCDBNode();
  ASSERT_TRUE(made);
  EXPECT_STREQ(made->GetName(), "");
  EXPECT_EQ(made->GetParent(), nullptr);
  std::int32_t n = 0;
  Bytes b = SaveBytes(made.get(), &n);
  ByteWriter w;
  w.Bytes("CDBD", 4);
  // Count 1, table size 25 (one 24-byte entry plus the one-byte pool holding the root's empty
  // name), data size 0, then the root entry: name offset 0, parent -1, tag -1 for a node, no data.
  // 4 + 12 + 24 + 1 = 41 bytes.
  for (std::int32_t v : {1, 25, 0, 0, 0, -1, -1, 0, 0}) w.I32(v);
  w.U8(0);
  EXPECT_EQ(n, 41);
  EXPECT_EQ(b, w.bytes());
  // The same block loads back into the fixture root and reports the same 41 bytes.
  EXPECT_EQ(LoadBytes(root_.get(), b), 41);
}

// Root with the integer v = 5 and the child n holding the string s = "hello": entries
// root, v, n, s; pool "\0v\0n\0s\0"; data 5 then (5, "hello").
Bytes SmallBlock() {
  ByteWriter w;
  w.Bytes("CDBD", 4);
  // Four entries: the table is 4 * 24 entry bytes plus the 7-byte pool = 103, and the data is 4
  // for the integer plus 4 + 5 for the string's length and bytes = 13. The whole block is 16 + 103
  // + 13 = 132.
  for (std::int32_t v : {4, 4 * 24 + 7, 4 + 9}) w.I32(v);
  // Fields per entry: name offset into the pool, a field left 0, parent entry index (-1 for the
  // top), tag (-1 a node, 1 integer, 16 string), data offset and data size. Entry 3 names pool
  // offset 5, sits under entry 2, and its data starts at 4, right after the integer.
  const std::int32_t entries[4][6] = {
      {0, 0, -1, -1, 0, 0}, {1, 0, 0, 1, 0, 4}, {3, 0, 0, -1, 0, 0}, {5, 0, 2, 16, 4, 9}};
  for (const auto& e : entries)
    for (std::int32_t v : e) w.I32(v);
  w.Bytes(std::string_view("\0v\0n\0s\0", 7));
  w.I32(5);
  w.I32(5);
  w.Bytes("hello", 5);
  return w.bytes();
}

// Byte offset of a field in the entry table: 16 header bytes, 24 per entry, 4 per field.
// EntryField(3, 5) = 16 + 72 + 20 = 108, the string entry's data size.
std::size_t EntryField(int entry, int field) { return 16 + 24 * static_cast<std::size_t>(entry) + 4 * static_cast<std::size_t>(field); }

TEST_F(CDBBlockTest, WriterMatchesTheLayout) {
  root_->GetLong("v")->Set(5);
  root_->GetString("n/s")->Set("hello");
  std::int32_t n = 0;
  EXPECT_EQ(SaveBytes(root_.get(), &n), SmallBlock());
  // 132 is the byte sum worked out in SmallBlock.
  EXPECT_EQ(n, 132);

  // An integer array of three writes 16 data bytes.
  ref_ptr<VeskCDBNode> a(new VeskCDBNode());
  // Indexes 0..2 hold -5, 5 and 15; Set grows the array as needed.
  for (int i = 0; i < 3; ++i) a->GetLongArray("a")->Set(i * 10 - 5, i);
  Bytes b = SaveBytes(a.get());
  ByteReader r(b.data(), b.size());
  // Offset 12 is the header's data size: a 4-byte count plus three 4-byte values.
  r.Seek(12);
  EXPECT_EQ(r.I32(), 16);
  // The array is entry 1, right after the root, and its own data size is the same 16.
  r.Seek(EntryField(1, 5));
  EXPECT_EQ(r.I32(), 16);
  ref_ptr<VeskCDBNode> back(new VeskCDBNode());
  ASSERT_EQ(LoadBytes(back.get(), b), static_cast<std::int32_t>(b.size()));
  EXPECT_EQ(back->GetLongArray("a")->GetCount(), 3);
  EXPECT_EQ(back->GetLongArray("a")->Get(2), 15);
}

void FillEveryKind(IGCDBNode* n) {
  n->GetLong("long")->Set(-7);
  n->GetString("str")->Set("\x95\x5c text");
  n->GetString("empty");
  n->GetLong("a/")->Set(9);  // the empty key
  n->GetBinary("bin")->SetData("\x00\x01\xff", 3);
  // A binary item created without data has no buffer; the round trip must keep it that way, which
  // is checked after the load.
  n->GetBinary("nobuf");
  // Setting index 4 grows the array to five elements, the first four 0.
  n->GetLongArray("la")->Set(INT32_MIN, 4);
  // Setting index 2 first makes three strings; index 1 stays empty.
  n->GetStringArray("sa")->Set("last", 2);
  n->GetStringArray("sa")->Set("\x81\x40", 0);
}

TEST_F(CDBBlockTest, RoundTripOfEveryKindAndDeepPaths) {
  FillEveryKind(root_.get());
  FillEveryKind(root_->GetNode("x/y"));
  std::string deep = "d";
  // Builds a path 41 components deep below the root; leaf goes under its last component.
  for (int i = 0; i < 40; ++i) deep += "/\x95\x5c" + std::to_string(i);
  root_->GetString((deep + "/leaf").c_str())->Set("deep");
  const std::string before = Dump(root_.get());

  std::int32_t saved = 0;
  Bytes b = SaveBytes(root_.get(), &saved);
  // Save's count equals what actually reached the stream.
  ASSERT_EQ(saved, static_cast<std::int32_t>(b.size()));
  ref_ptr<VeskCDBNode> back(new VeskCDBNode());
  back->GetLong("stale")->Set(1);  // loading empties the node first
  ASSERT_EQ(LoadBytes(back.get(), b), saved);
  // The dump compares every node and item at once, including those under x/y.
  EXPECT_EQ(Dump(back.get()), before);
  EXPECT_STREQ(back->GetString((deep + "/leaf").c_str())->Get(), "deep");
  EXPECT_EQ(back->GetBinary("x/y/bin")->GetSize(), 3u);
  EXPECT_EQ(std::memcmp(back->GetBinary("x/y/bin")->GetPointer(), "\x00\x01\xff", 3), 0);
  EXPECT_EQ(back->GetBinary("nobuf")->GetPointer(), nullptr);
  EXPECT_EQ(back->GetLongArray("la")->GetCount(), 5);
  EXPECT_EQ(back->GetStringArray("sa")->GetCount(), 3);

  // The buffer forms give the same block.
  IGBuffer* buffer = nullptr;
  // SaveToBuffer hands out a buffer holding the same block; held keeps it alive after the Release
  // below.
  ASSERT_EQ(root_->SaveToBuffer(&buffer), saved);
  ref_ptr<IGBuffer> held(buffer);
  buffer->Release();
  ASSERT_EQ(held->GetSize(), static_cast<std::uint32_t>(saved));
  ref_ptr<VeskCDBNode> viaBuffer(new VeskCDBNode());
  EXPECT_EQ(viaBuffer->LoadFromBuffer(held.get()), saved);
  EXPECT_EQ(Dump(viaBuffer.get()), before);
  // A null buffer loads nothing and reports 0.
  EXPECT_EQ(viaBuffer->LoadFromBuffer(nullptr), 0);
}

TEST_F(CDBBlockTest, SubtreesAndCopies) {
  root_->GetLong("a/b/v")->Set(3);
  root_->GetLong("a/b/c/w")->Set(4);
  // b is a subtree; saving it writes a block whose top entry is b itself.
  IGCDBNode* b = root_->FindNode("a/b");
  Bytes block = SaveBytes(b);
  ByteReader r(block.data(), block.size());
  r.Seek(EntryField(0, 2));
  EXPECT_EQ(r.I32(), -1);  // the saved node is the block's top

  IGCDBNode* z = root_->GetNode("z");
  // Loading the subtree's block into z fills z but keeps z's own name and parent.
  ASSERT_EQ(LoadBytes(z, block), static_cast<std::int32_t>(block.size()));
  EXPECT_STREQ(z->GetName(), "z");
  EXPECT_EQ(z->GetParent(), root_.get());
  EXPECT_EQ(z->GetLong("c/w")->Get(), 4);

  ref_ptr<VeskCDBNode> other(new VeskCDBNode());
  IGCDBNode* target = other->GetNode("t");
  // An item that exists before the copy must be gone afterwards, because CopyFrom empties the
  // target first.
  target->GetLong("gone");
  EXPECT_EQ(target->CopyFrom(b), S_OK);
  EXPECT_STREQ(target->GetName(), "t");
  EXPECT_EQ(target->GetParent(), other.get());
  EXPECT_EQ(target->FindData("gone"), nullptr);
  std::string copied = Dump(z);
  copied[2] = 't';  // "+/z" becomes "+/t"
  EXPECT_EQ(Dump(target), copied);
  EXPECT_EQ(target->CopyFrom(nullptr), E_FAIL);
  // Copying a node into its own descendant works from the saved copy.
  EXPECT_EQ(root_->GetNode("a/b/c")->CopyFrom(root_->FindNode("a")), S_OK);
  // a's copy lands under a/b/c, so a/b/v appears again as a/b/c/b/v with 3.
  EXPECT_EQ(root_->GetLong("a/b/c/b/v")->Get(), 3);
}

TEST_F(CDBBlockTest, ConsecutiveBlocksAndEmbeddedNul) {
  Bytes small = SmallBlock();
  // Overwrites the string's five bytes while the block keeps its stored length of 5.
  std::memcpy(&small[small.size() - 5], "he\0lo", 5);
  ref_ptr<VeskCDBNode> second(new VeskCDBNode());
  second->GetLong("k")->Set(2);
  Bytes both = small;
  Bytes more = SaveBytes(second.get());
  both.insert(both.end(), more.begin(), more.end());

  ref_ptr<VeskMemStream> s(new VeskMemStream(both.data(), static_cast<std::uint32_t>(both.size())));
  // Load consumes exactly the first block's 132 bytes, leaving the stream at the start of the
  // second one.
  ASSERT_EQ(root_->Load(s.get()), 132);
  EXPECT_EQ(s->Tell(), 132);
  EXPECT_STREQ(root_->GetString("n/s")->Get(), "he");  // cut at the NUL
  ref_ptr<VeskCDBNode> next(new VeskCDBNode());
  EXPECT_EQ(next->Load(s.get()), static_cast<std::int32_t>(more.size()));
  EXPECT_EQ(next->GetLong("k")->Get(), 2);
}

TEST_F(CDBBlockTest, DamagedBlocksLeaveTheNodeUnchanged) {
  struct Patch {
    std::size_t at;
    std::int32_t value;
  };
  // Each case patches the sound SmallBlock at byte offsets (16 + 96 is the pool, 16 + 103 the data
  // area, 16 + 103 + 4 the string's length field), and Load must return 0 without touching the
  // root.
  struct Case {
    const char* what;
    std::vector<Patch> patches;
  } cases[] = {
      {"magic", {{0, 0x44424358}}},
      {"negative count", {{4, -1}}},
      {"huge count", {{4, 0x7fffffff}}},
      {"count beyond the table", {{4, 5}}},
      {"table size past the stream", {{8, 0x7ffffff0}}},
      {"negative table size", {{8, -4}}},
      {"data size past the stream", {{12, 0x7fffffff}}},
      {"sizes overflow 32 bits", {{8, 0x7fffff00}, {12, 0x7fffff00}}},
      {"data area cut short", {{12, 12}}},
      {"name offset past the pool", {{EntryField(1, 0), 7}}},
      {"negative name offset", {{EntryField(1, 0), -1}}},
      {"name without NUL", {{16 + 96 + 3, 0x7373006e}}},
      {"name with a separator", {{16 + 96, 0x2f007600}}},
      {"parent past the table", {{EntryField(3, 2), 4}}},
      {"parent below -1", {{EntryField(3, 2), -2}}},
      {"node is its own parent", {{EntryField(2, 2), 2}}},
      {"parent loop", {{EntryField(0, 2), 2}}},
      {"parent is an item", {{EntryField(3, 2), 1}}},
      {"item without a node", {{EntryField(1, 2), -1}}},
      {"unknown tag", {{EntryField(1, 3), 3}}},
      {"negative data offset", {{EntryField(3, 4), -1}}},
      {"data offset past the area", {{EntryField(3, 4), 5}}},
      {"negative data size", {{EntryField(1, 5), -4}}},
      {"string longer than its entry", {{16 + 103 + 4, 10}}},
      {"entry longer than its value", {{EntryField(1, 5), 5}}},
      {"entry shorter than its value", {{EntryField(3, 5), 8}}},
      {"array count past its data", {{EntryField(1, 3), 2}}},
      {"huge array count", {{EntryField(1, 3), 2}, {16 + 103, 0x7fffffff}}},
      {"huge string array count", {{EntryField(1, 3), 32}, {16 + 103, 0x7fffffff}}},
      {"negative string length", {{16 + 103 + 4, -1}}},
      {"two entries share a name", {{EntryField(3, 0), 1}}},
      {"a name inside another", {{16 + 96, 0x006e0076}}},  // "vn" at 0 holds the "n" of entry 1
      {"two items share their data", {{EntryField(1, 3), 16}, {EntryField(1, 4), 4}, {EntryField(1, 5), 9}}},
  };
  // Contents that a successful load would replace, so any partial load shows in the dump.
  root_->GetLong("keep")->Set(1);
  root_->GetString("old/s")->Set("old");
  const std::string before = Dump(root_.get());
  for (const auto& c : cases) {
    Bytes b = SmallBlock();
    for (const Patch& p : c.patches) PatchI32(b, p.at, p.value);
    EXPECT_EQ(LoadBytes(root_.get(), b), 0) << c.what;
    EXPECT_EQ(Dump(root_.get()), before) << c.what;
  }
  const Bytes good = SmallBlock();
  // Every prefix of the sound block, from 0 up to 131 bytes, is rejected too.
  for (std::size_t n = 0; n < good.size(); ++n) {
    EXPECT_EQ(LoadBytes(root_.get(), Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))), 0) << n;
    EXPECT_EQ(Dump(root_.get()), before) << n;
  }
  // A null stream also reports 0.
  EXPECT_EQ(root_->Load(nullptr), 0);
  EXPECT_EQ(LoadBytes(root_.get(), good), 132);  // the unpatched block is sound
  // The sound load emptied the root before filling it, so keep is gone.
  EXPECT_EQ(root_->FindData("keep"), nullptr);
}

TEST_F(CDBBlockTest, ParentsMayFollowTheirChildren) {
  // A hand-made block whose child entry precedes its parent, and an empty node name that maps
  // to the parent itself.
  ByteWriter w;
  w.Bytes("CDBD", 4);
  // Six entries: the table is 6 * 24 + 10 pool bytes = 154, and the data is two integers, 8 bytes.
  for (std::int32_t v : {6, 6 * 24 + 10, 8}) w.I32(v);
  // Entry 0, the item i = 11, names entry 2 (q) as its parent, and q names entry 3 (p), which is
  // listed after it. Entry 4 has the empty name at pool offset 7 under p, so entry 5, i = 12,
  // lands in p itself.
  const std::int32_t entries[6][6] = {{5, 0, 2, 1, 0, 4},  {0, 0, -1, -1, 0, 0}, {1, 0, 3, -1, 0, 0},
                                      {3, 0, 1, -1, 0, 0}, {7, 0, 3, -1, 0, 0},  {8, 0, 4, 1, 4, 4}};
  for (const auto& e : entries)
    for (std::int32_t v : e) w.I32(v);
  w.Bytes(std::string_view("\0q\0p\0i\0\0i\0", 10));
  w.I32(11);
  w.I32(12);
  ASSERT_EQ(LoadBytes(root_.get(), w.bytes()), static_cast<std::int32_t>(w.size()));
  EXPECT_EQ(root_->GetLong("p/q/i")->Get(), 11);
  EXPECT_EQ(root_->GetLong("p/i")->Get(), 12);
}

TEST_F(CDBBlockTest, DumpText) {
  root_->GetLong("n")->Set(-3);
  root_->GetString("s")->Set("x y");
  root_->GetBinary("b")->SetData("\x01\xab", 2);
  root_->GetLongArray("la")->Set(2, 1);
  root_->GetLongArray("la")->Set(1, 0);
  root_->GetStringArray("sa")->Set("p", 0);
  root_->GetStringArray("sa")->Set("", 1);
  root_->GetLong("c/v")->Set(1);
  root_->GetBinary("c/d/e");
  root_->GetNode("B");
  // Six spaces of indentation per level. Items come before child nodes, each group in byte order,
  // so B sorts before c. Binary bytes print as hex, each followed by a space; arrays are
  // comma-separated, strings are quoted, and an empty binary item prints nothing after '='.
  const std::string expected =
      "+/\n"
      "      - b=01 ab \n"
      "      - la=1,2\n"
      "      - n=-3\n"
      "      - s=\"x y\"\n"
      "      - sa=\"p\",\"\"\n"
      "      +/B\n"
      "      +/c\n"
      "            - v=1\n"
      "            +/d\n"
      "                  - e=\n";
  EXPECT_EQ(Dump(root_.get()), expected);
  EXPECT_EQ(Dump(root_.get(), 0), expected);
  // At depth 3 the first line starts at 12 spaces.
  EXPECT_EQ(Dump(root_->FindNode("c/d"), 3), "            +/d\n                  - e=\n");
}

TEST_F(CDBBlockTest, VeryDeepTreesSaveAndLoad) {
  std::string path;
  // 100000 levels; saving and loading must not recurse once per level.
  for (int i = 0; i < 100000; ++i) path += "n/";
  root_->GetLong((path + "leaf").c_str())->Set(1);
  Bytes b = SaveBytes(root_.get());
  ref_ptr<VeskCDBNode> back(new VeskCDBNode());
  ASSERT_EQ(LoadBytes(back.get(), b), static_cast<std::int32_t>(b.size()));
  EXPECT_EQ(back->GetLong((path + "leaf").c_str())->Get(), 1);
  // The dump's indentation grows with depth, so it is walked at a smaller one.
  ref_ptr<VeskCDBNode> smaller(new VeskCDBNode());
  smaller->GetLong((path.substr(0, 2 * 3000) + "leaf").c_str())->Set(2);
  const std::string text = Dump(smaller.get());
  // The leaf sits 3000 levels down, so its line has 3000 * 6 = 18000 spaces plus the 9 bytes of "-
  // leaf=2\n".
  EXPECT_EQ(text.substr(text.size() - 18009), std::string(18000, ' ') + "- leaf=2\n");
}

// A tree with every kind of item (binary ones need the registry), a few levels deep.
void FillSample(IGCDBNode* node, bool binary = true) {
  node->GetLong("n")->Set(1);
  node->GetString("plane/bg/file")->Set("bg01");
  node->GetLongArray("plane/bg/pos")->Set(7, 1);
  node->GetStringArray("text/lines")->Set("a", 0);
  if (binary) node->GetBinary("plane/raw")->SetData("xyz", 3);
  node->GetLong("plane/stand/0/face")->Set(2);
  node->GetNode("empty");
}

// Copies are lazy and share what did not change: whatever changes on either side afterwards,
// also through item pointers taken before the copy, the other side keeps what it had, and the
// next copy sees the change.
TEST_F(CDBBlockTest, CopiesAndTheirSourcesChangeIndependently) {
  // Each case changes a tree in one way; the loop below applies it once to the source and once to
  // the copy.
  const struct {
    const char* what;
    void (*change)(IGCDBNode*);
  } cases[] = {
      {"integer", [](IGCDBNode* n) { static_cast<IGCDBDataLong*>(n->FindData("plane/stand/0/face"))->Set(3); }},
      {"string", [](IGCDBNode* n) { n->GetString("plane/bg/file")->Set("bg02"); }},
      {"array element", [](IGCDBNode* n) { n->GetLongArray("plane/bg/pos")->Set(8, 0); }},
      {"array grown by a read", [](IGCDBNode* n) { n->GetStringArray("text/lines")->Get(4); }},
      {"binary bytes", [](IGCDBNode* n) { static_cast<char*>(n->GetBinary("plane/raw")->GetPointer())[1] = 'Q'; }},
      {"binary buffer", [](IGCDBNode* n) { n->GetBinary("plane/raw")->SetData("", 0); }},
      {"item renamed", [](IGCDBNode* n) { n->FindData("n")->SetName("m"); }},
      {"item removed", [](IGCDBNode* n) { n->RemoveData("plane/bg/file"); }},
      {"node removed", [](IGCDBNode* n) { n->RemoveNode("plane/stand"); }},
      {"node added", [](IGCDBNode* n) { n->GetNode("empty/new"); }},
      {"copied over", [](IGCDBNode* n) { n->GetNode("plane/bg")->CopyFrom(n->FindNode("text")); }},
      {"loaded over", [](IGCDBNode* n) { LoadBytes(n->GetNode("plane"), SaveBytes(n->FindNode("text"))); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool change_source : {true, false}) {
      ref_ptr<VeskCDBNode> source(new VeskCDBNode());
      FillSample(source.get());
      ref_ptr<VeskCDBNode> copy(new VeskCDBNode());
      ASSERT_EQ(copy->CopyFrom(source.get()), S_OK);
      const std::string before = Dump(source.get());
      ASSERT_EQ(Dump(copy.get()), before);

      // Whichever side changed, the other must still dump as before, and a fresh copy of the
      // changed side must see the change.
      IGCDBNode* changed = change_source ? source.get() : copy.get();
      IGCDBNode* other = change_source ? copy.get() : source.get();
      c.change(changed);
      const std::string after = Dump(changed);
      EXPECT_NE(after, before);
      EXPECT_EQ(Dump(other), before);

      ref_ptr<VeskCDBNode> again(new VeskCDBNode());
      ASSERT_EQ(again->CopyFrom(changed), S_OK);
      EXPECT_EQ(Dump(again.get()), after);
    }
  }
  // An item borrowed before the copy still changes its own tree only.
  FillSample(root_.get());
  // face is taken before the copy; writing through it afterwards must not reach the copy, while
  // the next copy picks it up.
  auto* face = static_cast<IGCDBDataLong*>(root_->FindData("plane/stand/0/face"));
  ref_ptr<VeskCDBNode> copy(new VeskCDBNode());
  ASSERT_EQ(copy->CopyFrom(root_.get()), S_OK);
  face->Set(5);
  EXPECT_EQ(copy->GetLong("plane/stand/0/face")->Get(), 2);
  ASSERT_EQ(copy->CopyFrom(root_.get()), S_OK);
  EXPECT_EQ(copy->GetLong("plane/stand/0/face")->Get(), 5);
}

// A copy keeps what a block round trip keeps, also where that differs from the tables: an item
// renamed after another one, a child of the empty name (read back into its parent).
TEST_F(CDBBlockTest, CopiesKeepWhatTheBlockFormKeeps) {
  const struct {
    const char* what;
    void (*build)(IGCDBNode*);
  } cases[] = {
      {"sample", [](IGCDBNode* n) { FillSample(n); }},
      {"renamed onto another item", [](IGCDBNode* n) {
         n->GetLong("a")->Set(1);
         n->GetLongArray("b")->Set(5, 2);
         n->GetLongArray("c")->Set(9, 0);
         n->FindData("c")->SetName("b");
       }},
      {"child of the empty name", [](IGCDBNode* n) {
         n->GetLong("x")->Set(1);
         n->CreateChild("")->GetLong("y")->Set(2);
         n->FindChild("")->GetLong("deep/z")->Set(3);
       }},
      {"empty binary", [](IGCDBNode* n) { n->GetBinary("b")->SetData("", 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ref_ptr<VeskCDBNode> source(new VeskCDBNode());
    c.build(source.get());
    ref_ptr<VeskCDBNode> loaded(new VeskCDBNode());
    // The expected tree is whatever a save and load of the source yields.
    ASSERT_GT(LoadBytes(loaded.get(), SaveBytes(source.get())), 0);
    ref_ptr<VeskCDBNode> copy(new VeskCDBNode());
    ASSERT_EQ(copy->CopyFrom(source.get()), S_OK);
    EXPECT_EQ(Dump(copy.get()), Dump(loaded.get()));
    // A copy of the copy, made before anything of it was looked at, too.
    ref_ptr<VeskCDBNode> lazy(new VeskCDBNode());
    ref_ptr<VeskCDBNode> second(new VeskCDBNode());
    // lazy is copied before anything of it is read, so second copies it while it still holds only
    // the frozen source.
    ASSERT_EQ(lazy->CopyFrom(source.get()), S_OK);
    ASSERT_EQ(second->CopyFrom(lazy.get()), S_OK);
    EXPECT_EQ(Dump(second.get()), Dump(loaded.get()));
  }
}

TEST_F(CDBBlockTest, AVeryDeepTreeIsCopiedAndReleasedWithoutDeepRecursion) {
  std::string path;
  for (int i = 0; i < 100000; ++i) path += "n/";
  root_->GetLong((path + "leaf").c_str())->Set(1);
  ref_ptr<VeskCDBNode> copy(new VeskCDBNode());
  ASSERT_EQ(copy->CopyFrom(root_.get()), S_OK);
  // Changes the source after the first copy, so copy and second hold different leaves.
  root_->GetLong((path + "leaf").c_str())->Set(2);
  ref_ptr<VeskCDBNode> second(new VeskCDBNode());
  ASSERT_EQ(second->CopyFrom(root_.get()), S_OK);
  EXPECT_EQ(copy->GetLong((path + "leaf").c_str())->Get(), 1);
  // Dropping the trees one by one releases their shared and unshared parts; CDBFrozen::Release and
  // the node destructor walk them with loops, so none of this recurses per level.
  root_ = ref_ptr<VeskCDBNode>();
  EXPECT_EQ(second->GetLong((path + "leaf").c_str())->Get(), 2);
  copy = ref_ptr<VeskCDBNode>();
  second = ref_ptr<VeskCDBNode>();
}

// Copies share their frozen parts across threads: each thread changes and copies its own tree
// while the others do the same with theirs (ThreadSanitizer watches this in its own build).
TEST_F(CDBBlockTest, CopiesOnOtherThreadsShareNothingTheyChange) {
  // No binary item here: a frozen copy with a binary item below it is not reused, and this test
  // needs the shared parts reused across threads.
  FillSample(root_.get(), false);
  std::vector<ref_ptr<VeskCDBNode>> trees;
  for (int t = 0; t < 3; ++t) {
    trees.emplace_back(new VeskCDBNode());
    ASSERT_EQ(trees.back()->CopyFrom(root_.get()), S_OK);
  }
  const std::string start = Dump(root_.get());
  std::vector<std::string> results(trees.size());
  // Each thread works only on its own tree: it copies the tree, changes face, copies bg back over
  // itself from the copy and stores the copy's file name. After 200 rounds face is 199.
  auto work = [&](std::size_t t) {
    VeskCDBNode* tree = trees[t].get();
    for (int i = 0; i < 200; ++i) {
      ref_ptr<VeskCDBNode> copy(new VeskCDBNode());
      copy->CopyFrom(tree);
      tree->GetLong("plane/stand/0/face")->Set(i);
      tree->GetNode("plane/bg")->CopyFrom(copy->FindNode("plane/bg"));
      tree->GetString("text/last")->Set(copy->GetString("plane/bg/file")->Get());
    }
    results[t] = Dump(tree);
  };
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < trees.size(); ++t) threads.emplace_back(work, t);
  // Meanwhile the main thread copies root_, which shares frozen parts with every tree.
  for (int i = 0; i < 200; ++i) {
    ref_ptr<VeskCDBNode> copy(new VeskCDBNode());
    copy->CopyFrom(root_.get());
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Dump(root_.get()), start);
  // All threads ran the same steps from the same start, so their trees dump alike.
  for (const std::string& result : results) EXPECT_EQ(result, results.front());
  EXPECT_EQ(trees[0]->GetLong("plane/stand/0/face")->Get(), 199);
}

// A block saved while the tables listed their entries in another order (the hash buckets' order
// of an earlier table) loads to the same tree: readers place entries by name only.
TEST_F(CDBBlockTest, BlocksListingEntriesInAnotherOrderLoadToTheSameTree) {
  const std::string hex =
      "43444244140000003f0200004c0000000000000000000000ffffffffffffffff0000000000000000"
      "01000000000000000000000001000000000000000400000007000000000000000000000001000000"
      "04000000040000000c00000000000000000000000100000008000000040000001200000000000000"
      "00000000010000000c00000004000000170000000000000000000000010000001000000004000000"
      "1b000000000000000000000001000000140000000400000020000000000000000000000001000000"
      "1800000004000000250000000000000000000000010000001c000000040000002800000000000000"
      "000000000100000020000000040000002d0000000000000000000000ffffffff0000000000000000"
      "32000000000000000a000000000100002400000007000000360000000000000000000000ffffffff"
      "00000000000000003f0000000000000000000000ffffffff00000000000000004500000000000000"
      "0d000000ffffffff000000000000000048000000000000000e000000200000002b0000000d000000"
      "4e000000000000000d000000ffffffff0000000000000000540000000000000010000000ffffffff"
      "000000000000000056000000000000001100000002000000380000000c0000005a00000000000000"
      "1100000010000000440000000800000000636c6f7468007a6f6f6d00616c706861006e616d650070"
      "6f7300746578740066616365006e6f007061676500746578740062696e00657865635f7074720070"
      "6c616e650062670066696c6573007374616e64003000706f73006e616d650044000000230000000d"
      "0000002e00000018000000f7ffffff3900000002000000ecffffff0300000001007f020000000000"
      "000001000000620200000000000000640000000400000089d48e71";
  Bytes old;
  // Two hex digits make one byte.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) old.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  const char* names[] = {"page", "text", "no", "alpha", "pos", "zoom", "name", "face", "cloth"};
  // Builds, through the node calls, the tree the block holds. Its saved form must be as long as
  // the given block, even though the given block lists its entries in another order.
  for (int i = 0; i < 9; ++i) root_->GetLong(names[i])->Set(i * 11 - 20);
  root_->GetString("plane/stand/0/name")->Set("\x89\xd4\x8e\x71");
  root_->GetLongArray("plane/stand/0/pos")->Set(100, 1);
  root_->GetStringArray("plane/bg/files")->Set("b", 1);
  root_->GetNode("exec_ptr");
  root_->GetBinary("text/bin")->SetData("\x01\x00\x7f", 3);
  ASSERT_EQ(SaveBytes(root_.get()).size(), old.size());

  ref_ptr<VeskCDBNode> loaded(new VeskCDBNode());
  ASSERT_EQ(LoadBytes(loaded.get(), old), static_cast<std::int32_t>(old.size()));
  EXPECT_EQ(Dump(loaded.get()), Dump(root_.get()));
  ref_ptr<VeskCDBNode> again(new VeskCDBNode());
  // Saving the loaded tree and loading that again gives the same size and the same tree.
  ASSERT_EQ(LoadBytes(again.get(), SaveBytes(loaded.get())), static_cast<std::int32_t>(old.size()));
  EXPECT_EQ(Dump(again.get()), Dump(root_.get()));
}

}  // namespace
