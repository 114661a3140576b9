/*
 * Exercises the sprite draw-state pass: how a child's opacity, position, matrix, clip and widget
 * flags combine with its parent's state, which updates count as changes, hit testing and
 * screen-to-local mapping through transforms, origin modes, and Realize on detached or hidden
 * sprites. Each parent-child case updates the parent with no parent state, then the child with the
 * parent's state.
 */
#include "presentation/sprite/sprite.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/root_job.h"

namespace {

class SpriteTest : public ::testing::Test {
 protected:
  static ref_ptr<VeskSprite> New() { return ref_ptr<VeskSprite>(new VeskSprite()); }
  // Updates parent then child as a pass would; returns the child's change.
  static bool Pass(VeskSprite* parent, VeskSprite* child) {
    // The parent is updated as a root, so its own settings make up its whole state.
    parent->UpdateDrawState(nullptr, nullptr);
    return child->UpdateDrawState(parent->GetDrawState(), nullptr);
  }
  static std::vector<int> R(const BgRect& r) { return {r.left, r.top, r.right, r.bottom}; }
};

TEST_F(SpriteTest, OpacityCombinesWithTheParents) {
  struct Case {
    int own, parent, expected;
  } cases[] = {{128, 255, 128}, {255, 128, 128}, {0, 255, 0}, {255, 255, 255}, {200, 100, 78}};
  for (const Case& c : cases) {
    auto p = New(), s = New();
    p->SetAlpha(static_cast<std::uint8_t>(c.parent));
    s->SetAlpha(static_cast<std::uint8_t>(c.own));
    Pass(p.get(), s.get());
    EXPECT_EQ(s->GetDrawState()->opacity, c.expected) << c.own << " under " << c.parent;
  }
  // 255 acts as the identity and 0 as the zero for MulAlpha8.
  EXPECT_EQ(VeskSprite::MulAlpha8(255, 77), 77);
  EXPECT_EQ(VeskSprite::MulAlpha8(0, 77), 0);
}

TEST_F(SpriteTest, InheritanceFlagsZeroKeepOwnValuesButTakeTheWidgetFlags) {
  auto p = New(), s = New();
  p->SetPosition(50, 60, 0);
  p->SetAlpha(10);
  const BgRect pc{0, 0, 5, 5};
  p->SetClipRect(&pc);
  // With no inheritance flags the child's position, opacity and clip are not combined with the
  // parent's values.
  s->SetInheritFlags(0);
  s->SetPosition(3, 4, 0);
  const BgRect sc{1, 1, 9, 9};
  s->SetClipRect(&sc);
  p->UpdateDrawState(nullptr, nullptr);
  SpriteDrawState ps = *p->GetDrawState();
  // A parent state edited by hand, to show that widget flags pass through even with no inheritance
  // flags.
  ps.widgetFlags = 6;
  s->UpdateDrawState(&ps, nullptr);
  const SpriteDrawState& c = *s->GetDrawState();
  // 3, not 53: the parent's x is not added.
  EXPECT_EQ(c.position.x, 3);
  // The parent's alpha 10 is not applied; 255 is the child's own default.
  EXPECT_EQ(c.opacity, 255);
  // The clip {1,1,9,9} is shifted by (50, 60) but not cut by the parent's clip {0,0,5,5}.
  EXPECT_EQ(R(c.clip), (std::vector<int>{51, 61, 59, 69}));  // still moved by the parent's point
  EXPECT_EQ(c.widgetFlags, 6);
}

TEST_F(SpriteTest, AHiddenSpriteKeepsItsOwnWidgetFlagsAndCorners) {
  auto p = New(), s = New();
  p->SetPosition(50, 60, 0);
  p->UpdateDrawState(nullptr, nullptr);
  SpriteDrawState ps = *p->GetDrawState();
  ps.widgetFlags = 6;
  float scale[16];
  MatrixIdentity(scale);
  scale[0] = 2;
  s->SetMatrix(scale);
  s->SetSize(4, 4);
  s->SetVisible(false);
  s->UpdateDrawState(&ps, nullptr);
  const SpriteDrawState& c = *s->GetDrawState();
  // A hidden child takes neither the parent's widget flags nor any corners or position.
  EXPECT_EQ(c.widgetFlags, 0);
  EXPECT_EQ(c.corners[3].x, 0);  // not worked out
  EXPECT_EQ(c.position.x, 0);
  s->SetVisible(true);
  // c refers to the draw state itself, so it shows this second update.
  s->UpdateDrawState(&ps, nullptr);
  EXPECT_EQ(c.widgetFlags, 6);
  // 50 + 4 × 2: the parent's x plus the child's width under the child's x scale.
  EXPECT_EQ(c.corners[3].x, 58);
}

TEST_F(SpriteTest, WhatCountsAsAChange) {
  auto p = New(), s = New();
  s->SetSize(10, 10);
  EXPECT_TRUE(Pass(p.get(), s.get()));   // size differs from the constructed state
  EXPECT_FALSE(Pass(p.get(), s.get()));  // nothing changed
  s->SetPosition(0, 0, 7);
  EXPECT_FALSE(Pass(p.get(), s.get()));  // z is not compared
  s->Invalidate(0);
  EXPECT_TRUE(Pass(p.get(), s.get()));
  EXPECT_FALSE(Pass(p.get(), s.get()));  // once only
  s->SetVisible(false);
  EXPECT_TRUE(Pass(p.get(), s.get()));  // hiding is a change
  s->Invalidate(0);
  EXPECT_FALSE(Pass(p.get(), s.get()));  // hidden after hidden: never
  s->SetVisible(true);
  EXPECT_TRUE(Pass(p.get(), s.get()));
  p->SetVisible(false);
  EXPECT_TRUE(Pass(p.get(), s.get()));  // hidden through the parent
  // The child itself is visible again; its draw state reads 0 because the parent is hidden.
  EXPECT_EQ(s->GetDrawState()->visible, 0);
}

TEST_F(SpriteTest, PositionAndMatrixComeFromTheParent) {
  auto p = New(), s = New();
  p->SetPosition(100, 200, 5);
  s->SetPosition(3, 4, 1);
  Pass(p.get(), s.get());
  EXPECT_EQ(s->GetDrawState()->position.x, 103);
  EXPECT_EQ(s->GetDrawState()->position.y, 204);
  // z is the child's own 1, not added to the parent's 5.
  EXPECT_EQ(s->GetDrawState()->position.z, 1);
  EXPECT_EQ(s->GetDrawState()->hasMatrix, 0);

  float scale[16];
  MatrixIdentity(scale);
  scale[0] = 2;
  scale[5] = 2;
  p->SetMatrix(scale);
  s->SetSize(4, 4);
  Pass(p.get(), s.get());
  // identity × T(child) × (S(2) × T(parent)).
  const SpriteDrawState& c = *s->GetDrawState();
  ASSERT_EQ(c.hasMatrix, 1);
  // Child point (3, 4) scaled by 2 plus the parent's (100, 200) gives (106, 208); the far corner
  // (7, 8) gives (114, 216).
  EXPECT_EQ(c.corners[0].x, 106);
  EXPECT_EQ(c.corners[0].y, 208);
  EXPECT_EQ(c.corners[3].x, 114);
  EXPECT_EQ(c.corners[3].y, 216);
}

TEST_F(SpriteTest, ClipsIntersectWithTheParentsAndCanHideEverything) {
  auto p = New(), s = New();
  p->SetPosition(10, 10, 0);
  const BgRect pc{0, 0, 20, 20};
  p->SetClipRect(&pc);
  s->SetSize(100, 100);
  Pass(p.get(), s.get());
  EXPECT_EQ(s->GetDrawState()->clips, 1);
  EXPECT_EQ(R(s->GetDrawState()->clip), (std::vector<int>{0, 0, 20, 20}));  // parent at its root
  const BgRect sc{5, 5, 50, 50};
  s->SetClipRect(&sc);
  Pass(p.get(), s.get());
  // The child clip {5,5,50,50} moved by the parent's (10, 10) is {15,15,60,60}, then cut by
  // {0,0,20,20}.
  EXPECT_EQ(R(s->GetDrawState()->clip), (std::vector<int>{15, 15, 20, 20}));
  const BgRect away{30, 30, 40, 40};
  s->SetClipRect(&away);
  Pass(p.get(), s.get());
  EXPECT_EQ(s->GetDrawState()->clips, 1);
  // {40,40,50,50} after the move does not meet {0,0,20,20}: the clip becomes an empty rectangle
  // while clips stays 1.
  EXPECT_EQ(R(s->GetDrawState()->clip), (std::vector<int>{0, 0, 0, 0}));
  const BgPoint in{12, 12};
  // (12, 12) lies in the child's area, which starts at (10, 10), but not in the empty clip.
  EXPECT_FALSE(s->HitTest(&in));
}

TEST_F(SpriteTest, HitTests) {
  auto s = New();
  s->SetPosition(100, 100, 0);
  s->SetOffset(10, 10);
  s->SetSize(20, 20);
  s->UpdateDrawState(nullptr, nullptr);
  // The offset is not applied in the hit test.
  for (int v : {100, 119}) {
    const BgPoint p{v, v};
    EXPECT_TRUE(s->HitTest(&p)) << v;
  }
  for (int v : {99, 120}) {
    const BgPoint p{v, 110};
    EXPECT_FALSE(s->HitTest(&p)) << v;
  }
  // A quad: a square turned by 90 degrees, its edges inside.
  auto q = New();
  q->SetSize(10, 10);
  q->SetOrigin(0, 0, 0);
  // About π/2 turns the 10 × 10 square from x 0..10 onto x −10..0, so at (50, 50) it covers x
  // 40..50 and y 50..60.
  q->GetTransform().track.rotationZ = 1.5707964f;
  q->GetTransform().Apply(q.get());
  q->SetPosition(50, 50, 0);
  q->UpdateDrawState(nullptr, nullptr);
  // (45, 50) lies on the top edge.
  for (BgPoint p : {BgPoint{45, 55}, BgPoint{41, 51}, BgPoint{45, 50}}) EXPECT_TRUE(q->HitTest(&p));
  // (55, 55) is right of the square and (45, 61) below it.
  for (BgPoint p : {BgPoint{55, 55}, BgPoint{45, 61}}) EXPECT_FALSE(q->HitTest(&p));
  // Scaled to nothing: no area, never hit, and no local point.
  auto z = New();
  z->SetSize(10, 10);
  z->SetPosition(50, 50, 0);
  z->SetTransformScale(0, 0);
  z->GetTransform().Apply(z.get());
  z->UpdateDrawState(nullptr, nullptr);
  const BgPoint at{55, 55};
  EXPECT_FALSE(z->HitTest(&at));
  Vec3f out{9, 9, 9};
  const Vec3f in{55, 55, 0};
  // null means no local point exists.
  EXPECT_EQ(z->ScreenToLocal(&out, &in), nullptr);
  // Scaled to nothing on one axis only: still no point.
  z->SetTransformScale(1, 0);
  z->GetTransform().Apply(z.get());
  z->UpdateDrawState(nullptr, nullptr);
  EXPECT_EQ(z->ScreenToLocal(&out, &in), nullptr);
}

TEST_F(SpriteTest, ScreenToLocal) {
  auto s = New();
  s->SetPosition(30, 40, 0);
  s->UpdateDrawState(nullptr, nullptr);
  Vec3f out;
  const Vec3f in{35, 50, 2};
  ASSERT_NE(s->ScreenToLocal(&out, &in), nullptr);
  // (35, 50) minus the position (30, 40); z passes through as 2.
  EXPECT_EQ(out.x, 5);
  EXPECT_EQ(out.y, 10);
  EXPECT_EQ(out.z, 2);
  s->SetOrigin(0, 0, 0);
  s->SetTransformScale(2, 2);
  s->GetTransform().Apply(s.get());
  s->UpdateDrawState(nullptr, nullptr);
  ASSERT_NE(s->ScreenToLocal(&out, &in), nullptr);
  // Scaling by 2 about origin (0, 0) halves the offsets: 5 / 2 and 10 / 2.
  EXPECT_NEAR(out.x, 2.5f, 1e-5f);
  EXPECT_NEAR(out.y, 5, 1e-5f);
}

TEST_F(SpriteTest, ResolveOrigin) {
  auto s = New();
  s->SetSize(101, 50);
  s->SetOriginFloat(7, 8, 9);
  s->SetOriginMode(0x22);
  const Vec3f* o = s->ResolveOrigin();
  // Mode 0x22 resolves both axes to half the size, 101 / 2 = 50.5; z keeps the 9 that was set.
  EXPECT_EQ(o->x, 50.5f);
  EXPECT_EQ(o->y, 25);
  EXPECT_EQ(o->z, 9);
  s->SetOriginMode(0x44);
  // 0x44 resolves to the full size, 0x11 to 0, and mode 0 to the origin as set.
  EXPECT_EQ(s->ResolveOrigin()->x, 101);
  EXPECT_EQ(s->ResolveOrigin()->y, 50);
  s->SetOriginMode(0x11);
  EXPECT_EQ(s->ResolveOrigin()->x, 0);
  s->SetOriginMode(0);
  EXPECT_EQ(s->ResolveOrigin()->x, 7);
  std::int32_t x, y, z;
  s->GetOrigin(&x, &y, &z);
  // The integer origin reports the float origin's z.
  EXPECT_EQ(z, 9);
}

TEST_F(SpriteTest, RealizeOnAHiddenOrDetachedSpriteDoesNothing) {
  auto s = New();
  s->SetSize(10, 10);
  s->UpdateDrawState(nullptr, nullptr);
  // Without a root the call changes nothing: the size stays 10.
  s->Realize(true);  // detached
  EXPECT_EQ(s->GetDrawState()->size.width, 10);
  ref_ptr<VeskRootJob> root(new VeskRootJob());
  root->AddChild(s.get(), 0);
  root->FramePass();
  s->SetVisible(false);
  s->UpdateDrawState(nullptr, nullptr);
  s->Realize(true);  // hidden
  EXPECT_EQ(s->GetDrawState()->size.width, 10);
  s->SetVisible(true);
  s->UpdateDrawState(nullptr, nullptr);
  s->Realize(true);
  // Attached and visible, Realize resets both the current and the previous draw state's size to 0.
  EXPECT_EQ(s->GetDrawState()->size.width, 0);
  EXPECT_EQ(s->GetPrevDrawState()->size.width, 0);
}

}  // namespace
