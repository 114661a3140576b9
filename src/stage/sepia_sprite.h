// The tint overlay: a sprite that draws nothing of its own but rewrites what lies beneath it.
// Each pixel of the dirty area becomes the entry of a 256-colour table chosen by the pixel's
// grey level (the plain mean of its three colour bytes), so sepia and monochrome scenes are
// data: the table is read from a small picture. Everything drawn before the sprite in drawing
// order is tinted; the owner makes it cover the screen.
#pragma once
#include <array>
#include <cstdint>

#include "presentation/sprite/sprite.h"
#include "raster/bg.h"

class VeskScSepiaSprite : public VeskSprite {
 public:
  // Null: the grey ramp.
  explicit VeskScSepiaSprite(IGBg* table = nullptr);

  // Entry i starts as grey i; then the picture's first min(width × height, 256) pixels, row by
  // row, replace the darkest entries (alpha cleared). A 256 × 1 picture gives the whole table.
  // The next update pass reports a change so that the whole area is redrawn. 0.
  virtual HRESULT LoadTable(IGBg* picture);

  bool UpdateDrawState(const SpriteDrawState* parent, IGDrawTarget* target) override;
  // Remaps the dirty rectangle (cut to the state's clip) of the screen; nothing under a matrix.
  void Draw(IGBg* target, SpriteDrawState* state, const BgRect* dirty) override;

  const std::array<std::uint32_t, 256>& Table() const { return table_; }

 private:
  std::array<std::uint32_t, 256> table_{};
  bool tableChanged_ = false;
};

// Pixel := table[(blue + green + red) / 3] over count pixels, in place.
void RemapGreyRow(std::uint32_t* pixels, std::int32_t count, const std::uint32_t* table);
