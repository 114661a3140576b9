// Picture filters of the stage: a filter holds its source picture and writes its result into an
// output picture it (re)creates.
//
// The focus-out filter imitates a camera's defocus for the out-of-focus backgrounds: every
// output pixel is the mean over a disc of source pixels (the offsets with dx² + dy² < radius²
// that lie inside the picture), taken after a tone curve that lifts the bright values above
// the identity, so highlights spread a saturated halo while dark areas average almost linearly.
#pragma once
#include <array>
#include <cstdint>

#include "core/ref_ptr.h"
#include "raster/bg.h"

class BgFilter {
 public:
  explicit BgFilter(IGBg* source) : source_(source) {}
  virtual ~BgFilter() = default;
  BgFilter(const BgFilter&) = delete;
  BgFilter& operator=(const BgFilter&) = delete;

  // The base filter writes nothing. 0.
  virtual HRESULT Apply(IGBg*) { return S_OK; }

 protected:
  IGBg* Source() { return source_.get(); }

 private:
  ref_ptr<IGBg> source_;
};

class BgFocusOutFilter : public BgFilter {
 public:
  BgFocusOutFilter(IGBg* source, std::int32_t radius) : BgFilter(source), radius_(radius) {}

  // Re-creates the output with the source's size (no alpha) and fills it with the disc means,
  // alpha byte 0; a radius of 0 or below copies the source with a plain blit. Without an output
  // or a source nothing happens (0); the output's Create result when it cannot be made.
  HRESULT Apply(IGBg* output) override;

  // T[i] = trunc(c(i) + 1.05 i (+ q(i) from 160 on)), c(i) = ((i³ / 120) / 120) / 120 and
  // q(i) = ((i − 160)² / 10) / 10 in integers: T[100] = 105, T[200] = 230, T[255] = 366.
  static std::array<std::int32_t, 256> ToneCurve();

 private:
  std::int32_t radius_;
};
