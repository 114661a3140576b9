#include "stage/effect_distortion.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "presentation/sprite/sprite_bg.h"
#include "stage/sc_director.h"
#include "test_support/filled_picture.h"
#include "test_support/png_dump.h"
#include "test_support/stage_test_env.h"

namespace {

using Plugin = VeskEffectDistortion::DistortionPulugin;

// Every pixel names its own place: red x, green y.
ref_ptr<IGBg> Coordinates(int w, int h) {
  ref_ptr<IGBg> bg = SpriteSceneTest::NewBg(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bg->GetRowTable()[y][x] = 0xFF000000u | (static_cast<std::uint32_t>(x) << 16) | (y << 8);
  return bg;
}

class DistortionTest : public StageSceneTest {};

// The grid from the first picture: its size, the rest places of the last column and row, and
// cell sizes below the least one raised to it.
TEST_F(DistortionTest, GridFollowsThePicture) {
  const struct {
    int w, h, lx, ly, columns, rows, last_x, last_y;
  } cases[] = {
      {800, 600, 100, 100, 9, 7, 800, 600},
      {800, 600, 300, 100, 4, 7, 800, 600},
      {0, 0, 100, 100, 1, 1, 0, 0},
      {64, 48, 0, -5, 9, 7, 64, 48},  // raised to 8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " / " + std::to_string(c.lx));
    ref_ptr<Plugin> plugin(new Plugin(c.lx, c.ly, 1.0f, 1.0f));
    ref_ptr<IGBg> picture = c.w ? NewBg(c.w, c.h) : NewBg(1, 1);
    if (!c.w) picture->Create(0, 0, true, false);
    EXPECT_TRUE(plugin->Update(picture.get()));
    ASSERT_EQ(plugin->GetColumns(), c.columns);
    ASSERT_EQ(plugin->GetRows(), c.rows);
    const Plugin::Vertex& corner = plugin->GetGrid().back();
    EXPECT_EQ(corner.restX, c.last_x);
    EXPECT_EQ(corner.restY, c.last_y);
  }
}

// Vertices wander on circles of pulsing radius (0 to lx / 2) about their rest places; border
// vertices stay on their fixed axis and corners do not move at all.
TEST_F(DistortionTest, VerticesMoveOnlyOffTheBorder) {
  ref_ptr<Plugin> plugin(new Plugin(100, 100, 1.0f, 1.0f));
  ref_ptr<IGBg> picture = NewBg(800, 600);
  plugin->Update(picture.get());
  bool moved = false;
  for (std::int32_t t : {0, 500, 7000, 60000}) {
    plugin->MoveVertices(t);
    for (std::int32_t r = 0; r < plugin->GetRows(); ++r) {
      for (std::int32_t c = 0; c < plugin->GetColumns(); ++c) {
        const Plugin::Vertex& v = plugin->GetGrid()[r * plugin->GetColumns() + c];
        const bool edgeX = c == 0 || c == plugin->GetColumns() - 1, edgeY = r == 0 || r == plugin->GetRows() - 1;
        EXPECT_EQ(v.fixedX != 0, edgeX);
        EXPECT_EQ(v.fixedY != 0, edgeY);
        EXPECT_GE(v.radius, 0.0f);
        EXPECT_LE(v.radius, 50.0f);
        if (edgeX) EXPECT_EQ(v.x, v.restX);
        if (edgeY) EXPECT_EQ(v.y, v.restY);
        EXPECT_LE(std::abs(v.x - v.restX), 51);
        EXPECT_LE(std::abs(v.y - v.restY), 51);
        moved = moved || v.x != v.restX || v.y != v.restY;
      }
    }
  }
  EXPECT_TRUE(moved);
}

// Drawing: cells stretched between their corners' places; a moved inner vertex drags only the
// four cells around it, and the host's opacity blends the plain picture back in.
TEST_F(DistortionTest, CellsFollowTheirCorners) {
  ref_ptr<IGBg> source = Coordinates(64, 48);
  ref_ptr<VeskEffectDistortion> host(new VeskEffectDistortion(16, 16, 1.0f, 1.0f));
  Plugin* plugin = host->GetDistortion();
  plugin->Update(source.get());
  for (Plugin::Vertex& v : plugin->GetGrid()) {
    v.x = v.restX;
    v.y = v.restY;
  }
  plugin->Attach(host.get());
  host->SetAlpha(255);
  const BgRect all{0, 0, 64, 48};
  ref_ptr<IGBg> out = NewBg(64, 48);
  plugin->Draw(out.get(), &all, source.get());
  // At rest every pixel shows itself or, on the cells' shared edges, its neighbour, up to the
  // picture's far edges.
  ref_ptr<IGBg> rest = NewBg(64, 48);
  rest->Blt(out.get(), 0, 0, 255, nullptr, nullptr, nullptr, BG_BLEND_NORMAL);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const std::uint32_t got = out->GetRowTable()[y][x];
      ASSERT_LE(std::abs(static_cast<int>((got >> 16) & 0xFF) - x), 1) << x << "," << y;
      ASSERT_LE(std::abs(static_cast<int>((got >> 8) & 0xFF) - y), 1) << x << "," << y;
    }
  }

  // The inner vertex at (16, 16) moves 6 pixels right.
  plugin->GetGrid()[1 * plugin->GetColumns() + 1].x = 22;
  plugin->Draw(out.get(), &all, source.get());
  DumpPngIfAsked(out.get(), "distortion_moved_vertex");
  int changed = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool near = x < 32 && y < 32;
      const std::uint32_t got = out->GetRowTable()[y][x], plain = rest->GetRowTable()[y][x];
      if (!near) ASSERT_EQ(got, plain) << x << "," << y;
      changed += got != plain;
    }
  }
  EXPECT_GT(changed, 0);
  // Left of the vertex the cells stretch: the pixel at (20, 16) shows what was nearer x 16.
  const std::uint32_t seen = out->GetRowTable()[16][20];
  EXPECT_LT((seen >> 16) & 0xFF, 20u);
  EXPECT_LE(std::abs(static_cast<int>((seen >> 8) & 0xFF) - 16), 1);

  // A vertex of the bottom edge moves along it: the last row of pixels follows too.
  plugin->GetGrid()[(plugin->GetRows() - 1) * plugin->GetColumns() + 1].x = 22;
  plugin->Draw(out.get(), &all, source.get());
  const std::uint32_t bottom = out->GetRowTable()[47][20];
  EXPECT_LT((bottom >> 16) & 0xFF, 20u);
  EXPECT_EQ((bottom >> 8) & 0xFF, 47u);

  // Fully transparent, the plain picture covers the distortion.
  host->SetAlpha(0);
  plugin->Draw(out.get(), &all, source.get());
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(out->GetRowTable()[y][x], source->GetRowTable()[y][x]) << x << "," << y;
}

// Every pixel of the screen shows the scene of this frame, never what an earlier frame left in
// the effect's own picture: not at the right and bottom edges, where the cells end, nor on the
// seams between moving cells.
TEST_F(DistortionTest, NoPixelKeepsAnEarlierFrame) {
  ref_ptr<VeskSpriteBg> scene(new VeskSpriteBg());
  root->AddChild(scene.get(), 0);
  ref_ptr<VeskEffectDistortion> effect(new VeskEffectDistortion(16, 16, 1.0f, 1.0f));
  root->AddChild(effect.get(), Effect_Yugami::kOrder);
  effect->SetAlpha(255);
  for (const std::uint32_t colour : {0xFF2040C0u, 0xFFC08020u}) {
    ref_ptr<IGBg> picture = FilledPicture(kScreen.width, kScreen.height, colour);
    scene->SetImage(picture.get());
    for (int i = 0; i < 3; ++i) Step();
    IGBg* shown = root->GetCurrentDrawTarget()->GetImage();
    DumpPngIfAsked(shown, "distortion_far_edges");
    for (int y = 0; y < kScreen.height; ++y)
      for (int x = 0; x < kScreen.width; ++x)
        ASSERT_EQ(shown->GetRowTable()[y][x] & 0xFFFFFFu, colour & 0xFFFFFFu) << x << "," << y;
  }
}

// The moving cells alone cover the whole picture at the default cell size and
// a fine and a coarse one: nothing of the target's earlier pixels shows between them.
TEST_F(DistortionTest, CellsAloneCoverThePicture) {
  constexpr std::uint32_t kStale = 0xFFFF00FFu;
  ref_ptr<IGBg> source = FilledPicture(800, 600, 0xFF102030u);
  ref_ptr<IGBg> out = NewBg(800, 600);
  const BgRect all{0, 0, 800, 600};
  for (const std::int32_t cell : {40, 100, 200}) {
    ref_ptr<VeskEffectDistortion> host(new VeskEffectDistortion(cell, cell, 1.0f, 1.0f));
    Plugin* plugin = host->GetDistortion();
    plugin->Update(source.get());
    plugin->Attach(host.get());
    host->SetAlpha(255);
    for (std::int32_t ms = 0; ms < 60000; ms += 3001) {
      plugin->MoveVertices(ms);
      out->Fill(kStale, nullptr);
      plugin->Draw(out.get(), &all, source.get());
      for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
          ASSERT_NE(out->GetRowTable()[y][x], kStale) << "cell " << cell << " at " << ms << " ms, " << x << "," << y;
    }
    plugin->Detach();
  }
}

class PlainDirector final : public VeskScDirector {
 public:
  void SetupText() override {}
};

// The effect places its sprite above everything, fades it in, holds it, and fades it out on a
// stop; a second stop after the fade-out ends the effect.
TEST_F(DistortionTest, EffectFadesInAndOut) {
  ref_ptr<PlainDirector> director(new PlainDirector());
  director->Start();
  ref_ptr<IGCDBNode> entry(new VeskCDBNode());
  entry->GetString("command")->Set("yugami");
  const char* const params[][2] = {{"lx", "100"}, {"ly", "100"}, {"rad_rate", "100"}, {"spd_rate", "100"},
                                   {"fadein_time", "160"}, {"fadeout_time", "480"}};
  for (auto& p : params) entry->GetString((std::string("param/") + p[0]).c_str())->Set(p[1]);
  ref_ptr<Effect_Yugami> effect(new Effect_Yugami());
  effect->SetOwner("yugami", director.get());
  effect->Setup(entry.get(), nullptr);
  director->GetRootSprite()->AddChild(effect.get(), 0);
  VeskEffectDistortion* sprite = effect->GetSprite();
  ASSERT_NE(sprite, nullptr);
  EXPECT_TRUE(IsChildOf(sprite, root.get(), Effect_Yugami::kOrder));
  EXPECT_EQ(sprite->GetAlpha(), 0);
  std::vector<int> alphas;
  for (int i = 0; i < 12; ++i) {
    Step();
    alphas.push_back(sprite->GetAlpha());
  }
  // Linear over 160 ms in 16 ms frames, then full.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(alphas[i], 255 * 16 * (i + 1) / 160 > 255 ? 255 : 255 * 16 * (i + 1) / 160) << i;
  EXPECT_EQ(effect->GetState(), Effect_Yugami::FULL);
  EXPECT_EQ(alphas.back(), 255);

  // A reconfiguration keeps the running sprite.
  effect->Setup(entry.get(), nullptr);
  EXPECT_EQ(effect->GetSprite(), sprite);

  effect->Setup(nullptr, nullptr);
  Step();  // the fade-out starts from the time of the stop
  const int first = sprite->GetAlpha();
  EXPECT_LT(first, 255);
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_EQ(sprite->GetAlpha(), 0);
  EXPECT_EQ(effect->GetState(), Effect_Yugami::FADED_OUT);
  EXPECT_TRUE(effect->HasParent());
  // Faded out it stays, but shows the plain picture without a layer of its own and draws nothing.
  EXPECT_TRUE(IsChildOf(sprite, root.get(), Effect_Yugami::kOrder));
  EXPECT_FALSE(sprite->IsEnabled());
  Step();
  EXPECT_EQ(root->GetSegments().size(), 1u);
  EXPECT_EQ(root->GetFrameDirtyRects()->GetCount(), 0);
  effect->Setup(nullptr, nullptr);
  Step();
  EXPECT_FALSE(effect->HasParent());
  ref_ptr<VeskEffectDistortion> held(sprite);
  effect.Reset();  // letting go of the effect takes its sprite off the stage
  Step();
  EXPECT_FALSE(held->HasParent());
  director->Stop();
}

}  // namespace
