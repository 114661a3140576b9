/*
 * A digit that shows one cell of a picture sheet through a single child picture sprite. SetDigit
 * and LoadSheet keep that cell matching the stored digit, and Update shows the picture only while
 * the shown flag is 1.
 */
#include "adv/widgets/digit_sprite.h"

#include "presentation/image/load_bg.h"

SimpleDigitSprite::SimpleDigitSprite() {
  picture_ = CreateSpriteBg();
  if (picture_) AddChild(picture_.get(), 0);
}

void SimpleDigitSprite::LoadSheet(const char* path, std::int32_t, std::int32_t) {
  if (!picture_) return;
  picture_->SetImage(LoadBg(path, 5).get());
  picture_->SetCell(GetDigit());
}

void SimpleDigitSprite::SetDigit(std::int32_t digit) {
  DigitSprite::SetDigit(digit);
  if (picture_) picture_->SetCell(digit);
}

void SimpleDigitSprite::ChangeDigit(std::int32_t digit, bool, std::int32_t shown) {
  // Any nonzero shown is stored as 1, the only value Update treats as visible.
  DigitSprite::SetShown(shown != 0 ? 1 : 0);
  SetDigit(digit);
}

void SimpleDigitSprite::Update() {
  if (picture_) picture_->SetVisible(IsShown() == 1);
}
