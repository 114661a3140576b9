/*
 * Tests for the state database's node tree: how paths resolve, getters that create what is
 * missing, removal, the check on child names, arrays that grow, binary items without a buffer,
 * enumeration, large tables, and teardown. The fixture tests run on the headless platform, so
 * message boxes are only recorded, and each starts with no recorded boxes and a fresh root_. Paths
 * mix '/' and '\\' separators. Shift-JIS names show that a second byte of 0x5C is not taken as a
 * separator.
 */
#include "storage/cdb_node.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/sjis.h"

namespace {

// "表" in Shift-JIS: its second byte is the backslash.
const std::string kHyo = "\x95\x5c";

class CDBNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Headless mode comes before the clear, so boxes from earlier tests do not count in Boxes().
    platform::UseHeadless();
    platform::headless::ClearMessageBoxes();
  }
  // Counts the boxes recorded since SetUp or the last ClearMessageBoxes call.
  std::size_t Boxes() const { return platform::headless::MessageBoxes().size(); }

  // One root per test. A test may reset it to release the whole tree.
  ref_ptr<VeskCDBNode> root_{new VeskCDBNode()};
};

TEST(StringHash, SignedBytesAndKnownValues) {
  struct Case {
    std::string text;
    std::uint32_t hash;
  } cases[] = {
      {"", 0x4dba7a9u},
      {"A", 0xd73a872au},
      {"ab", 0x8d2d434cu},
      {kHyo, 0x8d2cf5fau},  // 0x95 enters as -107
  };
  for (const auto& c : cases) EXPECT_EQ(StringHash(c.text), c.hash) << c.text;
  // Every length around the four-byte steps against the byte-at-a-time definition, with bytes
  // above 0x7f in each position.
  std::string text;
  for (int n = 0; n <= 13; ++n) {
    std::uint32_t h = 0x4dba7a9u;
    // The byte-at-a-time reference: start from the seed, then multiply by 97 and add the byte read
    // as signed char minus 32. For "A" (65) that adds 33, and for 0x95 it adds -139.
    for (unsigned char b : text) h = h * 97u + static_cast<std::uint32_t>(static_cast<std::int8_t>(b) - 32);
    EXPECT_EQ(StringHash(text), h) << n;
    // The string is hashed before each append, so lengths 0 through 13 are all covered.
    text += static_cast<char>(n % 3 ? 'a' + n : 0x80 + 17 * n);
  }
}

// One getter call builds both nodes a and b and the long c, which starts at 0. Later calls return
// the same object, and a leading '/' in FindData resolves from the root even when called on b.
TEST_F(CDBNodeTest, GettersCreateTheNodePartAndReturnTheSameItem) {
  IGCDBDataLong* c = root_->GetLong("a/b/c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Get(), 0);
  EXPECT_STREQ(c->GetName(), "c");
  EXPECT_EQ(c->GetType(), CDB_TYPE_LONG);
  IGCDBNode* b = root_->FindNode("a/b");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->GetName(), "b");
  EXPECT_STREQ(b->GetParent()->GetName(), "a");
  EXPECT_EQ(b->GetParent()->GetParent(), root_.get());
  c->Set(7);
  EXPECT_EQ(root_->GetLong("a/b/c"), c);
  EXPECT_EQ(b->GetLong("c")->Get(), 7);
  EXPECT_EQ(b->FindData("/a/b/c"), c);
}

// A getter of another type drops the long and its value 5. Nodes and items are looked up
// separately, so GetNode("x") leaves the string item in place.
TEST_F(CDBNodeTest, AGetterOfAnotherKindReplacesTheItem) {
  root_->GetLong("x")->Set(5);
  IGCDBDataString* s = root_->GetString("x");
  EXPECT_STREQ(s->Get(), "");
  EXPECT_EQ(root_->FindData("x"), s);
  EXPECT_EQ(root_->FindData("x")->GetType(), CDB_TYPE_STRING);
  // A node and an item may share a name.
  root_->GetNode("x");
  EXPECT_EQ(root_->FindData("x"), s);
}

TEST_F(CDBNodeTest, NodePathsResolve) {
  IGCDBNode* a = root_->GetNode("a");
  IGCDBNode* b = root_->GetNode("b");
  IGCDBNode* ab = root_->GetNode("a/b");
  IGCDBNode* hyo = root_->GetNode(("a/" + kHyo).c_str());
  // Creates a node named ".." under a and a node named "." under that. Dots get no special
  // meaning.
  IGCDBNode* dots = root_->GetNode("a/../.");
  struct Case {
    IGCDBNode* from;
    std::string path;
    IGCDBNode* expected;
  } cases[] = {
      {root_.get(), "", root_.get()},
      {ab, "", ab},
      {ab, "/", root_.get()},
      {ab, "/b", b},
      {root_.get(), "a//b", b},  // an empty component jumps to the root
      {a, "b//b", b},
      {a, "b", ab},
      {a, "b/", ab},  // a trailing separator changes nothing
      {root_.get(), "a\\b", ab},
      {root_.get(), "\\a/b\\", ab},
      {root_.get(), "a/" + kHyo, hyo},
      {root_.get(), "a/" + kHyo + "/", hyo},
      {a, kHyo, hyo},
      {root_.get(), "a/../.", dots},  // ordinary names
      {root_.get(), "a/c", nullptr},
      {root_.get(), "A", nullptr},  // case matters
      {ab, "x//a", nullptr},  // a missing component ends the walk even before a jump to the root
  };
  // Each path is resolved from c.from. The empty path gives the node itself, and a leading
  // separator starts at the root.
  for (const auto& c : cases) EXPECT_EQ(c.from->FindNode(c.path.c_str()), c.expected) << c.path;
  EXPECT_NE(dots, a);
  EXPECT_STREQ(dots->GetName(), ".");
  EXPECT_EQ(hyo->GetName(), kHyo);
  // A null path acts as the empty path.
  EXPECT_EQ(root_->FindNode(nullptr), root_.get());
}

// The part before the last separator names the node and the rest is the key, so "a/b/" stores
// under key "" in a/b.
TEST_F(CDBNodeTest, ItemPathsSplitAtTheLastSeparator) {
  IGCDBNode* ab = root_->GetNode("a/b");
  root_->GetLong("a/b/")->Set(1);  // the empty key
  root_->GetLong(("a/b/" + kHyo).c_str())->Set(2);
  root_->GetLong("k")->Set(3);
  EXPECT_EQ(static_cast<IGCDBDataLong*>(ab->FindData(""))->Get(), 1);
  EXPECT_STREQ(ab->FindData("")->GetName(), "");
  EXPECT_EQ(static_cast<IGCDBDataLong*>(ab->FindData(kHyo.c_str()))->Get(), 2);
  EXPECT_EQ(static_cast<IGCDBDataLong*>(ab->FindData("/k"))->Get(), 3);
  // Traced: the leading '/' goes to the root, then to a, the empty component jumps back to the
  // root, and k is looked up there.
  EXPECT_EQ(static_cast<IGCDBDataLong*>(ab->FindData("/a//k"))->Get(), 3);
  EXPECT_EQ(ab->FindData("k"), nullptr);
  EXPECT_EQ(root_->FindData("nowhere/k"), nullptr);
  EXPECT_EQ(root_->FindNode("nowhere"), nullptr);  // FindData created nothing
}

// "/" and "" report S_OK and remove nothing. A missing node gives E_FAIL, while RemoveData on a
// missing path gives S_OK and creates no nodes.
TEST_F(CDBNodeTest, Removal) {
  root_->GetLong("a/b/c");
  root_->GetLong("a/i");
  // held keeps a/b alive after it is removed, so its state can still be checked.
  ref_ptr<IGCDBNode> held(root_->FindNode("a/b"));
  EXPECT_EQ(root_->RemoveNode("/"), S_OK);
  EXPECT_EQ(root_->RemoveNode(""), S_OK);
  EXPECT_EQ(held->RemoveNode(""), S_OK);  // the empty path removes nothing, even below the root
  EXPECT_EQ(root_->FindNode("a/b"), held.get());
  EXPECT_EQ(root_->RemoveNode("a/x"), E_FAIL);
  EXPECT_EQ(root_->RemoveData("x/y/z"), S_OK);
  EXPECT_EQ(root_->FindNode("x"), nullptr);

  EXPECT_EQ(root_->RemoveNode("a/b"), S_OK);
  EXPECT_EQ(root_->FindNode("a/b"), nullptr);
  EXPECT_EQ(held->GetParent(), nullptr);  // a removed child becomes a root
  EXPECT_EQ(held->GetRoot(), held.get());
  EXPECT_NE(held->FindData("c"), nullptr);

  EXPECT_EQ(root_->RemoveData("a/i"), S_OK);
  EXPECT_EQ(root_->FindData("a/i"), nullptr);
  EXPECT_EQ(root_->RemoveChild("a"), S_OK);
  EXPECT_EQ(root_->FindChild("a"), nullptr);
  // Removing an absent child still reports S_OK.
  EXPECT_EQ(root_->RemoveChild("a"), S_OK);
}

TEST_F(CDBNodeTest, ChildrenByNameAndTheKeyCheck) {
  IGCDBNode* a = root_->CreateChild("a");
  ASSERT_NE(a, nullptr);
  a->GetLong("v")->Set(1);
  // A taken name is refused with nullptr rather than replacing the child, so a's item v survives.
  EXPECT_EQ(root_->CreateChild("a"), nullptr);  // taken: the first child stays
  EXPECT_EQ(root_->FindChild("a"), a);
  EXPECT_EQ(a->GetLong("v")->Get(), 1);
  EXPECT_NE(root_->CreateChild("A"), a);
  EXPECT_NE(root_->CreateChild(kHyo.c_str()), nullptr);  // 0x5C as a second byte is no separator
  EXPECT_EQ(Boxes(), 0u);

  // Each rejected name passes through the four name-taking calls, and each call records one box.
  for (const char* bad : {"x/y", "x\\y", "/", "\\"}) {
    platform::headless::ClearMessageBoxes();
    EXPECT_EQ(root_->CreateChild(bad), nullptr) << bad;
    EXPECT_EQ(root_->FindChild(bad), nullptr) << bad;
    EXPECT_EQ(root_->RemoveChild(bad), S_OK) << bad;
    IGCDBData* item = root_->GetLong("item");
    EXPECT_EQ(item->SetName(bad), E_FAIL) << bad;
    EXPECT_STREQ(item->GetName(), "item");
    // One box each from CreateChild, FindChild, RemoveChild and SetName. The first box's text ends
    // in the rejected name.
    ASSERT_EQ(Boxes(), 4u) << bad;
    EXPECT_EQ(platform::headless::MessageBoxes()[0].caption, SJ("エラー"));
    EXPECT_EQ(platform::headless::MessageBoxes()[0].text, std::string(SJ("キー名として異常です ")) + bad);
  }
  EXPECT_EQ(root_->FindChild("x"), nullptr);
}

// Get on an index past the end grows the array to index+1, filling with zeros. Set grows it the
// same way. A negative index fails in Set, returns 0 in Get, and changes the count in neither.
TEST_F(CDBNodeTest, ArraysGrowOnAccess) {
  IGCDBDataLongArray* a = root_->GetLongArray("a");
  EXPECT_EQ(a->GetCount(), 0);
  EXPECT_EQ(a->Get(4), 0);
  EXPECT_EQ(a->GetCount(), 5);
  EXPECT_EQ(a->Set(-3, 6), S_OK);
  EXPECT_EQ(a->GetCount(), 7);
  EXPECT_EQ(a->Get(5), 0);
  EXPECT_EQ(a->Get(6), -3);
  EXPECT_EQ(a->Set(1, -1), E_FAIL);
  EXPECT_EQ(a->Get(-1), 0);
  EXPECT_EQ(a->GetCount(), 7);

  IGCDBDataStringArray* s = root_->GetStringArray("s");
  EXPECT_EQ(s->Set("two", 2), S_OK);
  EXPECT_EQ(s->GetCount(), 3);
  EXPECT_STREQ(s->Get(0), "");
  EXPECT_STREQ(s->Get(2), "two");
  EXPECT_STREQ(s->Get(3), "");
  EXPECT_EQ(s->GetCount(), 4);
  // A null string is accepted and reads back as "".
  EXPECT_EQ(s->Set(nullptr, 0), S_OK);
  EXPECT_STREQ(s->Get(0), "");
  EXPECT_EQ(s->Set("x", -2), E_FAIL);
  EXPECT_STREQ(s->Get(-2), "");
}

// The outputs start as non-null, non-zero values to show that the failing calls overwrite them
// with null and 0.
TEST_F(CDBNodeTest, BinaryItemWithoutBuffer) {
  IGCDBDataBinary* b = root_->GetBinary("b");
  IGBuffer* out = reinterpret_cast<IGBuffer*>(1);
  EXPECT_EQ(b->GetBuffer(&out), E_FAIL);
  EXPECT_EQ(out, nullptr);
  void* data = reinterpret_cast<void*>(1);
  std::uint32_t size = 9;
  EXPECT_EQ(b->GetData(&data, &size), E_FAIL);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(b->GetSize(), 0u);
  EXPECT_EQ(b->GetPointer(), nullptr);
}

// Forty nodes and forty items share one root. The two enumerations must each return every name
// exactly once and keep nodes and items apart.
TEST_F(CDBNodeTest, EnumerationVisitsEveryEntryOnce) {
  std::set<std::string> names;
  for (int i = 0; i < 40; ++i) {
    const std::string number = std::to_string(i);
    const std::string node = std::string("n").append(number);
    names.insert(node);
    root_->GetNode(node.c_str());
    root_->GetLong(std::string("i").append(number).c_str());
  }
  std::set<std::string> seen;
  CDBEnum* e = root_->BeginNodes();
  while (IGCDBNode* n = root_->NextNode(e)) EXPECT_TRUE(seen.insert(n->GetName()).second);
  EXPECT_EQ(root_->NextNode(e), nullptr);  // stays at the end
  // Each BeginNodes or BeginData is paired with its End call on the same enumerator.
  EXPECT_EQ(root_->EndNodes(e), S_OK);
  EXPECT_EQ(seen, names);

  int items = 0;
  e = root_->BeginData();
  while (IGCDBData* d = root_->NextData(e)) {
    EXPECT_EQ(d->GetName()[0], 'i');
    ++items;
  }
  EXPECT_EQ(root_->NextData(e), nullptr);
  EXPECT_EQ(root_->EndData(e), S_OK);
  EXPECT_EQ(items, 40);
}

// Tables past a handful of entries are indexed: every entry stays reachable by name through
// erases (which move the last entry into the hole) and growth, and the order holds while the
// table does not change.
TEST_F(CDBNodeTest, LargeTablesKeepEveryEntryThroughErasesAndGrowth) {
  std::set<std::string> present;
  auto name = [](int i) { return "n" + std::to_string(i); };
  // Each round adds back every absent name, then removes every (2+round)-th name starting at
  // round. Round 0 removes 0, 2, 4 and so on, and round 1 removes 1, 4, 7 and so on. Both lookups
  // and order are checked after each round.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 300; ++i) {
      if (present.insert(name(i)).second) ASSERT_NE(root_->CreateChild(name(i).c_str()), nullptr) << i;
    }
    for (int i = round; i < 300; i += 2 + round) {
      root_->RemoveChild(name(i).c_str());
      present.erase(name(i));
    }
    for (int i = 0; i < 300; ++i) {
      IGCDBNode* child = root_->FindChild(name(i).c_str());
      EXPECT_EQ(child != nullptr, present.count(name(i)) == 1) << round << " " << i;
      if (child) EXPECT_EQ(child->GetName(), name(i));
    }
    std::vector<std::string> first, second;
    // Two walks with no change in between must give the same order.
    for (auto* order : {&first, &second}) {
      CDBEnum* e = root_->BeginNodes();
      while (IGCDBNode* n = root_->NextNode(e)) order->push_back(n->GetName());
      root_->EndNodes(e);
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), present);
  }
  // Down to a few entries and up again.
  for (int i = 0; i < 300; ++i) root_->RemoveChild(name(i).c_str());
  // Under node x: 12 items, then 10 removed, leaving n10 and n11, then 20 more added.
  for (int i = 0; i < 12; ++i) root_->GetLong(("x/" + name(i)).c_str())->Set(i);
  for (int i = 0; i < 10; ++i) root_->RemoveData(("x/" + name(i)).c_str());
  for (int i = 20; i < 40; ++i) root_->GetLong(("x/" + name(i)).c_str())->Set(i);
  for (int i : {10, 11, 20, 39}) EXPECT_EQ(root_->GetLong(("x/" + name(i)).c_str())->Get(), i);
  EXPECT_EQ(root_->FindData("x/n5"), nullptr);
}

// Only child's handle outlives top. Its parent link is cleared, but its subtree and that subtree's
// parent links stay.
TEST_F(CDBNodeTest, ChildrenOfADestroyedNodeBecomeRoots) {
  ref_ptr<IGCDBNode> child;
  {
    ref_ptr<VeskCDBNode> top(new VeskCDBNode());
    child = ref_ptr<IGCDBNode>(top->GetNode("a/b"));
    top->GetLong("a/b/c/d")->Set(4);
  }
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(child->GetLong("c/d")->Get(), 4);
  EXPECT_EQ(child->GetNode("c")->GetParent(), child.get());
}

TEST_F(CDBNodeTest, AVeryDeepTreeIsReleasedWithoutDeepRecursion) {
  std::string path;
  // 200000 nested nodes named n, a chain deep enough that releasing it one level per call would
  // exhaust the stack.
  for (int i = 0; i < 200000; ++i) path += "n/";
  root_->GetLong((path + "leaf").c_str())->Set(1);
  EXPECT_EQ(root_->GetLong((path + "leaf").c_str())->Get(), 1);
  // Dropping the last handle releases the whole chain, and the test passes only if that finishes.
  root_ = ref_ptr<VeskCDBNode>();
}

}  // namespace
