// The slider: a widget with a horizontal and a vertical value, each over its own range and step,
// shown as a thumb over a track. The mouse drags the thumb; the confirm key takes it and the
// arrow keys move it, a second confirm keeps the place, the cancel key restores it. An axis is
// active when its range is not empty; both at once make a two-dimensional pad.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_parts.h"
#include "presentation/widget/ui_sprite.h"

// Bits of the state word.
enum VESK_SLIDER_STATE : std::uint32_t {
  VESK_SLIDER_MOUSE_DRAG = 0x00001,
  VESK_SLIDER_DRAG_BEGAN = 0x00010,
  VESK_SLIDER_DRAGGING = 0x00020,
  VESK_SLIDER_DRAG_ENDED = 0x00040,
  VESK_SLIDER_DRAG_CANCELLED = 0x00080,  // with DRAG_ENDED
  VESK_SLIDER_FOCUSED = 0x00100,
  VESK_SLIDER_FOCUS_IN = 0x01000,
  VESK_SLIDER_FOCUS_OUT = 0x02000,
  VESK_SLIDER_CHANGED = 0x10000,
};

class VeskBasicSlider : public VeskUISprite {
 public:
  VeskBasicSlider(VeskSpriteParts* track, VeskSpriteParts* thumb, bool page);

  virtual void OnValueChanged() {}
  virtual void OnFocus() {}
  virtual void OnUnfocus() {}
  virtual void OnDragBegin() {}
  virtual void OnDragEnd() {}
  virtual void OnDragCancel() {}

  // Replaces the looks: the track (may be null) at order 0 gives the slider its size; the thumb
  // (null: an invisible 1 x 1 stand-in) at order 1. page: Shift moves the thumb by pages.
  HRESULT SetParts(VeskSpriteParts* track, VeskSpriteParts* thumb, bool page);
  // Null: the slider's whole area.
  HRESULT SetTrackRect(const BgRect* rect);
  // Integer ranges snap to their step (0 taken as 1); float ranges with step 0 do not snap.
  HRESULT SetRangeX(std::int32_t minimum, std::int32_t maximum, std::int32_t step);
  HRESULT SetRangeY(std::int32_t minimum, std::int32_t maximum, std::int32_t step);
  HRESULT SetFloatRangeX(float minimum, float maximum, float step);
  HRESULT SetFloatRangeY(float minimum, float maximum, float step);
  // Snapped and clamped at once; the thumb moves at the next update.
  HRESULT SetValueX(float value) { return SetValue(x_, ratioX_, value); }
  HRESULT SetValueY(float value) { return SetValue(y_, ratioY_, value); }
  HRESULT SetValueXInt(std::int32_t value) { return SetValueX(static_cast<float>(value)); }
  float GetValueX() const { return x_.minimum + (x_.maximum - x_.minimum) * ratioX_; }
  float GetValueY() const { return y_.minimum + (y_.maximum - y_.minimum) * ratioY_; }
  // Half away from zero.
  std::int32_t GetValueXRounded() const;
  // Direction 4 left, 6 right, 8 up, 2 down: the thumb moves that way by steps and pages,
  // whichever way the range runs.
  HRESULT StepBy(std::int32_t direction, std::int32_t steps, std::int32_t pages);
  const Vec3f* GetThumbPosition() { return thumb_ ? thumb_->GetPosition() : nullptr; }
  std::uint32_t GetState() const { return state_; }
  const BgRect& GetThumbRect() const { return thumbRect_; }

  // With a track the size is the track's and this does nothing; else the track follows.
  void SetSize(std::int32_t width, std::int32_t height) override;
  void SetSizeFromPoint(const BgSize* size) override { SetSize(size->width, size->height); }
  void Update() override;
  // A drag in progress is cancelled.
  void OnLeaveRoot() override;
  bool ProcessInput(std::uint32_t flags, IGMouse* mouse, IGInput* input) override;

 private:
  struct Axis {
    bool active = false;
    float minimum = 0, maximum = 0, step = 0, page = 0, value = 0;
  };
  static float Snap(const Axis& a, float v);
  static void SetRange(Axis& a, float minimum, float maximum, float step);
  HRESULT SetValue(const Axis& a, float& ratio, float value);
  void NormaliseRatios();
  float RatioOf(float p, bool vertical) const;
  void BeginDrag(bool byMouse);
  void EndDrag();
  void CancelDrag();
  // The thumb's centre under a point in local coordinates.
  void FollowPointer(std::int32_t lx, std::int32_t ly);
  void DragByKeys(IGInput* input);

  ref_ptr<VeskSpriteParts> track_;
  ref_ptr<VeskSpriteParts> thumb_;
  bool page_ = false;
  BgRect thumbRect_{0, 0, 0, 0};
  BgSize thumbSize_{0, 0};
  std::uint32_t state_ = 0;
  std::uint32_t prev_ = 0;
  float ratioX_ = 0, ratioY_ = 0;
  float savedX_ = 0, savedY_ = 0;
  BgRect trackRect_{0, 0, 0, 0};
  Axis x_, y_;
  bool dragging_ = false;
  bool byMouse_ = false;
};
