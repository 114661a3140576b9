/*
 * Drives the name plate's fades and the wait cursor's cell cycle from the frame clock. The window
 * owns a plate sprite, with an overlay inside it drawn with blend type 1, and can also hold a text
 * sprite. Open and Close start named effects whose elapsed time UpdateEffect turns into plate and
 * text opacity, and EndOpen and EndClose set both to their final state. shown_ is shared by all of
 * these. It changes only on an effect's first frame or at its end, so Open and Close test it
 * rather than the running effect. The cursor picks its cell from a clock it never resets and,
 * while visible, announces its next cell change.
 */
#include "adv/widgets/name_window.h"

#include "presentation/image/load_bg.h"
#include "presentation/sprite/easing.h"

AVG_NameWindow::AVG_NameWindow() {
  plate_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  AddChild(plate_.get(), 0);
  // The overlay is a child of the plate, so hiding the plate also hides the overlay; SetVisible
  // relies on this.
  overlay_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  overlay_->SetBlendType(1);
  plate_->AddChild(overlay_.get(), 0);
}

void CreateNameWindow(ref_ptr<AVG_NameWindow>& out) { out = ref_ptr<AVG_NameWindow>(new AVG_NameWindow); }

HRESULT AVG_NameWindow::SetFrame(IGBg* picture, std::int32_t cell) {
  const HRESULT hr = plate_->SetImage(picture);
  plate_->SetCell(cell);
  overlay_->SetImage(picture);
  // The overlay cell sits two cells on: with cell 1 the plate shows cell 1 and the overlay shows
  // cell 3.
  overlay_->SetCell(cell + 2);
  const BgSize size = *plate_->GetSizePtr();
  SetSizeFromPoint(&size);
  const BgRect clip{0, 0, size.width, size.height};
  plate_->SetClipRect(&clip);
  // A text sprite attached earlier takes the new plate size as its clip.
  if (text_) text_->SetClipRect(&clip);
  return hr;
}

void AVG_NameWindow::AttachTextSprite(VeskTextSprite* text, std::int32_t dx, std::int32_t dy) {
  AddChild(text, 0);
  text_ = ref_ptr<VeskTextSprite>(text);
  textX_ = dx;
  textY_ = dy;
  const BgSize size = *plate_->GetSizePtr();
  SetSizeFromPoint(&size);
  const BgRect clip{0, 0, size.width, size.height};
  text->SetClipRect(&clip);
}

void AVG_NameWindow::Open() {
  // shown_ is set only on the fade's first frame. A second Open before that frame passes this test
  // and restarts the fade.
  if (shown_) return;
  ResetEffect();
  StartEffect("open");
}

void AVG_NameWindow::Close() {
  if (!shown_) return;
  ResetEffect();
  // A blanked plate has nothing to fade out.
  if (!plate_->IsVisible()) EndClose();
  else StartEffect("close");
}

void AVG_NameWindow::Blank() {
  const std::string effect = GetEffectName();
  if (effect == "open") EndOpen();
  else if (effect == "close") EndClose();
  plate_->SetVisible(false);
}

void AVG_NameWindow::SetVisible(bool visible) { plate_->SetVisible(visible); }

void AVG_NameWindow::SetAlpha(std::uint8_t alpha) { targetAlpha_ = alpha; }

void AVG_NameWindow::PlaceText(std::uint8_t alpha, bool visible) {
  if (!text_) return;
  text_->SetPosition(textX_, textY_, 0);
  text_->SetAlpha(alpha);
  text_->SetVisible(visible);
}

void AVG_NameWindow::UpdateEffect(std::int32_t t) {
  const std::string effect = GetEffectName();
  if (effect.empty()) return;
  const auto target = static_cast<std::uint8_t>(targetAlpha_);
  if (effect == "open") {
    // The fade is linear: the plate goes from 0 to the target and the name from 0 to 255. With
    // target 200, t = 80 gives 100 and 127. t = 160 is still a fade frame, so the fade ends on the
    // first frame past it.
    if (t > kOpenMs || IsEndRequested()) {
      EndOpen();
    } else {
      shown_ = 1;
      plate_->SetVisible(true);
      plate_->SetAlpha(EaseByte(VESK_EASE_LINEAR, kOpenMs, t, 0, target));
      PlaceText(static_cast<std::uint8_t>(EaseInt(VESK_EASE_LINEAR, kOpenMs, t, 0, 255)), true);
    }
  } else if (effect == "close") {
    // Cleared on the first close frame. After that, a further Close is ignored, but an Open starts
    // a fresh fade in.
    shown_ = 0;
    if (t > kCloseMs || IsEndRequested()) {
      EndClose();
    } else {
      plate_->SetVisible(true);
      plate_->SetAlpha(EaseByte(VESK_EASE_LINEAR, kCloseMs, t, target, 0));
      PlaceText(static_cast<std::uint8_t>(EaseInt(VESK_EASE_LINEAR, kCloseMs, t, 255, 0)), true);
    }
  } else {
    // An effect name this window does not know is dropped.
    ResetEffect();
  }
}

void AVG_NameWindow::EndOpen() {
  shown_ = 1;
  plate_->SetVisible(true);
  plate_->SetPosition(0, 0, 0);
  plate_->SetAlpha(static_cast<std::uint8_t>(targetAlpha_));
  PlaceText(255, true);
  ResetEffect();
}

void AVG_NameWindow::EndClose() {
  shown_ = 0;
  plate_->SetVisible(false);
  plate_->SetAlpha(0);
  if (text_) text_->SetVisible(false);
  ResetEffect();
}

AvgWaitCursor::AvgWaitCursor() {
  picture_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg);
  picture_->SetImage(LoadBg("parts/frame/waitcur.pgx", 5).get());
  picture_->SetCell(0);
  picture_->SetOriginMode(0x22);
  picture_->SetPosition(0, 0, 0);
  AddChild(picture_.get(), 0);
  clock_.Set(0, 0);
}

void AvgWaitCursor::Update() {
  const std::int32_t t = clock_.GetTime();
  // Each cell lasts 500 ms in a 3000 ms cycle, and the next change is due at the next multiple of
  // 500. For example, t = 4600 gives r = 1600, cell 3, and a change noted for 5000.
  const std::int32_t r = t % 3000;
  std::int32_t cell = 0;
  while (cell < 5 && r - 500 * (cell + 1) >= 0) ++cell;
  picture_->SetCell(cell);
  // It turns on every still page, which would otherwise see each cell up to a still wait late.
  if (IsVisible()) clock_.NoteChangeAt(t - t % 500 + 500);
}
