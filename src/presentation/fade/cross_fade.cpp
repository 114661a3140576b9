/*
 * Blends the old picture captured at Start into each new picture, either evenly or pixel by pixel
 * through a rule map and a 256-entry weight table. Constructors only record the rule, softness,
 * inversion and offset. Start keeps the old picture and fits the rule to its size, by reuse or by
 * tiling. It inverts the fitted rule if asked and drops the source rule. Update eases the elapsed
 * time into a level from 255 down to 0 and, with a rule, rebuilds the table. Draw then hands each
 * clipped row to the packed pixel kernels, so each frame needs Update before Draw.
 */
#include "presentation/fade/cross_fade.h"

#include <algorithm>
#include <cstring>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "presentation/sprite/easing.h"
#include "raster/pixel_kernels.h"

SfCrossFade::SfCrossFade(std::int32_t curve) : curve_(curve) {}

ref_ptr<IGFaderPlugin> CosineCrossFade() { return ref_ptr<IGFaderPlugin>(new SfCrossFade(VESK_EASE_COSINE)); }

SfCrossFade::SfCrossFade(IGAlphaMap* rule, std::uint8_t softness, bool invert, const BgPoint* offset,
                         std::int32_t curve)
    : curve_(curve) {
  SetRule(rule, softness, invert, offset);
}

SfCrossFade::SfCrossFade(IGBg* rule_picture, std::uint8_t softness, bool invert, const BgPoint* offset,
                         std::int32_t curve)
    : curve_(curve) {
  ref_ptr<IGAlphaMap> map;
  // If rule_picture is null or no map can be created, map stays null and the fade is plain.
  if (rule_picture && SUCCEEDED(CreateByClassId(CLSID_VeskAlphaMap, map)) && map) map->CreateFromImage(rule_picture);
  SetRule(map.get(), softness, invert, offset);
}

// Fitting the rule waits for Start, which knows the screen size; the zeroed table and level 0
// equal what BuildWeights gives at level 0 (every weight 0), so Update's early return there leaves
// a valid table.
void SfCrossFade::SetRule(IGAlphaMap* rule, std::uint8_t softness, bool invert, const BgPoint* offset) {
  sourceRule_ = ref_ptr<IGAlphaMap>(rule);
  softness_ = softness;
  invert_ = invert;
  // A null offset keeps the current offset, {0, 0} from construction.
  if (offset) offset_ = *offset;
  std::memset(table_.mmx, 0, sizeof table_.mmx);
  level_ = 0;
}

void SfCrossFade::Start(std::uint32_t, IGBg* old_picture) {
  old_ = ref_ptr<IGBg>(old_picture);
  if (sourceRule_ && old_) {
    const AlphaMapSize* s = sourceRule_->GetSize();
    std::int32_t w = 0, h = 0;
    old_->GetSize(&w, &h);
    // A rule of the screen's size is shared, not copied, so the inversion below writes into the
    // caller's map.
    if (s->width == w && s->height == h) {
      ruleMap_ = sourceRule_;
    } else if (s->width > 0 && s->height > 0 && sourceRule_->GetData() &&
               SUCCEEDED(CreateByClassId(CLSID_VeskAlphaMap, ruleMap_)) && ruleMap_ &&
               SUCCEEDED(ruleMap_->Create(w, h))) {
      const std::uint8_t* src = sourceRule_->GetData();
      // The double modulo wraps negative offsets: x 300 on a width of 256 gives 44, x −10 gives
      // 246.
      const std::int32_t bx = ((offset_.x % s->width) + s->width) % s->width;
      const std::int32_t by = ((offset_.y % s->height) + s->height) % s->height;
      std::uint8_t* dst = ruleMap_->GetData();
      for (std::int32_t y = 0; y < h; ++y) {
        // Output pixel (x, y) takes source pixel ((x + bx) mod width, (y + by) mod height), rows
        // stepped by each map's pitch.
        const std::uint8_t* row = src + static_cast<std::ptrdiff_t>((y + by) % s->height) * sourceRule_->GetPitch();
        std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(y) * ruleMap_->GetPitch();
        for (std::int32_t x = 0; x < w; ++x) out[x] = row[(x + bx) % s->width];
      }
    } else {
      // A rule that cannot be fitted leaves no rule map, so Draw falls back to the plain fade.
      ruleMap_.Reset();
    }
  }
  sourceRule_.Reset();
  if (invert_ && ruleMap_ && ruleMap_->GetData()) {
    const AlphaMapSize* s = ruleMap_->GetSize();
    for (std::int32_t y = 0; y < s->height; ++y) {
      std::uint8_t* row = ruleMap_->GetData() + static_cast<std::ptrdiff_t>(y) * ruleMap_->GetPitch();
      for (std::int32_t x = 0; x < s->width; ++x) row[x] = static_cast<std::uint8_t>(255 - row[x]);
    }
  }
}

// At elapsed 0 the level is 255 (all old); at elapsed equal to duration it is 0 (all new).
void SfCrossFade::Update(std::uint32_t duration, std::uint32_t elapsed, IGBg*) {
  const auto level = static_cast<std::uint8_t>(
      EaseInt(curve_, static_cast<std::int32_t>(duration), static_cast<std::int32_t>(elapsed), 255, 0));
  // Rebuilds only when the level moved; without a rule, level_ alone feeds Draw.
  if (level == level_ && ruleMap_) return;
  level_ = level;
  if (ruleMap_) BuildWeights();
}

// Weights fall with the rule value. Below start they are full old, over the next d values they
// ramp down, and above that they are 0. Example, softness 32 at level 255: e = 256 × 287, start
// 255, so indices 0…254 get 32640 and index 255 gets (63240 >> 8) × 128 = 247 × 128.
void SfCrossFade::BuildWeights() {
  const std::int32_t d = softness_;
  const std::int32_t e = (level_ + 1) * (d + 255);
  const std::int32_t start = (e >> 8) - d;
  const std::int32_t stop = std::min(e >> 8, 256);
  std::int32_t first = std::max(start, 0);
  for (std::int32_t i = 0; i < std::min(first, 256); ++i) table_.mmx[i] = 32640;
  // Without a band (softness 0) the edge is hard: nothing between the two sides.
  if (d > 0) {
    const std::int32_t slope = 65280 / d;
    // Before its first subtraction, h holds what the ramp would be at index 0. Weight at index i
    // is (65280 − slope × (i − start + 1)) >> 8, times 128, so a start below 0 begins partway
    // down.
    std::int32_t h = start < 0 ? slope * start + 65280 : 65280;
    for (std::int32_t i = first; i < stop; ++i) {
      h -= slope;
      table_.mmx[i] = static_cast<std::uint16_t>((static_cast<std::uint32_t>(h) >> 8) * 128);
    }
    first = std::max(first, stop);
  }
  // Everything past the band, or from start when there is no band, shows the new picture only.
  for (std::int32_t i = std::max(first, 0); i < 256; ++i) table_.mmx[i] = 0;
}

void SfCrossFade::Draw(IGBg* destination, const BgRect* clip, IGBg* new_picture) {
  if (ruleMap_)
    DrawRule(destination, clip, new_picture);
  else
    DrawPlain(destination, clip, new_picture);
}

void SfCrossFade::DrawPlain(IGBg* destination, const BgRect* clip, IGBg* new_picture) {
  Blend(destination, clip, new_picture, nullptr);
}

void SfCrossFade::DrawRule(IGBg* destination, const BgRect* clip, IGBg* new_picture) {
  Blend(destination, clip, new_picture, ruleMap_.get());
}

void SfCrossFade::Blend(IGBg* destination, const BgRect* clip, IGBg* new_picture, IGAlphaMap* rule) {
  // Without all three pictures and their pixels, nothing is drawn.
  if (!destination || !clip || !new_picture || !old_ || !destination->GetPixels() || !new_picture->GetPixels() ||
      !old_->GetPixels())
    return;
  BgRect r;
  if (!IntersectRect(&r, *clip, *destination->GetRect()) || !IntersectRect(&r, r, *new_picture->GetRect()) ||
      !IntersectRect(&r, r, *old_->GetRect()))
    return;
  if (rule) {
    const AlphaMapSize* s = rule->GetSize();
    // The rule is placed at the origin, so rule pixel (x, y) weights screen pixel (x, y); rows
    // beyond the rule are not drawn.
    if (!rule->GetData() || !IntersectRect(&r, r, BgRect{0, 0, s->width, s->height})) return;
  }
  const TransitionKernels& kernels = PixelKernels().transition;
  const std::int32_t count = r.right - r.left;
  for (std::int32_t y = r.top; y < r.bottom; ++y) {
    std::uint32_t* out = destination->GetRowTable()[y] + r.left;
    const std::uint32_t* from = old_->GetRowTable()[y] + r.left;
    const std::uint32_t* to = new_picture->GetRowTable()[y] + r.left;
    if (rule)
      kernels.fadeRule(out, from, to, rule->GetData() + static_cast<std::ptrdiff_t>(y) * rule->GetPitch() + r.left,
                       &table_, count);
    else
      kernels.fadeWeight(out, from, to, count, static_cast<std::uint16_t>(level_ * 128));
  }
}
