/*
 * Tests the matrix helpers against hand-computed products and points, and tests Apply on Probe
 * sprites. Small builders return matrices as float vectors so that whole matrices compare with
 * EXPECT_EQ or element-wise within 1e-5.
 */
#include "presentation/sprite/sprite_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "presentation/sprite/sprite.h"

namespace {

std::vector<float> M(const float* m) { return std::vector<float>(m, m + 16); }

std::vector<float> T(float x, float y, float z) {
  float m[16];
  return M(MakeTranslationMatrix(m, x, y, z));
}

std::vector<float> S(float sx, float sy) {
  float id[16], m[16];
  MatrixIdentity(id);
  return M(MatrixScale(m, id, sx, sy));
}

// Reports which of the 16 elements is outside 1e-5.
void ExpectNear(const std::vector<float>& a, const std::vector<float>& b) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << "element " << i;
}

TEST(SpriteMatrix, InverseOfTranslationAndScale) {
  float m[16], inv[16];
  MakeTranslationMatrix(m, 5, 6, 7);
  // On success the call returns dst itself.
  ASSERT_EQ(MatrixInverse4(inv, m), inv);
  ExpectNear(M(inv), T(-5, -6, -7));
  const std::vector<float> s = S(2, 4);
  ASSERT_NE(MatrixInverse4(inv, s.data()), nullptr);
  ExpectNear(M(inv), S(0.5f, 0.25f));
  // A rotation with a translation: the inverse times the matrix is the identity.
  float r[4], rot[16], both[16], back[16], id[16];
  MatrixMakeRotationZ(rot, MakeRotationRecordZ(r, 0.7f));
  MatrixTranslate(both, rot, std::data({Vec3f{3, -2, 1}}));
  ASSERT_NE(MatrixInverse4(inv, both), nullptr);
  MatrixIdentity(id);
  ExpectNear(M(MatrixMultiply4x4(back, inv, both)), M(id));
}

TEST(SpriteMatrix, InverseOfASingularMatrixFailsAndLeavesTheDestination) {
  float inv[16];
  MatrixIdentity(inv);
  const std::vector<float> flat = S(0, 3);  // a row of zeros
  EXPECT_EQ(MatrixInverse4(inv, flat.data()), nullptr);
  // The second row is twice the first, so elimination reaches a zero pivot.
  float dup[16] = {1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // equal rows up to scale
  EXPECT_EQ(MatrixInverse4(inv, dup), nullptr);
  float id[16];
  MatrixIdentity(id);
  // Both failures left inv as the identity it held before.
  EXPECT_EQ(M(inv), M(id));
}

TEST(SpriteMatrix, ProductsAndPoints) {
  std::vector<float> a = T(1, 2, 3);
  const std::vector<float> s = S(2, 3);
  // T moves (1, 1, 0) to (2, 3, 3), and then S scales it to (4, 9, 3).
  MatrixMultiply4x4(a.data(), a.data(), s.data());  // in place: T then S
  Vec3f p{1, 1, 0}, out;
  TransformPoint(&out, a.data(), &p);
  EXPECT_EQ(out.x, 4);
  EXPECT_EQ(out.y, 9);
  EXPECT_EQ(out.z, 3);
  float h[16];
  MatrixMakeShear(h, 0.5f, 2);
  TransformPoint(&out, h, std::data({Vec3f{2, 4, 0}}));
  EXPECT_EQ(out.x, 4);   // x + hx·y
  EXPECT_EQ(out.y, 12);  // y + hy·x'
  float rec[4], rz[16];
  MatrixMakeRotationZ(rz, MakeRotationRecordZ(rec, 3.14159265f / 2));
  TransformPoint(&out, rz, std::data({Vec3f{1, 0, 0}}));
  EXPECT_NEAR(out.x, 0, 1e-6f);
  EXPECT_NEAR(out.y, 1, 1e-6f);
  float id[16], persp[16];
  MatrixIdentity(id);
  MatrixPerspective(persp, id, 0.001f);
  TransformPoint(&out, persp, std::data({Vec3f{100, 50, 1000}}));
  EXPECT_NEAR(out.x, 50, 1e-4f);  // w = 1 + 0.001·z = 2
}

class Probe : public VeskSprite {};

TEST(SpriteMatrix, ApplyDefaultsGiveTheIdentityAndTurnTheMatrixOn) {
  ref_ptr<Probe> s(new Probe);
  // A fresh sprite has no matrix until Apply hands it one.
  EXPECT_EQ(s->GetMatrix(), nullptr);
  VeskSpriteMatrix m;
  EXPECT_EQ(m.Apply(s.get()), 0);
  float id[16];
  MatrixIdentity(id);
  ASSERT_NE(s->GetMatrix(), nullptr);
  EXPECT_EQ(M(s->GetMatrix()), M(id));
}

TEST(SpriteMatrix, ScaleAboutTheCentre) {
  ref_ptr<Probe> s(new Probe);
  s->SetSize(100, 50);  // origin mode centre, centre
  s->SetTransformScale(2, 2);
  s->GetTransform().Apply(s.get());
  float e[16];
  // The expected matrix T(−50, −25) × S(2, 2) × T(50, 25) is built in the same order of float
  // operations as Apply, so exact equality holds.
  const std::vector<float> sc = S(2, 2), back = T(50, 25, 0);
  MatrixMultiply4x4(e, T(-50, -25, 0).data(), sc.data());
  MatrixMultiply4x4(e, e, back.data());
  EXPECT_EQ(M(s->GetMatrix()), M(e));
}

TEST(SpriteMatrix, RotationOrderTakesTheAnglesByPosition) {
  ref_ptr<Probe> s(new Probe);
  s->SetOrigin(0, 0, 0);
  VeskSpriteMatrix& t = s->GetTransform();
  t.track.rotationX = 0.3f;  // first letter: z
  t.track.rotationY = 0.5f;  // second letter: x
  t.track.rotationZ = 0.9f;  // third: none, not read
  t.track.rotationOrder = "zx";
  t.Apply(s.get());
  float a[4], b[4], rz[16], e[16];
  MatrixMakeRotationZ(rz, MakeRotationRecordZ(a, 0.3f));
  MatrixRotateX(e, rz, MakeRotationRecordZ(b, 0.5f));
  EXPECT_EQ(M(s->GetMatrix()), M(e));
}

TEST(SpriteMatrix, PerspectiveKeepsThePlaneAtTheCentre) {
  ref_ptr<Probe> s(new Probe);
  s->SetSize(10, 10);
  // At position (400, 300, 0) the screen-centre translations vanish, so points with z = 0 keep w =
  // 1 and stay where they are.
  s->SetPosition(400, 300, 0);
  s->GetTransform().track.projection = 2;
  s->GetTransform().Apply(s.get());
  Vec3f out;
  TransformPoint(&out, s->GetMatrix(), std::data({Vec3f{7, -3, 0}}));
  EXPECT_NEAR(out.x, 7, 1e-4f);
  EXPECT_NEAR(out.y, -3, 1e-4f);
  // Projection 1 alone: corners at z = 0 do not move.
  ref_ptr<Probe> p(new Probe);
  p->SetSize(10, 10);
  p->GetTransform().track.projection = 1;
  p->GetTransform().Apply(p.get());
  // With z = 0 the perspective gives w = 1, so the origin shift out and back leaves the point in
  // place.
  TransformPoint(&out, p->GetMatrix(), std::data({Vec3f{10, 10, 0}}));
  EXPECT_NEAR(out.x, 10, 1e-4f);
  EXPECT_NEAR(out.y, 10, 1e-4f);
}

}  // namespace
