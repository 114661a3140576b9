// The zoom and rotation fades. The zoom fade moves and zooms from the picture plane of the
// previous page to that of the new page while dissolving between the two plane pictures; the
// rotation fade turns and scales the old screen away and the new one in, its flags choosing which
// picture turns, zooms or stays.
#pragma once
#include <cstdint>

#include "core/display.h"
#include "core/ref_ptr.h"
#include "raster/bg.h"

// Where a picture plane lies: its offset from the design screen's centre, its zoom (1.0 is
// 100 %) and its picture (may be empty).
struct SfZoomPlane {
  std::int32_t x = 0, y = 0;
  float zoomX = 1.0f, zoomY = 1.0f;
  ref_ptr<IGBg> picture;
};

// What both fades share: the old picture held from Start, nothing to prepare or end, and one
// progress value from 0 to 1 that Update computes.
class SfProgressFade : public VeskUnknown<IGFaderPlugin> {
 public:
  std::uint32_t GetType() override { return FADER_TYPE_SHAPE; }
  void Start(std::uint32_t, IGBg* old_picture) override { old_ = ref_ptr<IGBg>(old_picture); }
  void Prepare(std::uint32_t, IGBg*, IGBg*) override {}
  void End() override {}

  float Progress() const { return progress_; }

 protected:
  ref_ptr<IGBg> old_;
  float progress_ = 0.0f;
};

class SfZoomFade : public SfProgressFade {
 public:
  // value is kept; it changes nothing. The old picture given to Start is held, never drawn: the
  // planes carry the pictures.
  SfZoomFade(const SfZoomPlane& old_plane, const SfZoomPlane& new_plane, std::int32_t value)
      : oldPlane_(old_plane), newPlane_(new_plane), value_(value) {}

  void Update(std::uint32_t duration, std::uint32_t elapsed, IGBg* new_picture) override;
  void Draw(IGBg* destination, const BgRect* clip, IGBg* new_picture) override;

  std::int32_t Value() const { return value_; }

 private:
  SfZoomPlane oldPlane_, newPlane_;
  std::int32_t value_;
};

enum SfRotateFlags : std::uint32_t {
  ROTATE_NEW_TURNS = 0x1,
  ROTATE_OLD_TURNS = 0x2,
  ROTATE_REVERSE = 0x4,
  ROTATE_NEW_ZOOMS = 0x10,  // when the new picture does not turn
  ROTATE_OLD_ZOOMS = 0x20,  // when the old picture does not turn
  ROTATE_ACCEPTED = 0x40,   // accepted, changes nothing
};

class SfRotateFade : public SfProgressFade {
 public:
  // turns: full turns of the new picture into place (degrees / 360).
  SfRotateFade(std::uint32_t flags, float turns) : flags_(flags), turns_(turns) {}

  void Update(std::uint32_t duration, std::uint32_t elapsed, IGBg* new_picture) override;
  void Draw(IGBg* destination, const BgRect* clip, IGBg* new_picture) override;

  // The angles (radians) and scales of both pictures at the progress.
  struct Pose {
    float oldAngle, newAngle, oldScale, newScale;
  };
  Pose PoseAt(float progress) const;
  // The destination quad (top-left, top-right, bottom-left, bottom-right) of a w × h picture
  // turned by angle and scaled about the centre of a w × h screen.
  static void TurnedQuad(std::int32_t w, std::int32_t h, float angle, float scale, BgPoint out[4]);

 private:
  std::uint32_t flags_;
  float turns_;
};
