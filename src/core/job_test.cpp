/*
 * Tests the job tree through a job that records its hooks and its destruction in a shared log.
 * Each test builds small trees, drives them with AddChild, Detach, Run and the root's FramePass,
 * and then checks three things: the log, the applied children as read through enumeration handles,
 * and reference counts. The fixture gives each test a fresh root on the headless platform with an
 * empty log and no recorded message boxes. TearDown releases the root before clearing the log, so
 * destructions caused by the teardown are never compared.
 */
#include "core/job.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/core_classes.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "platform/backend.h"
#include "platform/message_box.h"
#include "platform/sjis.h"

namespace {

// Shared by every LogJob. Tests clear it after their setup passes so that only the step under test
// is compared.
std::vector<std::string> g_log;

// A job that logs its hooks and its destruction under its name; an optional action runs in
// its Update.
class LogJob : public VeskJob {
 public:
  explicit LogJob(std::string name) : name_(std::move(name)) {}
  ~LogJob() override { g_log.push_back("~" + name_); }
  void OnEnterRoot() override { g_log.push_back("enter " + name_); }
  void Update() override {
    g_log.push_back("update " + name_);
    if (onUpdate) {
      // The action is moved out and cleared before it runs, so it runs once and may set a new
      // action for a later Update.
      auto f = std::move(onUpdate);
      onUpdate = nullptr;
      f();
    }
  }
  void OnLeaveRoot() override { g_log.push_back("leave " + name_); }
  const std::string& Name() const { return name_; }
  std::function<void()> onUpdate;

 private:
  std::string name_;
};

// The returned handle holds one reference: a count of 1 means the handle alone, 2 the handle and a
// tree.
ref_ptr<LogJob> Make(const char* name) { return ref_ptr<LogJob>(new LogJob(name)); }

// Reads applied children only, never pending ones. Every child must be a LogJob for the cast to
// hold, and the handle is ended in the direction it was begun.
std::vector<std::string> Children(VeskJob* j, bool reverse = false) {
  std::vector<std::string> out;
  VeskJobEnum* e = reverse ? j->BeginChildrenReverse() : j->BeginChildren();
  while (VeskJob* c = reverse ? j->NextChildReverse(e) : j->NextChild(e))
    out.push_back(static_cast<LogJob*>(c)->Name());
  reverse ? j->EndChildrenReverse(e) : j->EndChildren(e);
  return out;
}

using Names = std::vector<std::string>;

class JobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    platform::UseHeadless();
    platform::headless::ClearMessageBoxes();
    root = ref_ptr<VeskRootJob>(new VeskRootJob());
  }
  void TearDown() override {
    root = ref_ptr<VeskRootJob>();
    g_log.clear();
  }
  ref_ptr<VeskRootJob> root;
};

TEST_F(JobTest, EqualOrdersKeepInsertionOrderBothWays) {
  // Orders 5, 1, 5 give b(1), a(5), c(5): equal numbers keep insertion order, and the reverse walk
  // is the exact mirror.
  auto p = Make("p"), a = Make("a"), b = Make("b"), c = Make("c");
  p->AddChild(a.get(), 5);
  p->AddChild(b.get(), 1);
  p->AddChild(c.get(), 5);
  EXPECT_EQ(Children(p.get()), (Names{"b", "a", "c"}));
  EXPECT_EQ(Children(p.get(), true), (Names{"c", "a", "b"}));
  EXPECT_EQ(a->GetParent(), p.get());
  EXPECT_EQ(a->GetOrder(), 5);
}

TEST_F(JobTest, OutsideARootChangesApplyAtOnceWithoutHooks) {
  auto p = Make("p"), a = Make("a");
  // p has no root, so AddChild runs p's Run at once and no hook is called.
  p->AddChild(a.get(), 0);
  EXPECT_EQ(Children(p.get()), (Names{"a"}));
  EXPECT_EQ(a->GetRoot(), nullptr);
  a->Detach();
  EXPECT_EQ(Children(p.get()), Names{});
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(JobTest, UnderARootAnAdditionWaitsForTheParentsRun) {
  auto a = Make("a"), b = Make("b");
  a->AddChild(b.get(), 0);  // a subtree built outside, then attached
  // b was applied into a at once because a was outside a root, so the pre-order walk that enters a
  // reaches b right after it.
  root->AddChild(a.get(), 0);
  EXPECT_EQ(Children(root.get()), Names{});
  EXPECT_EQ(a->GetRoot(), nullptr);
  root->FramePass();
  EXPECT_EQ(Children(root.get()), (Names{"a"}));
  EXPECT_EQ(b->GetRoot(), root.get());
  // The subtree enters parents first, and every job is run in the pass that attached it.
  EXPECT_EQ(g_log, (Names{"enter a", "enter b", "update a", "update b"}));
}

TEST_F(JobTest, ChangesPostedDuringAPassTakeEffectBetweenPassesInOrder) {
  auto a = Make("a"), x = Make("x"), y = Make("y"), z = Make("z");
  root->AddChild(a.get(), 0);
  root->FramePass();
  g_log.clear();
  // The root has already run when a updates: its new children wait for the next pass.
  a->onUpdate = [&] {
    root->AddChild(x.get(), 1);
    root->AddChild(y.get(), 1);
    root->AddChild(z.get(), 0);
    // The removal and the three additions are applied at the next pass. Removals come first, so a
    // leaves before x, y and z enter in posting order. The children are then ordered z(0), x(1),
    // y(1).
    a->Detach();
  };
  root->FramePass();
  EXPECT_EQ(Children(root.get()), (Names{"a"}));
  EXPECT_EQ(g_log, (Names{"update a"}));
  g_log.clear();
  root->FramePass();
  EXPECT_EQ(Children(root.get()), (Names{"z", "x", "y"}));
  EXPECT_EQ(g_log, (Names{"leave a", "enter x", "enter y", "enter z", "update z", "update x",
                          "update y"}));
}

TEST_F(JobTest, AHookPostingAnAdditionIsSettledInTheSameRun) {
  auto a = Make("a"), b = Make("b");
  class Spawner : public LogJob {
   public:
    using LogJob::LogJob;
    void OnEnterRoot() override {
      LogJob::OnEnterRoot();
      // This runs while the root's Run applies its additions. The new record makes Run loop again,
      // so b enters in the same Run, placed after s by its order 9.
      if (spawn) GetParent()->AddChild(spawn, 9);
      spawn = nullptr;
    }
    VeskJob* spawn = nullptr;
  };
  ref_ptr<Spawner> s(new Spawner("s"));
  s->spawn = b.get();
  root->AddChild(s.get(), 0);
  root->Run();
  EXPECT_EQ(Children(root.get()), (Names{"s", "b"}));
  EXPECT_EQ(b->GetRoot(), root.get());
}

TEST_F(JobTest, DetachBeforeTheRunDropsTheAdditionAndItsParentLink) {
  auto a = Make("a");
  root->AddChild(a.get(), 3);
  EXPECT_EQ(a->GetParent(), root.get());
  // The removal finds a pending addition, so it drops that record and clears a's parent link
  // instead of recording a removal.
  a->Detach();
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(a->HasParent(), 0);
  root->FramePass();
  EXPECT_EQ(Children(root.get()), Names{});
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(a->RefCountValue(), 1);  // only the handle
  // It can be added again.
  root->AddChild(a.get(), 3);
  root->FramePass();
  EXPECT_EQ(Children(root.get()), (Names{"a"}));
}

TEST_F(JobTest, ALastReleasedChildGoesUnlessKeptAlive) {
  auto a = Make("a"), k = Make("k");
  k->SetKeepAlive();
  root->AddChild(a.get(), 0);
  root->AddChild(k.get(), 1);
  root->FramePass();
  g_log.clear();
  // Each job is left with the tree's reference alone. a is dropped at the next Run, while the
  // kept-alive k stays until it is detached.
  a = ref_ptr<LogJob>();
  k = ref_ptr<LogJob>();
  root->FramePass();
  EXPECT_EQ(g_log, (Names{"leave a", "~a", "update k"}));
  EXPECT_EQ(Children(root.get()), (Names{"k"}));
  g_log.clear();
  // k's handle is gone, so its pointer is fetched back through an enumeration.
  VeskJobEnum* e = root->BeginChildren();
  VeskJob* kept = root->NextChild(e);
  root->EndChildren(e);
  kept->Detach();
  root->FramePass();
  EXPECT_EQ(g_log, (Names{"leave k", "~k"}));
}

TEST_F(JobTest, AChildLeftWithTheTreesReferenceAloneGoesWhereverItWasPlaced) {
  auto p = Make("p"), q = Make("q"), a = Make("a");
  root->AddChild(p.get(), 0);
  root->AddChild(q.get(), 1);
  p->AddChild(a.get(), 0);
  root->FramePass();
  root->FramePass();
  // Released, then moved at once to a parent that has long been settled.
  LogJob* raw = a.get();
  a = ref_ptr<LogJob>();
  // a was applied under p, so under the root this is an immediate erase and insert. SetParent
  // marks q, whose next Run finds a with one reference and drops it even though q's child set was
  // settled.
  q->AddChild(raw, 0);
  g_log.clear();
  root->FramePass();
  EXPECT_EQ(g_log, (Names{"update p", "update q", "leave a", "~a"}));
  EXPECT_EQ(Children(q.get()), Names{});
}

TEST_F(JobTest, DestroyingAParentClearsTheLinkOfAChildItNeverTookIn) {
  auto p = Make("p"), a = Make("a");
  root->AddChild(p.get(), 0);
  root->FramePass();
  // p is under the root, so a becomes a pending addition of p while its parent link already points
  // at p.
  p->AddChild(a.get(), 0);  // waits for p's next run
  p->Detach();
  p = ref_ptr<LogJob>();
  // p's destructor clears the link of a, which it never took in, so a can be added elsewhere.
  root->FramePass();  // p leaves and goes before it ever runs again
  EXPECT_EQ(a->GetParent(), nullptr);
  root->AddChild(a.get(), 1);
  root->FramePass();
  EXPECT_EQ(Children(root.get()), (Names{"a"}));
  a = ref_ptr<LogJob>();
  root->FramePass();
  EXPECT_EQ(Children(root.get()), Names{});
}

TEST_F(JobTest, RemovalsLeaveDeepestFirstAndLastSiblingFirst) {
  auto a = Make("a"), b = Make("b"), c = Make("c"), d = Make("d");
  a->AddChild(b.get(), 0);
  a->AddChild(c.get(), 1);
  c->AddChild(d.get(), 0);
  root->AddChild(a.get(), 0);
  root->FramePass();
  g_log.clear();
  a->Detach();
  root->Run();
  // The post-order walk visits the children last to first, each after its own children: d, c, b,
  // then a.
  EXPECT_EQ(g_log, (Names{"leave d", "leave c", "leave b", "leave a"}));
  EXPECT_EQ(d->GetRoot(), nullptr);
  EXPECT_EQ(a->GetParent(), nullptr);
  // Only a is removed from the root. The links inside the subtree stay, though every job's root is
  // cleared.
  EXPECT_EQ(b->GetParent(), a.get());  // the subtree stays whole
}

TEST_F(JobTest, AddChildAtTheSameOrderOnlyUnderTheSameParent) {
  auto p = Make("p"), q = Make("q"), a = Make("a");
  p->AddChild(a.get(), 4);
  // Same parent and same order changes nothing, so a appears once.
  p->AddChild(a.get(), 4);
  EXPECT_EQ(Children(p.get()), (Names{"a"}));
  // Another parent with the same order number is a move.
  q->AddChild(a.get(), 4);
  p->Run();
  EXPECT_EQ(Children(p.get()), Names{});
  EXPECT_EQ(Children(q.get()), (Names{"a"}));
  EXPECT_EQ(a->GetParent(), q.get());
  EXPECT_EQ(a->RefCountValue(), 2);  // the handle and q's tree
}

TEST_F(JobTest, ReorderingUnderARootMovesAtOnceWithoutHooks) {
  auto a = Make("a"), b = Make("b");
  root->AddChild(a.get(), 1);
  root->AddChild(b.get(), 2);
  root->FramePass();
  g_log.clear();
  // a is applied and has no pending record, so it is erased and reinserted at once. The reference
  // count is unchanged and no hook runs.
  root->AddChild(a.get(), 3);
  EXPECT_EQ(Children(root.get()), (Names{"b", "a"}));
  EXPECT_EQ(a->GetOrder(), 3);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(a->RefCountValue(), 2);
}

TEST_F(JobTest, ReorderingAPendingAdditionKeepsOneEntry) {
  auto a = Make("a");
  root->AddChild(a.get(), 1);
  // The first addition is still pending: it is dropped and a new one is posted at 7, so a enters
  // once and holds a single tree reference.
  root->AddChild(a.get(), 7);
  root->FramePass();
  EXPECT_EQ(Children(root.get()), (Names{"a"}));
  EXPECT_EQ(a->GetOrder(), 7);
  EXPECT_EQ(a->RefCountValue(), 2);
  EXPECT_EQ(g_log, (Names{"enter a", "update a"}));
  a->Detach();
  root->FramePass();
  EXPECT_EQ(a->RefCountValue(), 1);
}

TEST_F(JobTest, APendingMoveOutLeavesTheNewParentsLink) {
  auto a = Make("a"), p = Make("p");
  root->AddChild(a.get(), 0);
  root->FramePass();
  g_log.clear();
  // p's Run applies the move-in at once, while the root only records the move-out. a hangs under
  // both until the root's pass.
  p->AddChild(a.get(), 2);  // p is outside the root: a move through pending records
  EXPECT_EQ(Children(p.get()), (Names{"a"}));
  // The move-out visitor clears a's root without calling OnLeaveRoot, and the link to p stays.
  root->FramePass();  // the root applies the move out
  EXPECT_EQ(Children(root.get()), Names{});
  EXPECT_EQ(a->GetParent(), p.get());
  EXPECT_EQ(a->GetOrder(), 2);
  EXPECT_EQ(a->GetRoot(), nullptr);
  EXPECT_EQ(a->RefCountValue(), 2);
  // Still detachable from its new parent.
  a->Detach();
  EXPECT_EQ(Children(p.get()), Names{});
  EXPECT_EQ(a->RefCountValue(), 1);
  EXPECT_EQ(g_log, Names{});  // a move runs no root hook
}

TEST_F(JobTest, UnknownCodesAndWrongHandlesWarn) {
  auto a = Make("a"), p = Make("p");
  p->AddChild(a.get(), 0);
  // A code outside the known range warns once and leaves the children as they were.
  EXPECT_EQ(p->Notify(7, a.get(), 0), 0);
  EXPECT_EQ(Children(p.get()), (Names{"a"}));
  VeskJobEnum* fwd = p->BeginChildren();
  // A direction mismatch warns and returns null; EndChildrenReverse likewise warns and frees
  // nothing. Together with the null handle, this gives four warnings in all.
  EXPECT_EQ(p->NextChildReverse(fwd), nullptr);
  EXPECT_EQ(p->EndChildrenReverse(fwd), 0);
  EXPECT_EQ(p->NextChild(nullptr), nullptr);
  EXPECT_EQ(p->NextChild(fwd), a.get());  // the handle survived
  p->EndChildren(fwd);
  const auto& boxes = platform::headless::MessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, SJ("不正なタスクです"));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(boxes[i].text, SJ("VeskJob::列挙ハンドルが異常です"));
}

TEST_F(JobTest, AnOpenEnumerationSurvivesAnEraseOfItsNextEntry) {
  auto a = Make("a"), b = Make("b"), c = Make("c");
  root->AddChild(a.get(), 1);
  root->AddChild(b.get(), 2);
  root->AddChild(c.get(), 3);
  root->FramePass();
  VeskJobEnum* e = root->BeginChildren();
  EXPECT_EQ(root->NextChild(e), a.get());
  // The erase moves the cursor from b on to c, and b is reinserted before a, behind the cursor, so
  // the walk never sees it again.
  root->AddChild(b.get(), 0);  // erased under the handle, inserted before it
  EXPECT_EQ(root->NextChild(e), c.get());
  EXPECT_EQ(root->NextChild(e), nullptr);
  root->EndChildren(e);
  // A job moving a later sibling during the pass does not break the walk.
  root->AddChild(b.get(), 2);
  g_log.clear();
  // b moves at once to order 9, after c, so the pass updates it only once, after c.
  a->onUpdate = [&] { root->AddChild(b.get(), 9); };
  root->FramePass();
  EXPECT_EQ(g_log, (Names{"update a", "update c", "update b"}));
}

TEST_F(JobTest, FlushPassLeavesEveryJobAndRestoresRendering) {
  auto a = Make("a"), b = Make("b"), c = Make("c");
  a->AddChild(b.get(), 0);
  root->AddChild(a.get(), 0);
  root->AddChild(c.get(), 1);
  root->FramePass();
  g_log.clear();
  root->SetRenderEnabled(false);
  root->FlushPass();
  EXPECT_FALSE(root->IsRenderEnabled());
  EXPECT_EQ(g_log, (Names{"update a", "update b", "update c", "leave b", "leave a", "leave c"}));
  EXPECT_EQ(Children(root.get()), Names{});
  // A count of 1 shows that the tree's reference to c was released.
  EXPECT_EQ(c->RefCountValue(), 1);
}

TEST_F(JobTest, TheRootIsNeverAChild) {
  auto p = Make("p");
  // The root refuses any parent and answers itself as its root.
  EXPECT_EQ(root->SetParent(p.get(), 0), E_FAIL);
  EXPECT_EQ(root->GetRoot(), root.get());
  EXPECT_EQ(root->GetScreenSize(), nullptr);
  EXPECT_EQ(root->GetCurrentDrawTarget(), nullptr);
}

TEST(RootJobClass, MadeByItsClassId) {
  InstallCoreClasses();
  ASSERT_EQ(CreateInterfaceMng(), S_OK);
  ref_ptr<VeskRootJob> r;
  EXPECT_EQ(CreateByClassId(CLSID_VeskRootJob, r), S_OK);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetRoot(), r.get());
  // The handle is released before the interface manager is.
  r = ref_ptr<VeskRootJob>();
  ReleaseInterfaceMng();
}

TEST_F(JobTest, DestroyingAParentClearsTheLinkOfAChildKeptElsewhere) {
  auto a = Make("a");
  {
    auto p = Make("p");
    p->AddChild(a.get(), 0);
  }
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(a->Detach(), 0);
}

}  // namespace
