// A layer of the picture plane (background, event picture, overlay, each stand): a sprite that
// holds one content sprite and cross-fades to a new one, and places its content by the page's
// placement record. The layer draws nothing itself; its contents are its children, the
// incoming one added last so that it draws over the outgoing one.
//
// Cross fade over T ms: the incoming content rises on the quadratic ease-out over the first
// 90 % of T, scaled by 1.2 so that it is opaque well before the end; the outgoing one keeps its
// opacity for the first 30 % and falls on the one-minus-cosine curve until 80 %.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"

// The placement of a content: y counts upward from the bottom of the 600-pixel screen to the
// bottom of the content; opacity is the low byte; zoom 4096 is 1.0.
struct PlaneInfo {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t alpha = 255;
  std::int32_t zoomX = 4096;
  std::int32_t zoomY = 4096;
};

class VeskScLayer : public VeskSprite {
 public:
  VeskScLayer();

  // Ends a running fade, then replaces the content: at once when ms is 0, else by a cross fade
  // of ms. The current content again does nothing; null empties the layer (fading out). 0.
  virtual HRESULT SetContent(VeskSprite* sprite, std::int32_t ms);
  // The incoming content becomes the current one at its own opacity; the outgoing one goes.
  virtual void FinishFade();
  // While the fade clock is below the fade time.
  virtual bool IsFading();
  // Stores the record and places the current content; a zoom other than 1.0 gets a fresh scale
  // matrix, 1.0 both ways leaves the content's matrix alone. 0.
  virtual HRESULT ApplyPlaneInfo(const PlaneInfo& info);

  void OnEnterRoot() override;
  void Update() override;
  void OnLeaveRoot() override;
  void ClearRoot() override;

  VeskSprite* Content() { return current_.get(); }
  VeskSprite* Incoming() { return incoming_.get(); }
  const PlaneInfo& GetPlaneInfo() const { return plane_; }

 private:
  ref_ptr<VeskSprite> current_;
  ref_ptr<VeskSprite> incoming_;
  std::uint8_t currentStart_ = 0;
  std::uint8_t incomingTarget_ = 0;
  VeskTimeCounter fadeClock_;
  std::int32_t fadeTime_ = 0;
  bool fading_ = false;
  PlaneInfo plane_;
  // The content's removal asked while leaving the tree, applied once the layer is off it.
  bool contentLeaving_ = false;
};
