// 4 × 4 float matrices of the sprite model, row by row (element (r, c) at 4r + c), for row
// vectors: a point is (x, y, z, 1) × M, the translation is the last row, and A × B applies A
// first. Every operation computes in float, stores floats and returns dst.
//
// VeskSpriteMatrix is the transform description every sprite carries: scale, shear, rotations
// about three axes, a second scale and an optional perspective, all about the sprite's origin.
#pragma once
#include <cstdint>
#include <string>

#include "core/geometry.h"
#include "core/object.h"

class VeskSprite;

// Factor of the perspective divide (w = 1 + d·z) and the design-screen centre it divides about.
inline constexpr float kPerspectiveFactor = 0.001f;
inline constexpr float kScreenCentreX = 400.0f, kScreenCentreY = 300.0f;

void MatrixIdentity(float* dst);
float* MakeTranslationMatrix(float* dst, float x, float y, float z);
// a × b through a temporary: dst may be a or b.
float* MatrixMultiply4x4(float* dst, const float* a, const float* b);
// a × b written straight into dst, which must differ from a and b.
float* MatrixMultiply(float* dst, const float* a, const float* b);
// (v, 1) × m divided by w; a point with w = 0 gives non-finite coordinates.
Vec3f* TransformPoint(Vec3f* dst, const float* m, const Vec3f* v);
// The inverse by Crout's LU decomposition with implicit partial pivoting; null, dst untouched,
// when src is singular (a row of zeros or a zero pivot).
float* MatrixInverse4(float* dst, const float* src);
// src × S(sx, sy).
float* MatrixScale(float* dst, const float* src, float sx, float sy);
// H(hx, hy): x' = x + hx·y, then y' = y + hy·x'.
float* MatrixMakeShear(float* dst, float hx, float hy);
float* MatrixShear(float* dst, const float* src, float hx, float hy);
// Rotation records {cos, sin, −sin, cos} (x and z axes) and {cos, −sin, sin, cos} (y axis).
float* MakeRotationRecordY(float* record, float angle);
float* MakeRotationRecordZ(float* record, float angle);
float* MatrixMakeRotationX(float* dst, const float* record);
float* MatrixMakeRotationY(float* dst, const float* record);
float* MatrixMakeRotationZ(float* dst, const float* record);
float* MatrixRotateX(float* dst, const float* src, const float* record);
float* MatrixRotateY(float* dst, const float* src, const float* record);
float* MatrixRotateZ(float* dst, const float* src, const float* record);
// Rz × Rx × Ry.
float* MatrixMakeRotationZXY(float* dst, const float* z, const float* x, const float* y);
// src × P(d), P(d) having d at (2, 3).
float* MatrixPerspective(float* dst, const float* src, float d);
// T(n) × src × T(p).
float* MatrixAbout(float* dst, const Vec3f* n, const float* src, const Vec3f* p);
// src × T(v) × P(d).
float* MatrixPerspectiveAt(float* dst, const float* src, const Vec3f* v, float d);
// src × T(v).
float* MatrixTranslate(float* dst, const float* src, const Vec3f* v);

struct SpriteMatrixTrack {
  float rotationX = 0, rotationY = 0, rotationZ = 0;  // radians
  float scaleX = 1, scaleY = 1;                       // applied first
  float scale2X = 1, scale2Y = 1;                     // applied after the rotation
  float shearX = 0, shearY = 0;                       // applied after the first scale
  // 0 none, 1 perspective, 2 perspective about the screen centre.
  std::int32_t projection = 0;
  // Up to three of x, y, z; the angles are taken by position: the first letter uses rotationX,
  // the second rotationY, the third rotationZ. Empty: Rz × Rx × Ry.
  std::string rotationOrder;
};

class VeskSpriteMatrix : public VeskObject {
 public:
  VeskSpriteMatrix() { MatrixIdentity(result); }

  void SetScale(float sx, float sy) {
    track.scaleX = sx;
    track.scaleY = sy;
  }
  // Computes the result matrix about the sprite's origin and gives it to the sprite's
  // SetMatrix. A description at its defaults gives the identity. Returns 0.
  std::int32_t Apply(VeskSprite* sprite);

  SpriteMatrixTrack track;  // filled by the callers directly
  float result[16];
};
