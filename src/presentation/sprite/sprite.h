// The sprite: a job that occupies an area of the screen and draws into it. Its settings are
// what its owner asked for; once per frame the root job's dirty pass turns them into the
// current draw state, combined with the parent's current state by the inheritance flags, and
// keeps the previous frame's state beside it. Drawing reads only the current state, so a setter
// shows at the next pass. The base draws nothing; subclasses draw in Draw.
#pragma once
#include <cstdint>

#include "core/draw_job.h"
#include "presentation/sprite/sprite_matrix.h"

// What a sprite takes from its parent's current state.
enum VESK_SPRITE_INHERIT : std::int32_t {
  VESK_INHERIT_VISIBLE = 1,
  VESK_INHERIT_POSITION = 2,
  VESK_INHERIT_OPACITY = 4,
  VESK_INHERIT_MATRIX = 8,
  VESK_INHERIT_CLIP = 0x10,
  VESK_INHERIT_ALL = -1,
};

class VeskSprite : public IGDrawJob {
 public:
  VeskSprite();

  // (b × (a + (a >> 7))) >> 8: a = 255 keeps b, a = 0 gives 0.
  static std::uint8_t MulAlpha8(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint8_t>((b * (a + (a >> 7))) >> 8);
  }

  virtual void SetVisible(bool visible) {
    settings_.visible = visible ? 1 : 0;
    settingsChanged_ = true;
  }
  virtual bool IsVisible() { return settings_.visible != 0; }
  virtual void SetPositionVec(const Vec3f* p) {
    settings_.position = *p;
    settingsChanged_ = true;
  }
  virtual void SetPosition(std::int32_t x, std::int32_t y, std::int32_t z);
  virtual const Vec3f* GetPosition() { return &settings_.position; }
  virtual void SetOffsetVec(const Vec3f* o) {
    settings_.offset = *o;
    settingsChanged_ = true;
  }
  virtual void SetOffset(std::int32_t x, std::int32_t y);
  virtual const Vec3f* GetOffsetVec() { return &settings_.offset; }
  // Truncated toward zero.
  virtual void GetOffset(std::int32_t* x, std::int32_t* y);
  virtual void SetSize(std::int32_t width, std::int32_t height) {
    settings_.size = BgSize{width, height};
    settingsChanged_ = true;
  }
  virtual void SetSizeFromPoint(const BgSize* size) {
    settings_.size = *size;
    settingsChanged_ = true;
  }
  virtual void GetSize(std::int32_t* width, std::int32_t* height);
  const BgSize* GetSizePtr() override { return &settings_.size; }
  virtual void SetAlpha(std::uint8_t opacity) {
    settings_.opacity = opacity;
    settingsChanged_ = true;
  }
  virtual std::uint8_t GetAlpha() { return settings_.opacity; }
  // Null clears the own matrix.
  virtual void SetMatrix(const float* matrix);
  // Null without an own matrix.
  virtual const float* GetMatrix() { return settings_.hasMatrix ? settings_.matrix : nullptr; }
  // Relative to the parent's reference point; null clears the clip.
  virtual void SetClipRect(const BgRect* clip);
  virtual const BgRect* GetClipRect() { return settings_.clips ? &settings_.clip : nullptr; }
  virtual void SetInheritFlags(std::int32_t flags) {
    inheritFlags_ = flags;
    settingsChanged_ = true;
  }
  virtual std::int32_t GetInheritFlags() { return inheritFlags_; }
  // Inside the current state's area (its clip, then its box or transformed quad; a point on an
  // edge is inside). A sprite with no area on screen is never hit.
  bool HitTest(const BgPoint* point) override;
  // The screen point in the sprite's own coordinates (relative to its position: the box spans
  // −offset to size − offset). Null when the current matrix cannot be inverted.
  virtual Vec3f* ScreenToLocal(Vec3f* out, const Vec3f* in);
  // The next pass reports a change.
  virtual void Invalidate(std::int32_t) {
    settings_.forceChange = 1;
    settingsChanged_ = true;
  }
  virtual std::int32_t SetOriginVec(const Vec3f* origin);
  virtual std::int32_t SetOriginFloat(float x, float y, float z);
  virtual std::int32_t SetOrigin(std::int32_t x, std::int32_t y, std::int32_t z);
  virtual std::int32_t SetOriginMode(std::int32_t mode);
  // The pivot of the transform description, from the origin mode and the settings' size.
  virtual const Vec3f* ResolveOrigin();
  virtual std::int32_t GetOrigin(std::int32_t* x, std::int32_t* y, std::int32_t* z);
  virtual std::int32_t GetOrigin2D(std::int32_t* x, std::int32_t* y);
  void PreDraw() override {}
  void Draw(IGBg*, SpriteDrawState*, const BgRect*) override {}
  void PostDraw() override {}
  bool UpdateDrawState(const SpriteDrawState* parent, IGDrawTarget* target) override;
  SpriteDrawState* GetDrawState() override { return &current_; }
  SpriteDrawState* GetPrevDrawState() override { return &prev_; }
  // While visible under a root: the area last drawn is marked dirty; reset also clears both
  // computed states so that the sprite counts as changed when it comes back.
  void Realize(bool reset) override;

  // Unchanged: both hidden, or no forced change and the same target, visibility, x and y,
  // offset x and y, opacity, size, clip and matrix.
  static bool Equals(const SpriteDrawState& current, const SpriteDrawState& previous);

  // The transform description; callers set its fields and call its Apply.
  VeskSpriteMatrix& GetTransform() { return transform_; }
  void SetTransformScale(float x, float y) { transform_.SetScale(x, y); }
  void ResetTransform(bool reset) {
    if (reset) transform_ = VeskSpriteMatrix();
  }
  // The settings record (the sprite's own values).
  const SpriteDrawState& GetSettings() const { return settings_; }

 protected:
  // For writing: the next pass works the state out again.
  SpriteDrawState& Settings() {
    settingsChanged_ = true;
    return settings_;
  }
  // A serial no state has had.
  static std::uint64_t NewSerial();

 private:
  // What the current state was worked out from besides the settings: the parent's state and its
  // serial then. While none of it and no setting changed since a pass that found no change, the
  // pass leaves the state alone (the previous state is only read when a pass finds a change, and
  // the update that finds it copies it first).
  const SpriteDrawState* combinedWith_ = nullptr;
  std::uint64_t combinedSerial_ = 0;
  bool settingsChanged_ = true;
  bool settled_ = false;
  // Beside the fields above, which a still pass reads alone.
  SpriteDrawState current_;
  VeskSpriteMatrix transform_;
  std::int32_t inheritFlags_ = VESK_INHERIT_ALL;
  SpriteDrawState settings_;
  SpriteDrawState prev_;
  Vec3f resolvedOrigin_{0, 0, 0};
};
