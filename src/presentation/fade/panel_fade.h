// The panel fade: the old picture cut into square panels on a grid of at most 8 × 6; each panel
// in turn rotates by up to 30 degrees, grows to 1.2 times its size and fades out over the new
// picture, in the order of one of eight built-in tables. Each panel takes half the duration;
// the start times spread over the other half.
#pragma once
#include <cstdint>
#include <vector>

#include "core/display.h"
#include "core/ref_ptr.h"
#include "raster/bg.h"

class SfPanelFade : public VeskUnknown<IGFaderPlugin> {
 public:
  struct Panel {
    std::int32_t centreX, centreY;  // on the screen
    std::uint32_t start;            // ms after the start of the fade
    std::uint8_t alpha;
    BgPoint source[4];              // in the plane picture: top-left, top-right, bottom-left, bottom-right
    BgPoint destination[4];         // written by Update
  };

  // A table number outside 0 … 7 means table 0.
  explicit SfPanelFade(std::int32_t table) : table_(table) {}

  std::uint32_t GetType() override { return FADER_TYPE_SHAPE; }
  void Start(std::uint32_t duration, IGBg* old_picture) override;
  void Prepare(std::uint32_t, IGBg*, IGBg*) override {}
  void Update(std::uint32_t duration, std::uint32_t elapsed, IGBg* new_picture) override;
  void End() override {}
  void Draw(IGBg* destination, const BgRect* clip, IGBg* new_picture) override;

  std::int32_t Side() const { return side_; }
  std::uint32_t PanelTime() const { return panelTime_; }
  std::uint32_t Spread() const { return spread_; }
  IGBg* Plane() { return plane_.get(); }
  // Latest start first; panels of one start keep the grid's row-major order.
  const std::vector<Panel>& Panels() const { return panels_; }

 private:
  std::int32_t side_ = 0;
  std::uint32_t panelTime_ = 0;
  std::uint32_t spread_ = 0;
  ref_ptr<IGBg> plane_;
  std::vector<Panel> panels_;
  std::int32_t table_;
};
