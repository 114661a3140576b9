// A non-negative number as a row of digit sprites: clamped to its bounds, at most 18 digits
// without leading zeros, optional separators between groups of three, aligned right, left or
// centred in its box, and able to count towards a new value one step at a time (the lowest
// non-zero digit first, a step every 41 ms or more).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "adv/widgets/digit_sprite.h"
#include "core/counter.h"
#include "core/interface_mng.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"
#include "presentation/sprite/sprite_bg.h"
#include "raster/bg.h"

// The number of decimal digits of v: 1 for 0.
std::int32_t CountDecimalDigits(std::int64_t v);

class NumberSprite : public VeskSprite {
 public:
  enum : std::int32_t { ALIGN_RIGHT = 0, ALIGN_LEFT = 1, ALIGN_CENTRE = 2 };
  static constexpr std::int32_t kMaxDigits = 18;
  static constexpr std::int32_t kSeparators = 5;

  // Cell sizes 0, 0: a tenth of the sheet's width and its height.
  NumberSprite(IGFactory* digits, const char* sheet, std::int32_t cellWidth, std::int32_t cellHeight);

  // At most 18; the maximum becomes the largest number of n digits.
  virtual void SetDigitCount(std::int32_t n);
  // Both move the value into the new bounds at once.
  virtual void SetMinimum(std::int64_t v);
  virtual void SetMaximum(std::int64_t v);
  virtual void LoadDigitSheet(const char* path, std::int32_t cellWidth, std::int32_t cellHeight);
  // Separator c stands left of digit group c, at the place of digit 3c moved by the offset.
  // Null takes them away.
  virtual void SetSeparator(IGBg* picture, std::int32_t x, std::int32_t y);
  // Other modes put the units digit at x 0.
  virtual void SetAlignMode(std::int32_t mode) { align_ = mode; }
  virtual void SetDigitSpacing(std::int32_t pitch, std::int32_t gap) {
    pitch_ = pitch;
    gap_ = gap;
  }
  virtual void GetDigitSpacing(std::int32_t* pitch, std::int32_t* gap) {
    if (pitch) *pitch = pitch_;
    if (gap) *gap = gap_;
  }
  virtual void SetValue(std::int64_t v, bool animated);
  // Animated: counted in by Update, limited so that counting stays within the bounds.
  virtual void AddValue(std::int64_t delta, bool animated);
  virtual std::int64_t GetValue() { return value_; }
  virtual BgSize MeasureDigits(std::int32_t n);
  // Takes effect at the next move or resize.
  virtual void SetClipping(bool on) { clipping_ = on; }
  virtual bool IsBusy();
  virtual void SetPositionF(float x, float y, float z);

  void OnEnterRoot() override;
  void Update() override;
  void SetPositionVec(const Vec3f* p) override { SetPositionF(p->x, p->y, p->z); }
  void SetSize(std::int32_t width, std::int32_t height) override;
  void SetSizeFromPoint(const BgSize* size) override { SetSize(size->width, size->height); }

  std::int64_t GetMaximum() const { return maximum_; }
  std::int64_t GetMinimum() const { return minimum_; }
  std::int64_t GetPending() const { return pending_; }
  std::int32_t GetDigitCapacity() const { return capacity_; }
  BgSize GetCellSize() const { return cell_; }
  std::vector<ref_ptr<DigitSprite>>& Digits() { return digits_; }
  VeskSpriteBg* Separator(int c) { return separators_[c].get(); }

 private:
  void UpdateClip();

  std::int32_t align_ = ALIGN_RIGHT;
  std::int32_t pitch_ = 0;
  std::int32_t gap_ = 0;
  BgPoint separatorOffset_{0, 0};
  std::int32_t capacity_ = kMaxDigits;
  ref_ptr<IGFactory> factory_;
  std::string sheet_;
  BgSize cell_{0, 0};
  std::int64_t value_ = -1;
  std::int64_t maximum_ = 999999999999999999LL;
  std::int64_t minimum_ = 0;
  std::int32_t count_ = 1;
  std::vector<ref_ptr<DigitSprite>> digits_;
  ref_ptr<VeskSpriteBg> separators_[kSeparators];
  bool clipping_ = true;
  VeskTimeCounter clock_;
  std::int64_t pending_ = 0;
};
