// The frame pass over a small tree of sprites that fill their area, drawn into a real draw
// target.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/core_classes.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "core/window.h"
#include "platform/headless/headless_backend.h"
#include "platform/time_source.h"
#include "presentation/display/display.h"
#include "presentation/display/draw_target.h"
#include "core/class_ids.h"
#include "presentation/sprite/sprite.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_box.h"
#include "presentation/sprite/sprite_effector.h"
#include "raster/bg.h"

namespace {

std::vector<std::string> g_drawn;
std::vector<BgRect> g_drawnRects;  // beside g_drawn: the rectangle of each draw

// Fills its box (or its transformed quad) with one colour at its current opacity, within its
// clip and the dirty rectangle.
class FillSprite : public VeskSprite {
 public:
  FillSprite(const char* name, std::uint32_t rgb) : name_(name), rgb_(rgb) {
    SetFlags(VESK_JOB_SPRITE | VESK_JOB_PAINTS);
  }
  // Writes a setting the way a subclass does.
  void TakeNoInput() { Settings().widgetFlags = 1; }
  void PreDraw() override { ++preDraws; }
  void PostDraw() override { ++postDraws; }
  void Draw(IGBg* image, SpriteDrawState* st, const BgRect* rect) override {
    g_drawn.push_back(name_);
    g_drawnRects.push_back(*rect);
    BgRect clip = *rect;
    if (st->clips && !IntersectRect(&clip, clip, st->clip)) return;
    if (st->hasMatrix) {
      BgPoint q[4];
      for (int k = 0; k < 4; ++k)
        q[k] = BgPoint{static_cast<std::int32_t>(st->corners[k].x),
                       static_cast<std::int32_t>(st->corners[k].y)};
      image->FillQuad(q, rgb_, st->opacity, &clip, BG_BLEND_NORMAL);
      return;
    }
    const std::int32_t x = static_cast<std::int32_t>(st->position.x - st->offset.x);
    const std::int32_t y = static_cast<std::int32_t>(st->position.y - st->offset.y);
    const BgRect box{x, y, x + st->size.width, y + st->size.height};
    image->FillRect(rgb_, st->opacity, &box, &clip, BG_BLEND_NORMAL);
  }

  int preDraws = 0, postDraws = 0;

 private:
  std::string name_;
  std::uint32_t rgb_;
};

template <class T, class... A>
ref_ptr<T> New(A... a) {
  return ref_ptr<T>(new T(a...));
}

class FramePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallRasterClasses();
    InstallDisplayClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    root = New<VeskRootJob>();
    const BgSize size{64, 48};
    ASSERT_EQ(root->ResizeScreen(&size), S_OK);
    g_drawn.clear();
    g_drawnRects.clear();
  }
  void TearDown() override {
    root = ref_ptr<VeskRootJob>();
    ReleaseInterfaceMng();
  }
  std::uint32_t Pixel(int x, int y) {
    IGBg* image = root->GetDrawTarget()->GetImage();
    return image->GetPixels()[y * image->GetPitch() / 4 + x];
  }
  // The screen that drawing every painting sprite whole over a cleared target gives: what the
  // pass drew before it skipped what an opaque sprite covers.
  std::vector<std::uint32_t> DrawEverything() {
    const std::vector<std::string> drawn = g_drawn;
    const std::vector<BgRect> drawnRects = g_drawnRects;
    ref_ptr<IGDrawTarget> target;
    EXPECT_EQ(CreateByClassId(CLSID_VeskDrawTarget2D, target), S_OK);
    const BgSize* size = root->GetDrawTarget()->GetSize();
    target->Resize(size);
    target->Clear(nullptr);
    const BgRect whole{0, 0, size->width, size->height};
    for (const auto& entry : root->GetDrawList()) {
      IGDrawJob* x = entry.job->AsDrawJob();
      if ((entry.flags & VESK_JOB_PAINTS) && x->GetDrawState()->visible)
        x->Draw(target->GetImage(), x->GetDrawState(), &whole);
    }
    g_drawn = drawn;
    g_drawnRects = drawnRects;
    return Pixels(target->GetImage());
  }
  static std::vector<std::uint32_t> Pixels(IGBg* image) {
    std::int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    std::vector<std::uint32_t> out;
    for (std::int32_t y = 0; y < h; ++y) out.insert(out.end(), image->GetRowTable()[y], image->GetRowTable()[y] + w);
    return out;
  }
  std::vector<std::uint32_t> Screen() { return Pixels(root->GetDrawTarget()->GetImage()); }
  std::vector<BgRect> FrameRects() {
    IGMultiRects* r = root->GetFrameDirtyRects();
    return std::vector<BgRect>(r->GetRects(), r->GetRects() + r->GetCount());
  }
  ref_ptr<VeskRootJob> root;
};

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

TEST_F(FramePassTest, ATreeOfFillingSpritesGivesItsPixelsAndAStillFrameDrawsNothing) {
  auto a = New<FillSprite>("a", kRed);
  a->SetPosition(4, 4, 0);
  a->SetSize(8, 8);
  auto b = New<FillSprite>("b", kGreen);  // under a: placed and faded with it
  b->SetPosition(2, 2, 0);
  b->SetSize(4, 4);
  b->SetAlpha(128);
  a->AddChild(b.get(), 0);
  auto c = New<FillSprite>("c", kBlue);  // its offset point sits at its position
  c->SetPosition(30, 10, 0);
  c->SetOffset(2, 2);
  c->SetSize(4, 4);
  auto holder = New<VeskSprite>();  // a plain sprite that does not paint
  holder->SetPosition(40, 0, 0);
  auto d = New<FillSprite>("d", kWhite);  // clipped, the clip moved by its parent's position
  d->SetSize(10, 10);
  const BgRect clip{0, 0, 5, 5};
  d->SetClipRect(&clip);
  holder->AddChild(d.get(), 0);
  auto e = New<FillSprite>("e", kWhite);  // doubled about its top-left corner
  e->SetPosition(16, 24, 0);
  e->SetSize(4, 4);
  e->SetOrigin(0, 0, 0);
  e->SetTransformScale(2, 2);
  e->GetTransform().Apply(e.get());
  root->AddChild(a.get(), 1);
  root->AddChild(c.get(), 2);
  root->AddChild(holder.get(), 3);
  root->AddChild(e.get(), 4);

  root->FramePass();
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(Pixel(3, 3), 0u);  // cleared to the clear colour's black
  EXPECT_EQ(Pixel(4, 4), kRed);
  EXPECT_EQ(Pixel(11, 11), kRed);
  EXPECT_EQ(Pixel(12, 12), 0u);
  EXPECT_EQ(Pixel(6, 6), 0x7F8000u);  // green at 128 over red
  EXPECT_EQ(Pixel(9, 9), 0x7F8000u);
  EXPECT_EQ(Pixel(10, 10), kRed);
  EXPECT_EQ(Pixel(28, 8), kBlue);
  EXPECT_EQ(Pixel(31, 11), kBlue);
  EXPECT_EQ(Pixel(32, 11), 0u);
  EXPECT_EQ(Pixel(27, 8), 0u);
  EXPECT_EQ(Pixel(40, 0), kWhite);
  EXPECT_EQ(Pixel(44, 4), kWhite);
  EXPECT_EQ(Pixel(45, 4), 0u);
  EXPECT_EQ(Pixel(44, 5), 0u);
  EXPECT_EQ(Pixel(17, 25), kWhite);
  EXPECT_EQ(Pixel(22, 30), kWhite);
  EXPECT_EQ(Pixel(15, 25), 0u);
  EXPECT_EQ(Pixel(25, 30), 0u);
  EXPECT_EQ(FrameRects().size(), 1u);  // the whole new screen

  g_drawn.clear();
  root->FramePass();
  EXPECT_TRUE(g_drawn.empty());
  EXPECT_EQ(root->GetDrawTarget()->GetDirtyRects()->GetCount(), 0);
  root->FramePass();
  EXPECT_TRUE(g_drawn.empty());
  EXPECT_TRUE(FrameRects().empty());
}

TEST_F(FramePassTest, AMoveRedrawsTheOldAndNewAreasForOnePresent) {
  auto a = New<FillSprite>("a", kRed);
  a->SetPosition(4, 4, 0);
  a->SetSize(8, 8);
  auto under = New<FillSprite>("under", kBlue);  // overlaps both areas: drawn again there only
  under->SetPosition(0, 0, 0);
  under->SetSize(40, 12);
  root->AddChild(under.get(), 0);
  root->AddChild(a.get(), 1);
  root->FramePass();
  root->FramePass();
  g_drawn.clear();

  a->SetPosition(20, 4, 0);
  root->FramePass();
  // The old and the new area, in separate cells that do not touch: two rectangles, each
  // drawn in tree order.
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"under", "under", "a", "a"}));
  EXPECT_EQ(Pixel(4, 4), kBlue);
  EXPECT_EQ(Pixel(20, 4), kRed);
  EXPECT_EQ(Pixel(30, 4), kBlue);  // untouched since the first pass
  std::vector<BgRect> r = FrameRects();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ((std::vector<int>{r[0].left, r[0].top, r[0].right, r[0].bottom}),
            (std::vector<int>{4, 4, 12, 12}));
  EXPECT_EQ((std::vector<int>{r[1].left, r[1].top, r[1].right, r[1].bottom}),
            (std::vector<int>{20, 4, 28, 12}));
  g_drawn.clear();
  root->FramePass();
  EXPECT_TRUE(g_drawn.empty());
  EXPECT_TRUE(FrameRects().empty());  // the outputs keep what they were given
}

// The checks' whole redraw: switched on, a pass that changes anything draws every sprite over
// the whole screen (even under an opaque cover) and presents it whole, and a still pass still
// draws and presents nothing; RedrawWhole draws the last pass's sprites again everywhere, over
// pixels a pass left stale.
TEST_F(FramePassTest, AWholeRedrawDrawsEverySpriteEverywhereOnlyWhenSomethingChanged) {
  auto a = New<FillSprite>("a", kRed);
  a->SetPosition(4, 4, 0);
  a->SetSize(8, 8);
  auto other = New<FillSprite>("other", kBlue);
  other->SetPosition(40, 30, 0);
  other->SetSize(8, 8);
  root->AddChild(a.get(), 0);
  root->AddChild(other.get(), 1);
  root->FramePass();
  root->SetWholeRedraw(true);
  g_drawn.clear();
  root->FramePass();
  EXPECT_TRUE(g_drawn.empty());
  EXPECT_TRUE(FrameRects().empty());
  a->SetPosition(20, 4, 0);
  root->FramePass();
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"a", "other"}));
  ASSERT_EQ(FrameRects().size(), 1u);
  EXPECT_EQ(FrameRects()[0].right * 1000 + FrameRects()[0].bottom, 64048);
  EXPECT_EQ(Pixel(4, 4), 0u);
  EXPECT_EQ(Pixel(20, 4), kRed);
  root->SetWholeRedraw(false);

  root->GetDrawTarget()->GetImage()->GetRowTable()[30][40] = kWhite;  // a pixel left stale
  g_drawn.clear();
  root->RedrawWhole();
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"a", "other"}));
  EXPECT_EQ(Pixel(40, 30), kBlue);
  g_drawn.clear();
  root->FramePass();
  EXPECT_TRUE(g_drawn.empty());
}

TEST_F(FramePassTest, HidingAndLeavingRedrawOnlyTheOldArea) {
  auto a = New<FillSprite>("a", kRed);
  a->SetPosition(4, 4, 0);
  a->SetSize(8, 8);
  root->AddChild(a.get(), 0);
  root->FramePass();
  a->SetVisible(false);
  root->FramePass();
  EXPECT_EQ(Pixel(4, 4), 0u);
  a->SetVisible(true);
  root->FramePass();
  EXPECT_EQ(Pixel(4, 4), kRed);
  a->Detach();  // leaving the tree marks the area it last drew
  root->FramePass();
  EXPECT_EQ(Pixel(4, 4), 0u);
  EXPECT_EQ(FrameRects().size(), 1u);
}

// A sprite still for several passes is not worked out again; whatever it is worked out from
// still shows at the next pass: each setting, its parent's and grandparent's states, its place
// in the tree.
TEST_F(FramePassTest, AfterStillPassesEveryChangeOfASpriteOrItsAncestorsShows) {
  struct Tree {
    ref_ptr<VeskSprite> top, mid;
    ref_ptr<FillSprite> a;
  };
  struct Case {
    const char* name;
    std::function<void(Tree&, VeskRootJob*)> change;
    int x, y;  // a pixel that the change turns to the colour
    std::uint32_t colour;
  };
  const auto moved = [](Tree& t) { t.a->SetPosition(20, 0, 0); };
  const Case cases[] = {
      {"position", [&](Tree& t, VeskRootJob*) { moved(t); }, 31, 11, kRed},
      {"position left behind", [&](Tree& t, VeskRootJob*) { moved(t); }, 11, 11, 0},
      {"offset", [](Tree& t, VeskRootJob*) { t.a->SetOffset(2, 2); }, 9, 9, kRed},
      {"size", [](Tree& t, VeskRootJob*) { t.a->SetSize(12, 12); }, 20, 20, kRed},
      {"opacity", [](Tree& t, VeskRootJob*) { t.a->SetAlpha(128); }, 11, 11, 0x800000},
      {"hidden", [](Tree& t, VeskRootJob*) { t.a->SetVisible(false); }, 11, 11, 0},
      {"clip", [](Tree& t, VeskRootJob*) {
         const BgRect clip{0, 0, 1, 1};
         t.a->SetClipRect(&clip);
       }, 12, 12, 0},
      {"matrix", [](Tree& t, VeskRootJob*) {
         t.a->SetOrigin(0, 0, 0);
         t.a->SetTransformScale(2, 2);
         t.a->GetTransform().Apply(t.a.get());
       }, 20, 20, kRed},
      {"inheritance", [](Tree& t, VeskRootJob*) { t.a->SetInheritFlags(0); }, 3, 3, kRed},
      {"parent moved", [](Tree& t, VeskRootJob*) { t.mid->SetPosition(10, 0, 0); }, 21, 11, kRed},
      {"parent faded", [](Tree& t, VeskRootJob*) { t.mid->SetAlpha(128); }, 11, 11, 0x800000},
      {"grandparent moved", [](Tree& t, VeskRootJob*) { t.top->SetPosition(20, 10, 0); }, 27, 17, kRed},
      {"grandparent hidden", [](Tree& t, VeskRootJob*) { t.top->SetVisible(false); }, 11, 11, 0},
      {"moved to another parent", [](Tree& t, VeskRootJob* root) { root->AddChild(t.a.get(), 5); }, 3, 3, kRed},
      {"left and came back", [](Tree& t, VeskRootJob* root) {
         t.a->Detach();
         root->FramePass();
         root->FramePass();
         t.mid->AddChild(t.a.get(), 0);
         root->FramePass();
         root->FramePass();
         t.a->SetAlpha(128);
       }, 11, 11, 0x800000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Tree t{New<VeskSprite>(), New<VeskSprite>(), New<FillSprite>("a", kRed)};
    t.top->SetPosition(5, 5, 0);
    t.mid->SetPosition(3, 3, 0);  // a's box: 10..18
    t.a->SetPosition(2, 2, 0);
    t.a->SetSize(8, 8);
    t.mid->AddChild(t.a.get(), 0);
    t.top->AddChild(t.mid.get(), 0);
    root->AddChild(t.top.get(), 0);
    for (int i = 0; i < 3; ++i) root->FramePass();
    ASSERT_EQ(Pixel(11, 11), kRed);
    c.change(t, root.get());
    root->FramePass();
    EXPECT_EQ(Pixel(c.x, c.y), c.colour);
  }
}

TEST_F(FramePassTest, AStillSpriteStillTakesARedrawRequestAndASettingWrittenBySubclass) {
  auto a = New<FillSprite>("a", kRed);
  a->SetSize(8, 8);
  root->AddChild(a.get(), 0);
  for (int i = 0; i < 3; ++i) root->FramePass();
  g_drawn.clear();
  a->Invalidate(0);
  root->FramePass();
  EXPECT_EQ(g_drawn, (std::vector<std::string>{"a"}));
  EXPECT_EQ(FrameRects().size(), 1u);
  g_drawn.clear();
  root->FramePass();
  root->FramePass();
  EXPECT_TRUE(g_drawn.empty());
  a->TakeNoInput();
  root->FramePass();
  EXPECT_EQ(a->GetDrawState()->widgetFlags, 1);
}

TEST_F(FramePassTest, WithoutRenderingAPassOnlyRunsTheJobs) {
  auto a = New<FillSprite>("a", kRed);
  a->SetPosition(4, 4, 0);
  a->SetSize(8, 8);
  root->AddChild(a.get(), 0);
  root->SetRenderEnabled(false);
  root->FramePass();
  EXPECT_TRUE(g_drawn.empty());
  EXPECT_EQ(a->GetDrawState()->computed, 1);
  EXPECT_EQ(a->GetDrawState()->size.width, 0);  // never updated
  root->SetRenderEnabled(true);
  root->FramePass();
  EXPECT_EQ(Pixel(4, 4), kRed);
}

// A picture of a pattern; with alpha, its alpha byte is the given one but for a clear column.
ref_ptr<IGBg> Picture(int w, int h, bool alpha, std::uint32_t a = 255) {
  ref_ptr<IGBg> bg = CreateBlankBg(w, h, alpha, false);
  EXPECT_TRUE(bg && bg->GetPixels());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bg->GetRowTable()[y][x] = (!alpha ? 0u : x == 5 ? 0u : a << 24) | static_cast<std::uint32_t>(x * 0x0305 + y * 0x070100);
  return bg;
}

ref_ptr<VeskSpriteBg> PictureSprite(ref_ptr<IGBg> picture) {
  auto s = New<VeskSpriteBg>();
  s->SetImage(picture.get());
  return s;
}

ref_ptr<VeskSpriteBox> BoxSprite(std::uint32_t colour, int w, int h) {
  auto s = New<VeskSpriteBox>();
  s->SetColour(colour);
  s->SetSize(w, h);
  return s;
}

// Over a sprite that fills the screen, a sprite that may hide it, then a translucent one: what
// the hiding sprite covers whole with pixels of its own is neither cleared nor drawn below it,
// yet the screen is what drawing everything gives; a cover that lets anything below show
// through, or leaves a pixel of the screen to it, has it drawn.
TEST_F(FramePassTest, WhatAnOpaqueSpriteCoversIsNotDrawnBelowItAndTheScreenIsTheSame) {
  struct Case {
    const char* name;
    std::function<ref_ptr<VeskSprite>(VeskSprite* parent)> make;
    bool covers;
  };
  const Case cases[] = {
      {"picture without alpha", [](VeskSprite*) { return PictureSprite(Picture(64, 48, false)); }, true},
      {"box of a full colour", [](VeskSprite*) { return BoxSprite(0xFF336699u, 64, 48); }, true},
      {"picture stretched over the screen", [](VeskSprite*) {
         auto s = PictureSprite(Picture(16, 12, false));
         s->SetSize(64, 48);
         return s;
       }, true},
      {"picture doubled by a matrix", [](VeskSprite*) {
         auto s = PictureSprite(Picture(32, 24, false));
         s->SetOrigin(0, 0, 0);
         s->SetTransformScale(2, 2);
         s->GetTransform().Apply(s.get());
         return s;
       }, true},
      {"part of a larger picture", [](VeskSprite*) {
         auto s = PictureSprite(Picture(100, 80, false));
         const BgRect part{10, 10, 74, 58};
         s->SetSourceRect(&part);
         return s;
       }, true},
      {"larger than the screen, off its corner", [](VeskSprite*) {
         auto s = PictureSprite(Picture(80, 60, false));
         s->SetPosition(-8, -6, 0);
         return s;
       }, true},
      {"picture with alpha, known opaque", [](VeskSprite*) {
         ref_ptr<IGBg> picture = Picture(64, 48, true);
         for (int y = 0; y < 48; ++y) picture->GetRowTable()[y][5] |= 0xFF000000u;
         EXPECT_TRUE(picture->CheckOpaque());
         return PictureSprite(picture);
       }, true},
      {"picture with alpha, opaque but not known", [](VeskSprite*) {
         ref_ptr<IGBg> picture = Picture(64, 48, true);
         for (int y = 0; y < 48; ++y) picture->GetRowTable()[y][5] |= 0xFF000000u;
         return PictureSprite(picture);
       }, false},
      {"picture with clear pixels", [](VeskSprite*) { return PictureSprite(Picture(64, 48, true)); }, false},
      {"picture with a clear and a translucent column", [](VeskSprite*) { return PictureSprite(Picture(64, 48, true, 254)); }, false},
      {"opacity 254", [](VeskSprite*) {
         auto s = PictureSprite(Picture(64, 48, false));
         s->SetAlpha(254);
         return s;
       }, false},
      {"parent's opacity", [](VeskSprite* parent) {
         parent->SetAlpha(200);
         return PictureSprite(Picture(64, 48, false));
       }, false},
      {"box of a translucent colour", [](VeskSprite*) { return BoxSprite(0xFE336699u, 64, 48); }, false},
      {"box at opacity 254", [](VeskSprite*) {
         auto s = BoxSprite(0xFF336699u, 64, 48);
         s->SetAlpha(254);
         return s;
       }, false},
      {"picture added", [](VeskSprite*) {
         auto s = PictureSprite(Picture(64, 48, false));
         s->SetBlendType(BG_BLEND_ADD);
         return s;
       }, false},
      {"box added", [](VeskSprite*) {
         auto s = BoxSprite(0xFF336699u, 64, 48);
         s->SetBlend(BG_BLEND_ADD);
         return s;
       }, false},
      {"a column short", [](VeskSprite*) { return PictureSprite(Picture(63, 48, false)); }, false},
      {"source rectangle beyond the picture", [](VeskSprite*) {
         auto s = PictureSprite(Picture(64, 48, false));
         const BgRect part{1, 0, 65, 48};
         s->SetSourceRect(&part);
         return s;
       }, false},
      {"clipped", [](VeskSprite*) {
         auto s = BoxSprite(0xFF336699u, 64, 48);
         const BgRect clip{0, 0, 32, 48};
         s->SetClipRect(&clip);
         return s;
       }, false},
      {"turned, though over the whole screen", [](VeskSprite*) {
         auto s = PictureSprite(Picture(200, 200, false));
         s->SetPosition(-68, -76, 0);
         s->GetTransform().track.rotationZ = 0.1f;
         s->GetTransform().Apply(s.get());
         return s;
       }, false},
      {"hidden", [](VeskSprite*) {
         auto s = PictureSprite(Picture(64, 48, false));
         s->SetVisible(false);
         return s;
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto under = New<FillSprite>("under", kBlue);
    under->SetSize(64, 48);
    auto parent = New<VeskSprite>();
    ref_ptr<VeskSprite> cover = c.make(parent.get());
    parent->AddChild(cover.get(), 0);
    auto over = New<FillSprite>("over", kGreen);
    over->SetPosition(8, 8, 0);
    over->SetSize(8, 8);
    over->SetAlpha(128);
    root->AddChild(under.get(), 0);
    root->AddChild(parent.get(), 1);
    root->AddChild(over.get(), 2);
    root->FramePass();
    const bool underDrawn = std::count(g_drawn.begin(), g_drawn.end(), "under") > 0;
    EXPECT_EQ(underDrawn, !c.covers);
    EXPECT_GT(std::count(g_drawn.begin(), g_drawn.end(), "over"), 0);
    EXPECT_EQ(under->preDraws, 1);
    EXPECT_EQ(under->postDraws, 1);
    EXPECT_EQ(Screen(), DrawEverything());
  }
}

// Per dirty rectangle: below a cover of the left half, a move there redraws nothing under it,
// a move on the right redraws there as before, and the screen stays what drawing everything
// gives.
TEST_F(FramePassTest, ACoverSparesOnlyTheDirtyRectanglesItHoldsWhole) {
  auto under = New<FillSprite>("under", kBlue);
  under->SetSize(64, 48);
  auto cover = PictureSprite(Picture(32, 48, false));
  auto left = New<FillSprite>("left", kWhite);
  left->SetPosition(4, 4, 0);
  left->SetSize(4, 4);
  left->SetAlpha(100);
  auto right = New<FillSprite>("right", kRed);
  right->SetPosition(40, 20, 0);
  right->SetSize(4, 4);
  right->SetAlpha(100);
  root->AddChild(under.get(), 0);
  root->AddChild(cover.get(), 1);
  root->AddChild(left.get(), 2);
  root->AddChild(right.get(), 3);
  for (int i = 0; i < 2; ++i) root->FramePass();
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    g_drawn.clear();
    g_drawnRects.clear();
    left->SetPosition(4 + 2 * step, 4 + step, 0);
    if (step != 2) right->SetPosition(40 + 3 * step, 20, 0);
    root->FramePass();
    int underRects = 0;
    for (std::size_t k = 0; k < g_drawn.size(); ++k)
      if (g_drawn[k] == "under") {
        ++underRects;
        EXPECT_GE(g_drawnRects[k].left, 32);
      }
    EXPECT_EQ(underRects > 0, step != 2);
    EXPECT_GT(std::count(g_drawn.begin(), g_drawn.end(), "left"), 0);
    EXPECT_EQ(Screen(), DrawEverything());
  }
}

// The display over the headless outputs, which count what reaches them.
class DisplayUploadTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    InstallCoreClasses();
    InstallRasterClasses();
    InstallDisplayClasses();
    ASSERT_EQ(CreateInterfaceMng(), S_OK);
    window_ = New<VeskWindow>();
    window_->Create("main", 0x12CB0000u, 0, 0, 800, 600, nullptr, nullptr);
    display_ = New<VeskDisplayDx9>();
    ASSERT_EQ(display_->Create(window_.get(), 800, 600, 32, false, 800, 600, 32, GetParam()), S_OK);
    output_ = backend_.LastDisplayOutput();
    ASSERT_NE(output_, nullptr);
  }
  void TearDown() override {
    display_.Reset();
    window_.Reset();
    ReleaseInterfaceMng();
  }
  // Runs one frame; the bytes it uploaded and whether it presented.
  std::pair<std::uint64_t, bool> Frame() {
    const std::uint64_t bytes = output_->UploadedBytes();
    const int presents = output_->Presents();
    display_->Present(true);
    return {output_->UploadedBytes() - bytes, output_->Presents() != presents};
  }

  platform::ScopedVirtualClock vc_{1000};
  platform::HeadlessBackend backend_;
  platform::ScopedBackend scope_{backend_};
  ref_ptr<VeskWindow> window_;
  ref_ptr<VeskDisplayDx9> display_;
  platform::HeadlessDisplayOutput* output_ = nullptr;
};

TEST_P(DisplayUploadTest, AStillFramePresentsNothingAndAChangeUploadsItsAreaOnce) {
  auto page = New<FillSprite>("page", kBlue);
  page->SetSize(800, 600);
  auto cursor = New<FillSprite>("cursor", kWhite);
  cursor->SetPosition(700, 540, 0);
  cursor->SetSize(20, 24);
  VeskRootJob* root = display_->GetRootJob();
  root->AddChild(page.get(), 0);
  root->AddChild(cursor.get(), 1);
  for (int i = 0; i < 3; ++i) Frame();
  const auto still = Frame();
  EXPECT_EQ(still.first, 0u);
  EXPECT_FALSE(still.second);

  // The cursor blinks: its frame uploads its rectangle alone, the next frames nothing.
  cursor->SetAlpha(128);
  const auto blink = Frame();
  EXPECT_EQ(blink.first, 20u * 24u * 4u);
  EXPECT_TRUE(blink.second);
  EXPECT_EQ(output_->Pixel(700, 540), output_->Pixel(719, 563));
  EXPECT_NE(output_->Pixel(700, 540), kBlue);
  EXPECT_EQ(output_->Pixel(699, 540), kBlue);
  for (int i = 0; i < 3; ++i) {
    const auto after = Frame();
    EXPECT_EQ(after.first, 0u);
    EXPECT_FALSE(after.second);
  }

  // What the window loses (an expose) is shown again whole.
  window_->WindowProc(WM_PAINT, 0, 0);
  const auto exposed = Frame();
  EXPECT_EQ(exposed.first, 800u * 600u * 4u);
  EXPECT_TRUE(exposed.second);
  EXPECT_EQ(output_->Pixel(0, 0), kBlue);

  // A view stretched over the screen is shown once when it changes, then kept like any other.
  const std::uint32_t blinked = output_->Pixel(700, 540);
  const BgRect zoomed{400, 300, 800, 600};
  display_->SetViewRect(&zoomed);
  const auto stretched = Frame();
  EXPECT_GT(stretched.first, 0u);
  EXPECT_TRUE(stretched.second);
  EXPECT_EQ(output_->Pixel(600, 480), blinked);  // the cursor, doubled
  EXPECT_EQ(output_->Pixel(639, 527), blinked);
  EXPECT_EQ(output_->Pixel(599, 480), kBlue);
  const auto still_stretched = Frame();
  EXPECT_EQ(still_stretched.first, 0u);
  EXPECT_FALSE(still_stretched.second);
}

TEST_P(DisplayUploadTest, ALayerThatClosesShowsTheScreenBelowAgainWhole) {
  auto page = New<FillSprite>("page", kBlue);
  page->SetSize(800, 600);
  VeskRootJob* root = display_->GetRootJob();
  root->AddChild(page.get(), 0);
  // A layer with a box of its own: the box is drawn into the layer's picture, never the
  // screen's, so leaving with the layer dirties nothing there.
  auto layer = New<VeskSpriteEffector>();
  layer->SetEnabled(1);
  auto box = New<FillSprite>("box", kGreen);
  box->SetPosition(100, 100, 0);
  box->SetSize(30, 20);
  layer->AddChild(box.get(), 0);
  root->AddChild(layer.get(), 1);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(output_->Pixel(110, 110), kGreen);
  EXPECT_EQ(Frame().first, 0u);

  layer->Detach();
  Frame();
  EXPECT_EQ(output_->Pixel(110, 110), kBlue);
  EXPECT_EQ(output_->Pixel(129, 119), kBlue);
  EXPECT_EQ(Frame().first, 0u);
}

INSTANTIATE_TEST_SUITE_P(Outputs, DisplayUploadTest,
                         ::testing::Values(DISPLAY_TYPE_WINDOW, DISPLAY_TYPE_ACCELERATED));

}  // namespace
