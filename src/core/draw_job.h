// What the frame pass and the input dispatch need of a sprite, declared here so that the engine
// core reaches sprites without knowing their classes: the draw-state record and the sprite
// operations the passes call. The sprite classes implement them.
#pragma once
#include <cstdint>

#include "core/geometry.h"
#include "core/job.h"

struct IGBg;
struct IGDrawTarget;
struct IGMultiRects;

// A sprite's settings, or its screen state computed by one update pass.
struct SpriteDrawState {
  IGDrawTarget* target = nullptr;  // whose dirty set receives this state's area; null in settings
  // A computed state's serial changes whenever any of its values may have, and is never reused,
  // so a child can tell that its parent's state is the one it last combined with. Settings
  // ignore it.
  std::uint64_t serial = 0;
  std::uint8_t computed = 0;       // produced by an update pass
  std::uint8_t forceChange = 0;    // the next comparison reports a change
  std::uint8_t visible = 1;
  std::uint8_t opacity = 255;
  Vec3f position{0, 0, 0};  // in a computed state, screen coordinates
  Vec3f offset{0, 0, 0};    // the point of the box placed at the position
  BgSize size{0, 0};
  std::uint8_t clips = 0;
  BgRect clip{0, 0, 0, 0};  // settings: relative to the parent; computed: screen coordinates
  std::uint8_t hasMatrix = 0;
  // Row by row, for row vectors (x, y, z, 1) × matrix; the translation is the last row.
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Top-left, top-right, bottom-left, bottom-right of the box after the matrix; valid in a
  // computed state that has a matrix.
  Vec3f corners[4] = {};
  std::int32_t widgetFlags = 0;  // non-zero: the sprite takes no input
  // x bits 1 left, 2 centre, 4 right; y bits 0x10 top, 0x20 centre, 0x40 bottom; none: origin.
  std::int32_t originMode = 0x22;
  Vec3f origin{0, 0, 0};

  // Back to the defaults; forceChange, the matrix, the corners and the serial are kept.
  void Reset() {
    target = nullptr;
    computed = 0;
    visible = 1;
    opacity = 255;
    position = Vec3f{0, 0, 0};
    offset = Vec3f{0, 0, 0};
    size = BgSize{0, 0};
    clips = 0;
    clip = BgRect{0, 0, 0, 0};
    hasMatrix = 0;
    widgetFlags = 0;
    originMode = 0x22;
    origin = Vec3f{0, 0, 0};
  }
};

// A job that owns a layer: it draws its descendants into an off-screen target of its own.
struct IGLayerOwner {
  // The target of the layer around it.
  virtual void SetOutputTarget(IGDrawTarget* outer) = 0;
  // The target its descendants draw into.
  virtual IGDrawTarget* GetOffscreenTarget() = 0;
  // The dirty set of the layer below, or null when that layer is not redrawn this pass.
  virtual void MarkDirty(IGMultiRects* below) = 0;
  // After its layer has been drawn.
  virtual void EndLayer() = 0;

 protected:
  ~IGLayerOwner() = default;
};

// The sprite operations of the passes. The job's flag word says what the passes do with it.
class IGDrawJob : public VeskJob {
 public:
  virtual SpriteDrawState* GetDrawState() = 0;
  virtual SpriteDrawState* GetPrevDrawState() = 0;
  // Computes the current state from the settings and the parent's current state (null: none);
  // true when it differs from the previous one.
  virtual bool UpdateDrawState(const SpriteDrawState* parent, IGDrawTarget* target) = 0;
  // On the current state.
  virtual bool HitTest(const BgPoint* point) = 0;
  // The settings' size.
  virtual const BgSize* GetSizePtr() = 0;
  virtual void PreDraw() = 0;
  // Draws the part of the sprite inside rect into image.
  virtual void Draw(IGBg* image, SpriteDrawState* state, const BgRect* rect) = 0;
  // The area of the target that Draw with this state sets whole, each pixel to a value that owes
  // nothing to what was there; false when there is none or the sprite cannot be sure. The frame
  // pass neither clears nor draws below it there.
  virtual bool GetOpaqueArea(const SpriteDrawState*, BgRect*) { return false; }
  virtual void PostDraw() = 0;
  // Leaving the tree (reset) or moved out of a parent: marks the last drawn area dirty.
  virtual void Realize(bool reset) = 0;
  // The layer it owns, or null.
  virtual IGLayerOwner* GetLayerOwner() { return nullptr; }

 protected:
  IGDrawJob() { drawJob_ = this; }
};
