// The cross fade: the frozen old screen blended into the new one, uniformly or along a rule (an
// 8-bit alpha map whose brightest values change first, with a soft band of a given width between
// changed and unchanged pixels). Every channel is new + 2 × floor((old − new) × w / 65536), w the
// old picture's weight, as packed 16-bit arithmetic computes it.
#pragma once
#include <cstdint>

#include "core/display.h"
#include "core/ref_ptr.h"
#include "presentation/image/alpha_map.h"
#include "raster/bg.h"
#include "raster/transition.h"

class SfCrossFade : public VeskUnknown<IGFaderPlugin> {
 public:
  // The plain fade along an easing curve.
  explicit SfCrossFade(std::int32_t curve);
  // A rule wipe; the rule is tiled from offset (null: 0, 0) when smaller than the screen.
  // softness 0 is a hard edge.
  SfCrossFade(IGAlphaMap* rule, std::uint8_t softness, bool invert, const BgPoint* offset, std::int32_t curve);
  // A rule wipe along the grey levels of a picture.
  SfCrossFade(IGBg* rule_picture, std::uint8_t softness, bool invert, const BgPoint* offset, std::int32_t curve);

  std::uint32_t GetType() override { return FADER_TYPE_BLEND; }
  void Start(std::uint32_t duration, IGBg* old_picture) override;
  void Prepare(std::uint32_t, IGBg*, IGBg*) override {}
  void Update(std::uint32_t duration, std::uint32_t elapsed, IGBg* new_picture) override;
  void End() override { old_.Reset(); }
  void Draw(IGBg* destination, const BgRect* clip, IGBg* new_picture) override;
  // The scene fader redraws only where the pictures differ and only when the level moves (or the
  // new picture changed): an override must leave a pixel both pictures agree on as it is, and
  // draw the same picture again for the same level.
  virtual void DrawPlain(IGBg* destination, const BgRect* clip, IGBg* new_picture);
  virtual void DrawRule(IGBg* destination, const BgRect* clip, IGBg* new_picture);

  std::uint8_t Level() const { return level_; }
  // Old-picture weights by rule value, 0 (new only) to 32640 (old only).
  const std::uint16_t* Weights() const { return table_.mmx; }
  IGAlphaMap* RuleMap() { return ruleMap_.get(); }

 private:
  void SetRule(IGAlphaMap* rule, std::uint8_t softness, bool invert, const BgPoint* offset);
  void BuildWeights();
  // Mixes the clip by the rule's weights, or by the level everywhere without a rule.
  void Blend(IGBg* destination, const BgRect* clip, IGBg* new_picture, IGAlphaMap* rule);

  std::int32_t curve_;
  std::uint8_t level_ = 0;
  ref_ptr<IGBg> old_;
  ref_ptr<IGAlphaMap> ruleMap_;
  ref_ptr<IGAlphaMap> sourceRule_;
  BgPoint offset_{0, 0};
  RampTable table_{};
  std::uint8_t softness_ = 0;
  bool invert_ = false;
};

// The plain fade on the cosine curve that the game's screens change with.
ref_ptr<IGFaderPlugin> CosineCrossFade();
