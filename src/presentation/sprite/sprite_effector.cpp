/*
 * Runs an effector sprite. Its flag word is computed from enabled, paused, the redraw request and
 * the plug-in's type bits, and tells the root job whether it owns a layer and whether that layer
 * is redrawn. On entering a root it makes a screen-sized off-screen target when it has none. Each
 * frame the plug-in updates from the output picture, prepares from the off-screen one and draws
 * into the destination. MarkDirty fills the off-screen dirty set according to the type bits before
 * the plug-in's own marking, and EndLayer empties that set unless the type keeps it.
 */
#include "presentation/sprite/sprite_effector.h"

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/root_job.h"

namespace {

// The default plug-in: the root job draws the effector first in its own layer, so copying the
// enclosing layer's picture there puts the effector's descendants over what lies below them.
class DefaultPlugin final : public VeskUnknown<IGEffectorPlugin> {
 public:
  // 0xC001 is DRAWS, FOLLOW_BELOW and FIRST_FRAME: the whole area on the first frame, then what is
  // dirty below.
  std::uint32_t GetType() override { return 0xC001; }
  void Attach(VeskSpriteEffector*) override {}
  void Detach() override {}
  bool Update(IGBg*) override { return true; }
  void Prepare(IGBg*, IGBg*) override {}
  void Draw(IGBg* destination, const BgRect* dirty, IGBg* output) override {
    if (output != destination) destination->Blt(output, 0, 0, 255, nullptr, nullptr, dirty, BG_BLEND_NORMAL);
  }
};

}  // namespace

VeskSpriteEffector::VeskSpriteEffector() : plugin_(new DefaultPlugin()) {
  VeskSprite::SetFlags(VESK_JOB_SPRITE);
  area_.Reset();
  area_.computed = 1;
  area_.serial = NewSerial();
}

VeskSpriteEffector::~VeskSpriteEffector() = default;

std::uint32_t VeskSpriteEffector::GetFlags() {
  const std::uint32_t flags = PeekFlags();
  // Reading the flags uses up a redraw request, so one request covers a single frame.
  redraw_ = 0;
  return flags;
}

std::uint32_t VeskSpriteEffector::PeekFlags() {
  if (!enabled_) return VESK_JOB_SPRITE;
  std::uint32_t flags = VESK_JOB_LAYER_ON | VESK_JOB_LAYER | VESK_JOB_SPRITE;
  if (plugin_ && (plugin_->GetType() & VESK_EFFECTOR_DRAWS)) flags |= VESK_JOB_PAINTS;
  if (paused_ && !redraw_) flags |= VESK_JOB_SKIP_BELOW;
  return flags;
}

void VeskSpriteEffector::OnEnterRoot() {
  if (!offscreen_) {
    ref_ptr<IGDrawTarget> target;
    VeskRootJob* root = GetRoot();
    const BgSize* size = root ? root->GetScreenSize() : nullptr;
    if (SUCCEEDED(CreateByClassId(CLSID_VeskDrawTarget2D, target)) && target && size) {
      target->Resize(size);
      SetDrawTarget(target.get());
    }
  }
  if (plugin_) plugin_->Attach(this);
  drawCount_ = 0;
}

void VeskSpriteEffector::Update() {
  IGBg* output = OutputImage();
  // A false from the plug-in removes the effector from its parent.
  if (enabled_ && plugin_ && output && !plugin_->Update(output)) Detach();
}

void VeskSpriteEffector::OnLeaveRoot() {
  if (plugin_) plugin_->Detach();
}

void VeskSpriteEffector::PreDraw() {
  IGBg* output = OutputImage();
  if (plugin_ && output && offscreen_) plugin_->Prepare(offscreen_->GetImage(), output);
}

void VeskSpriteEffector::Draw(IGBg* destination, SpriteDrawState*, const BgRect* dirty) {
  IGBg* output = OutputImage();
  if (plugin_ && output) plugin_->Draw(destination, dirty, output);
}

HRESULT VeskSpriteEffector::SetDrawTarget(IGDrawTarget* target) {
  offscreen_ = ref_ptr<IGDrawTarget>(target);
  area_.target = target;
  area_.position = Vec3f{0, 0, 0};
  area_.size = target ? *target->GetSize() : BgSize{0, 0};
  area_.serial = NewSerial();
  return S_OK;
}

HRESULT VeskSpriteEffector::SetEnabled(std::uint8_t enabled) {
  enabled_ = enabled;
  return S_OK;
}

HRESULT VeskSpriteEffector::SetPaused(std::uint8_t paused) {
  // Only the step from running to paused asks for a redraw, so the last picture is rendered once
  // before it freezes.
  if (!paused_ && paused == 1) redraw_ = 1;
  paused_ = paused;
  return S_OK;
}

HRESULT VeskSpriteEffector::RequestRedraw() {
  redraw_ = 1;
  return S_OK;
}

HRESULT VeskSpriteEffector::SetPlugin(IGEffectorPlugin* plugin) {
  plugin_ = ref_ptr<IGEffectorPlugin>(plugin);
  return S_OK;
}

void VeskSpriteEffector::MarkDirty(IGMultiRects* below) {
  if (!plugin_ || !offscreen_) return;
  const std::uint32_t type = plugin_->GetType();
  IGMultiRects* mine = offscreen_->GetDirtyRects();
  if (type & VESK_EFFECTOR_FIRST_FRAME) {
    // drawCount_ counts PostDraw calls and restarts at 0 on each OnEnterRoot.
    if (drawCount_ == 0)
      mine->AddRect(nullptr);
    else if (drawCount_ == 1)
      mine->Reset();
  }
  if (type & VESK_EFFECTOR_REDRAW_ALL) mine->AddRect(nullptr);
  if ((type & VESK_EFFECTOR_FOLLOW_BELOW) && below) mine->AddRects(below);
  plugin_->MarkDirty(mine, below);
}

void VeskSpriteEffector::EndLayer() {
  if (plugin_ && offscreen_ && !(plugin_->GetType() & VESK_EFFECTOR_KEEP_DIRTY))
    offscreen_->GetDirtyRects()->Reset();
}
