// The page effect "yugami": the whole screen ripples. The picture is cut into a grid of cells
// whose inner corners wander on small circles of pulsing radius, each cell drawn stretched
// between its moved corners; the effect fades in and out by blending the plain picture over the
// distorted one. Effect_Yugami runs it as a continual effect; VeskEffectDistortion is the
// effector sprite it places on the root job above every director layer and window (order
// 10001); DistortionPulugin holds the grid and draws it.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "core/counter.h"
#include "presentation/sprite/sprite_effector.h"
#include "stage/sc_effect.h"

class VeskEffectDistortion : public VeskSpriteEffector {
 public:
  class DistortionPulugin : public VeskUnknown<IGEffectorPlugin> {
   public:
    struct Vertex {
      std::uint8_t fixedX = 0;  // first or last column: x never moves
      std::uint8_t fixedY = 0;  // first or last row: y never moves
      std::int32_t restX = 0;
      std::int32_t restY = 0;
      float radius = 0;
      float pulseSpeed = 0;    // radians per ms of the radius
      float phase = 0;         // radians
      float angularSpeed = 0;  // radians per ms on the circle
      std::int32_t x = 0;      // drawn position
      std::int32_t y = 0;
    };
    static constexpr std::uint32_t kType = VESK_EFFECTOR_DRAWS | VESK_EFFECTOR_REDRAW_ALL;
    // The smallest cell edge: smaller ones make grids of no use and cost a blit per few pixels.
    static constexpr std::int32_t kMinCell = 8;

    // Cell sizes below kMinCell are raised to it.
    DistortionPulugin(std::int32_t lx, std::int32_t ly, float radius_factor, float speed_factor,
                      std::uint32_t seed = 5489u);
    std::uint32_t GetType() override { return kType; }
    void Attach(VeskSpriteEffector* effector) override;
    void Detach() override;
    // Builds the grid from the first picture's size, then moves the vertices to the clock.
    bool Update(IGBg* picture) override;
    void Prepare(IGBg*, IGBg*) override {}
    void Draw(IGBg* destination, const BgRect* dirty, IGBg* source) override;

    // The vertices at the clock time ms (the grid must have been built).
    void MoveVertices(std::int32_t ms);
    std::int32_t GetColumns() const { return columns_; }
    std::int32_t GetRows() const { return rows_; }
    std::vector<Vertex>& GetGrid() { return grid_; }

   private:
    void BuildGrid(std::int32_t w, std::int32_t h);

    std::int32_t lx_, ly_;
    std::int32_t columns_ = 0, rows_ = 0;
    float radiusFactor_, speedFactor_;
    VeskTimeCounter clock_;
    VeskSpriteEffector* host_ = nullptr;
    std::minstd_rand random_;
    std::vector<Vertex> grid_;
  };

  VeskEffectDistortion(std::int32_t lx, std::int32_t ly, float radius_factor, float speed_factor);
  DistortionPulugin* GetDistortion() { return plugin_.get(); }

 private:
  ref_ptr<DistortionPulugin> plugin_;
};

class Effect_Yugami : public VeskScEffect {
 public:
  enum STATE : std::int32_t { NOT_STARTED = 0, FADING_IN = 1, FULL = 2, FADING_OUT = 3, FADED_OUT = 4 };
  static constexpr std::int32_t kOrder = 10001;

  Effect_Yugami();
  ~Effect_Yugami() override;
  void Setup(IGCDBNode* entry, IGCDBNode* page) override;
  void Update() override;

  std::int32_t GetState() const { return counter_.GetMark(); }
  VeskEffectDistortion* GetSprite() { return sprite_.get(); }

 private:
  VeskTimeCounter counter_;
  ref_ptr<VeskEffectDistortion> sprite_;
  std::int32_t lx_ = 200, ly_ = 200;
  std::int32_t radiusRate_ = 100, speedRate_ = 100;
  std::int32_t fadeIn_ = 0, fadeOut_ = 0;
};
