// The two small sprites of the text window: the name plate, which fades in with a named speaker
// and out with narration, and the animated cursor placed behind the last character while the
// game waits for the reader.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/text/text_sprite.h"
#include "presentation/widget/sc_window.h"
#include "raster/bg.h"

// The plate picture carries four cells: the plates of frame types 0 and 1, then their overlays
// (drawn with colour blending over the plate).
class AVG_NameWindow : public VeskScWindow {
 public:
  AVG_NameWindow();

  // Plate and overlay from the picture; the window and the clips take the plate's size.
  // The plate's SetImage result.
  HRESULT SetFrame(IGBg* picture, std::int32_t cell);
  // The name text becomes the window's child at (dx, dy), clipped to the plate.
  void AttachTextSprite(VeskTextSprite* text, std::int32_t dx, std::int32_t dy);
  // Fade in ("open") unless shown; a call before the first frame of a previous one restarts it.
  void Open();
  // Fade out ("close") when shown; a blanked plate is closed at once, out of sight.
  void Close();
  // The name is gone: the plate goes out of sight at once, never standing empty while the stage
  // sets the next page. A fade under way ends where it was going; an open window stays open, so
  // that SetVisible (true) shows the next name on it as it was, without a fade.
  void Blank();
  bool IsShown() const { return shown_ != 0; }

  // Only the plate (and the overlay with it) follows; the window and the name text keep theirs.
  void SetVisible(bool visible) override;
  // The plate's opacity when fully open; takes effect at the next open.
  void SetAlpha(std::uint8_t alpha) override;
  std::int32_t GetTargetAlpha() const { return targetAlpha_; }

  void UpdateEffect(std::int32_t elapsed) override;

  VeskSpriteBg* Plate() { return plate_.get(); }
  VeskSpriteBg* Overlay() { return overlay_.get(); }

 private:
  static constexpr std::int32_t kOpenMs = 160;
  static constexpr std::int32_t kCloseMs = 100;

  void PlaceText(std::uint8_t alpha, bool visible);
  // The last frames of the two fades.
  void EndOpen();
  void EndClose();

  std::uint8_t shown_ = 0;
  ref_ptr<VeskSpriteBg> plate_;
  ref_ptr<VeskSpriteBg> overlay_;
  ref_ptr<VeskTextSprite> text_;
  std::int32_t textX_ = 0;
  std::int32_t textY_ = 0;
  std::int32_t targetAlpha_ = 255;  // the text window sets it before the first open
};

// Binds a new name window to the handle.
void CreateNameWindow(ref_ptr<AVG_NameWindow>& out);

// Six cells of 500 ms each, repeating every 3 s; the phase runs on across pages because its
// clock starts with the cursor and is never reset.
class AvgWaitCursor : public VeskSprite {
 public:
  AvgWaitCursor();
  void Update() override;
  VeskSpriteBg* Picture() { return picture_.get(); }

 private:
  ref_ptr<VeskSpriteBg> picture_;
  VeskTimeCounter clock_;
};
