/*
 * Implements the layer's cross fade and its placement. SetContent either swaps the content at once
 * or starts a fade: it attaches the incoming sprite as a second child and restarts the fade clock.
 * Update, run each frame, eases both opacities from that clock until IsFading turns false, and
 * then FinishFade promotes the incoming content. Entering or leaving the tree ends any fade first,
 * and on leaving, the content's removal is carried out later by ClearRoot.
 */
#include "stage/sc_layer.h"

#include <algorithm>

#include "presentation/sprite/easing.h"
#include "presentation/sprite/sprite_matrix.h"

VeskScLayer::VeskScLayer() { SetFlags(VESK_JOB_SPRITE); }

HRESULT VeskScLayer::SetContent(VeskSprite* sprite, std::int32_t ms) {
  // A running fade is completed first, so the comparison below sees the promoted content. In the
  // tests, a fade to b that is interrupted by c makes b current at its target opacity before c
  // starts.
  FinishFade();
  // Returns before fadeTime_ changes, so asking for the current content again never starts a fade.
  if (sprite == current_.get()) return S_OK;
  fadeTime_ = ms;
  if (ms != 0) {
    fadeClock_.Set(0, 0);
    incoming_ = ref_ptr<VeskSprite>(sprite);
    // Added after the current content, so it draws over it throughout the fade.
    if (sprite) AddChild(sprite, 0);
    fading_ = true;
  } else {
    if (current_) current_->Detach();
    current_ = ref_ptr<VeskSprite>(sprite);
    if (sprite) AddChild(sprite, 0);
  }
  // These are the fade's endpoints: the outgoing content falls from its opacity at the switch, and
  // the incoming one rises to the opacity it was handed with (0 when nothing is incoming).
  currentStart_ = current_ ? current_->GetAlpha() : 0;
  incomingTarget_ = incoming_ ? incoming_->GetAlpha() : 0;
  return S_OK;
}

void VeskScLayer::FinishFade() {
  if (!fading_) return;
  // Moving the clock to the fade time makes IsFading false even when the fade is cut short.
  fadeClock_.Set(fadeTime_, 0);
  if (current_) {
    current_->Detach();
    current_.Reset();
  }
  if (incoming_) {
    current_ = std::move(incoming_);
    incoming_.Reset();
    // A fade cut short may have left the content partly transparent, so the target is set
    // outright.
    current_->SetAlpha(incomingTarget_);
  }
  fadeTime_ = 0;
  fading_ = false;
}

bool VeskScLayer::IsFading() { return fadeClock_.GetTime() < fadeTime_; }

HRESULT VeskScLayer::ApplyPlaneInfo(const PlaneInfo& info) {
  plane_ = info;
  if (!current_) return S_OK;
  std::int32_t w = 0, h = 0;
  current_->GetSize(&w, &h);
  // Wrapping, as the placement arithmetic of 32-bit data does; never undefined.
  const std::int32_t y = static_cast<std::int32_t>(static_cast<std::uint32_t>(info.y) - static_cast<std::uint32_t>(h) + 600u);
  current_->SetPosition(info.x, y, 0);
  // Only the low byte is used, so alpha 0x1C0 becomes 0xC0.
  current_->SetAlpha(static_cast<std::uint8_t>(info.alpha & 0xFF));
  if (info.zoomX != 4096 || info.zoomY != 4096) {
    VeskSpriteMatrix scale;
    // Example: zoomX 8192 gives a scale of 2.0.
    scale.SetScale(static_cast<float>(info.zoomX) / 4096.0f, static_cast<float>(info.zoomY) / 4096.0f);
    scale.Apply(current_.get());
  }
  return S_OK;
}

void VeskScLayer::Update() {
  if (!IsFading()) {
    // Also called on frames with no fade; it returns at once when fading_ is false.
    FinishFade();
    return;
  }
  const std::int32_t T = fadeTime_, t = fadeClock_.GetTime();
  // For T = 1000, in is 900; the min below holds the scaled value at the target, which the layer
  // test expects from about 533 ms on.
  const std::int32_t in = static_cast<std::int32_t>(T * 0.9);
  if (incoming_) {
    if (t >= 0 && t < in) {
      const std::int32_t eased = static_cast<std::int32_t>(EaseInt(1, in, t, 0, incomingTarget_) * 1.2);
      incoming_->SetAlpha(static_cast<std::uint8_t>(std::min<std::int32_t>(incomingTarget_, eased)));
    } else if (t >= in) {
      incoming_->SetAlpha(incomingTarget_);
    }
  }
  // For T = 1000 the outgoing content holds until 300 ms, falls until 800 ms and is at 0 after
  // that.
  const std::int32_t s = static_cast<std::int32_t>(T * 0.3), L = static_cast<std::int32_t>(T * 0.5);
  if (current_ && t >= s) {
    if (t < s + L)
      current_->SetAlpha(static_cast<std::uint8_t>(std::min<std::int32_t>(currentStart_, EaseInt(3, L, t - s, currentStart_, 0))));
    else
      current_->SetAlpha(0);
  }
}

void VeskScLayer::OnEnterRoot() {
  FinishFade();
  // Puts back the content that OnLeaveRoot detached.
  if (current_ && !current_->HasParent()) AddChild(current_.get(), 0);
}

void VeskScLayer::OnLeaveRoot() {
  FinishFade();
  if (!current_) return;
  // Still under the root here, so the removal is only recorded; were it left pending, it would
  // run after the layer came back and take the content it had just re-attached.
  current_->Detach();
  contentLeaving_ = true;
}

void VeskScLayer::ClearRoot() {
  VeskSprite::ClearRoot();
  if (!contentLeaving_) return;
  contentLeaving_ = false;
  // Applies the removal that was recorded in OnLeaveRoot.
  Run();  // off the tree: settles the child set without an update
}
