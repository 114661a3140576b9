/*
 * Exercises ref_ptr, a handle whose copies share one holder, and the callback objects built by
 * MakeCallbackProc. The fixtures' destructors bump a caller's counter, so each test can pin the
 * exact moment an object goes, and read StrongCount, TotalCount and RefCountValue along the way.
 * The cases cover copies, self and empty assignment, weak handles that must notice the object go,
 * out slots, plain objects attached without ownership, arrays, conversion to base interfaces,
 * moves, and assignment whose source lives inside the object being released. The last tests check
 * that callbacks pass arguments in order and live while any receiver keeps a handle.
 */
#include "core/ref_ptr.h"

#include <gtest/gtest.h>

#include "core/callback.h"

namespace {

struct IGThing : IUnknown {
  virtual int Value() = 0;
};

// The destroyed pointer may be null (a test that never counts); the destructor checks it before
// incrementing.
struct Thing : VeskUnknown<IGThing> {
  explicit Thing(int* destroyed = nullptr) : destroyed_(destroyed) {}
  ~Thing() override {
    if (destroyed_) ++*destroyed_;
  }
  int Value() override { return 7; }
  int* destroyed_;
};

// Unlike Thing, Plain dereferences destroyed unconditionally, so every test must pass a real
// counter.
struct Plain : VeskObject {
  explicit Plain(int* destroyed) : destroyed_(destroyed) {}
  ~Plain() override { ++*destroyed_; }
  int* destroyed_;
};

TEST(RefPtr, HandleTakesAndGivesUpTheFirstReference) {
  int destroyed = 0;
  auto* t = new Thing(&destroyed);
  {
    ref_ptr<IGThing> h(t);
    // The handle takes over the reference made by new rather than adding one, so the count stays
    // 1.
    EXPECT_EQ(t->RefCountValue(), 1);
    EXPECT_EQ(h->Value(), 7);
    EXPECT_EQ(h.StrongCount(), 1);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(RefPtr, CopiesShareOneHolder) {
  int destroyed = 0;
  auto* t = new Thing(&destroyed);
  ref_ptr<IGThing> a(t);
  ref_ptr<IGThing> b(a);
  EXPECT_EQ(a.StrongCount(), 2);
  // TotalCount counts strong and weak handles together; two strong copies give 2 for both.
  EXPECT_EQ(a.TotalCount(), 2);
  EXPECT_EQ(t->RefCountValue(), 1);  // the holder owns one reference for all handles
  a.Reset();
  EXPECT_EQ(a.get(), nullptr);
  EXPECT_EQ(b.get(), t);
  EXPECT_EQ(destroyed, 0);
  b.Reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(RefPtr, AssignmentToSelfAndFromEmpty) {
  int destroyed = 0;
  ref_ptr<IGThing> a(new Thing(&destroyed));
  ref_ptr<IGThing>& alias = a;
  // Self-assignment through an alias must leave the count at 1 and the object alive.
  a = alias;
  EXPECT_EQ(a.StrongCount(), 1);
  EXPECT_EQ(a->Value(), 7);

  ref_ptr<IGThing> empty;
  a = empty;
  EXPECT_FALSE(a.IsValid());
  EXPECT_EQ(destroyed, 1);

  ref_ptr<IGThing> c;
  // Assign with false copies as a strong handle; from an empty source no holder is made, so
  // TotalCount is 0.
  c.Assign(empty, false);
  EXPECT_FALSE(c.IsValid());
  EXPECT_EQ(c.TotalCount(), 0);
}

TEST(RefPtr, AssignFromGivenUpObjectLeavesTargetEmpty) {
  int destroyed = 0;
  ref_ptr<IGThing> strong(new Thing(&destroyed));
  ref_ptr<IGThing> weak;
  // Assign with true makes a weak handle: StrongCount stays 1 while TotalCount rises to 2.
  weak.Assign(strong, true);
  EXPECT_EQ(strong.StrongCount(), 1);
  EXPECT_EQ(strong.TotalCount(), 2);
  strong.Reset();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(weak.get(), nullptr);  // the holder survives, the object does not
  ref_ptr<IGThing> target;
  // The source's holder has lost its object, so the target stays empty and joins no holder: weak's
  // TotalCount stays 1.
  target.Assign(weak, false);
  EXPECT_FALSE(target.IsValid());
  EXPECT_EQ(weak.TotalCount(), 1);
}

// A weak handle copied from a strong one whose cache is filled must still see the object go.
TEST(RefPtr, WeakHandleSeesObjectGiveUpAfterCachedCopy) {
  int destroyed = 0;
  ref_ptr<IGThing> strong(new Thing(&destroyed));
  ASSERT_NE(strong.get(), nullptr);  // fills the strong handle's cache
  ref_ptr<IGThing> weak;
  weak.Assign(strong, true);
  ASSERT_EQ(weak->Value(), 7);
  ref_ptr<IGThing> weak_copy(weak);  // a copy of a weak handle is weak
  EXPECT_TRUE(weak_copy.IsWeak());
  ref_ptr<IUnknown> weak_base(weak);
  strong.Reset();
  EXPECT_EQ(destroyed, 1);
  // Each kind of handle, including the one converted to IUnknown, is checked through the base
  // class.
  for (ref_ptr_base* h : {static_cast<ref_ptr_base*>(&weak), static_cast<ref_ptr_base*>(&weak_copy),
                          static_cast<ref_ptr_base*>(&weak_base)})
    EXPECT_FALSE(h->IsValid());
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_EQ(weak.GetRaw(), nullptr);
  EXPECT_FALSE(weak);
  EXPECT_EQ(weak_base.get(), nullptr);
  IGThing* out = nullptr;
  // CopyTo on a handle whose object is gone fails exactly as on an empty one.
  EXPECT_EQ(weak_copy.CopyTo(&out), E_FAIL);
  ref_ptr<IGThing> moved(std::move(weak));
  EXPECT_EQ(moved.get(), nullptr);
}

TEST(RefPtr, MakeOutSlot) {
  int destroyed = 0;
  ref_ptr<IGThing> h;
  // The slot is where a creator writes an interface that already carries its reference; the AddRef
  // below stands in for that creator.
  IUnknown** slot = h.MakeOutSlot();
  EXPECT_FALSE(h.IsValid());  // a creation that writes nothing leaves it empty
  auto* t = new Thing(&destroyed);
  t->AddRef();
  *slot = t;
  EXPECT_EQ(h->Value(), 7);
  h.Reset();
  EXPECT_EQ(destroyed, 1);

  ref_ptr<IGThing> failed;
  failed.MakeOutSlot();
  failed.Reset();  // deletes the holder, touches no object (ASan checks the holder is freed)
  EXPECT_FALSE(failed.IsValid());
}

TEST(RefPtr, CopyTo) {
  ref_ptr<IGThing> empty;
  IGThing* out = reinterpret_cast<IGThing*>(0x10);
  EXPECT_EQ(empty.CopyTo(&out), E_FAIL);
  // A failing CopyTo leaves the output as it was.
  EXPECT_EQ(out, reinterpret_cast<IGThing*>(0x10));

  auto* t = new Thing();
  ref_ptr<IGThing> h(t);
  EXPECT_EQ(h.CopyTo(&out), S_OK);
  EXPECT_EQ(out, t);
  // CopyTo adds a reference for the caller: the holder's 1 plus out's 1 makes 2, and the caller
  // drops its own at the next line.
  EXPECT_EQ(t->RefCountValue(), 2);
  out->Release();
}

TEST(RefPtr, PlainObjectsAndOwnership) {
  int destroyed = 0;
  { ref_ptr<Plain> p(new Plain(&destroyed)); }
  EXPECT_EQ(destroyed, 1);

  Plain kept(&destroyed);
  {
    // The handle and its copy share a holder that never deletes kept, a stack object the test
    // scope ends.
    ref_ptr<Plain> p(&kept, false);
    ref_ptr<Plain> q(p);
  }
  EXPECT_EQ(destroyed, 1);  // attached with owns false: never given up
}

TEST(RefPtr, ArraysAreFreedAsArrays) {
  ref_ptr<unsigned char> a;
  // ResetArray records that the memory is freed with delete[]; the copy b shares it, so the byte
  // survives a.Reset.
  a.ResetArray(new unsigned char[64]);
  a.get()[63] = 1;
  ref_ptr<unsigned char> b(a);
  a.Reset();
  EXPECT_EQ(b.get()[63], 1);
  b.Reset();  // ASan reports new[]/delete mismatch if freed the wrong way
}

TEST(RefPtr, ConvertsToBaseInterface) {
  int destroyed = 0;
  ref_ptr<Thing> impl(new Thing(&destroyed));
  ref_ptr<IGThing> iface(impl);
  ref_ptr<IUnknown> unk(iface);
  // All three handles, across the type conversions, share one holder, so StrongCount is 3 and only
  // the last Reset destroys.
  EXPECT_EQ(impl.StrongCount(), 3);
  EXPECT_EQ(iface->Value(), 7);
  impl.Reset();
  iface.Reset();
  EXPECT_EQ(destroyed, 0);
  unk.Reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(RefPtr, MoveKeepsCounts) {
  ref_ptr<IGThing> a(new Thing());
  ref_ptr<IGThing> b(std::move(a));
  EXPECT_FALSE(a.IsValid());  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
  EXPECT_EQ(b.StrongCount(), 1);
  ref_ptr<IGThing> c;
  c = std::move(b);
  EXPECT_EQ(c.StrongCount(), 1);
}

// Walking a chain of plain nodes through the handle that owns the current node: the source of
// each assignment lives inside the object the assignment gives up.
struct Link : VeskObject {
  Link(int tag, int* destroyed) : tag(tag), destroyed(destroyed) {}
  ~Link() override { ++*destroyed; }
  int tag;
  int* destroyed;
  // Each node owns the next, so releasing a node frees the rest of its chain unless another handle
  // has taken it first.
  ref_ptr<Link> next;
};

TEST(RefPtr, AssignmentFromInsideTheObjectItGivesUp) {
  for (bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    int destroyed = 0;
    ref_ptr<Link> head(new Link(1, &destroyed));
    head->next = ref_ptr<Link>(new Link(2, &destroyed));
    head->next->next = ref_ptr<Link>(new Link(3, &destroyed));
    if (move) {
      // The source lives in node 1, which the assignment releases; node 2 must be taken before
      // node 1 goes, so only node 1 dies (destroyed is 1).
      head = std::move(head->next);
    } else {
      head = head->next;
    }
    EXPECT_EQ(destroyed, 1);
    ASSERT_TRUE(head.IsValid());
    EXPECT_EQ(head->tag, 2);
    // StrongCount is 1 because node 1's next was released along with node 1, leaving head as node
    // 2's only handle.
    EXPECT_EQ(head.StrongCount(), 1);
    EXPECT_EQ(head->next->tag, 3);
    head.Reset();
    EXPECT_EQ(destroyed, 3);
  }
}

// --- callback objects ---

enum VESK_SC_SEQ_RESULT { SEQ_NONE = 0, SEQ_CONTINUE = 1, SEQ_LEAVE = 2 };

struct Handler {
  VESK_SC_SEQ_RESULT OnRequest(const char* name, const char* param, void* player) {
    seen = std::string(name) + "|" + param;
    seen_player = player;
    return SEQ_LEAVE;
  }
  std::string seen;
  void* seen_player = nullptr;
};

VESK_SC_SEQ_RESULT FreeHandler(const char*, const char* param, void*) {
  // Only a parameter starting with 'x' yields SEQ_CONTINUE; anything else yields SEQ_NONE.
  return param[0] == 'x' ? SEQ_CONTINUE : SEQ_NONE;
}

TEST(Callback, MemberBinderPassesArgumentsInOrder) {
  Handler h;
  auto cb = MakeCallbackProc(&Handler::OnRequest, &h);
  int player = 0;
  EXPECT_EQ(cb->Invoke("qsave", "need_conf", &player), SEQ_LEAVE);
  EXPECT_EQ(h.seen, "qsave|need_conf");
  EXPECT_EQ(h.seen_player, &player);
  void* out = nullptr;
  EXPECT_EQ(cb->QueryInterface(GUID{}, &out), E_FAIL);
}

TEST(Callback, FreeFunctionBinder) {
  ref_ptr<IGCallbackProc_r3<VESK_SC_SEQ_RESULT, const char*, const char*, void*>> cb =
      MakeCallbackProc(&FreeHandler);
  EXPECT_EQ(cb->Invoke("a", "x", nullptr), SEQ_CONTINUE);
  EXPECT_EQ(cb->Invoke("a", "y", nullptr), SEQ_NONE);
}

struct Counter {
  void Visit(int* job) { *job += 1; }
};

TEST(Callback, LivesUntilEveryReceiverLetsGo) {
  Counter c;
  ref_ptr<IGCallbackProc_v1<int*>> receiver1, receiver2;
  {
    auto local = MakeCallbackProc(&Counter::Visit, &c);
    // Receivers keep handles of their own, as a registration would.
    receiver1 = ref_ptr<IGCallbackProc_v1<int*>>(local.get());
    receiver2 = ref_ptr<IGCallbackProc_v1<int*>>(local.get());
  }
  int n = 0;
  receiver1->Invoke(&n);
  receiver1.Reset();
  // Releasing receiver1 must not free the callback while receiver2 still holds it.
  receiver2->Invoke(&n);  // still alive: ASan would catch a use after free
  EXPECT_EQ(n, 2);
  receiver2.Reset();
}

}  // namespace
