// The shading-off fade: the pictures are blurred step by step while one fades over the other.
// Before it runs it builds three blurred step images with a repeated 11 × 11 box blur (the
// picture blurred 3, 11 and 19 times); each frame it draws two neighbouring steps blended by the
// progress inside the current phase, and in modes 0 and 1 the other picture on top with an eased
// opacity. Mode 0 blurs the old picture and fades the new one in, mode 1 sharpens a blurred new
// picture and fades the old one out, mode 2 dissolves through blur from the old to the new.
#pragma once
#include <cstdint>
#include <vector>

#include "core/display.h"
#include "core/ref_ptr.h"
#include "raster/bg.h"

// Step images are padded: (width + 11) × (height + 11), the picture at (5, 5).
inline constexpr int kShadePadBefore = 5;
inline constexpr int kShadePad = 11;

// Makes the padded buffers that preparing a fade of a width × height picture takes (modes 0 and
// 1 all of them, mode 2 four of seven) and keeps them, in place of those of another size, for the
// fades to come. Fresh memory costs more to fault in than all the blur passes: made before the
// first fade, it keeps that cost out of the frame that prepares it. Main thread.
void ReserveShadingOffBuffers(int width, int height);
// Lets the kept buffers go.
void ReleaseShadingOffBuffers();
// How many buffers for a width × height picture are kept.
int ShadingOffBuffersKept(int width, int height);

// The border of a padded buffer filled with the picture's edge pixels, so that the blur sees
// repeated edges.
void PadEdges(IGBg* buffer);
// Each byte of each picture pixel of destination = floor(S × 541 / 65536), S the byte's sum over
// the 11 × 11 source pixels centred on it (a uniform 255 becomes 254). Both padded, of one size;
// the border of the destination is not written.
void ShadeBoxBlur(IGBg* destination, IGBg* source);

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
  std::vector<ref_ptr<IGBg>>& Steps() { return steps_; }

 private:
  void BuildSteps(IGBg* picture);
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
