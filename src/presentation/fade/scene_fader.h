// The scene fader: freezes the current screen under an effector sprite on top of the sprite tree,
// lets the scene below change unseen, then hands a fade plug-in the frozen old picture and the
// live new one until the fade's time is up. One per display and screen size.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/counter.h"
#include "core/display.h"
#include "core/ref_ptr.h"
#include "presentation/fade/picture_difference.h"
#include "presentation/sprite/sprite_effector.h"
#include "raster/bg.h"

class SfCrossFade;

// Adapts a fade plug-in to the effector sprite. Until the fade plug-in draws (its third frame)
// it covers every dirty rectangle with the snapshot of the screen taken when the effector
// entered the tree.
//
// A cross fade draws only where the frozen and the live screen differ, and only when its level
// has moved or the live screen changed: elsewhere its picture is the same as in the frame before.
//
// The frozen screen outlives the fade, to be written over by the next fade's: a picture of the
// screen's size in new memory costs a fault per page the first time it is written, far more than
// the copy itself.
class EfSceneFaderPlugin : public VeskUnknown<IGEffectorPlugin> {
 public:
  EfSceneFaderPlugin();
  ~EfSceneFaderPlugin() override;

  std::uint32_t GetType() override { return fader_ ? fader_->GetType() : FADER_TYPE_BLEND; }
  void Attach(VeskSpriteEffector* effector) override;
  void Detach() override;
  bool Update(IGBg* output) override;
  void Prepare(IGBg* offscreen, IGBg* output) override;
  void Draw(IGBg* destination, const BgRect* dirty, IGBg* output) override;
  void MarkDirty(IGMultiRects* offscreen, IGMultiRects* below) override;

  // Holds the plug-in (releasing any previous one) and starts its timeline.
  void SetFader(IGFaderPlugin* plugin, std::uint32_t duration);
  // Takes the frozen screen that the plug-in of the fade before kept.
  void TakeSpare(EfSceneFaderPlugin* previous) { spare_ = std::move(previous->spare_); }

 private:
  void TakeSnapshot();

  ref_ptr<IGFaderPlugin> fader_;
  VeskSpriteEffector* effector_ = nullptr;
  IGBg* current_ = nullptr;
  ref_ptr<IGBg> snapshot_;
  ref_ptr<IGBg> spare_;  // a frozen screen of an ended fade, to be written over by the next
  std::unique_ptr<VeskTimeCounter> counter_;
  std::uint32_t duration_ = 0;
  std::uint32_t state_ = 0;  // frames prepared since the plug-in was set
  std::uint32_t prepareCount_ = 0;

  // The cross fade's drawing area.
  SfCrossFade* blend_ = nullptr;  // fader_, when it is a cross fade
  ref_ptr<IGBg> old_;             // the frozen screen it fades from
  VeskPictureDifference difference_;
  bool scanned_ = false;           // difference_ holds the whole screen's
  bool marked_ = false;            // this frame's dirty set is the cross fade's own
  std::int32_t markedLevel_ = -1;  // the level of the frame being drawn
  std::int32_t drawnLevel_ = -1;   // the level of the picture in the off-screen target
  std::vector<BgRect> rescan_;     // where the live screen may have changed this frame
};

class VeskSceneFader : public VeskUnknown<IGSceneFader> {
 public:
  explicit VeskSceneFader(IGDisplay* display) : display_(display) {}
  ~VeskSceneFader() override;

  void Start() override;
  void SetPlugin(IGFaderPlugin* plugin, std::uint32_t duration) override;
  HRESULT Cancel() override;
  bool IsStarted() override { return started_; }
  bool IsRunning() override { return effector_ && effector_->HasParentJob(); }

 private:
  bool started_ = false;
  IGDisplay* display_;  // the display owns the fader
  ref_ptr<VeskSpriteEffector> effector_;
  ref_ptr<EfSceneFaderPlugin> plugin_;
};

// Lets displays make their scene faders.
void InstallFadeClasses();
