// The shading-off fade: the pictures are blurred step by step while one fades over the other.
// It builds three blurred step images of the picture's size with a repeated 11 × 11 box blur
// (the picture blurred 3, 11 and 19 times), before it runs or, in mode 0, each in the frame
// whose phase first shows it; each frame it draws two neighbouring steps blended by the progress
// inside the current phase, and in modes 0 and 1 the other picture on top with an eased opacity. Mode 0 blurs the old picture and fades the new one in, mode 1 sharpens a blurred new
// picture and fades the old one out, mode 2 dissolves through blur from the old to the new.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/display.h"
#include "core/ref_ptr.h"
#include "raster/bg.h"

// Step buffers of a finished fade are kept for the next one (of the same size), so that only
// the first fade faults in fresh memory. Lets the kept buffers go.
void ReleaseShadingOffBuffers();
// How many buffers for a width × height picture are kept.
int ShadingOffBuffersKept(int width, int height);

// One pass of the fade's blur, in place: each byte of each pixel becomes floor(S × 541 / 65536),
// S the byte's sum over the 11 × 11 pixels centred on it, the picture's edge pixels repeated
// outwards where the square passes its edges (a uniform 255 becomes 254).
void ShadeBoxBlur(IGBg* picture);

class SfShadingOffFade : public VeskUnknown<IGFaderPlugin> {
 public:
  SfShadingOffFade(int mode, int flag) : flag_(flag), mode_(mode) {}
  ~SfShadingOffFade() override;

  std::uint32_t GetType() override { return FADER_TYPE_SHAPE; }
  void Start(std::uint32_t, IGBg*) override {}
  void Prepare(std::uint32_t duration, IGBg* old_picture, IGBg* new_picture) override;
  void Update(std::uint32_t duration, std::uint32_t elapsed, IGBg* new_picture) override;
  void End() override;
  void Draw(IGBg* destination, const BgRect* clip, IGBg* new_picture) override;

  int Phase() const { return phase_; }
  int Fraction() const { return fraction_; }
  int Level() const { return level_; }
  // Every step the fade shows, made now where not yet (normal mode makes each when its phase
  // comes).
  std::vector<ref_ptr<IGBg>>& Steps();
  // The steps made so far (normal mode lets step 0 go once phase 2 has come).
  const std::vector<ref_ptr<IGBg>>& MadeSteps() const { return steps_; }

 private:
  // Makes the steps up to the count-th, each from the one before, the first from the picture.
  void BuildSteps(IGBg* picture, std::size_t count);
  void BuildBuffers(IGBg* new_picture, IGBg* old_picture);
  // Lets the step images go; those nobody else holds are kept for the next preparation.
  void ReleaseSteps();

  ref_ptr<IGBg> old_;
  std::vector<ref_ptr<IGBg>> steps_;
  int flag_;  // kept; it changes nothing
  int mode_;
  int phase_ = 0;
  int fraction_ = 0;
  int level_ = 0;
};
