/*
 * Checks GUID parsing and hashing, the embedded reference count of VeskUnknown, string trimming
 * and formatting, and VeskData buffers. Thing counts its own destruction so that the tests can see
 * when the last Release deletes it.
 */
#include <gtest/gtest.h>

#include "core/data.h"
#include "core/guid.h"
#include "core/object.h"

namespace {

struct IGThing : IUnknown {
  virtual int Value() = 0;
};

struct Thing final : VeskUnknown<IGThing> {
  explicit Thing(int* destroyed) : destroyed_(destroyed) {}
  ~Thing() override { ++*destroyed_; }
  int Value() override { return 7; }
  int* destroyed_;
};

// For the third id the sum is 1 + 0x20000 + 3 + 0x04050607 + 0x08090A0B = 0x0C101016.
TEST(Guid, HashesOfKnownIds) {
  struct Case {
    GUID g;
    std::uint32_t hash;
  } cases[] = {
      {MakeGuid("{466C2E43-D97D-47C5-8071-125E458654EF}"), 0xE5E0DD55u},
      {MakeGuid("{0E40FCAF-C5E0-491E-ADA3-8169C3E0C735}"), 0x45A58E6Bu},
      {MakeGuid("{00000001-0002-0003-0405-060708090A0B}"), 0x0C101016u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuidHash(c.g), c.hash);
    // VeskGUID stores the same hash that GuidHash computes.
    EXPECT_EQ(VeskGUID(c.g).hash, c.hash);
  }
}

TEST(Guid, ParsesTheTextForm) {
  constexpr GUID g = MakeGuid("{00000001-0002-0003-0405-060708090A0B}");
  static_assert(g.Data1 == 1 && g.Data2 == 2 && g.Data3 == 3);
  static_assert(g.Data4[0] == 4 && g.Data4[1] == 5 && g.Data4[2] == 6 && g.Data4[7] == 0x0B);
}

TEST(Guid, KeysWithEqualHashesAreOneKey) {
  // Moving one from Data1 to Data3 keeps the sum.
  VeskGUID a(MakeGuid("{00000002-0000-0000-0000-000000000000}"));
  VeskGUID b(MakeGuid("{00000001-0000-0001-0000-000000000000}"));
  EXPECT_FALSE(a.guid == b.guid);
  // VeskGUID compares by hash, so different GUIDs with equal sums count as one key.
  EXPECT_TRUE(a == b);
  EXPECT_EQ(std::hash<VeskGUID>()(a), std::hash<VeskGUID>()(b));
}

// A new object starts at count 0, so the first AddRef returns 1 and only the Release that reaches
// 0 deletes it.
TEST(Object, FirstAddRefAndLastRelease) {
  int destroyed = 0;
  auto* t = new Thing(&destroyed);
  EXPECT_EQ(t->RefCountValue(), 0);
  EXPECT_EQ(t->AddRef(), 1);
  EXPECT_EQ(t->AddRef(), 2);
  EXPECT_EQ(t->Release(), 1);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(t->Release(), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(Object, QueryInterfaceAlwaysFails) {
  int destroyed = 0;
  auto* t = new Thing(&destroyed);
  t->AddRef();
  // The sentinel shows that the failing call leaves out untouched.
  void* out = reinterpret_cast<void*>(0x1234);
  EXPECT_EQ(t->QueryInterface(MakeGuid("{00000001-0002-0003-0405-060708090A0B}"), &out), E_FAIL);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
  t->Release();
}

TEST(Strings, Trim) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {" \t\r\n\f", ""},
      {"", ""},
      {"  a b  ", "a b"},
      {"\va\v", "\va\v"},  // vertical tab is kept
      {"\x81\x40 x \r\n", "\x81\x40 x"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimString(c.in), c.out) << c.in;
}

TEST(Strings, FormatHasNoLengthLimit) {
  std::string big(5000, 'x');
  EXPECT_EQ(FormatString("%s-%d", big.c_str(), 42), big + "-42");
  EXPECT_EQ(FormatString("%s", ""), "");
  EXPECT_EQ(FormatString("[%s(%d):%d] ", "a.csv", 3, 4), "[a.csv(3):4] ");
}

// Resize to 3 shrinks the capacity and keeps the first bytes, but it leaves length and extra as
// they were.
TEST(Data, ResizeCopyAndFree) {
  VeskData a;
  a.Alloc(8);
  for (int i = 0; i < 8; ++i) a.data[i] = static_cast<std::uint8_t>(i);
  a.length = 8;
  a.extra = 99;
  a.Resize(3);
  EXPECT_EQ(a.capacity, 3);
  EXPECT_EQ(a.data[2], 2);

  VeskData b;
  // CopyFrom copies capacity, length and extra together with the bytes.
  b.CopyFrom(a);
  EXPECT_EQ(b.capacity, 3);
  EXPECT_EQ(b.length, 8);
  EXPECT_EQ(b.extra, 99u);
  EXPECT_EQ(b.data[1], 1);

  VeskData empty;
  empty.length = 5;
  empty.extra = 6;
  // Copying from a buffer without data frees the target's bytes but still takes length and extra.
  b.CopyFrom(empty);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.capacity, 0);
  EXPECT_EQ(b.length, 5);
  EXPECT_EQ(b.extra, 6u);

  // Free clears the pointer and sets capacity, length and extra to 0.
  a.Free();
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.capacity + a.length + static_cast<std::int32_t>(a.extra), 0);

  VeskData c;  // Resize without a buffer allocates
  c.Resize(4);
  EXPECT_EQ(c.capacity, 4);
  EXPECT_NE(c.data, nullptr);
}

}  // namespace
