// The box sprite: fills its area with one colour, through the sprite's opacity, clip and matrix.
// Like the image sprite it draws from copies of its settings taken at each update.
#pragma once
#include <cstdint>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"
#include "raster/bg.h"

class VeskSpriteBox : public VeskSprite {
 public:
  VeskSpriteBox();

  // 0xAABBGGRR: red in the lowest byte, alpha in the highest.
  virtual HRESULT SetColour(std::uint32_t colour) {
    colour_ = colour;
    return S_OK;
  }
  virtual HRESULT GetColour(std::uint32_t* out) {
    *out = colour_;
    return S_OK;
  }
  virtual HRESULT SetBlend(std::int32_t blend) {
    blend_ = blend;
    return S_OK;
  }
  virtual std::int32_t GetBlend() { return blend_; }

  void Draw(IGBg* target, SpriteDrawState* state, const BgRect* dirty) override;
  // Its upright box when colour and opacity are both full in the normal blend.
  bool GetOpaqueArea(const SpriteDrawState* state, BgRect* area) override;
  bool UpdateDrawState(const SpriteDrawState* parent, IGDrawTarget* target) override;

  // The image fill colour 0x00RRGGBB of a colour word 0xAABBGGRR.
  static std::uint32_t FillColour(std::uint32_t colour) {
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
  }

 private:
  std::int32_t drawnBlend_ = 0;
  std::uint32_t drawnColour_ = 0xFFFFFFFF;
  std::int32_t blend_ = 0;
  std::uint32_t colour_ = 0xFFFFFFFF;
};

// A new box sprite made by class id (CLSID_VeskSpriteBox); empty when none can be made.
inline ref_ptr<VeskSpriteBox> CreateSpriteBox() {
  return CreateHandleByClassId<VeskSpriteBox>(CLSID_VeskSpriteBox);
}
