/*
 * Implements the sprite's settings and its per-frame state pass. Setters write only the settings
 * record and mark it changed. UpdateDrawState copies the settings into the current state, combines
 * them with the parent's current state under the inheritance flags, and compares the result with
 * the previous state. Each distinct result gets a new serial, so a child can tell from the serial
 * alone whether the state it combined with has moved. HitTest, ScreenToLocal and Realize read only
 * the current state, so a setter shows in them only after the next pass.
 */
#include "presentation/sprite/sprite.h"

#include <cmath>
#include <cstring>

#include "core/draw_target.h"

namespace {

// Truncation toward zero, saturated (NaN gives 0).
std::int32_t Trunc(float v) {
  // The comparison fails only for NaN. The float bounds catch every value a cast could not hold,
  // since 2147483647.0f rounds up to 2^31. For example, -2.7f gives -2.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// Shifts a clip given relative to the parent's reference point into the parent's screen
// coordinates.
BgRect Moved(const BgRect& r, std::int32_t dx, std::int32_t dy) {
  return BgRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Twice the signed area of the quad top-left, top-right, bottom-right, bottom-left.
double QuadArea2(const Vec3f* c) {
  // Corners are stored top-left, top-right, bottom-left, bottom-right, so indices 0, 1, 3, 2 walk
  // the outline. The shoelace sum runs in double. For the unit square (0,0), (1,0), (0,1), (1,1)
  // it gives 2.
  const Vec3f* ring[4] = {&c[0], &c[1], &c[3], &c[2]};
  double s = 0;
  for (int i = 0; i < 4; ++i) {
    const Vec3f& a = *ring[i];
    const Vec3f& b = *ring[(i + 1) % 4];
    s += double{a.x} * b.y - double{b.x} * a.y;
  }
  return s;
}

// Every value of the two states alike bit for bit, but for the serial and the change request.
bool SameValues(const SpriteDrawState& a, const SpriteDrawState& b) {
  // memcmp treats a NaN as equal to the same bits and tells -0 from +0, so the serial is kept only
  // when the values are bit-identical.
  const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  return a.target == b.target && a.computed == b.computed && a.visible == b.visible &&
         a.opacity == b.opacity && same(a.position, b.position) && same(a.offset, b.offset) &&
         same(a.size, b.size) && a.clips == b.clips && same(a.clip, b.clip) &&
         a.hasMatrix == b.hasMatrix && same(a.matrix, b.matrix) && same(a.corners, b.corners) &&
         a.widgetFlags == b.widgetFlags && a.originMode == b.originMode && same(a.origin, b.origin);
}

}  // namespace

// Both records start computed with one shared serial. settingsChanged_ starts true, so the first
// pass always does the work.
VeskSprite::VeskSprite() {
  SetFlags(VESK_JOB_SPRITE);
  settings_.Reset();
  current_.Reset();
  current_.computed = 1;
  prev_.Reset();
  prev_.computed = 1;
  current_.serial = prev_.serial = NewSerial();
}

std::uint64_t VeskSprite::NewSerial() {
  // The counter is shared by every sprite and starts at 1, so 0, the value used for "no parent",
  // is never a state's serial.
  static std::uint64_t last = 0;
  return ++last;
}

void VeskSprite::SetPosition(std::int32_t x, std::int32_t y, std::int32_t z) {
  settings_.position =
      Vec3f{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  settingsChanged_ = true;
}

void VeskSprite::SetOffset(std::int32_t x, std::int32_t y) {
  settings_.offset = Vec3f{static_cast<float>(x), static_cast<float>(y), 0};
  settingsChanged_ = true;
}

void VeskSprite::GetOffset(std::int32_t* x, std::int32_t* y) {
  if (x) *x = Trunc(settings_.offset.x);
  if (y) *y = Trunc(settings_.offset.y);
}

void VeskSprite::GetSize(std::int32_t* width, std::int32_t* height) {
  if (width) *width = settings_.size.width;
  if (height) *height = settings_.size.height;
}

void VeskSprite::SetMatrix(const float* matrix) {
  settingsChanged_ = true;
  // Only the flag is cleared; the old matrix values stay in the record.
  if (!matrix) {
    settings_.hasMatrix = 0;
    return;
  }
  std::memcpy(settings_.matrix, matrix, sizeof settings_.matrix);
  settings_.hasMatrix = 1;
}

void VeskSprite::SetClipRect(const BgRect* clip) {
  settingsChanged_ = true;
  if (!clip) {
    settings_.clips = 0;
    return;
  }
  settings_.clip = *clip;
  settings_.clips = 1;
}

std::int32_t VeskSprite::SetOriginVec(const Vec3f* origin) {
  settings_.origin = *origin;
  settings_.originMode = 0;
  settingsChanged_ = true;
  return 0;
}

std::int32_t VeskSprite::SetOriginFloat(float x, float y, float z) {
  const Vec3f o{x, y, z};
  return SetOriginVec(&o);
}

std::int32_t VeskSprite::SetOrigin(std::int32_t x, std::int32_t y, std::int32_t z) {
  settings_.origin = Vec3f{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  settings_.originMode = 0;
  settingsChanged_ = true;
  return 0;
}

std::int32_t VeskSprite::SetOriginMode(std::int32_t mode) {
  settings_.originMode = mode;
  settingsChanged_ = true;
  return 0;
}

const Vec3f* VeskSprite::ResolveOrigin() {
  const SpriteDrawState& s = settings_;
  // Each axis reads three bits: low for 0, the next for half the extent, the next for the full
  // extent; the lowest set bit wins and none means the explicit value. Mode 0x21 with size 100×40
  // gives (0, 20, z). z is always explicit.
  const auto axis = [](std::int32_t mode, std::int32_t low, float extent, float explicitValue) {
    if (mode & low) return 0.0f;
    if (mode & (low << 1)) return extent * 0.5f;
    if (mode & (low << 2)) return extent;
    return explicitValue;
  };
  resolvedOrigin_ = Vec3f{axis(s.originMode, 0x1, static_cast<float>(s.size.width), s.origin.x),
                          axis(s.originMode, 0x10, static_cast<float>(s.size.height), s.origin.y),
                          s.origin.z};
  return &resolvedOrigin_;
}

std::int32_t VeskSprite::GetOrigin(std::int32_t* x, std::int32_t* y, std::int32_t* z) {
  // These are the stored origin values, not the resolved ones.
  if (x) *x = Trunc(settings_.origin.x);
  if (y) *y = Trunc(settings_.origin.y);
  if (z) *z = Trunc(settings_.origin.z);
  return 0;
}

std::int32_t VeskSprite::GetOrigin2D(std::int32_t* x, std::int32_t* y) {
  return GetOrigin(x, y, nullptr);
}

bool VeskSprite::UpdateDrawState(const SpriteDrawState* p, IGDrawTarget* target) {
  // Worked out again from the same settings, parent state and target, the state would come out
  // the same, and so would the comparison that found no change.
  if (settled_ && !settingsChanged_ && target == current_.target && p == combinedWith_ &&
      (!p || p->serial == combinedSerial_))
    return false;
  // Records what this pass combined with, for the next pass's check above.
  settingsChanged_ = false;
  combinedWith_ = p;
  combinedSerial_ = p ? p->serial : 0;
  // A skipped pass leaves prev_ alone, so prev_ is always the state before the last pass that did
  // the work.
  prev_ = current_;
  current_ = settings_;
  settings_.forceChange = 0;
  // With no parent the flags are 0, which keeps every p-> read below unreached.
  const std::int32_t flags = p ? inheritFlags_ : 0;
  current_.target = target;
  if (flags & VESK_INHERIT_VISIBLE) current_.visible = current_.visible && p->visible;
  // A hidden sprite keeps its own values, uncombined: nothing below is worked out for it.
  if (settings_.visible) {
    // MulAlpha8(128, 128) = (128 × 129) >> 8 = 64.
    if (flags & VESK_INHERIT_OPACITY) current_.opacity = MulAlpha8(settings_.opacity, p->opacity);
    float t[16];
    const Vec3f& at = settings_.position;
    // Three cases: a parent matrix becomes the base; with no matrix on either side only x and y
    // are added; with only an own matrix the base is the parent's translation.
    if (flags & (VESK_INHERIT_POSITION | VESK_INHERIT_MATRIX)) {
      float base[16];
      bool combine = true;
      if (p->hasMatrix) {
        std::memcpy(base, p->matrix, sizeof base);
      } else if (!settings_.hasMatrix) {
        if (flags & VESK_INHERIT_POSITION) {
          current_.position.x += p->position.x;  // z is not inherited
          current_.position.y += p->position.y;
        }
        combine = false;
      } else {
        MakeTranslationMatrix(base, p->position.x, p->position.y, p->position.z);
      }
      if (combine) {
        float local[16];
        MakeTranslationMatrix(local, at.x, at.y, at.z);
        if (settings_.hasMatrix) MatrixMultiply4x4(local, settings_.matrix, local);
        MatrixMultiply(current_.matrix, local, base);
        // A sprite without its own matrix gains one here when its parent has one.
        current_.hasMatrix = 1;
      }
    } else if (settings_.hasMatrix) {
      // Without inheritance the own matrix is combined with the own position alone; hasMatrix was
      // already copied as 1.
      MatrixMultiply(current_.matrix, settings_.matrix, MakeTranslationMatrix(t, at.x, at.y, at.z));
    }
    if (p && current_.widgetFlags == 0) current_.widgetFlags = p->widgetFlags;
    if (current_.hasMatrix) {
      const Vec3f& o = current_.offset;
      const float w = static_cast<float>(current_.size.width);
      const float h = static_cast<float>(current_.size.height);
      const Vec3f box[4] = {{-o.x, -o.y, -o.z}, {w - o.x, -o.y, -o.z}, {-o.x, h - o.y, -o.z},
                            {w - o.x, h - o.y, -o.z}};
      // The box spans −offset to size − offset. Its corners keep the order top-left, top-right,
      // bottom-left, bottom-right that QuadArea2 and HitTest expect.
      for (int k = 0; k < 4; ++k) TransformPoint(&current_.corners[k], current_.matrix, &box[k]);
    }
    std::int32_t dx = 0, dy = 0;
    // The parent's reference point is its first corner when it has a matrix, else its position. A
    // parent at (10, 20) with no matrix moves an own clip {0, 0, 50, 50} to {10, 20, 60, 70}.
    if (p) {
      dx = Trunc(p->hasMatrix ? p->corners[0].x : p->position.x);
      dy = Trunc(p->hasMatrix ? p->corners[0].y : p->position.y);
    }
    if ((flags & VESK_INHERIT_CLIP) && p->clips) {
      // The parent's clip is already in screen coordinates and is used as it stands.
      if (!settings_.clips)
        current_.clip = p->clip;
      else
        IntersectRect(&current_.clip, Moved(settings_.clip, dx, dy), p->clip);
      current_.clips = 1;
    } else if (settings_.clips) {
      current_.clip = Moved(settings_.clip, dx, dy);
    }
  }
  current_.computed = 1;
  // A fresh serial makes each child redo its pass, even where Equals still finds no change, for
  // example when both states are hidden.
  current_.serial = SameValues(current_, prev_) ? prev_.serial : NewSerial();
  const bool changed = !Equals(current_, prev_);
  // Equal to the previous state, the current one is also equal to itself (no NaN place), so a
  // pass over the same values would find no change either.
  settled_ = !changed && !current_.forceChange;
  return changed;
}

bool VeskSprite::Equals(const SpriteDrawState& a, const SpriteDrawState& b) {
  // Two hidden states count as equal whatever their other fields. Only a's force flag is checked.
  // The z values, corners and origin are not compared.
  if (!a.visible && !b.visible) return true;
  if (a.forceChange) return false;
  if (a.target != b.target || a.visible != b.visible) return false;
  if (!(a.position.x == b.position.x) || !(a.position.y == b.position.y)) return false;
  if (!(a.offset.x == b.offset.x) || !(a.offset.y == b.offset.y)) return false;
  if (a.opacity != b.opacity) return false;
  if (a.size.width != b.size.width || a.size.height != b.size.height) return false;
  if (a.clips != b.clips) return false;
  if (a.clips && (a.clip.left != b.clip.left || a.clip.top != b.clip.top ||
                  a.clip.right != b.clip.right || a.clip.bottom != b.clip.bottom))
    return false;
  if (a.hasMatrix != b.hasMatrix) return false;
  return !a.hasMatrix || std::memcmp(a.matrix, b.matrix, sizeof a.matrix) == 0;
}

bool VeskSprite::HitTest(const BgPoint* point) {
  const SpriteDrawState& s = current_;
  // Widened to 64 bits so that x + width cannot overflow.
  const std::int64_t px = point->x, py = point->y;
  if (s.clips && !(s.clip.left <= px && px < s.clip.right && s.clip.top <= py && py < s.clip.bottom))
    return false;
  if (!s.hasMatrix) {
    // Left and top edges are inside and right and bottom are not: at (10, 10) with size 5×5, x =
    // 10 to 14 hits and 15 misses.
    const std::int64_t x = Trunc(s.position.x), y = Trunc(s.position.y);
    return x <= px && px < x + s.size.width && y <= py && py < y + s.size.height;
  }
  const Vec3f* c = s.corners;
  // A zero or NaN area is never hit.
  if (!(QuadArea2(c) != 0)) return false;
  const float fx = static_cast<float>(point->x), fy = static_cast<float>(point->y);
  const auto cross = [fx, fy](const Vec3f& a, const Vec3f& b) {
    const float l = (fx - a.x) * (fy - b.y);
    const float r = (fx - b.x) * (fy - a.y);
    return l - r;
  };
  // Each edge walks the outline 0, 1, 3, 2. Counting 0 or 4 negative crosses accepts either
  // winding, and a point on an edge, with a zero cross, still counts as inside.
  const int below = (cross(c[0], c[1]) < 0) + (cross(c[1], c[3]) < 0) + (cross(c[3], c[2]) < 0) +
                    (cross(c[2], c[0]) < 0);
  return below == 0 || below == 4;
}

Vec3f* VeskSprite::ScreenToLocal(Vec3f* out, const Vec3f* in) {
  if (current_.hasMatrix) {
    float inverse[16];
    // On failure out is left untouched.
    if (!MatrixInverse4(inverse, current_.matrix)) return nullptr;
    return TransformPoint(out, inverse, in);
  }
  *out = Vec3f{in->x - current_.position.x, in->y - current_.position.y,
               in->z - current_.position.z};
  return out;
}

void VeskSprite::Realize(bool reset) {
  if (!current_.visible || !GetRoot()) return;
  // Marks dirty the area last drawn, which comes from the current state.
  if (current_.target) current_.target->GetDirtyRects()->AddDrawState(&current_);
  if (reset) {
    current_.Reset();
    prev_.Reset();
    // A fresh serial and the changed flag make the next pass recompute and report against the
    // cleared previous state.
    current_.serial = NewSerial();
    settingsChanged_ = true;
  }
}
