/*
 * Implements the "yugami" distortion effect. The plugin builds a vertex grid from the first
 * picture it sees and moves the vertices by its clock. It then draws each cell as a quad from its
 * rest corners to its moved corners and blends the plain picture over them by the host's opacity.
 * Effect_Yugami creates the effector sprite once, places it on the root job, and drives its alpha
 * through a fade-in, full, fade-out and faded-out sequence kept in counter_'s mark.
 */
#include "stage/effect_distortion.h"

#include <algorithm>
#include <cmath>

#include "core/interface_mng.h"
#include "core/class_ids.h"
#include "core/root_job.h"
#include "presentation/sprite/easing.h"
#include "stage/effect_param.h"
#include "storage/cdb_node.h"

using Plugin = VeskEffectDistortion::DistortionPulugin;

// Cell sizes are clamped to at least kMinCell, so a zero or negative size from parameters cannot
// cause a division by zero in BuildGrid.
Plugin::DistortionPulugin(std::int32_t lx, std::int32_t ly, float radius_factor, float speed_factor, std::uint32_t seed)
    : lx_(std::max(lx, kMinCell)),
      ly_(std::max(ly, kMinCell)),
      radiusFactor_(radius_factor),
      speedFactor_(speed_factor),
      random_(seed) {}

void Plugin::Attach(VeskSpriteEffector* effector) {
  host_ = effector;
  if (host_) host_->SetEnabled(1);
  // Restarting the clock at attach makes the motion begin at time 0 for each attachment.
  clock_.Set(0, 0);
}

void Plugin::Detach() {
  if (host_) host_->SetEnabled(0);
}

void Plugin::BuildGrid(std::int32_t w, std::int32_t h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  // One vertex per cell edge plus one: w = 800 with lx = 300 gives (800 + 299) / 300 + 1 = 4
  // columns, the last clamped from 900 to 800 below; w = 0 gives a single column and so no cells
  // to draw.
  columns_ = (w + lx_ - 1) / lx_ + 1;
  rows_ = (h + ly_ - 1) / ly_ + 1;
  grid_.clear();
  grid_.reserve(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
  // Uniform in [-50, 49].
  auto draw = [this] { return static_cast<std::int32_t>(random_() % 100) - 50; };
  for (std::int32_t r = 0; r < rows_; ++r) {
    for (std::int32_t c = 0; c < columns_; ++c) {
      Vertex v;
      // Border vertices are pinned on the axis across the border, so the cells always reach the
      // picture's edges.
      v.fixedX = c == 0 || c == columns_ - 1;
      v.fixedY = r == 0 || r == rows_ - 1;
      v.restX = std::min(c * lx_, w);
      v.restY = std::min(r * ly_, h);
      v.x = v.restX;
      v.y = v.restY;
      const std::int32_t a = draw();
      const std::int32_t b = draw();
      // Three draws per vertex in row-major order from a seeded generator, so a given seed and
      // size always give the same pattern.
      const std::int32_t p = draw();
      v.phase = static_cast<float>(a) / 10.0f * radiusFactor_;
      v.angularSpeed = static_cast<float>(b) * 0.00020943934f / 10 * radiusFactor_;
      v.pulseSpeed = static_cast<float>(p) * 0.000020943935f / 10 * speedFactor_;
      grid_.push_back(v);
    }
  }
}

void Plugin::MoveVertices(std::int32_t ms) {
  const float t = static_cast<float>(ms);
  // Integer quarter of lx, so the radius stays within 0 to lx / 2; lx = 100 gives 0 to 50. lx is
  // used for both axes.
  const float quarter = static_cast<float>(lx_ / 4);
  for (Vertex& v : grid_) {
    v.radius = (std::sin(t * v.pulseSpeed) + 1.0f) * quarter;
    const float angle = t * v.angularSpeed + v.phase;
    if (!v.fixedX) v.x = static_cast<std::int32_t>(std::sin(angle) * v.radius + static_cast<float>(v.restX));
    if (!v.fixedY) v.y = static_cast<std::int32_t>(std::cos(angle) * v.radius + static_cast<float>(v.restY));
  }
}

bool Plugin::Update(IGBg* picture) {
  // The grid is built only from the first picture; later size changes do not rebuild it.
  if (grid_.empty()) {
    std::int32_t w = 0, h = 0;
    if (picture) picture->GetSize(&w, &h);
    BuildGrid(w, h);
  }
  MoveVertices(clock_.GetTime());
  return true;
}

void Plugin::Draw(IGBg* destination, const BgRect* dirty, IGBg* source) {
  if (!destination || !source) return;
  // The cells tile the picture (quads that share an edge split its pixels between them), so they
  // repaint every pixel of the effect's own picture, which keeps its pixels from frame to frame.
  // A span's last pixel samples its right edge's source point and a band's last row its bottom
  // one; at the picture's far edges those lie just outside it, so they are taken one pixel in.
  std::int32_t sw = 0, sh = 0;
  source->GetSize(&sw, &sh);
  const std::int32_t lastX = std::max(sw - 1, 0), lastY = std::max(sh - 1, 0);
  // Cells are taken row by row; a grid of one row or one column draws no quads.
  for (std::int32_t r = 0; r + 1 < rows_; ++r) {
    for (std::int32_t c = 0; c + 1 < columns_; ++c) {
      const Vertex* corner[4] = {&grid_[r * columns_ + c], &grid_[r * columns_ + c + 1], &grid_[(r + 1) * columns_ + c],
                                 &grid_[(r + 1) * columns_ + c + 1]};
      BgPoint from[4], to[4];
      for (int i = 0; i < 4; ++i) {
        from[i] = {std::min(corner[i]->restX, lastX), std::min(corner[i]->restY, lastY)};
        to[i] = {corner[i]->x, corner[i]->y};
      }
      destination->BltQuad(source, from, to, 255, dirty, false, BG_BLEND_NORMAL);
    }
  }
  const std::int32_t alpha = host_ ? host_->GetAlpha() : 255;
  // The plain picture is blitted over the cells at 255 minus the host's alpha: host alpha 0 shows
  // only the plain picture, and 64 blends it in at 191.
  if (alpha != 255) destination->Blt(source, 0, 0, 255 - alpha, nullptr, nullptr, dirty, BG_BLEND_NORMAL);
}

VeskEffectDistortion::VeskEffectDistortion(std::int32_t lx, std::int32_t ly, float radius_factor, float speed_factor)
    : plugin_(new DistortionPulugin(lx, ly, radius_factor, speed_factor)) {
  // The plugin is owned by plugin_ and registered with this effector, which calls its Update and
  // Draw.
  SetPlugin(plugin_.get());
}

Effect_Yugami::Effect_Yugami() {
  // NOT_STARTED marks that no sprite exists yet; Setup creates one only in that state.
  counter_.Set(0, NOT_STARTED);
  SetKeepAlive();
}

Effect_Yugami::~Effect_Yugami() {
  // Takes the sprite off the stage when the effect is released, so it does not outlive it on the
  // root job.
  if (sprite_) sprite_->Detach();
}

void Effect_Yugami::Setup(IGCDBNode* entry, IGCDBNode*) {
  if (entry) {
    lx_ = std::max(ReadParamNumber(entry, "param/lx"), Plugin::kMinCell);
    ly_ = std::max(ReadParamNumber(entry, "param/ly"), Plugin::kMinCell);
    radiusRate_ = ReadParamNumber(entry, "param/rad_rate");
    speedRate_ = ReadParamNumber(entry, "param/spd_rate");
    fadeIn_ = ReadParamNumber(entry, "param/fadein_time");
    fadeOut_ = ReadParamNumber(entry, "param/fadeout_time");
    // Later setups refresh only the stored values: the running sprite keeps its cell sizes and
    // rates, while new fade times take effect in Update.
    if (counter_.GetMark() != NOT_STARTED) return;
    sprite_ = ref_ptr<VeskEffectDistortion>(new VeskEffectDistortion(
        lx_, ly_, static_cast<float>(radiusRate_ / 100.0), static_cast<float>(speedRate_ / 100.0)));
    IUnknown* found = nullptr;
    // Without an interface manager or root job, the sprite is created but never placed on the
    // stage.
    if (IGInterfaceMng* mng = GetInterfaceMng(); mng && SUCCEEDED(mng->GetInstance(SID_RootJob, &found)) && found) {
      static_cast<VeskRootJob*>(found)->AddChild(sprite_.get(), kOrder);
      found->Release();
    }
    counter_.Set(0, FADING_IN);
    sprite_->SetAlpha(0);
    return;
  }
  // A null entry is a stop. The first stop starts the fade-out, a stop during the fade-out is
  // ignored, and one after it detaches the effect.
  if (counter_.GetMark() == FADED_OUT) {
    Detach();
  } else if (counter_.GetMark() != FADING_OUT) {
    counter_.Set(0, FADING_OUT);
  }
}

void Effect_Yugami::Update() {
  const std::int32_t t = counter_.GetTime();
  std::int32_t alpha = -1;
  switch (counter_.GetMark()) {
    case FADING_IN:
      alpha = EaseInt(VESK_EASE_LINEAR, fadeIn_, t, 0, 255);
      // Linear: with fadeIn_ = 160, t = 80 gives 127. The state turns FULL only once t exceeds
      // fadeIn_.
      if (t > fadeIn_) counter_.Set(0, FULL);
      break;
    case FULL:
      alpha = 255;
      break;
    case FADING_OUT:
      alpha = EaseInt(VESK_EASE_LINEAR, fadeOut_, t, 255, 0);
      if (t > fadeOut_) counter_.Set(0, FADED_OUT);
      break;
    case FADED_OUT:
      alpha = 0;
      break;
    default:
      break;
  }
  // NOT_STARTED leaves alpha at -1, so the sprite's opacity is not touched.
  if (alpha >= 0 && sprite_) sprite_->SetAlpha(static_cast<std::uint8_t>(alpha));
  // Faded out, the sprite stays on the stage but shows the plain picture: disabled, it opens no
  // layer and redraws nothing, so the screen below it can rest.
  if (counter_.GetMark() == FADED_OUT && sprite_ && sprite_->IsEnabled()) sprite_->SetEnabled(0);
}
