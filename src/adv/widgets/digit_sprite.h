// One digit of a number sprite: the abstract digit the number sprite drives, the plain digit
// that shows one cell of a sheet of ten, and the factory the number sprite's users hand it.
#pragma once
#include <cstdint>

#include "core/interface_mng.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"
#include "presentation/sprite/sprite_bg.h"

class DigitSprite : public VeskSprite {
 public:
  // The sheet holds the cells 0 to 9 side by side; the cell size is the number sprite's.
  virtual void LoadSheet(const char* path, std::int32_t cellWidth, std::int32_t cellHeight) = 0;
  // Only 1 shows the digit.
  virtual void SetShown(std::int32_t shown) { shown_ = shown; }
  virtual std::int32_t IsShown() { return shown_; }
  virtual void SetDigit(std::int32_t digit) { digit_ = digit; }
  virtual std::int32_t GetDigit() { return digit_; }
  // The animated change; countingUp when the number grew.
  virtual void ChangeDigit(std::int32_t digit, bool countingUp, std::int32_t shown) = 0;
  virtual bool IsBusy() { return false; }

 private:
  std::int32_t shown_ = 0;
  std::int32_t digit_ = 0;
};

// A digit without animation: cell n of the sheet, through the sheet's own cell information.
class SimpleDigitSprite : public DigitSprite {
 public:
  SimpleDigitSprite();
  void LoadSheet(const char* path, std::int32_t cellWidth, std::int32_t cellHeight) override;
  // Beyond the sheet's cells the last one shows.
  void SetDigit(std::int32_t digit) override;
  void ChangeDigit(std::int32_t digit, bool countingUp, std::int32_t shown) override;
  void Update() override;

  VeskSpriteBg* Picture() { return picture_.get(); }

 private:
  ref_ptr<VeskSpriteBg> picture_;
};

using DigitSpriteFactory = VeskFactory2<DigitSprite, SimpleDigitSprite>;
