// The effector sprite: while enabled, the root job draws its descendants as a layer of their own
// into the effector's off-screen draw target, and an effector plug-in turns that picture into
// what the enclosing layer shows (scene fades, the distortion effect). Paused, it keeps the last
// rendered picture; RequestRedraw renders it once more.
//
// Its flag word is its own: 1 while disabled (its children draw into the enclosing layer like a
// plain sprite's); enabled, a layer owner (0x100009), plus 2 when the plug-in draws the effector
// itself and 4 while paused with no redraw asked for (its layer is not redrawn).
#pragma once
#include <cstdint>

#include "core/draw_target.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"
#include "raster/bg.h"

class VeskSpriteEffector;

// Bits of a plug-in's type word.
enum VESK_EFFECTOR_TYPE : std::uint32_t {
  VESK_EFFECTOR_DRAWS = 0x0001,         // the effector itself draws (job flag 2)
  VESK_EFFECTOR_REDRAW_ALL = 0x1000,    // the whole off-screen area every frame
  VESK_EFFECTOR_KEEP_DIRTY = 0x2000,    // the off-screen dirty set survives the layer's drawing
  VESK_EFFECTOR_FOLLOW_BELOW = 0x4000,  // areas dirty in the enclosing layer are redrawn too
  VESK_EFFECTOR_FIRST_FRAME = 0x8000,   // whole area on the first frame, dirty set emptied on the second
};

struct IGEffectorPlugin : IUnknown {
  virtual std::uint32_t GetType() = 0;
  // Entering and leaving a tree.
  virtual void Attach(VeskSpriteEffector* effector) = 0;
  virtual void Detach() = 0;
  // Each frame while enabled, with the enclosing layer's picture; false ends the effect (the
  // effector leaves its parent).
  virtual bool Update(IGBg* output) = 0;
  // Before drawing, each frame.
  virtual void Prepare(IGBg* offscreen, IGBg* output) = 0;
  // Once per dirty rectangle of the enclosing layer.
  virtual void Draw(IGBg* destination, const BgRect* dirty, IGBg* output) = 0;
  // Each frame the layer is drawn, after the type's own marking of the off-screen dirty set:
  // a plug-in that knows better what it changes may set that set itself. below holds the areas
  // dirty in the enclosing layer this frame (null: none are drawn).
  virtual void MarkDirty(IGMultiRects*, IGMultiRects*) {}
};

class VeskSpriteEffector : public VeskSprite, public IGLayerOwner {
 public:
  // Disabled, with the default plug-in: the off-screen picture copied as it is.
  VeskSpriteEffector();
  ~VeskSpriteEffector() override;

  // Takes the redraw request.
  std::uint32_t GetFlags() override;
  std::uint32_t PeekFlags() override;
  // The effector computes its flag word itself.
  HRESULT SetFlags(std::uint32_t) override { return S_OK; }
  void OnEnterRoot() override;
  void Update() override;
  void OnLeaveRoot() override;
  void PreDraw() override;
  void Draw(IGBg* destination, SpriteDrawState* state, const BgRect* dirty) override;
  void PostDraw() override { ++drawCount_; }
  // The area state serves as both draw states: the children lay out from (0, 0) of the
  // off-screen picture and report to its dirty set.
  bool UpdateDrawState(const SpriteDrawState*, IGDrawTarget*) override { return false; }
  SpriteDrawState* GetDrawState() override { return &area_; }
  SpriteDrawState* GetPrevDrawState() override { return &area_; }
  IGLayerOwner* GetLayerOwner() override { return this; }

  virtual HRESULT SetDrawTarget(IGDrawTarget* target);
  IGDrawTarget* GetOffscreenTarget() override { return offscreen_.get(); }
  virtual HRESULT SetEnabled(std::uint8_t enabled);
  virtual std::uint8_t IsEnabled() { return enabled_; }
  // Pausing a running effector renders once more first.
  virtual HRESULT SetPaused(std::uint8_t paused);
  virtual HRESULT RequestRedraw();
  virtual std::uint8_t IsPaused() { return paused_; }
  void SetOutputTarget(IGDrawTarget* target) override { output_ = ref_ptr<IGDrawTarget>(target); }
  virtual IGDrawTarget* GetOutputTarget() { return output_.get(); }
  virtual HRESULT SetPlugin(IGEffectorPlugin* plugin);
  virtual IGEffectorPlugin* GetPlugin() { return plugin_.get(); }
  virtual bool HasParentJob() { return HasParent() != 0; }
  void MarkDirty(IGMultiRects* below) override;
  void EndLayer() override;

  std::int32_t GetDrawCount() const { return drawCount_; }

 private:
  IGBg* OutputImage() { return output_ ? output_->GetImage() : nullptr; }

  ref_ptr<IGDrawTarget> offscreen_;
  ref_ptr<IGDrawTarget> output_;
  std::int32_t drawCount_ = 0;
  std::uint8_t enabled_ = 0;
  std::uint8_t paused_ = 0;
  std::uint8_t redraw_ = 0;
  SpriteDrawState area_;
  ref_ptr<IGEffectorPlugin> plugin_;
};
