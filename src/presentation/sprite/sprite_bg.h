// The image sprite: a picture, or a part of it (a source rectangle, one cell or one layer
// rectangle of a layout picture), drawn with the sprite's opacity, blend type, clip and matrix.
// It keeps its settings apart from the copies the frame being drawn uses: an update copies them
// into the drawn copies and reports a change when the sprite base or the copies changed.
#pragma once
#include <cstdint>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"
#include "raster/bg.h"
#include "storage/cdb_node.h"

class VeskSpriteBg;

// A picture provider outside the engine: handed the sprite once per update.
struct IGImage : IUnknown {
  virtual void UpdateSprite(VeskSpriteBg* sprite) = 0;
};

class VeskSpriteBg : public VeskSprite {
 public:
  VeskSpriteBg();

  // Each setter first sets the image: null releases the image and the image source and answers
  // 0 at once, keeping the source rectangle and the size; another image than the current one is
  // held and its metadata node dropped.
  virtual HRESULT SetImageLayer(IGBg* image, const char* layer, std::int32_t index);
  virtual HRESULT SetImageRect(IGBg* image, const BgRect* rect);
  virtual HRESULT SetImage(IGBg* image);
  // E_FAIL without an image; else the image (a new reference) and, when asked, the rectangle.
  virtual HRESULT GetImage(IGBg** out, BgRect* rect);
  // Rectangle index of the layer; {0, 0, 0, 0} when the metadata has none.
  virtual HRESULT SetLayer(const char* layer, std::int32_t index);
  // Null: the whole image. Sets the sprite's size to the rectangle's. E_FAIL without an image.
  virtual HRESULT SetSourceRect(const BgRect* rect);
  // Cell index (at most the last) of a layout picture; the whole image without cells.
  virtual HRESULT SetCell(std::int32_t index);
  virtual HRESULT GetSourceRect(BgRect* out);
  virtual HRESULT SetImageSource(IGImage* source);
  virtual IGImage* GetImageSource() { return source_.get(); }
  virtual void SetBlendType(std::int32_t blend) { blend_ = blend; }
  virtual std::int32_t GetBlendType() { return blend_; }
  // Stored only; the hit test is the sprite's own.
  virtual void SetPixelHitTest(std::uint8_t on) { pixelHitTest_ = on; }
  virtual std::uint8_t GetPixelHitTest() { return pixelHitTest_; }

  void Draw(IGBg* target, SpriteDrawState* state, const BgRect* dirty) override;
  // Its upright box at full opacity in the normal blend, when the picture has no alpha (or is
  // known opaque) and the source rectangle lies within it.
  bool GetOpaqueArea(const SpriteDrawState* state, BgRect* area) override;
  bool UpdateDrawState(const SpriteDrawState* parent, IGDrawTarget* target) override;

 private:
  // The first step of the image setters; false when the image was null (nothing more to do).
  bool HoldImage(IGBg* image);
  IGCDBNode* Info();

  ref_ptr<IGImage> source_;
  ref_ptr<IGBg> drawnImage_;
  BgRect drawnRect_{0, 0, 0, 0};
  std::int32_t drawnBlend_ = 0;
  ref_ptr<IGBg> image_;
  BgRect rect_{0, 0, 0, 0};
  std::int32_t blend_ = 0;
  std::uint8_t pixelHitTest_ = 0;
  ref_ptr<IGCDBNode> info_;
};

// A new image sprite made by class id (CLSID_VeskSpriteBg); empty when none can be made.
inline ref_ptr<VeskSpriteBg> CreateSpriteBg() {
  return CreateHandleByClassId<VeskSpriteBg>(CLSID_VeskSpriteBg);
}
