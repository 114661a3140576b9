/*
 * Implements the slider by storing each axis's position as a ratio from 0 to 1 and deriving
 * everything else from it. NormaliseRatios clamps and snaps both ratios, places the thumb
 * rectangle and recomputes the values; SetValue and every ProcessInput frame end in it.
 * ProcessInput rebuilds the state word each frame, begins, follows, ends or cancels a mouse or key
 * drag while holding the root's input lock, then fires the hooks. Update later moves the thumb
 * sprite to the rectangle computed there.
 */
#include "presentation/widget/slider.h"

#include <algorithm>
#include <cmath>

#include "core/input.h"
#include "core/mouse.h"
#include "core/root_job.h"

namespace {

// Virtual keys read during a key drag: the mouse buttons cancel, Shift moves further.
constexpr int kVkLeftButton = 1, kVkRightButton = 2, kVkMiddleButton = 4, kVkShift = 0x10;

// std::round rounds halves away from zero: 33.5 gives 34 and -0.5 gives -1.
std::int32_t RoundHalfAway(float v) { return static_cast<std::int32_t>(std::round(v)); }

}  // namespace

VeskBasicSlider::VeskBasicSlider(VeskSpriteParts* track, VeskSpriteParts* thumb, bool page) {
  SetParts(track, thumb, page);
}

HRESULT VeskBasicSlider::SetParts(VeskSpriteParts* track, VeskSpriteParts* thumb, bool page) {
  // Old parts are detached before their references drop, so a replaced look no longer draws under
  // the slider.
  for (auto* old : {&track_, &thumb_}) {
    if (*old && (*old)->HasParent()) (*old)->Detach();
    *old = ref_ptr<VeskSpriteParts>();
  }
  if (track) {
    track_ = ref_ptr<VeskSpriteParts>(track);
    AddChild(track, 0);
  }
  if (thumb) {
    thumb_ = ref_ptr<VeskSpriteParts>(thumb);
  } else {
    // With no thumb given, a 1 x 1 part keeps thumb_ non-null and gives placement a thumb size.
    thumb_ = ref_ptr<VeskSpriteParts>(new VeskSpriteParts());
    thumb_->SetSize(1, 1);
  }
  AddChild(thumb_.get(), 1);
  // Thumb placement uses this size, and SetParts is the only place that reads it.
  thumb_->GetSize(&thumbSize_.width, &thumbSize_.height);
  // Calls the base sprite directly, because this class's SetSizeFromPoint goes through SetSize,
  // which returns early once a track is set.
  if (track_) VeskSprite::SetSizeFromPoint(track_->GetSizePtr());
  page_ = page;
  return SetTrackRect(nullptr);
}

HRESULT VeskBasicSlider::SetTrackRect(const BgRect* rect) {
  const BgSize* size = GetSizePtr();
  trackRect_ = rect ? *rect : BgRect{0, 0, size->width, size->height};
  return 0;
}

void VeskBasicSlider::SetSize(std::int32_t width, std::int32_t height) {
  if (track_) return;
  VeskSprite::SetSize(width, height);
  // The track follows the new size and replaces any rectangle given earlier to SetTrackRect.
  trackRect_ = BgRect{0, 0, width, height};
}

void VeskBasicSlider::SetRange(Axis& a, float minimum, float maximum, float step) {
  a.minimum = minimum;
  a.maximum = maximum;
  a.step = step;
  // A reversed range such as 100..0 is active; only an empty one is not.
  a.active = minimum != maximum;
}

HRESULT VeskBasicSlider::SetRangeX(std::int32_t minimum, std::int32_t maximum, std::int32_t step) {
  SetRange(x_, static_cast<float>(minimum), static_cast<float>(maximum), static_cast<float>(step ? step : 1));
  return 0;
}

HRESULT VeskBasicSlider::SetRangeY(std::int32_t minimum, std::int32_t maximum, std::int32_t step) {
  SetRange(y_, static_cast<float>(minimum), static_cast<float>(maximum), static_cast<float>(step ? step : 1));
  return 0;
}

HRESULT VeskBasicSlider::SetFloatRangeX(float minimum, float maximum, float step) {
  SetRange(x_, minimum, maximum, step);
  return 0;
}

HRESULT VeskBasicSlider::SetFloatRangeY(float minimum, float maximum, float step) {
  SetRange(y_, minimum, maximum, step);
  return 0;
}

// Snaps from the lower end of the range, so a reversed range snaps the same way. For 0..100 step
// 10, 44 leaves remainder 4 and gives 40, while 45 leaves 5, which is not below half, and gives
// 50.
float VeskBasicSlider::Snap(const Axis& a, float v) {
  if (a.step == 0) return v;
  const float lo = std::min(a.minimum, a.maximum), hi = std::max(a.minimum, a.maximum);
  if (v <= lo) return lo;
  if (v >= hi) return hi;
  float d = v - lo;
  const float r = std::fmod(d, a.step);
  d = r < a.step * 0.5f ? d - r : d + (a.step - r);
  // Rounding up can pass the end when the span is not a whole number of steps: for 0..95 step 10,
  // 93 rounds to 100 and is clamped to 95.
  return std::clamp(lo + d, lo, hi);
}

HRESULT VeskBasicSlider::SetValue(const Axis& a, float& ratio, float value) {
  // An empty range keeps ratio 0, which holds the value at its start: the test range 5..5 stays at
  // 5 when set to 9.
  ratio = a.minimum == a.maximum ? 0 : (Snap(a, value) - a.minimum) / (a.maximum - a.minimum);
  NormaliseRatios();
  return 0;
}

std::int32_t VeskBasicSlider::GetValueXRounded() const { return RoundHalfAway(GetValueX()); }

void VeskBasicSlider::NormaliseRatios() {
  for (auto [ratio, axis] : {std::pair{&ratioX_, &x_}, std::pair{&ratioY_, &y_}}) {
    // A NaN ratio (from a NaN value) clamps to 0 like any other value outside the range.
    *ratio = *ratio >= 0 ? std::min(*ratio, 1.0f) : 0.0f;
    // Ratios set by dragging are snapped here as well. For 0..100 step 1, ratio 0.503 gives 50.3,
    // snaps to 50 and becomes 0.5.
    const float span = axis->maximum - axis->minimum;
    *ratio = span == 0 ? 0 : (Snap(*axis, axis->minimum + *ratio * span) - axis->minimum) / span;
  }
  // The thumb's near edge along an axis: at 0 when the axis is inactive.
  auto place = [](bool active, std::int32_t from, std::int32_t to, std::int32_t thumb, float ratio) {
    // Travel is the track length less the thumb. For a 200 track and a 20 thumb at ratio 0.5 the
    // edge is round(180 * 0.5) = 90; at ratio 0.47 it is round(84.6) = 85.
    return active ? from + RoundHalfAway(static_cast<float>(to - from - thumb) * ratio) : 0;
  };
  const BgRect& t = trackRect_;
  thumbRect_.left = place(x_.active, t.left, t.right, thumbSize_.width, ratioX_);
  thumbRect_.right = thumbRect_.left + thumbSize_.width;
  thumbRect_.top = place(y_.active, t.top, t.bottom, thumbSize_.height, ratioY_);
  thumbRect_.bottom = thumbRect_.top + thumbSize_.height;
  // Values come from the snapped ratios, so they lie on a step.
  x_.value = x_.minimum + ratioX_ * (x_.maximum - x_.minimum);
  y_.value = y_.minimum + ratioY_ * (y_.maximum - y_.minimum);
}

// Maps the thumb's near-edge coordinate to a ratio over its travel; NormaliseRatios clamps results
// outside 0..1. On a 200 track with a 20 thumb, p = 90 gives 0.5.
float VeskBasicSlider::RatioOf(float p, bool vertical) const {
  const float start = static_cast<float>(vertical ? trackRect_.top : trackRect_.left);
  const float length = static_cast<float>(vertical ? trackRect_.bottom - thumbSize_.height - trackRect_.top
                                                   : trackRect_.right - thumbSize_.width - trackRect_.left);
  return length == 0 ? start : (p - start) / length;
}

HRESULT VeskBasicSlider::StepBy(std::int32_t direction, std::int32_t steps, std::int32_t pages) {
  // Directions follow a numeric keypad: 8 up, 2 down, 4 left, 6 right.
  const bool vertical = direction == 8 || direction == 2;
  if (!vertical && direction != 4 && direction != 6) return 0;
  const Axis& a = vertical ? y_ : x_;
  const float amount = static_cast<float>(steps) * a.step + static_cast<float>(pages) * a.page;
  // Left and up lower the value of a rising range and raise that of a falling one.
  const bool back = direction == 4 || direction == 8;
  // For the range 100..0, left gives sign +1, so 50 stepped left by 3 becomes 53.
  const float sign = (a.maximum > a.minimum) == back ? -1.0f : 1.0f;
  const float value = a.value + sign * amount;
  return vertical ? SetValueY(value) : SetValueX(value);
}

void VeskBasicSlider::BeginDrag(bool byMouse) {
  // The ratios at the start of the drag are kept so that a cancel can restore them.
  savedX_ = ratioX_;
  savedY_ = ratioY_;
  dragging_ = true;
  byMouse_ = byMouse;
  // The lock is held for the whole drag; EndDrag, CancelDrag and OnLeaveRoot release it.
  if (VeskRootJob* root = GetRoot()) root->SetInputLock(this);
  state_ |= VESK_SLIDER_DRAG_BEGAN | (byMouse ? std::uint32_t{VESK_SLIDER_MOUSE_DRAG} : 0u);
}

void VeskBasicSlider::EndDrag() {
  if (VeskRootJob* root = GetRoot()) root->SetInputLock(nullptr);
  state_ |= VESK_SLIDER_DRAG_ENDED;
  dragging_ = false;
}

void VeskBasicSlider::CancelDrag() {
  if (VeskRootJob* root = GetRoot()) root->SetInputLock(nullptr);
  dragging_ = false;
  // The restored ratio is compared with the frame's starting ratio, so a cancel after movement
  // still reports a change.
  ratioX_ = savedX_;
  ratioY_ = savedY_;
  state_ |= VESK_SLIDER_DRAG_ENDED | VESK_SLIDER_DRAG_CANCELLED;
}

void VeskBasicSlider::FollowPointer(std::int32_t lx, std::int32_t ly) {
  // Subtracting half the thumb centres it under the pointer: local x 100 with a 20 thumb gives
  // edge 90, ratio 0.5.
  ratioX_ = RatioOf(static_cast<float>(lx - thumbSize_.width / 2), false);
  ratioY_ = RatioOf(static_cast<float>(ly - thumbSize_.height / 2), true);
}

void VeskBasicSlider::DragByKeys(IGInput* input) {
  if (input->GetKeyState(kInputConfirm) & kKeyPressed) {
    EndDrag();
    return;
  }
  // The cancel key in any state, or a fresh press of a mouse button, abandons the key drag.
  if (input->GetKeyState(kInputCancel) != 0 || (input->GetKeyState(kVkLeftButton) & kKeyPressed) ||
      (input->GetKeyState(kVkMiddleButton) & kKeyPressed) || (input->GetKeyState(kVkRightButton) & kKeyPressed)) {
    CancelDrag();
    return;
  }
  std::int32_t steps = 1, pages = 0;
  if (input->GetKeyState(kVkShift) & kKeyDown) {
    // With Shift, a paging slider moves one page; otherwise it moves five steps, so 10 becomes 15
    // on a 0..100 step 1 range.
    steps = page_ ? 0 : 5;
    pages = page_ ? 1 : 0;
  }
  const std::pair<int, std::int32_t> keys[] = {{kInputLeft, 4}, {kInputRight, 6}, {kInputUp, 8}, {kInputDown, 2}};
  for (auto [code, direction] : keys)
    if (input->GetKeyState(code) & kKeyRepeat) StepBy(direction, steps, pages);
}

bool VeskBasicSlider::ProcessInput(std::uint32_t, IGMouse* mouse, IGInput* input) {
  const float oldX = ratioX_, oldY = ratioY_;
  // The state word reports only this frame; the previous word is kept to detect focus changes.
  prev_ = state_;
  state_ = 0;
  const bool focused = HasFocus();
  if (focused) {
    state_ |= VESK_SLIDER_FOCUSED;
    Vec3f local{0, 0, 0};
    bool hasLocal = false;
    if (mouse) {
      const platform::Point* p = mouse->GetPosition();
      const Vec3f screen{static_cast<float>(p->x), static_cast<float>(p->y), 0};
      hasLocal = ScreenToLocal(&local, &screen) != nullptr;
    }
    // Without a mouse or a local point these stay 0, so the click test below also checks hasLocal.
    const std::int32_t lx = static_cast<std::int32_t>(local.x), ly = static_cast<std::int32_t>(local.y);
    if (!dragging_) {
      const BgSize* size = GetSizePtr();
      const std::uint32_t button = mouse ? mouse->GetButton(0) : 0;
      if (hasLocal && lx >= 0 && lx < size->width && ly >= 0 && ly < size->height && (button & kMousePressed)) {
        BeginDrag(true);
        // No later frame brings the release of a press that ended in this one: the click places
        // the thumb and lets the input go at once.
        if (ReleasedThisFrame(button)) {
          FollowPointer(lx, ly);
          EndDrag();
        }
      } else if (input && (input->GetKeyState(kInputConfirm) & kKeyPressed)) {
        // The confirm key starts a key drag; its arrow keys take effect from the next frame.
        BeginDrag(false);
      }
    } else if (byMouse_) {
      state_ |= VESK_SLIDER_DRAGGING | VESK_SLIDER_MOUSE_DRAG;
      if (!mouse) {
        CancelDrag();
      } else {
        const std::uint32_t button = mouse->GetButton(0);
        // A cancelled button that was not released restores the place after the final pointer
        // follow.
        const bool cancel = !(button & kMouseReleased) && (button & kMouseCancelled);
        // A button that is up without a release seen ends the drag too, rather than keep the lock.
        if ((button & kMouseReleased) || !(button & (kMouseHeld | kMouseCancelled))) EndDrag();
        // Following the pointer before a cancel lets CancelDrag overwrite the followed ratios with
        // the saved ones.
        FollowPointer(lx, ly);
        if (cancel) CancelDrag();
      }
    } else {
      state_ |= VESK_SLIDER_DRAGGING;
      if (!input)
        CancelDrag();
      else
        DragByKeys(input);
    }
  }
  // Runs every frame, even without focus, so drag ratios are snapped and the thumb is placed
  // before the change test.
  NormaliseRatios();
  if ((state_ & VESK_SLIDER_FOCUSED) && !(prev_ & VESK_SLIDER_FOCUSED)) {
    state_ |= VESK_SLIDER_FOCUS_IN;
    OnFocus();
  } else if (!(state_ & VESK_SLIDER_FOCUSED) && (prev_ & VESK_SLIDER_FOCUSED)) {
    state_ |= VESK_SLIDER_FOCUS_OUT;
    OnUnfocus();
  }
  // The test uses snapped ratios, so movement within one step reports no change.
  if (ratioX_ != oldX || ratioY_ != oldY) {
    state_ |= VESK_SLIDER_CHANGED;
    OnValueChanged();
  }
  if (state_ & VESK_SLIDER_DRAG_BEGAN) OnDragBegin();
  // A cancel sets both end bits, so OnDragCancel fires instead of OnDragEnd, never both.
  if (state_ & VESK_SLIDER_DRAG_CANCELLED)
    OnDragCancel();
  else if (state_ & VESK_SLIDER_DRAG_ENDED)
    OnDragEnd();
  return focused;
}

void VeskBasicSlider::Update() {
  if (!thumb_) return;
  thumb_->SetPosition(thumbRect_.left, thumbRect_.top, 0);
  const bool focused = state_ & VESK_SLIDER_FOCUSED;
  // Only focus and drag choose the states; the thumb shows "focus|off" after a drag ends while
  // focus stays.
  thumb_->SetStates(focused ? (dragging_ ? "focus|on" : "focus|off") : "off");
  if (track_) track_->SetStates(focused ? "off|focus" : "off");
}

// Leaving the tree mid-drag restores the saved place without setting state bits or calling any
// hook.
void VeskBasicSlider::OnLeaveRoot() {
  if (!dragging_) return;
  if (VeskRootJob* root = GetRoot(); root && root->GetInputLock() == this) root->SetInputLock(nullptr);
  ratioX_ = savedX_;
  ratioY_ = savedY_;
  dragging_ = false;
}
