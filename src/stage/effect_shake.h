// The page effect "shake": moves director layers ("st" for the ten stand layers, "sc" for the
// whole screen through the display's view rectangle) along two independent waves, optionally
// dying down, for a set time or until stopped. As a continual effect (with an id) the runner
// keeps it; without an id the command runs it to its end (1000 ms unless a time is given).
// Leaving the tree puts every layer and the view back where they were.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/geometry.h"
#include "stage/sc_effect.h"

// Up to n integers of the form "%d,%d,..." into out (zeroed first); reading stops at the first
// element that is not a number.
void ScanIntList(const std::string& text, std::int32_t* out, int n);

class Effect_ShakeLayer : public VeskScEffect {
 public:
  struct Wave {
    std::int32_t amplitude = 0;  // pixels
    std::int32_t period = 0;     // ms; 0: still
    std::int32_t offset = 0;     // ms added to the clock
  };
  static constexpr std::int32_t kBlockingMs = 1000;
  // How far ahead a frame looks for the wave's next step: further than the longest wait of a
  // still screen, so that a later frame comes in time to find a step beyond it.
  static constexpr std::int32_t kLookAheadMs = 250;

  Effect_ShakeLayer();
  void Setup(IGCDBNode* entry, IGCDBNode* page) override;
  void Update() override;
  void OnLeaveRoot() override;

  // The offset of one wave at time t (ms) with the amplitude factor.
  static float Offset(const Wave& wave, std::int32_t edge, std::int32_t t, float factor);
  std::int32_t GetDuration() const { return duration_; }

 private:
  std::vector<std::string> TargetNames() const;
  void Leave();
  // The amplitude factor of the decay at time t.
  float Factor(std::int32_t t) const;
  // The first time after t at which a layer resting at one of rests, or the view (rest 0, 0),
  // moves to another pixel, or the shake ends; -1 when none comes within kLookAheadMs.
  std::int32_t NextChange(std::int32_t t, const std::vector<Vec3f>& rests) const;

  std::string target_;
  std::int32_t duration_ = 0, decayTime_ = 0, decayCurve_ = 0;
  Wave x_, y_;
  std::int32_t edge_ = 0;
  std::map<std::string, Vec3f> rest_;
  VeskTimeCounter clock_;
};
