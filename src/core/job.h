// The job tree: every object that lives from frame to frame is a job. A job owns its children
// through one reference each, kept in ascending order numbers (equal numbers in insertion order).
// Changes to the child set asked for while the job is under a root tree are recorded and take
// effect at the job's next Run, between frame passes; outside a root tree they apply at once.
// A child that is not kept alive and that only the tree still references is dropped at its
// parent's next Run. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "core/callback.h"
#include "core/object.h"

class VeskRootJob;
class IGDrawJob;

// Bits of the job flag word.
enum VESK_JOB_FLAG : std::uint32_t {
  VESK_JOB_SPRITE = 0x1,        // a sprite: its draw state is updated every pass
  VESK_JOB_PAINTS = 0x2,        // with VESK_JOB_SPRITE: its areas are marked dirty and it draws
  VESK_JOB_SKIP_BELOW = 0x4,    // with a layer owner: the layers opened before it are not redrawn
  VESK_JOB_LAYER = 0x8,         // with VESK_JOB_LAYER_ON: draws its descendants into a layer
  VESK_JOB_UI = 0x1000,         // takes input
  VESK_JOB_INPUT_BARRIER = 0x2000,
  VESK_JOB_MOUSE_STOP = 0x4000,
  VESK_JOB_LAYER_ON = 0x100000,
};

// Codes of Notify.
enum VESK_JOB_CHANGE : std::int32_t {
  VESK_JOB_ADD = 1,
  VESK_JOB_REMOVE = 2,
  VESK_JOB_MOVE_IN = 3,
  VESK_JOB_MOVE_OUT = 4,
  VESK_JOB_INSERT_NOW = 5,
  VESK_JOB_ERASE_NOW = 6,
};

// An enumeration of a job's applied children; see BeginChildren.
struct VeskJobEnum;

class VeskJob : public VeskUnknown<IUnknown> {
 public:
  using Visitor = IGCallbackProc_v1<VeskJob*>;

  VeskJob() = default;
  VeskJob(const VeskJob&) = delete;
  VeskJob& operator=(const VeskJob&) = delete;
  // Releases the tree's reference of every child and the pending records.
  ~VeskJob() override;
  // A job left with one reference under a parent (the tree's alone) has its parent look for
  // children to drop at the next Run.
  std::int32_t Release() override;

  // The root of the tree the job is attached to, or null; the root job answers itself.
  virtual VeskRootJob* GetRoot() { return root_; }
  VeskJob* GetParent() const { return parent_; }
  std::int32_t GetOrder() const { return order_; }

  // Called on the new parent: adds the child, or moves it here or to a new order. Under a root
  // an addition waits for this job's next Run; a move applies at once without root hooks.
  // Returns 0.
  HRESULT AddChild(VeskJob* child, std::int32_t order);
  // Asks the parent to remove this job (at once when the parent is outside a root tree).
  // Returns 0; a job without a parent is left alone.
  HRESULT Detach();
  std::int32_t HasParent() const { return parent_ ? 1 : 0; }

  // The frame pass reads the flag word through GetFlags, which may take a one-shot request with
  // it (an effector's redraw); PeekFlags answers the same word and takes nothing, for the tree's
  // own looks when a job moves or leaves.
  virtual std::uint32_t GetFlags() { return flags_; }
  virtual std::uint32_t PeekFlags() { return GetFlags(); }
  virtual HRESULT SetFlags(std::uint32_t flags) {
    flags_ = flags;
    return 0;
  }
  // There is no way back: a kept-alive job stays until it is detached.
  void SetKeepAlive() { keepAlive_ = true; }
  bool IsKeepAlive() const { return keepAlive_; }

  // Enumeration of the applied children, never the pending ones. A handle stays valid while
  // children are added or erased; NextChild answers null at the end. A null handle or one of the
  // other direction shows a warning and answers null (End: 0) without freeing anything.
  VeskJobEnum* BeginChildren();
  VeskJob* NextChild(VeskJobEnum* handle);
  HRESULT EndChildren(VeskJobEnum* handle);
  VeskJobEnum* BeginChildrenReverse();
  VeskJob* NextChildReverse(VeskJobEnum* handle);
  HRESULT EndChildrenReverse(VeskJobEnum* handle);

  // Hooks: attached to a root tree; once per frame while under a root; leaving the root tree.
  virtual void OnEnterRoot() {}
  virtual void Update() {}
  virtual void OnLeaveRoot() {}

  // Records or applies a change of the child set (VESK_JOB_CHANGE). Any other code shows the
  // warning "不正なタスクです" and changes nothing. Returns 0.
  HRESULT Notify(std::int32_t code, VeskJob* child, std::int32_t order);
  // Updates the job (under a root) and then settles its child set until no change is pending.
  HRESULT Run();

  // Plain link setters for the tree; the root job refuses a parent with E_FAIL.
  virtual HRESULT SetParent(VeskJob* parent, std::int32_t order);
  virtual void SetRoot(VeskRootJob* root) { root_ = root; }
  virtual void ClearRoot() { root_ = nullptr; }

  // Visit a subtree: the job before its children (whose set is read after the visit, so
  // changes the visitor applied are seen), or the children from the last to the first before
  // the job.
  void WalkPreOrder(VeskJob* job, Visitor* visitor);
  void WalkPostOrder(VeskJob* job, Visitor* visitor);

  // A visitor bound to this job and one of its members, held by the handle.
  template <class C>
  ref_ptr<Visitor> MakeVisitor(void (C::*member)(VeskJob*)) {
    return MakeCallbackProc(member, static_cast<C*>(this));
  }

  // The job as a sprite, or null when it is not one.
  IGDrawJob* AsDrawJob() const { return drawJob_; }

 protected:
  IGDrawJob* drawJob_ = nullptr;  // set by the sprite base

 private:
  using Children = std::multimap<std::int32_t, VeskJob*>;
  friend struct VeskJobEnum;
  class ScopedEnum;

  // A pending change holds one reference to its job for as long as it exists.
  struct PendingChange {
    std::int32_t code;
    std::int32_t order;
    VeskJob* job;
  };
  static PendingChange Hold(std::int32_t code, std::int32_t order, VeskJob* job);
  static void Drop(PendingChange& change);

  bool HasPendingAddition(VeskJob* child) const;
  Children::iterator EraseChild(Children::iterator it);
  VeskJobEnum* Begin(bool reverse);
  bool CheckHandle(VeskJobEnum* handle, bool reverse);
  HRESULT End(VeskJobEnum* handle, bool reverse);
  static void Unlink(VeskJobEnum* e);

  void EnterRootVisitor(VeskJob* x);
  void SetRootVisitor(VeskJob* x);
  void LeaveRootVisitor(VeskJob* x);
  void MoveOutVisitor(VeskJob* x);

  std::int32_t order_ = 0;
  std::uint32_t flags_ = 0;
  bool keepAlive_ = false;
  VeskJob* parent_ = nullptr;
  VeskRootJob* root_ = nullptr;
  Children children_;
  std::vector<PendingChange> additions_;  // in posting order
  std::vector<PendingChange> removals_;   // at most one per job
  VeskJobEnum* cursors_ = nullptr;        // enumerations in progress over children_
  // Removal records of this job held anywhere: while none is, no parent needs to search its
  // records for it, which keeps clearing a large child set linear.
  std::uint32_t removalHolds_ = 0;
  // A child may have become droppable since Run last looked at every child: its count fell to
  // one, or it was placed here. While clear, a settled Run looks at no child.
  bool childMayDrop_ = false;
};
