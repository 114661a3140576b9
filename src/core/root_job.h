// The root of a job tree and its per-frame driver. One frame pass runs every job (update, then
// settling of its children), collects the sprites and the interface sprites, works out which
// screen areas changed, dispatches input and redraws the changed areas into the draw target.
// Without a draw target, or with rendering off, a pass only runs the jobs.
#pragma once
#include <cstdint>
#include <vector>

#include "core/draw_job.h"
#include "core/draw_target.h"
#include "core/focus_search.h"
#include "core/geometry.h"
#include "core/job.h"
#include "core/ref_ptr.h"

struct IGMouse;
struct IGInput;

class VeskRootJob : public VeskJob {
 public:
  struct JobListEntry {
    VeskJob* job;
    std::uint32_t flags;            // the job's flags when it was collected
    std::uint32_t parentFlags = 0;  // its parent's, likewise (0 without a parent)
  };
  // A run of the draw list drawn into one target: the first from the first sprite up to the
  // first layer owner, each later one from its owner up to the next owner or the end.
  struct RenderSegment {
    IGDrawJob* owner;     // the layer owner; null for the first segment
    std::int32_t first;   // draw-list indexes, inclusive; -1 when the segment holds no entry
    std::int32_t last;
    bool skip;            // not redrawn this pass
    ref_ptr<IGDrawTarget> target;
  };

  VeskRootJob();
  // Flushes the tree first.
  ~VeskRootJob() override;

  VeskRootJob* GetRoot() override { return this; }
  // A root is never a child.
  HRESULT SetParent(VeskJob*, std::int32_t) override { return E_FAIL; }

  HRESULT SetRenderEnabled(bool enabled) {
    renderEnabled_ = enabled;
    return 0;
  }
  bool IsRenderEnabled() const { return renderEnabled_; }

  // One frame: runs the tree, then (with a draw target and rendering on) the dirty pass, the
  // input pass and the draw pass.
  HRESULT FramePass();
  // A new 2D draw target of that size, all dirty, and fresh rectangle sets on 16 × 32 cells.
  // The registry's error when no draw target can be made.
  HRESULT ResizeScreen(const BgSize* size);
  // Null without a draw target.
  const BgSize* GetScreenSize();
  // Replaces the draw target (a new one counts as all dirty); clear says whether the dirty areas
  // of the first layer are cleared before drawing.
  HRESULT SetDrawTarget(IGDrawTarget* target, bool clear);
  IGDrawTarget* GetDrawTarget() { return drawTarget_.get(); }
  // Detaches every child and settles, so that every subtree leaves the root; rendering is off
  // meanwhile and comes back as it was.
  HRESULT FlushPass();
  // The window's client rectangle and the view rectangle in the screen image.
  HRESULT SetScreenRects(const BgRect* screen, const BgRect* view);
  HRESULT GetScreenRects(BgRect* screen, BgRect* view);
  // The target of the last layer of the last pass, else the draw target; no reference added.
  IGDrawTarget* GetCurrentDrawTarget();
  // What the last pass changed on the screen: the areas it drew, or the whole screen when the
  // picture shown comes from another target than the pass before's.
  IGMultiRects* GetFrameDirtyRects() { return frameRects_.get(); }

  // The mouse and the keyboard input the input pass reads (either may be null); the getter
  // adds a reference to each one it writes.
  HRESULT SetInputDevices(IGMouse* mouse, IGInput* input);
  HRESULT GetInputDevices(IGMouse** mouse, IGInput** input);

  // The keyboard focus. With an input lock held nothing changes and the answer is 0; null takes
  // the focus away; a job must be in this tree, visible, neither disabled nor selected and inside
  // the modal scope, else E_FAIL. OnFocusOut runs on the old focus, OnFocusIn on the new.
  HRESULT SetFocusJob(VeskJob* job);
  // Confines focus and input to a subtree (null ends it); a focus outside is dropped at once.
  HRESULT SetModalScope(VeskJob* job);
  // Pins the focus to the job, which first takes it (E_FAIL when it cannot, or when another job
  // holds the lock); null releases.
  HRESULT SetInputLock(VeskJob* job);
  VeskJob* GetFocusJob() const { return focus_; }
  VeskJob* GetModalScope() const { return modalScope_; }
  VeskJob* GetInputLock() const { return inputLock_; }

  // The sprites of the last pass in tree order (back to front), and the interface sprites.
  const std::vector<JobListEntry>& GetDrawList() const { return drawList_; }
  const std::vector<JobListEntry>& GetInterfaceList() const { return interfaceList_; }
  const std::vector<RenderSegment>& GetSegments() const { return segments_; }

  // For checking the dirty areas against the truth. With whole redraw on, every pass that draws
  // anything redraws every layer whole, each sprite everywhere (no opaque cover skips what lies
  // under it): the pictures a run would show if no dirty area ever missed a pixel, presented in
  // the same frames. VESK_REDRAW_WHOLE=1 turns it on for the display's root job from the start.
  void SetWholeRedraw(bool on) { wholeEveryPass_ = on; }
  bool IsWholeRedraw() const { return wholeEveryPass_; }
  // Draws the last pass's sprites again, as they stand, over the whole of every layer, so that
  // the screen shows what a whole redraw gives: what the pass drew can be held against it. Does
  // nothing where the last pass drew nothing (no draw target, rendering off).
  void RedrawWhole();

 private:
  friend class VeskJob;

  void CollectVisitor(VeskJob* x);
  void DirtyPass();
  void DrawPass();
  // For each of the segment's n dirty rectangles, the draw-list index of its topmost sprite whose
  // opaque area holds the rectangle whole, or -1: below it there, clearing and drawing would
  // only be drawn over.
  void FindCovers(const RenderSegment& s, const BgRect* rects, std::int32_t n);
  // Hover, keys, focus and ProcessInput for the interface list; runs after the dirty pass.
  void InputPass();
  // Marks every layer of the pass (the draw target without one) wholly dirty.
  void MarkWhole();
  // Hands the screen rectangles to the mouse's mapping.
  void ForwardScreenRects();
  // The interface list as the focus searches see it.
  std::vector<FocusEntry> FocusTable();
  // The directional search from the focus job; null when it finds nothing.
  VeskJob* SearchFocus(FocusDirection direction);
  // A job leaving the tree gives up the focus, the input lock and the modal scope.
  void ForgetJob(VeskJob* job);

  std::vector<JobListEntry> drawList_;
  // The path from the root to the job last collected, with the flags each had then: a flag word
  // may change when read (an effector's redraw request is taken by the read), so it is read once
  // a pass.
  std::vector<JobListEntry> path_;
  std::vector<JobListEntry> interfaceList_;
  std::vector<RenderSegment> segments_;
  std::vector<RenderSegment> prevSegments_;  // keeps last pass's targets alive one more pass
  std::vector<std::int32_t> covers_;  // FindCovers' answer
  ref_ptr<IGMultiRects> frameRects_;
  ref_ptr<IGMultiRects> passRects_;
  ref_ptr<IGDrawTarget> shownTarget_;  // whose picture the last pass's frame rectangles describe
  bool renderEnabled_ = true;
  ref_ptr<IGDrawTarget> drawTarget_;
  ref_ptr<IGInput> input_;
  ref_ptr<IGMouse> mouse_;
  VeskJob* focus_ = nullptr;
  VeskJob* modalScope_ = nullptr;
  VeskJob* inputLock_ = nullptr;
  bool clear_ = true;
  bool wholeEveryPass_ = false;
  bool drawingWhole_ = false;  // this draw pass redraws everything: no cover skips a sprite
  BgRect screenRect_{0, 0, 0, 0};
  BgRect viewRect_{0, 0, 0, 0};
  ref_ptr<Visitor> collect_;
};
