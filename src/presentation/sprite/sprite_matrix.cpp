/*
 * Builds and combines 4 × 4 row-vector float matrices, and turns a sprite's transform description
 * into one matrix. Each Make or Place call fills dst starting from the identity. Each Matrix
 * operation right-multiplies src by a freshly built matrix through MatrixMultiply4x4, whose
 * temporary lets dst equal src. VeskSpriteMatrix::Apply chains scale, shear, rotation, second
 * scale and perspective in that order, wraps the product about the sprite's origin, optionally
 * adds the screen-centre perspective, and hands the result to the sprite.
 */
#include "presentation/sprite/sprite_matrix.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "presentation/sprite/sprite.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Right-multiplies dst (in place) by m.
void PostMultiply(float* dst, const float* m) { MatrixMultiply4x4(dst, dst, m); }

// The identity with the four record values at the given elements.
float* PlaceRecord(float* dst, const float* r, int a, int b, int c, int d) {
  // The other twelve elements keep their identity values. Example: the z record {0, 1, −1, 0} of a
  // quarter turn, placed at 0, 1, 4, 5, sends (1, 0, 0) to (0, 1, 0).
  MatrixIdentity(dst);
  dst[a] = r[0];
  dst[b] = r[1];
  dst[c] = r[2];
  dst[d] = r[3];
  return dst;
}

}  // namespace

void MatrixIdentity(float* dst) { std::memcpy(dst, kIdentity, sizeof kIdentity); }

float* MakeTranslationMatrix(float* dst, float x, float y, float z) {
  MatrixIdentity(dst);
  dst[12] = x;
  dst[13] = y;
  dst[14] = z;
  return dst;
}

float* MatrixMultiply(float* dst, const float* a, const float* b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Element (r, c) is row r of a dotted with column c of b. Because dst is written while a and
      // b are still being read, dst must be a separate array.
      float s = a[4 * r] * b[c];
      for (int k = 1; k < 4; ++k) s += a[4 * r + k] * b[4 * k + c];
      dst[4 * r + c] = s;
    }
  return dst;
}

float* MatrixMultiply4x4(float* dst, const float* a, const float* b) {
  float t[16];
  MatrixMultiply(t, a, b);
  std::memcpy(dst, t, sizeof t);
  return dst;
}

Vec3f* TransformPoint(Vec3f* dst, const float* m, const Vec3f* v) {
  // Each output coordinate reads one column, since the point is a row vector. Example: with
  // P(0.001), the point (100, 50, 1000) gets w = 2 and maps to (50, 25, 500).
  const float x = v->x * m[0] + v->y * m[4] + v->z * m[8] + m[12];
  const float y = v->x * m[1] + v->y * m[5] + v->z * m[9] + m[13];
  const float z = v->x * m[2] + v->y * m[6] + v->z * m[10] + m[14];
  const float w = v->x * m[3] + v->y * m[7] + v->z * m[11] + m[15];
  *dst = Vec3f{x / w, y / w, z / w};
  return dst;
}

float* MatrixInverse4(float* dst, const float* src) {
  float a[4][4];
  std::memcpy(a, src, sizeof a);
  float scale[4];
  int index[4];
  // Each row's scale is 1 / its largest magnitude, so pivots are compared as if the rows were
  // normalised. A row of zeros, or a NaN that fails big > 0, returns null before dst is touched.
  for (int i = 0; i < 4; ++i) {
    float big = 0;
    for (int j = 0; j < 4; ++j) big = std::max(big, std::fabs(a[i][j]));
    if (!(big > 0)) return nullptr;
    scale[i] = 1.0f / big;
  }
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < j; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    float big = 0;
    int pivot = j;
    // These are the pivot candidates. If every weight is 0, the >= still moves pivot to row 3, and
    // that zero is caught at the a[j][j] check.
    for (int i = j; i < 4; ++i) {
      float sum = a[i][j];
      for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const float weight = scale[i] * std::fabs(sum);
      if (weight >= big) {  // a later row wins a tie
        big = weight;
        pivot = i;
      }
    }
    if (pivot != j) {
      // Swapping whole rows also moves the L entries already stored. index[j] records the swap so
      // it can be replayed on each right-hand side.
      for (int k = 0; k < 4; ++k) std::swap(a[pivot][k], a[j][k]);
      std::swap(scale[pivot], scale[j]);
    }
    index[j] = pivot;
    if (a[j][j] == 0) return nullptr;
    for (int i = j + 1; i < 4; ++i) a[i][j] /= a[j][j];
  }
  float out[16];
  for (int col = 0; col < 4; ++col) {
    float b[4] = {0, 0, 0, 0};
    b[col] = 1;
    int first = -1;  // the leading zeros of the right-hand side are skipped
    for (int i = 0; i < 4; ++i) {
      float sum = b[index[i]];
      b[index[i]] = b[i];
      if (first >= 0) {
        for (int k = first; k < i; ++k) sum -= a[i][k] * b[k];
      } else if (sum != 0) {
        first = i;
      }
      b[i] = sum;
    }
    for (int i = 3; i >= 0; --i) {
      float sum = b[i];
      for (int k = i + 1; k < 4; ++k) sum -= a[i][k] * b[k];
      b[i] = sum / a[i][i];
    }
    for (int i = 0; i < 4; ++i) out[4 * i + col] = b[i];
  }
  // Tiny but nonzero pivots can still overflow. Any non-finite entry gives null and leaves dst
  // unchanged.
  for (float v : out)
    if (!std::isfinite(v)) return nullptr;
  std::memcpy(dst, out, sizeof out);
  return dst;
}

float* MatrixScale(float* dst, const float* src, float sx, float sy) {
  float s[16];
  MatrixIdentity(s);
  s[0] = sx;
  s[5] = sy;
  return MatrixMultiply4x4(dst, src, s);
}

// x' = x + hx·y, and y' = hy·x + (1 + hx·hy)·y, which equals y + hy·x'. Example: hx 0.5 and hy 2
// send (2, 4) to (4, 12).
float* MatrixMakeShear(float* dst, float hx, float hy) {
  MatrixIdentity(dst);
  dst[1] = hy;
  dst[4] = hx;
  dst[5] = 1 + hx * hy;
  return dst;
}

float* MatrixShear(float* dst, const float* src, float hx, float hy) {
  float h[16];
  return MatrixMultiply4x4(dst, src, MatrixMakeShear(h, hx, hy));
}

float* MakeRotationRecordY(float* r, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  r[0] = c;
  r[1] = -s;
  r[2] = s;
  r[3] = c;
  return r;
}

float* MakeRotationRecordZ(float* r, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  r[0] = c;
  r[1] = s;
  r[2] = -s;
  r[3] = c;
  return r;
}

float* MatrixMakeRotationX(float* dst, const float* r) { return PlaceRecord(dst, r, 5, 6, 9, 10); }
float* MatrixMakeRotationY(float* dst, const float* r) { return PlaceRecord(dst, r, 0, 2, 8, 10); }
float* MatrixMakeRotationZ(float* dst, const float* r) { return PlaceRecord(dst, r, 0, 1, 4, 5); }

float* MatrixRotateX(float* dst, const float* src, const float* record) {
  float m[16];
  return MatrixMultiply4x4(dst, src, MatrixMakeRotationX(m, record));
}
float* MatrixRotateY(float* dst, const float* src, const float* record) {
  float m[16];
  return MatrixMultiply4x4(dst, src, MatrixMakeRotationY(m, record));
}
float* MatrixRotateZ(float* dst, const float* src, const float* record) {
  float m[16];
  return MatrixMultiply4x4(dst, src, MatrixMakeRotationZ(m, record));
}

// Each step right-multiplies, so a point is turned about z first, then about x, then about y.
float* MatrixMakeRotationZXY(float* dst, const float* z, const float* x, const float* y) {
  MatrixMakeRotationZ(dst, z);
  MatrixRotateX(dst, dst, x);
  return MatrixRotateY(dst, dst, y);
}

float* MatrixPerspective(float* dst, const float* src, float d) {
  float p[16];
  MatrixIdentity(p);
  p[11] = d;
  return MatrixMultiply4x4(dst, src, p);
}

float* MatrixAbout(float* dst, const Vec3f* n, const float* src, const Vec3f* p) {
  float t[16];
  MatrixMultiply4x4(dst, MakeTranslationMatrix(t, n->x, n->y, n->z), src);
  return MatrixMultiply4x4(dst, dst, MakeTranslationMatrix(t, p->x, p->y, p->z));
}

float* MatrixPerspectiveAt(float* dst, const float* src, const Vec3f* v, float d) {
  MatrixTranslate(dst, src, v);
  return MatrixPerspective(dst, dst, d);
}

float* MatrixTranslate(float* dst, const float* src, const Vec3f* v) {
  float t[16];
  return MatrixMultiply4x4(dst, src, MakeTranslationMatrix(t, v->x, v->y, v->z));
}

// Every stage goes through put, and stages at their defaults are skipped. A track left entirely at
// its defaults therefore keeps r as the identity.
std::int32_t VeskSpriteMatrix::Apply(VeskSprite* sprite) {
  const SpriteMatrixTrack& t = track;
  float* r = result;
  MatrixIdentity(r);
  bool empty = true;
  // Puts m into the result, or multiplies the result by it.
  auto put = [&](const float* m) {
    if (empty)
      std::memcpy(r, m, 16 * sizeof(float));
    else
      PostMultiply(r, m);
    empty = false;
  };
  float m[16];
  if (t.scaleX != 1 || t.scaleY != 1) put(MatrixScale(m, kIdentity, t.scaleX, t.scaleY));
  if (t.shearX != 0 || t.shearY != 0) put(MatrixMakeShear(m, t.shearX, t.shearY));
  if (t.rotationX != 0 || t.rotationY != 0 || t.rotationZ != 0) {
    float rx[4], ry[4], rz[4];
    if (t.rotationOrder.empty()) {
      MatrixMakeRotationZXY(m, MakeRotationRecordZ(rz, t.rotationZ),
                            MakeRotationRecordZ(rx, t.rotationX),
                            MakeRotationRecordY(ry, t.rotationY));
    } else {
      const float angles[3] = {t.rotationX, t.rotationY, t.rotationZ};
      MatrixIdentity(m);
      // Only the first three letters are read, and an unknown letter stops the loop with the
      // rotations built so far. Example: "zx" gives Rz(rotationX) × Rx(rotationY), and rotationZ
      // is never read.
      for (std::size_t i = 0; i < 3 && i < t.rotationOrder.size(); ++i) {
        const char axis = t.rotationOrder[i];
        float rec[4];
        if (axis == 'x')
          MatrixRotateX(m, m, MakeRotationRecordZ(rec, angles[i]));
        else if (axis == 'y')
          MatrixRotateY(m, m, MakeRotationRecordY(rec, angles[i]));
        else if (axis == 'z')
          MatrixRotateZ(m, m, MakeRotationRecordZ(rec, angles[i]));
        else
          break;
      }
    }
    put(m);
  }
  if (t.scale2X != 1 || t.scale2Y != 1) put(MatrixScale(m, kIdentity, t.scale2X, t.scale2Y));
  if (t.projection == 1) put(MatrixPerspective(m, kIdentity, kPerspectiveFactor));
  // The wrap happens only when some stage ran: T(−o) × r × T(o). Example: with origin (50, 25) and
  // scale 2, (0, 0) goes to (−50, −25), then (−100, −50), then back to (−50, −25).
  if (!empty) {
    const Vec3f o = *sprite->ResolveOrigin();
    if (o.x != 0 || o.y != 0 || o.z != 0) {
      const Vec3f n{-o.x, -o.y, -o.z};
      MatrixAbout(r, &n, r, &o);
    }
  }
  // This comes after the origin wrap and gives r × T(position − centre) × P(d) × T(centre −
  // position). At position (400, 300, 0) both translations are zero.
  if (t.projection == 2) {
    const Vec3f v = *sprite->GetPosition();
    const Vec3f to{v.x - kScreenCentreX, v.y - kScreenCentreY, v.z};
    const Vec3f back{kScreenCentreX - v.x, kScreenCentreY - v.y, -v.z};
    MatrixPerspectiveAt(r, r, &to, kPerspectiveFactor);
    MatrixTranslate(r, r, &back);
  }
  sprite->SetMatrix(r);
  return 0;
}
