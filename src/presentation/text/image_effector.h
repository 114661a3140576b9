// The image effector: a decorated copy of a picture, the picture-sized sibling of the glyph
// decoration of the font maker (and blended the same way): the picture or its shape in a colour
// or vertical gradient (the face), an outline around it (the edge) and a drop shadow. Filed in
// the engine's class table under CLSID_VeskImageEffector for modules that ask for it.
#pragma once
#include <cstdint>

#include "core/object.h"
#include "presentation/text/decoration.h"
#include "raster/bg.h"

inline constexpr HRESULT VESK_E_EFFECTOR_IMAGE = static_cast<HRESULT>(0x80010004u);

// Modes: 0 off, 1 one colour (colour 1), 2 vertical gradient from colour 1 at the top to
// colour 2 at the bottom. A face mode of 0 keeps the picture itself.
struct ImageDecoration {
  std::int32_t faceMode = 0;
  DecorationColor faceColor1, faceColor2;
  std::int32_t edgeMode = 0;
  std::int32_t edgeSize = 0;  // outline width; below 0 counts as 0
  DecorationColor edgeColor1, edgeColor2;
  std::int32_t shadowMode = 0;
  std::int32_t shadowDx = 0, shadowDy = 0;
  DecorationColor shadowColor1, shadowColor2;
};

struct IGImageEffector : IUnknown {
  // A new picture with alpha, grown by 2 × edge size on each axis with an edge and by the shadow
  // offset with a shadow, the picture at (edge + its share of a negative offset). 0, or
  // VESK_E_EFFECTOR_IMAGE when the picture cannot be made (E_FAIL for a missing argument).
  virtual HRESULT MakeDecorated(const ImageDecoration* decoration, IGBg* source, IGBg** out) = 0;
};

class VeskImageEffector : public VeskUnknown<IGImageEffector> {
 public:
  HRESULT MakeDecorated(const ImageDecoration* decoration, IGBg* source, IGBg** out) override;
};
