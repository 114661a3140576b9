// The letterbox bars sliding in or out with a scene fade.
#include <algorithm>
#include <cmath>

#include "core/shortcuts.h"
#include "presentation/sprite/sprite_bg.h"
#include "presentation/sprite/sprite_box.h"
#include "stage/picture_plane.h"
#include "stage/sc_director.h"
#include "stage/scene_fade_stage.h"
#include "presentation/fade/cross_fade.h"

// Slides two black 800×75 bars in (mode non-zero) or out (mode 0) for as long as the scene fade
// runs, with the text window lifted above them. Then it swaps the overlay and cuts in the new
// picture. Nothing happens unless plane/zoom/mode differs from the previous page.
void VeskScDirector::ZoomLetterbox(IGCDBNode* page, IGCDBNode* previous) {
  // Without a previous page there is nothing to slide from; the plane shows the bars as they are.
  if (!page || !previous || !rootSprite_) return;
  const std::int32_t mode = page->GetLong("plane/zoom/mode")->Get();
  if (mode == previous->GetLong("plane/zoom/mode")->Get()) return;
  std::int32_t time = page->GetLong("plane/zoom/time")->Get();
  VeskJob* root = rootSprite_->GetParent();
  VeskScTextWindow* window = textWindow_.get();
  // Order 10002 keeps the window above the bars at 10001 while they slide; at the end it goes back
  // to the root sprite at 100.
  if (window && root) root->AddChild(window, 10002);

  ref_ptr<VeskSpriteBox> bars[2];
  for (auto& bar : bars) {
    bar = ref_ptr<VeskSpriteBox>(new VeskSpriteBox());
    bar->SetSize(800, 75);
    bar->SetColour(0xFF000000);
    // Both bars start off screen at y 600; if no scene fade runs, the loop is skipped and they
    // never move.
    bar->SetPosition(0, 600, 0);
    if (root) root->AddChild(bar.get(), 10001);
  }
  ref_ptr<VeskSpriteBg> still(new VeskSpriteBg());
  if (mode != 0) {
    if (ref_ptr<IGBg> picture = MakeLetterboxPicture()) still->SetImage(picture.get());
    if (root) root->AddChild(still.get(), 82);
  } else {
    if (auto* overlay = dynamic_cast<VeskScLayer*>(GetLayer("ov"))) overlay->SetContent(nullptr, 0);
    page->GetString("/plane/overlap/name")->Set("");
  }

  // A zoom time of 0 means 1800 ms. The loop follows the scene fade, not this time: a shorter fade
  // leaves the bars where they stood, and a longer one holds them at their ends.
  if (time == 0) time = 1800;
  VeskTimeCounter clock;
  clock.Set(0, 0);
  while (SceneFadeRunning()) {
    const std::int32_t t = std::clamp(clock.GetTime(), 0, time);
    const float s = std::sin(3.141592f * 0.5f * static_cast<float>(t) / static_cast<float>(time));
    std::int32_t top, bottom;
    if (mode != 0) {
      // The ease is a sine. With time 800 at t 400, s is 0.7071, so after truncation top is
      // -75·0.2929 = -21 and bottom is 525·0.7071 + 600·0.2929 = 546.
      top = t >= time ? 0 : static_cast<std::int32_t>(-75.0f * (1.0f - s));
      bottom = t >= time ? 525 : static_cast<std::int32_t>(525.0f * s + 600.0f * (1.0f - s));
    } else {
      // Sliding out reverses the ends: top goes from 0 to -75 and bottom from 525 to 600.
      top = t >= time ? -75 : static_cast<std::int32_t>(-75.0f * s);
      bottom = t >= time ? 600 : static_cast<std::int32_t>(600.0f * s + 525.0f * (1.0f - s));
    }
    bars[0]->SetPosition(0, top, 0);
    bars[1]->SetPosition(0, bottom, 0);
    StepFrame();
  }
  StepFrame();
  if (IGSceneFader* fader = DisplaySceneFader()) fader->Start();
  StepFrame();
  for (auto& bar : bars) bar->Detach();
  // The slid-in picture becomes the overlay. Sliding out leaves the overlay empty, in step with
  // the overlap name cleared above.
  if (auto* overlay = dynamic_cast<VeskScLayer*>(GetLayer("ov"))) overlay->SetContent(mode != 0 ? still.get() : nullptr, 0);
  ref_ptr<SfCrossFade> cut(new SfCrossFade(4));
  // A cross fade run with time 0 cuts to the new state at once.
  RunSceneFade(cut.get(), 0);
  if (window && rootSprite_) rootSprite_->AddChild(window, 100);
}
