#include "core/job.h"

#include <algorithm>
#include <functional>

#include "core/diagnostics.h"
#include "core/draw_job.h"
#include "core/root_job.h"
#include "platform/sjis.h"

// An enumeration is registered with its job so that erasing an entry never leaves it on freed
// memory: the cursor moves on to the entry after. A job destroyed under an open handle orphans
// the handle, which then answers null.
struct VeskJobEnum {
  VeskJob* owner;
  VeskJob::Children::iterator pos;  // forward: the next entry; reverse: one past it
  bool reverse;
  VeskJobEnum* next;
};

// The walks' own cursors, registered for the length of one loop.
class VeskJob::ScopedEnum {
 public:
  ScopedEnum(VeskJob* owner, bool reverse)
      : e_{owner, reverse ? owner->children_.end() : owner->children_.begin(), reverse,
           owner->cursors_} {
    owner->cursors_ = &e_;
  }
  ~ScopedEnum() { Unlink(&e_); }
  ScopedEnum(const ScopedEnum&) = delete;
  ScopedEnum& operator=(const ScopedEnum&) = delete;
  VeskJobEnum& operator*() { return e_; }
  VeskJobEnum* operator->() { return &e_; }

 private:
  VeskJobEnum e_;
};

namespace {

const char* BadHandleText() { return SJ("VeskJob::列挙ハンドルが異常です"); }

bool PaintsAsSprite(VeskJob* x) {
  return (x->PeekFlags() & (VESK_JOB_SPRITE | VESK_JOB_PAINTS)) ==
             (VESK_JOB_SPRITE | VESK_JOB_PAINTS) &&
         x->AsDrawJob();
}

}  // namespace

namespace {

bool IsRemoval(std::int32_t code) { return code == VESK_JOB_REMOVE || code == VESK_JOB_MOVE_OUT; }

}  // namespace

VeskJob::PendingChange VeskJob::Hold(std::int32_t code, std::int32_t order, VeskJob* job) {
  job->AddRef();
  if (IsRemoval(code)) ++job->removalHolds_;
  return PendingChange{code, order, job};
}

void VeskJob::Drop(PendingChange& change) {
  if (VeskJob* j = change.job) {
    change.job = nullptr;
    if (IsRemoval(change.code)) --j->removalHolds_;
    j->Release();
  }
}

VeskJob::~VeskJob() {
  for (VeskJobEnum* e = cursors_; e; e = e->next) e->owner = nullptr;
  cursors_ = nullptr;
  Children children;
  children.swap(children_);
  for (auto& [order, child] : children) {
    // A child kept alive elsewhere must not reach back into a freed parent.
    if (child->parent_ == this) child->SetParent(nullptr, 0);
    child->Release();
  }
  for (auto& c : additions_) {
    // Never entered: its link back must not outlive this job either.
    if (c.job->parent_ == this) c.job->SetParent(nullptr, 0);
    Drop(c);
  }
  for (auto& c : removals_) Drop(c);
}

std::int32_t VeskJob::Release() {
  VeskJob* parent = parent_;
  const std::int32_t n = VeskUnknown::Release();
  if (n == 1 && parent) parent->childMayDrop_ = true;
  return n;
}

HRESULT VeskJob::SetParent(VeskJob* parent, std::int32_t order) {
  parent_ = parent;
  order_ = order;
  if (parent) parent->childMayDrop_ = true;
  return 0;
}

bool VeskJob::HasPendingAddition(VeskJob* child) const {
  return std::any_of(additions_.begin(), additions_.end(),
                     [child](const PendingChange& c) { return c.job == child; });
}

HRESULT VeskJob::AddChild(VeskJob* child, std::int32_t order) {
  if (!child) return 0;
  VeskJob* old = child->GetParent();
  if (!child->HasParent()) {
    Notify(VESK_JOB_ADD, child, order);
    child->SetParent(this, order);
    if (!GetRoot()) Run();
  } else if (old == this && child->GetOrder() == order) {
    // Already there.
  } else if (GetRoot()) {
    if (old->HasPendingAddition(child)) {
      // The child never entered its old parent: its entry is a pending addition, not an
      // applied one whose tree reference could move. It starts over as an addition here.
      old->Notify(VESK_JOB_REMOVE, child, 0);
      Notify(VESK_JOB_ADD, child, order);
    } else {
      old->Notify(VESK_JOB_ERASE_NOW, child, 0);
      Notify(VESK_JOB_INSERT_NOW, child, order);
    }
    child->SetParent(this, order);
  } else {
    old->Notify(VESK_JOB_MOVE_OUT, child, 0);
    Notify(VESK_JOB_MOVE_IN, child, order);
    child->SetParent(this, order);
    Run();
  }
  return 0;
}

HRESULT VeskJob::Detach() {
  VeskJob* parent = GetParent();
  if (!parent) return 0;
  parent->Notify(VESK_JOB_REMOVE, this, 0);
  // May release this job: nothing of it is touched afterwards.
  if (!parent->GetRoot()) parent->Run();
  return 0;
}

VeskJob::Children::iterator VeskJob::EraseChild(Children::iterator it) {
  auto after = std::next(it);
  for (VeskJobEnum* e = cursors_; e; e = e->next)
    if (e->pos == it) e->pos = after;
  children_.erase(it);
  return after;
}

HRESULT VeskJob::Notify(std::int32_t code, VeskJob* child, std::int32_t order) {
  if (code < VESK_JOB_ADD || code > VESK_JOB_ERASE_NOW) {
    g_WarningBox.Printf("%s", SJ("不正なタスクです"));
    return 0;
  }
  PendingChange keep = Hold(0, order, child);  // a plain guard, no record
  switch (code) {
    case VESK_JOB_ADD:
    case VESK_JOB_MOVE_IN:
      additions_.push_back(Hold(code, order, child));
      break;
    case VESK_JOB_REMOVE:
    case VESK_JOB_MOVE_OUT: {
      auto dropped = std::stable_partition(additions_.begin(), additions_.end(),
                                           [child](const PendingChange& c) { return c.job != child; });
      if (dropped != additions_.end()) {
        // The child never got here: it leaves no parent link behind.
        if (child->GetParent() == this) child->SetParent(nullptr, 0);
        std::vector<PendingChange> gone(dropped, additions_.end());
        additions_.erase(dropped, additions_.end());
        for (auto& c : gone) Drop(c);
      } else {
        auto same = child->removalHolds_ == 0
                        ? removals_.end()
                        : std::find_if(removals_.begin(), removals_.end(),
                                       [child](const PendingChange& c) { return c.job == child; });
        if (same != removals_.end()) {
          PendingChange old = *same;
          *same = Hold(code, order, child);
          Drop(old);
        } else {
          removals_.push_back(Hold(code, order, child));
        }
      }
      break;
    }
    case VESK_JOB_INSERT_NOW:
      children_.emplace(order, child);
      break;
    case VESK_JOB_ERASE_NOW:
      for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (it->second == child) {
          EraseChild(it);
          break;
        }
      }
      break;
  }
  Drop(keep);
  return 0;
}

HRESULT VeskJob::Run() {
  if (GetRoot()) Update();
  // Only the tree's reference left: the child is dropped.
  const auto droppable = [](VeskJob* x) { return !x->IsKeepAlive() && x->RefCountValue() == 1; };
  for (;;) {
    // Every frame runs every job: a settled child set costs nothing unless a child may have
    // become droppable. Each pass of this loop looks at every child; a child that becomes
    // droppable meanwhile sets the mark again.
    if (removals_.empty() && additions_.empty()) {
      if (!childMayDrop_) break;
      childMayDrop_ = false;
      if (std::none_of(children_.begin(), children_.end(), [&](const auto& c) { return droppable(c.second); }))
        break;
    }
    childMayDrop_ = false;
    std::vector<PendingChange> removals;
    removals.swap(removals_);
    // The records by job, so that each child finds its own without a scan; a taken record is
    // dropped in place and the rest are dropped afterwards in posting order.
    std::vector<std::uint32_t> byJob(removals.size());
    for (std::uint32_t i = 0; i < byJob.size(); ++i) byJob[i] = i;
    std::stable_sort(byJob.begin(), byJob.end(), [&removals](std::uint32_t a, std::uint32_t b) {
      return std::less<>()(removals[a].job, removals[b].job);
    });
    auto take = [&removals, &byJob](VeskJob* x) -> PendingChange* {
      if (x->removalHolds_ == 0) return nullptr;
      auto it = std::lower_bound(byJob.begin(), byJob.end(), x,
                                 [&removals](std::uint32_t i, VeskJob* j) {
                                   return std::less<>()(removals[i].job, j);
                                 });
      for (; it != byJob.end() && removals[*it].job == x; ++it)
        if (removals[*it].code) return &removals[*it];
      return nullptr;
    };
    {
      ScopedEnum cur(this, false);
      while (cur->owner && cur->pos != children_.end()) {
        VeskJob* x = cur->pos->second;
        std::int32_t how = 0;
        if (droppable(x)) how = VESK_JOB_REMOVE;
        if (PendingChange* rec = take(x)) {
          how = rec->code;
          PendingChange taken = *rec;
          rec->code = 0;  // taken; its job pointer stays for the order of byJob
          Drop(taken);
        }
        if (!how) {
          ++cur->pos;
          continue;
        }
        if (GetRoot()) {
          ref_ptr<Visitor> v = how == VESK_JOB_MOVE_OUT ? MakeVisitor(&VeskJob::MoveOutVisitor)
                                                        : MakeVisitor(&VeskJob::LeaveRootVisitor);
          WalkPostOrder(x, v.get());
          // A hook may have moved x elsewhere at once; its entry and reference went with it.
          if (!cur->owner || cur->pos == children_.end() || cur->pos->second != x) continue;
        }
        // A job moved out may already hang under its new parent: that link stays.
        if (x->GetParent() == this) x->SetParent(nullptr, 0);
        cur->pos = EraseChild(cur->pos);
        x->Release();
      }
    }
    for (auto& c : removals)
      if (c.code) Drop(c);

    if (!additions_.empty()) {
      std::vector<PendingChange> additions;
      additions.swap(additions_);
      for (auto& c : additions) {
        if (c.code != VESK_JOB_ADD && c.code != VESK_JOB_MOVE_IN) continue;
        VeskJob* x = c.job;
        x->AddRef();  // the tree's
        x->SetParent(this, c.order);
        children_.emplace(c.order, x);
        if (GetRoot()) {
          ref_ptr<Visitor> v = c.code == VESK_JOB_ADD ? MakeVisitor(&VeskJob::EnterRootVisitor)
                                                      : MakeVisitor(&VeskJob::SetRootVisitor);
          WalkPreOrder(x, v.get());
        }
      }
      for (auto& c : additions) Drop(c);
    }
    if (additions_.empty() && removals_.empty()) break;
  }
  return 0;
}

void VeskJob::WalkPreOrder(VeskJob* job, Visitor* visitor) {
  visitor->Invoke(job);
  // Most jobs are leaves: no cursor to register for them.
  if (job->children_.empty()) return;
  ScopedEnum cur(job, false);
  while (cur->owner && cur->pos != job->children_.end()) {
    VeskJob* child = cur->pos->second;
    ++cur->pos;
    WalkPreOrder(child, visitor);
  }
}

void VeskJob::WalkPostOrder(VeskJob* job, Visitor* visitor) {
  {
    ScopedEnum cur(job, true);
    while (cur->owner && cur->pos != job->children_.begin()) {
      --cur->pos;
      WalkPostOrder(cur->pos->second, visitor);
    }
  }
  visitor->Invoke(job);
}

void VeskJob::EnterRootVisitor(VeskJob* x) {
  x->SetRoot(GetRoot());
  x->OnEnterRoot();
}

void VeskJob::SetRootVisitor(VeskJob* x) { x->SetRoot(GetRoot()); }

void VeskJob::LeaveRootVisitor(VeskJob* x) {
  x->OnLeaveRoot();
  if (PaintsAsSprite(x)) x->AsDrawJob()->Realize(true);
  if (VeskRootJob* r = x->GetRoot()) r->ForgetJob(x);
  x->ClearRoot();
}

void VeskJob::MoveOutVisitor(VeskJob* x) {
  if (PaintsAsSprite(x)) x->AsDrawJob()->Realize(false);
  x->ClearRoot();
}

VeskJobEnum* VeskJob::Begin(bool reverse) {
  auto* e = new VeskJobEnum{this, reverse ? children_.end() : children_.begin(), reverse, cursors_};
  cursors_ = e;
  return e;
}

bool VeskJob::CheckHandle(VeskJobEnum* handle, bool reverse) {
  if (handle && handle->reverse == reverse) return true;
  g_WarningBox.Printf("%s", BadHandleText());
  return false;
}

VeskJobEnum* VeskJob::BeginChildren() { return Begin(false); }
VeskJobEnum* VeskJob::BeginChildrenReverse() { return Begin(true); }

VeskJob* VeskJob::NextChild(VeskJobEnum* handle) {
  if (!CheckHandle(handle, false)) return nullptr;
  if (!handle->owner || handle->pos == handle->owner->children_.end()) return nullptr;
  return (handle->pos++)->second;
}

VeskJob* VeskJob::NextChildReverse(VeskJobEnum* handle) {
  if (!CheckHandle(handle, true)) return nullptr;
  if (!handle->owner || handle->pos == handle->owner->children_.begin()) return nullptr;
  return (--handle->pos)->second;
}

HRESULT VeskJob::EndChildren(VeskJobEnum* handle) { return End(handle, false); }
HRESULT VeskJob::EndChildrenReverse(VeskJobEnum* handle) { return End(handle, true); }

HRESULT VeskJob::End(VeskJobEnum* handle, bool reverse) {
  if (!CheckHandle(handle, reverse)) return 0;
  Unlink(handle);
  delete handle;
  return 0;
}

void VeskJob::Unlink(VeskJobEnum* e) {
  if (!e->owner) return;
  VeskJobEnum** link = &e->owner->cursors_;
  while (*link != e) link = &(*link)->next;
  *link = e->next;
}
