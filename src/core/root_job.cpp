/*
 * Drives VeskRootJob's frame. FramePass clears the lists, and CollectVisitor walks the tree in
 * pre-order. It records each job's flags once, builds the draw list and the interface list, and
 * splits the draw list into segments at each layer owner. DirtyPass then updates the draw states
 * and adds each changed sprite's old and new areas to its target's dirty rectangles. DrawPass
 * clears and redraws those rectangles segment by segment, leaving out sprites under an opaque
 * cover that FindCovers reports in covers_. Last it fills frameRects_ from passRects_, which
 * DirtyPass reset, so the three passes must run in this order.
 */
#include "core/root_job.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/class_ids.h"
#include "core/interface_mng.h"

namespace {

// Cell size of the rectangle grids set up in ResizeScreen.
constexpr BgSize kDirtyCell{16, 32};

bool OpensLayer(std::uint32_t f) {
  // Both flags must be set; either one alone opens no layer.
  return (f & (VESK_JOB_LAYER_ON | VESK_JOB_LAYER)) == (VESK_JOB_LAYER_ON | VESK_JOB_LAYER);
}

ref_ptr<IGMultiRects> NewRects() {
  ref_ptr<IGMultiRects> r;
  // A null from MakeMultiRects gives an empty handle, which callers test before use
  // (ResizeScreen's grid loop does).
  if (IGMultiRects* p = MakeMultiRects()) r = ref_ptr<IGMultiRects>(p);
  return r;
}

}  // namespace

VeskRootJob::VeskRootJob() {
  drawList_.reserve(100000);
  interfaceList_.reserve(10000);
  segments_.reserve(100);
  prevSegments_.reserve(100);
  collect_ = MakeVisitor(&VeskRootJob::CollectVisitor);
  const char* whole = std::getenv("VESK_REDRAW_WHOLE");
  // On for any non-empty value but "0": "1" turns it on, while an empty value or "0" leaves it
  // off.
  wholeEveryPass_ = whole && *whole && std::strcmp(whole, "0") != 0;
}

VeskRootJob::~VeskRootJob() { FlushPass(); }

HRESULT VeskRootJob::FramePass() {
  drawList_.clear();
  interfaceList_.clear();
  path_.clear();
  prevSegments_ = segments_;
  segments_.clear();
  WalkPreOrder(this, collect_.get());
  if (renderEnabled_ && drawTarget_) {
    const std::int32_t mode = drawTarget_->GetRenderMode();
    // Modes 1 and 2 both track dirty areas and take input, but only mode 1 draws.
    if (mode == 1 || mode == 2) DirtyPass();
    InputPass();
    if (mode == 1) {
      // Redrawn whole only where a dirty pass would draw, so both present the same frames.
      bool draws = false;
      if (wholeEveryPass_) {
        // Without segments only the draw target decides; otherwise any segment that is not skipped
        // and has a target with dirty rectangles. If none draws, drawingWhole_ stays false.
        if (segments_.empty()) draws = drawTarget_->GetDirtyRects()->GetCount() > 0;
        for (RenderSegment& s : segments_)
          draws = draws || (!s.skip && s.target && s.target->GetDirtyRects()->GetCount() > 0);
        if (draws) MarkWhole();
      }
      drawingWhole_ = draws;
      DrawPass();
      drawingWhole_ = false;
    }
  }
  return 0;
}

void VeskRootJob::MarkWhole() {
  // A null rectangle marks the whole target dirty.
  if (segments_.empty() && drawTarget_) drawTarget_->GetDirtyRects()->AddRect(nullptr);
  for (RenderSegment& s : segments_)
    if (!s.skip && s.target) s.target->GetDirtyRects()->AddRect(nullptr);
}

void VeskRootJob::RedrawWhole() {
  if (!renderEnabled_ || !drawTarget_ || drawTarget_->GetRenderMode() != 1) return;
  MarkWhole();
  drawingWhole_ = true;
  DrawPass();
  drawingWhole_ = false;
}

void VeskRootJob::CollectVisitor(VeskJob* x) {
  const std::uint32_t f = x->GetFlags();
  // Visits come in tree order, so the parent lies on the path unless an update moved the job.
  VeskJob* p = x->GetParent();
  while (!path_.empty() && path_.back().job != p) path_.pop_back();
  // The root-level job gets 0; otherwise the flags recorded on the path are preferred, so a flag
  // word is not read twice in a pass.
  const std::uint32_t pf = !p ? 0 : !path_.empty() ? path_.back().flags : p->GetFlags();
  path_.push_back(JobListEntry{x, f, pf});
  if ((f & VESK_JOB_SPRITE) && x->AsDrawJob()) {
    drawList_.push_back(JobListEntry{x, f, pf});
    const auto e = static_cast<std::int32_t>(drawList_.size() - 1);
    bool opened = false;
    if (segments_.empty()) {
      // The first sprite opens the first segment, which draws into the draw target and has no
      // owner.
      segments_.push_back(RenderSegment{nullptr, e, e, false, drawTarget_});
      opened = true;
    }
    IGLayerOwner* owner = OpensLayer(f) ? x->AsDrawJob()->GetLayerOwner() : nullptr;
    if (owner) {
      // When the first sprite itself owns a layer, the first segment holds no entry: e.g. the
      // owner at index 0 gives [{null,-1,-1}, {owner,0,0}].
      if (opened) segments_.back().first = segments_.back().last = -1;
      // A layer's output goes to the target of the segment below it.
      owner->SetOutputTarget(segments_.back().target.get());
      ref_ptr<IGDrawTarget> layer(owner->GetOffscreenTarget());
      if (f & VESK_JOB_SKIP_BELOW)
        for (auto& s : segments_) s.skip = true;
      segments_.push_back(RenderSegment{x->AsDrawJob(), e, -1, false, std::move(layer)});
    }
    // Extends the current segment to this sprite; a new owner's segment starts and ends at itself
    // until later sprites join.
    segments_.back().last = e;
  }
  if (f & VESK_JOB_UI) interfaceList_.push_back(JobListEntry{x, f});
  // Run follows the recording, so the entries hold the flags from before this update.
  x->Run();
}

void VeskRootJob::DirtyPass() {
  // passRects_ starts empty each pass; DrawPass adds what it presents.
  if (passRects_) passRects_->Reset();
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    RenderSegment& s = segments_[i];
    if (s.skip) continue;
    if (i > 0) {
      RenderSegment& below = segments_[i - 1];
      IGMultiRects* rects =
          below.skip || !below.target ? nullptr : below.target->GetDirtyRects();
      // The layer owner learns which areas below it changed; null when the segment below is
      // skipped or has no target.
      s.owner->GetLayerOwner()->MarkDirty(rects);
    }
    if (s.first < 0) continue;
    for (std::int32_t k = s.first; k <= s.last; ++k) {
      const JobListEntry& entry = drawList_[k];
      IGDrawJob* x = entry.job->AsDrawJob();
      VeskJob* p = x->GetParent();
      // The parent's draw state is passed only if the parent was a sprite when it was collected.
      const SpriteDrawState* parent = p && (entry.parentFlags & VESK_JOB_SPRITE) && p->AsDrawJob()
                                          ? p->AsDrawJob()->GetDrawState()
                                          : nullptr;
      const bool changed = x->UpdateDrawState(parent, s.target.get());
      if (!changed || !(entry.flags & VESK_JOB_PAINTS)) continue;
      // The old area is repainted where the sprite left and the new one where it arrived, each in
      // the target its state names.
      for (const SpriteDrawState* st : {x->GetDrawState(), x->GetPrevDrawState()})
        if (st->target) st->target->GetDirtyRects()->AddDrawState(st);
    }
  }
}

void VeskRootJob::DrawPass() {
  IGDrawTarget* screen = drawTarget_.get();
  // With no sprite, only the draw target's dirty areas are cleared and presented.
  if (segments_.empty()) {
    IGMultiRects* rects = screen->GetDirtyRects();
    const std::int32_t n = rects->GetCount();
    if (n > 0) {
      const BgRect* r = rects->GetRects();
      if (clear_)
        for (std::int32_t j = 0; j < n; ++j) screen->Clear(&r[j]);
      if (passRects_) passRects_->AddRects(rects);
      // Cleared and presented once: not again every pass until a sprite appears.
      rects->Reset();
    }
  }
  const std::size_t k = segments_.size();
  for (std::size_t i = 0; i < k; ++i) {
    RenderSegment& s = segments_[i];
    IGDrawTarget* t = s.target.get();
    IGMultiRects* rects = t ? t->GetDirtyRects() : nullptr;
    const std::int32_t n = rects ? rects->GetCount() : 0;
    // Skipped or clean segments still get a PreDraw/PostDraw pair for each painting sprite, with
    // no Draw between.
    if (n == 0 || s.skip) {
      if (s.first >= 0)
        for (std::int32_t e = s.first; e <= s.last; ++e) {
          if (!(drawList_[e].flags & VESK_JOB_PAINTS)) continue;
          IGDrawJob* x = drawList_[e].job->AsDrawJob();
          x->PreDraw();
          x->PostDraw();
        }
      continue;
    }
    const BgRect* r = rects->GetRects();
    FindCovers(s, r, n);
    // Only the first segment (the draw target) is cleared, and only where no opaque sprite covers
    // the rectangle.
    if (i == 0 && clear_)
      for (std::int32_t j = 0; j < n; ++j)
        if (covers_[j] < 0) t->Clear(&r[j]);
    IGBg* image = t->GetImage();
    if (s.first >= 0)
      for (std::int32_t e = s.first; e <= s.last; ++e) {
        if (!(drawList_[e].flags & VESK_JOB_PAINTS)) continue;
        IGDrawJob* x = drawList_[e].job->AsDrawJob();
        SpriteDrawState* st = x->GetDrawState();
        // A layer's owner is drawn everywhere: an effect plug-in may paint beyond the rectangle.
        const bool owner = x == s.owner;
        x->PreDraw();
        if (st->visible)
          for (std::int32_t j = 0; j < n; ++j)
            if (e >= covers_[j] || owner) x->Draw(image, st, &r[j]);
        x->PostDraw();
      }
    // Only the last segment's rectangles are kept, since its target is the one
    // GetCurrentDrawTarget shows.
    if (i == k - 1 && passRects_) passRects_->AddRects(rects);
    // The first segment's rectangles are reset here; a layer's are handled by its owner's
    // EndLayer.
    if (i == 0)
      rects->Reset();
    else
      s.owner->GetLayerOwner()->EndLayer();
  }
  if (frameRects_) {
    frameRects_->Reset();
    // Both outputs keep what they were given: an area is presented once, in the pass that drew
    // it. A picture shown from another target than the last pass's (a layer over the screen
    // opened or closed) is new everywhere, whatever its target drew this pass.
    if (passRects_) frameRects_->AddRects(passRects_.get());
    // When the shown target differs from the last pass's, the whole frame is marked and the new
    // target remembered.
    if (IGDrawTarget* shown = GetCurrentDrawTarget(); shown != shownTarget_.get()) {
      frameRects_->AddRect(nullptr);
      shownTarget_ = ref_ptr<IGDrawTarget>(shown);
    }
  }
}

void VeskRootJob::FindCovers(const RenderSegment& s, const BgRect* r, std::int32_t n) {
  covers_.assign(static_cast<std::size_t>(n), -1);
  // With drawingWhole_ every entry stays -1, so no sprite is left out.
  if (drawingWhole_) return;
  std::int32_t open = n;
  // From the topmost sprite down, stopping once every rectangle has a cover; open counts the
  // rectangles still uncovered.
  for (std::int32_t e = s.last; s.first >= 0 && e >= s.first && open > 0; --e) {
    if (!(drawList_[e].flags & VESK_JOB_PAINTS)) continue;
    IGDrawJob* x = drawList_[e].job->AsDrawJob();
    const SpriteDrawState* st = x->GetDrawState();
    BgRect area;
    if (!st->visible || !x->GetOpaqueArea(st, &area)) continue;
    for (std::int32_t j = 0; j < n; ++j)
      if (covers_[j] < 0 && area.left <= r[j].left && area.top <= r[j].top && r[j].right <= area.right &&
          r[j].bottom <= area.bottom) {
        covers_[j] = e;
        --open;
      }
  }
}

HRESULT VeskRootJob::ResizeScreen(const BgSize* size) {
  const HRESULT hr = CreateByClassId(CLSID_VeskDrawTarget2D, drawTarget_);
  // A success that leaves the handle empty still fails, with E_FAIL.
  if (FAILED(hr) || !drawTarget_) {
    drawTarget_ = ref_ptr<IGDrawTarget>();
    return FAILED(hr) ? hr : E_FAIL;
  }
  drawTarget_->Resize(size);
  // A new target starts wholly dirty.
  drawTarget_->GetDirtyRects()->AddRect(nullptr);
  frameRects_ = NewRects();
  passRects_ = NewRects();
  const BgSize* s = drawTarget_->GetSize();
  const BgRect bounds{0, 0, s->width, s->height};
  // Both sets are gridded over the whole screen, from (0,0) to its size.
  for (auto* r : {&frameRects_, &passRects_})
    if (*r) (*r)->SetGrid(&bounds, &kDirtyCell);
  return 0;
}

const BgSize* VeskRootJob::GetScreenSize() {
  return drawTarget_ ? drawTarget_->GetSize() : nullptr;
}

HRESULT VeskRootJob::SetDrawTarget(IGDrawTarget* target, bool clear) {
  clear_ = clear;
  // Only a different target is marked wholly dirty; the same one keeps its dirty areas. A null
  // target empties the handle.
  if (target && target != drawTarget_.get()) target->GetDirtyRects()->AddRect(nullptr);
  drawTarget_ = ref_ptr<IGDrawTarget>(target);
  return 0;
}

HRESULT VeskRootJob::FlushPass() {
  const bool was = IsRenderEnabled();
  SetRenderEnabled(false);
  // The first pass settles the tree; after the children detach, the second lets them leave.
  // Rendering is off, so neither pass draws.
  FramePass();
  VeskJobEnum* e = BeginChildren();
  while (VeskJob* child = NextChild(e)) child->Detach();
  EndChildren(e);
  FramePass();
  SetRenderEnabled(was);
  return 0;
}

HRESULT VeskRootJob::SetScreenRects(const BgRect* screen, const BgRect* view) {
  // A null argument keeps the stored rectangle unchanged.
  if (screen) screenRect_ = *screen;
  if (view) viewRect_ = *view;
  ForwardScreenRects();
  return 0;
}

HRESULT VeskRootJob::GetScreenRects(BgRect* screen, BgRect* view) {
  if (screen) *screen = screenRect_;
  if (view) *view = viewRect_;
  return 0;
}

IGDrawTarget* VeskRootJob::GetCurrentDrawTarget() {
  if (!segments_.empty() && segments_.back().target) return segments_.back().target.get();
  return drawTarget_.get();
}

void VeskRootJob::ForgetJob(VeskJob* job) {
  // These are non-owning pointers, cleared so none points to a job that left the tree.
  if (focus_ == job) focus_ = nullptr;
  if (inputLock_ == job) inputLock_ = nullptr;
  if (modalScope_ == job) modalScope_ = nullptr;
}
