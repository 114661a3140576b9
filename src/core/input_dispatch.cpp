// The root job's input pass and the keyboard focus, modal scope and input lock it keeps.
#include <vector>

#include "core/focus_search.h"
#include "core/input.h"
#include "core/mouse.h"
#include "core/root_job.h"
#include "core/ui_job.h"

namespace {

// Null passes through, and a job that is not a UI job also gives null.
IGUIJob* AsUI(VeskJob* job) { return job ? dynamic_cast<IGUIJob*>(job) : nullptr; }

// A non-null result marks a job as navigable by keys, and only such jobs are handed the keyboard
// in the dispatch.
const VeskKeyNavigation* Navigation(VeskJob* job) {
  IGUIJob* ui = AsUI(job);
  return ui ? ui->GetKeyNavigation() : nullptr;
}

SpriteDrawState* State(VeskJob* job) {
  IGDrawJob* d = job ? job->AsDrawJob() : nullptr;
  return d ? d->GetDrawState() : nullptr;
}

// Inside when it is the scope or one of its descendants; everything is inside without a scope.
bool InScope(VeskJob* job, VeskJob* scope) {
  if (!scope) return true;
  for (VeskJob* j = job; j; j = j->GetParent())
    if (j == scope) return true;
  return false;
}

// A job with no draw state gets an empty box, and one with no size gets a 0 by 0 box; the corners
// are passed along with the matrix flag.
FocusBox BoxOf(VeskJob* job) {
  SpriteDrawState* s = State(job);
  if (!s) return {};
  const BgSize* size = job->AsDrawJob()->GetSizePtr();
  const float cx[4] = {s->corners[0].x, s->corners[1].x, s->corners[2].x, s->corners[3].x};
  const float cy[4] = {s->corners[0].y, s->corners[1].y, s->corners[2].y, s->corners[3].y};
  return FocusBoxOf(s->hasMatrix != 0, s->position.x, s->position.y, size ? size->width : 0,
                    size ? size->height : 0, cx, cy);
}

}  // namespace

// There is one entry per interface list entry, in the same order, so an index from the focus
// searches points straight into interfaceList_.
std::vector<FocusEntry> VeskRootJob::FocusTable() {
  std::vector<FocusEntry> table;
  table.reserve(interfaceList_.size());
  for (const JobListEntry& e : interfaceList_) {
    SpriteDrawState* s = State(e.job);
    FocusEntry f;
    f.flags = e.flags;
    f.visible = s && s->visible;
    f.blocked = s && s->widgetFlags != 0;
    f.navigable = Navigation(e.job) != nullptr;
    f.in_scope = InScope(e.job, modalScope_);
    f.transformed = s && s->hasMatrix;
    f.box = BoxOf(e.job);
    table.push_back(f);
  }
  return table;
}

VeskJob* VeskRootJob::SearchFocus(FocusDirection direction) {
  if (!focus_ || interfaceList_.empty()) return nullptr;
  int focus_index = -1;
  // There is no break, so a focus listed twice yields its last index, and an unlisted focus stays
  // at -1.
  for (std::size_t i = 0; i < interfaceList_.size(); ++i)
    if (interfaceList_[i].job == focus_) focus_index = static_cast<int>(i);
  int found = DirectionalFocusSearch(FocusTable(), BoxOf(focus_), focus_index, direction);
  return found < 0 ? nullptr : interfaceList_[found].job;
}

void VeskRootJob::InputPass() {
  IGMouse* mouse = mouse_.get();
  IGInput* input = input_.get();

  // Hover: the topmost visible, unblocked interface sprite under the mouse takes the focus in a
  // frame in which the mouse moved or went down, so that the first click on a screen that
  // opened under a still pointer reaches what it clicks.
  VeskJob* hit = nullptr;
  bool mouse_focused = false;
  if (mouse && !interfaceList_.empty()) {
    const platform::Point* mp = mouse->GetPosition();
    const BgPoint point{mp->x, mp->y};
    const BgPoint* p = &point;
    // The end of the list is the topmost sprite. Hidden sprites are skipped before the barrier
    // test, so a hidden barrier stops nothing. A mouse-stop sprite under the pointer ends the walk
    // without becoming the hit.
    for (auto it = interfaceList_.rbegin(); it != interfaceList_.rend(); ++it) {
      SpriteDrawState* s = State(it->job);
      if (!s || !s->visible) continue;
      if (it->flags & VESK_JOB_INPUT_BARRIER) break;
      if (!InScope(it->job, modalScope_) || s->widgetFlags != 0) continue;
      if (!it->job->AsDrawJob()->HitTest(p)) continue;
      if (it->flags & VESK_JOB_MOUSE_STOP) break;
      hit = it->job;
      if (mouse->HasMoved() || (mouse->GetButton(0) & kMousePressed)) {
        SetFocusJob(hit);
        mouse_focused = true;
      }
      break;
    }
  }

  // Keys.
  if (input && !mouse_focused) {
    // The repeat bit is set at the press and at each repeat, so a held arrow keeps moving the
    // focus at the repeat rate.
    auto triggered = [input](int code) { return (input->GetKeyState(code) & kKeyRepeat) != 0; };
    if (!focus_) {
      if (triggered(kInputLeft) || triggered(kInputRight) || triggered(kInputUp) || triggered(kInputDown)) {
        int c = InitialFocusCandidate(FocusTable(), viewRect_.left, viewRect_.top, viewRect_.right, viewRect_.bottom);
        if (c >= 0) SetFocusJob(interfaceList_[c].job);
      }
    } else if (const VeskKeyNavigation* n = Navigation(focus_)) {
      const struct {
        std::intptr_t target;
        int code;
        FocusDirection direction;
      } keys[] = {{n->left, kInputLeft, FocusDirection::LEFT},
                  {n->right, kInputRight, FocusDirection::RIGHT},
                  {n->up, kInputUp, FocusDirection::UP},
                  {n->down, kInputDown, FocusDirection::DOWN}};
      // Only the first triggered direction the focus defines is acted on, even when it yields no
      // target. Left therefore wins over right, up and down, and at most one move happens per
      // frame. For the target, kNavSearch searches the key's own direction, and kNavSearchDown
      // through kNavSearchLeft pick a direction by their distance below kNavSearchLeft. A positive
      // value is a job pointer, and any other value moves nothing.
      for (const auto& k : keys) {
        if (k.target == 0 || !triggered(k.code)) continue;
        VeskJob* target = nullptr;
        if (k.target == kNavSearch)
          target = SearchFocus(k.direction);
        else if (k.target <= kNavSearchLeft && k.target >= kNavSearchDown)
          target = SearchFocus(static_cast<FocusDirection>(kNavSearchLeft - k.target));
        else if (k.target > 0)
          target = reinterpret_cast<VeskJob*>(k.target);
        if (target) SetFocusJob(target);
        break;
      }
    } else if (!hit) {
      // A focus without key navigation is dropped once the pointer is over no eligible sprite, or
      // is over a mouse-stop one.
      SetFocusJob(nullptr);
    }
  }

  if (mouse && focus_ && !Navigation(focus_)) mouse->KeepCursorShown();

  // Dispatch, topmost first. A barrier above the focus takes the focus away.
  VeskJob* focus = focus_;
  // The focus is copied above because the loop may clear focus_. focus_passed turns true at the
  // focus itself, so only a barrier above it drops the focus.
  bool focus_passed = false;
  for (auto it = interfaceList_.rbegin(); it != interfaceList_.rend(); ++it) {
    SpriteDrawState* s = State(it->job);
    std::uint32_t flags = s ? static_cast<std::uint32_t>(s->widgetFlags) : 0;
    if (it->job == focus) focus_passed = true;
    if ((it->flags & VESK_JOB_INPUT_BARRIER) && !focus_passed) SetFocusJob(nullptr);
    // Bit 1 marks a job outside the modal scope. Such a job still gets ProcessInput and the mouse,
    // and gets the keyboard only if it has key navigation.
    if (modalScope_ && !InScope(it->job, modalScope_)) flags |= 1;
    if (IGUIJob* ui = AsUI(it->job)) ui->ProcessInput(flags, mouse, ui->GetKeyNavigation() ? input : nullptr);
  }
}

HRESULT VeskRootJob::SetFocusJob(VeskJob* job) {
  // While an input lock is held, every change, clearing included, is ignored and still returns 0.
  if (inputLock_) return 0;
  if (!job) {
    if (IGUIJob* old = AsUI(focus_)) old->OnFocusOut();
    focus_ = nullptr;
    return 0;
  }
  SpriteDrawState* s = State(job);
  // A refused job leaves the focus as it was. Setting the focused job again calls its OnFocusOut
  // and then its OnFocusIn.
  if (job->GetRoot() != this || !s || s->widgetFlags != 0 || !s->visible || !InScope(job, modalScope_))
    return E_FAIL;
  if (IGUIJob* old = AsUI(focus_)) old->OnFocusOut();
  focus_ = job;
  if (IGUIJob* ui = AsUI(job)) ui->OnFocusIn();
  return 0;
}

HRESULT VeskRootJob::SetModalScope(VeskJob* job) {
  modalScope_ = job;
  if (job && focus_ && !InScope(focus_, job)) SetFocusJob(nullptr);
  return 0;
}

HRESULT VeskRootJob::SetInputLock(VeskJob* job) {
  if (!job) {
    inputLock_ = nullptr;
    return 0;
  }
  // Locking the current holder again succeeds; locking any other job fails while the lock is held.
  if (inputLock_) return job == inputLock_ ? 0 : E_FAIL;
  // The focus is set first because SetFocusJob refuses changes once the lock is taken. If it
  // refuses this job, the lock is not taken either.
  SetFocusJob(job);
  if (focus_ != job) return E_FAIL;
  inputLock_ = job;
  return 0;
}

HRESULT VeskRootJob::SetInputDevices(IGMouse* mouse, IGInput* input) {
  mouse_ = ref_ptr<IGMouse>(mouse);
  input_ = ref_ptr<IGInput>(input);
  return 0;
}

HRESULT VeskRootJob::GetInputDevices(IGMouse** mouse, IGInput** input) {
  if (mouse && mouse_) mouse_.CopyTo(mouse);
  if (input && input_) input_.CopyTo(input);
  return 0;
}

void VeskRootJob::ForwardScreenRects() {
  auto rect = [](const BgRect& r) { return platform::Rect{r.left, r.top, r.right, r.bottom}; };
  if (mouse_) mouse_->SetScreenRects(rect(screenRect_), rect(viewRect_));
}
