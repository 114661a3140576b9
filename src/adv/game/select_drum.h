// The choice drum of "$M_select": six picture panels on a turning carousel, turned by two arrow
// buttons or the wheel; the framed front panel is chosen by a click and its index (0 to 3) goes
// to the scenario flag "%jump%".
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/widget/button.h"
#include "raster/bg.h"

// The whole drum screen until a panel is chosen. Always true.
bool RunSelectDrum();

// One panel: its picture drawn as a card turned about its vertical axis.
class DrumPanel : public VeskSprite {
 public:
  explicit DrumPanel(const char* path);
  ~DrumPanel() override;
  // a is the card's angle: π/2 faces the viewer at full size; it narrows with sin(a) and shows
  // mirrored past the sides.
  void SetAngle(float angle);
  VeskSpriteBg* Inner() { return inner_.get(); }

 private:
  ref_ptr<IGBg> picture_;
  ref_ptr<VeskSpriteBg> inner_;
};

class SelectDrum : public VeskSprite {
 public:
  // Clock phases.
  enum State { ENTERING = 0, READY = 1, TURNING = 2, LEAVING = 3 };
  static constexpr std::int32_t kPanelCount = 6;
  static constexpr std::int32_t kChoosable = 4;

  SelectDrum();
  ~SelectDrum() override;

  // The six panels, then the entering animation from time 0. The argument is not used.
  void CreatePanels(std::int32_t unused);
  // Starts or extends a turn; a positive step brings the next panel from the right. Only while
  // ready or turning; a turn holds at most five pending steps.
  void Rotate(std::int32_t steps);
  // The front panel's index once its frame was clicked (the click is taken), else -1.
  std::int32_t PollChoice();
  void Update() override;

  // The leaving animation from time 0.
  void Leave();
  State GetState() const { return static_cast<State>(clock_.GetMark()); }
  std::int32_t GetIndex() const { return index_; }
  std::int32_t GetPending() const { return pending_; }
  bool IsChosen() const { return chosen_; }
  float GetCurrentAngle() const { return current_; }
  VeskBasicButton* GetFrontFrame() { return frame_.get(); }
  DrumPanel* GetPanel(std::int32_t i) { return panels_[i].get(); }

 private:
  // Places panel i at drum angle theta with the radius and the vertical shift.
  void Place(DrumPanel* panel, float theta, std::int32_t radius, std::int32_t shift);
  // The panel's transform reset, then scaled uniformly.
  static void Scale(VeskSprite* sprite, float scale);
  void HideFrame();

  ref_ptr<DrumPanel> panels_[kPanelCount];
  std::int32_t count_ = 0;
  VeskTimeCounter clock_;
  std::int32_t duration_ = 1600;
  float start_ = 0, target_ = 0, current_ = 0;
  std::int32_t index_ = -1;
  std::int32_t pending_ = 0;
  bool chosen_ = false;
  ref_ptr<VeskBasicButton> frame_;
  std::int32_t thumbX_ = 0, thumbY_ = 0;
};
