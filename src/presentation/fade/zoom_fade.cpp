/*
 * Two fades that move whole pictures rather than mixing pixels. Each Update turns elapsed time
 * into an eased progress from 0 to 1 and stores it for the next Draw: a cosine S-curve for the
 * zoom fade, an ease-out parabola for the rotate fade. The zoom fade mixes zoom and offset between
 * its old and new planes and draws both pictures at that one size and place, the new one fading in
 * on top. The rotate fade derives angles and scales for both pictures from the progress and draws
 * each turned, zoomed or plain according to its flags.
 */
#include "presentation/fade/zoom_fade.h"

#include <algorithm>
#include <cmath>

#include "presentation/sprite/easing.h"

namespace {

// The zoom fade centres its pictures on the design screen, whatever the screen's size.
constexpr std::int32_t kCentreX = 400, kCentreY = 300;

// One value of the planes at the quantised progress: whole-number steps of 1/10000, the new
// value exactly at the end.
struct PlaneBlend {
  std::int32_t steps;  // trunc(p × 10000)
  float q;
  float Of(float a, float b) const {
    // A negative step count keeps the old value, and 10000 or more gives the new value exactly, so
    // the last frame carries no float error from the mix.
    if (a == b || steps < 0) return a;
    if (steps >= 10000) return b;
    return a * (1.0f - q) + b * q;
  }
  // Mixes in float and truncates toward zero: for example, 0 and 101 at q 0.5 give 50.
  std::int32_t Of(std::int32_t a, std::int32_t b) const {
    return static_cast<std::int32_t>(Of(static_cast<float>(a), static_cast<float>(b)));
  }
};

void SizeOf(IGBg* picture, std::int32_t* w, std::int32_t* h) {
  *w = *h = 0;
  if (picture) picture->GetSize(w, h);
}

}  // namespace

void SfZoomFade::Update(std::uint32_t duration, std::uint32_t elapsed, IGBg*) {
  if (elapsed >= duration)
    progress_ = 1.0f;
  else
    progress_ = (std::cos(kPi - kPi * static_cast<float>(elapsed) / static_cast<float>(duration)) + 1.0f) / 2.0f;
}

void SfZoomFade::Draw(IGBg* destination, const BgRect* clip, IGBg* new_picture) {
  if (!destination) return;
  // Cleared to 0 first, so whatever the pictures leave uncovered stays 0, as does the whole frame
  // when the size comes out empty.
  destination->Fill(0, nullptr);
  const auto steps = static_cast<std::int32_t>(progress_ * 10000.0f);
  const PlaneBlend blend{steps, static_cast<float>(std::clamp(steps, 0, 10000)) / 10000.0f};
  const float zoom_x = blend.Of(oldPlane_.zoomX, newPlane_.zoomX);
  const float zoom_y = blend.Of(oldPlane_.zoomY, newPlane_.zoomY);
  const std::int32_t x = blend.Of(oldPlane_.x, newPlane_.x), y = blend.Of(oldPlane_.y, newPlane_.y);
  std::int32_t w = 0, h = 0;
  // The base size is the new picture's, or the destination's when no new picture is given.
  SizeOf(new_picture ? new_picture : destination, &w, &h);
  const BgSize size{static_cast<std::int32_t>(static_cast<float>(w) * zoom_x),
                    static_cast<std::int32_t>(static_cast<float>(h) * zoom_y)};
  if (size.width <= 0 || size.height <= 0) return;
  // Centred on the design screen's centre, moved by the mixed offset: a width of 600 at x 0 gives
  // left 100.
  const std::int32_t left = x + kCentreX - size.width / 2, top = y + kCentreY - size.height / 2;
  if (oldPlane_.picture)
    destination->Blt(oldPlane_.picture.get(), left, top, 255, nullptr, &size, clip, BG_BLEND_SMOOTH);
  if (newPlane_.picture) {
    // Fully opaque with no old picture or at the end; otherwise the opacity follows q, so q 0.5
    // gives 127.
    const std::int32_t opacity =
        !oldPlane_.picture || steps >= 10000 ? 255 : std::max(static_cast<std::int32_t>(blend.q * 255.0f), 0);
    destination->Blt(newPlane_.picture.get(), left, top, opacity, nullptr, &size, clip, BG_BLEND_SMOOTH);
  }
}

void SfRotateFade::Update(std::uint32_t duration, std::uint32_t elapsed, IGBg*) {
  if (elapsed >= duration) {
    progress_ = 1.0f;
    return;
  }
  const float t = static_cast<float>(elapsed) / static_cast<float>(duration);
  // At or past the duration, a zero duration included, the progress is exactly 1; t 0.5 gives
  // 0.75.
  progress_ = 1.0f - (t - 1.0f) * (t - 1.0f);
}

SfRotateFade::Pose SfRotateFade::PoseAt(float progress) const {
  const float g = turns_ * 2.0f * kPi;
  // Progress is read in thousandths; l below 0 keeps the starting pose, and l of 1000 or more
  // gives the end pose.
  const auto l = static_cast<std::int32_t>(progress * 1000.0f);
  Pose pose{};
  // The old picture runs on a 1200 scale: it has turned only about 0.74 × g when the fade ends.
  pose.oldAngle =
      g == 0.0f || l < 0 ? 0.0f : (1.0f - std::cos(kPi * static_cast<float>(std::min(l, 1200)) / 1200.0f / 2.0f)) * g;
  if (l < 0) {
    pose.newAngle = g;
    pose.oldScale = 1.0f;
    pose.newScale = 2.0f;
  } else if (l < 1000) {
    // At l 500, e is 0.75, so the new picture is turned by a quarter of g at scale 1.25, while the
    // old one, with k about 0.29, is at scale about 1.29.
    const auto m = static_cast<float>(std::min(l, 1000) - 1000);
    const float e = 1.0f - m * m * 0.000001f;
    pose.newAngle = g * (1.0f - e);
    const float k = 1.0f - std::cos(kPi * static_cast<float>(l) / 1000.0f / 2.0f);
    pose.oldScale = 1.0f - k + 2.0f * k;
    pose.newScale = e + 2.0f * (1.0f - e);
  } else {
    pose.newAngle = 0.0f;
    pose.oldScale = 2.0f;
    pose.newScale = 1.0f;
  }
  // Only the angles change sign; the scales stay.
  if (flags_ & ROTATE_REVERSE) {
    pose.oldAngle = -pose.oldAngle;
    pose.newAngle = -pose.newAngle;
  }
  return pose;
}

void SfRotateFade::TurnedQuad(std::int32_t w, std::int32_t h, float angle, float scale, BgPoint out[4]) {
  // The corners come in the order top-left, top-right, bottom-left, bottom-right, matching the
  // source corners Draw passes; the halves are truncated, so at angle 0 and scale 1 a width of 5
  // spans x 0 to 4.
  const std::int32_t hw = w / 2, hh = h / 2;
  const std::int32_t corners[4][2] = {{-hw, -hh}, {hw, -hh}, {-hw, hh}, {hw, hh}};
  const float cs = std::cos(angle), sn = std::sin(angle);
  for (int i = 0; i < 4; ++i) {
    const auto x = static_cast<float>(corners[i][0]), y = static_cast<float>(corners[i][1]);
    out[i] = {static_cast<std::int32_t>(scale * (x * cs - y * sn) + 0.5f + static_cast<float>(hw)),
              static_cast<std::int32_t>(scale * (x * sn + y * cs) + 0.5f + static_cast<float>(hh))};
  }
}

void SfRotateFade::Draw(IGBg* destination, const BgRect* clip, IGBg* new_picture) {
  if (!destination) return;
  std::int32_t w = 0, h = 0;
  destination->GetSize(&w, &h);
  const Pose pose = PoseAt(progress_);
  const BgPoint whole[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  // A picture flagged to turn uses the quad, which carries the scale, even if it is also flagged
  // to zoom; unlike the zoom fade, the destination is not cleared first.
  auto draw = [&](IGBg* picture, bool turns, bool zooms, float angle, float scale, std::int32_t opacity) {
    if (!picture) return;
    if (turns) {
      BgPoint quad[4];
      TurnedQuad(w, h, angle, scale, quad);
      destination->BltQuad(picture, whole, quad, opacity, clip, false, BG_BLEND_NORMAL);
    } else if (zooms) {
      const BgSize size{static_cast<std::int32_t>(static_cast<float>(w) * scale),
                        static_cast<std::int32_t>(static_cast<float>(h) * scale)};
      destination->Blt(picture, w / 2 - size.width / 2, h / 2 - size.height / 2, opacity, nullptr, &size, clip,
                       BG_BLEND_NORMAL);
    } else {
      destination->Blt(picture, 0, 0, opacity, nullptr, nullptr, clip, BG_BLEND_NORMAL);
    }
  };
  draw(old_.get(), flags_ & ROTATE_OLD_TURNS, flags_ & ROTATE_OLD_ZOOMS, pose.oldAngle, pose.oldScale, 255);
  // The old picture goes down first at full opacity; the new one on top reaches 255 at the end.
  draw(new_picture, flags_ & ROTATE_NEW_TURNS, flags_ & ROTATE_NEW_ZOOMS, pose.newAngle, pose.newScale,
       static_cast<std::int32_t>(progress_ * 255.0f));
}
