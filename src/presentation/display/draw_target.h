// The 2D draw target: the screen image the sprite tree is drawn into, its clear colour and its
// dirty set. Made by the registry under CLSID_VeskDrawTarget2D; it has no image until Resize.
#pragma once
#include <cstdint>

#include "core/draw_target.h"
#include "core/ref_ptr.h"

class VeskDrawTarget2D : public VeskUnknown<IGDrawTarget> {
 public:
  VeskDrawTarget2D();

  std::int32_t GetRenderMode() override { return 1; }
  // A new image of that size (no alpha, backed by a platform bitmap) and a new dirty grid of
  // 16 × 32 cells over it. The registry's or the image's error when it cannot be made.
  HRESULT Resize(const BgSize* size) override;
  const BgSize* GetSize() override { return &size_; }
  HRESULT SetClearColour(std::uint32_t colour) override {
    clearColour_ = colour;
    return 0;
  }
  // Does nothing while the colour's alpha byte is 0.
  HRESULT Clear(const BgRect* rect) override;
  IGMultiRects* GetDirtyRects() override { return dirty_.get(); }
  IGBg* GetImage() override { return image_.get(); }

 private:
  void ResetDirtyGrid(std::int32_t cellWidth, std::int32_t cellHeight);

  BgSize size_{0, 0};
  std::uint32_t clearColour_ = 0xFF000000u;
  ref_ptr<IGMultiRects> dirty_;
  ref_ptr<IGBg> image_;  // released before the dirty set
};

// Fills the draw target's engine-class slot and the dirty-set maker of the root job.
void InstallDisplayClasses();
