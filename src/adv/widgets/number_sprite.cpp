/*
 * Shows an integer as a row of digit sprites, one per decimal place, with optional separators
 * between groups of three. It can also count to a new value in animated steps. SetValue clamps
 * into the minimum and the maximum, which the digit count sets. It makes missing digit sprites
 * through the factory and hands each sprite its digit. Update lays the digits out from the ones
 * place by alignment, pitch and gap, and drives the counting clock. AddValue only queues a change
 * in pending_. Update spends it one step per 41 ms and announces when the next step is due.
 */
#include "adv/widgets/number_sprite.h"

#include <algorithm>

#include "presentation/image/load_bg.h"

namespace {

constexpr int kCountPhaseIdle = 0, kCountPhaseDue = 1, kCountPhaseWaiting = 2;
constexpr int kCountStepMs = 41;

}  // namespace

// A do-while, so 0 counts as one digit. Truncating division ignores the sign, so -15 gives 2.
std::int32_t CountDecimalDigits(std::int64_t v) {
  std::int32_t n = 0;
  do {
    v /= 10;
    ++n;
  } while (v != 0);
  return n;
}

NumberSprite::NumberSprite(IGFactory* digits, const char* sheet, std::int32_t cellWidth, std::int32_t cellHeight)
    : factory_(digits) {
  LoadDigitSheet(sheet, cellWidth, cellHeight);
  SetDigitCount(kMaxDigits);
  SetMinimum(0);
  SetValue(0, false);
}

void NumberSprite::SetDigitCount(std::int32_t n) {
  n = std::clamp(n, 0, kMaxDigits);
  capacity_ = n;
  std::int64_t maximum = 0;
  // The maximum is all nines: 3 digits allow 999, and 0 digits allow only 0.
  for (std::int32_t i = 0; i < n; ++i) maximum = maximum * 10 + 9;
  SetMaximum(maximum);
}

void NumberSprite::SetMinimum(std::int64_t v) {
  minimum_ = v;
  SetValue(std::max(value_, v), false);
}

void NumberSprite::SetMaximum(std::int64_t v) {
  maximum_ = v;
  SetValue(std::min(value_, v), false);
}

void NumberSprite::LoadDigitSheet(const char* path, std::int32_t cellWidth, std::int32_t cellHeight) {
  sheet_ = path ? path : "";
  if (cellWidth != 0 && cellHeight != 0) {
    cell_ = BgSize{cellWidth, cellHeight};
  } else {
    cell_ = BgSize{0, 0};
    if (ref_ptr<IGBg> picture = LoadBg(sheet_.c_str(), 5)) {
      picture->GetSize(&cell_.width, &cell_.height);
      // With no size given, the sheet holds ten digits side by side, so a 200-wide sheet gives
      // 20-wide cells.
      cell_.width /= 10;
    }
  }
  // Digit sprites already made switch to the new sheet as well.
  for (auto& digit : digits_) digit->LoadSheet(sheet_.c_str(), cell_.width, cell_.height);
}

void NumberSprite::SetSeparator(IGBg* picture, std::int32_t x, std::int32_t y) {
  if (picture) {
    for (auto& separator : separators_) {
      if (!separator) separator = CreateSpriteBg();
      if (!separator) continue;
      separator->SetImage(picture);
      if (!HasParent() && !separator->HasParent()) AddChild(separator.get(), 0);
    }
  } else {
    for (auto& separator : separators_) {
      if (separator && separator->HasParent()) separator->Detach();
      separator = ref_ptr<VeskSpriteBg>();
    }
  }
  separatorOffset_ = BgPoint{x, y};
}

void NumberSprite::OnEnterRoot() {
  VeskSprite::OnEnterRoot();
  // Any separator not yet in the tree joins it along with the sprite.
  for (auto& separator : separators_)
    if (separator && !separator->HasParent()) AddChild(separator.get(), 0);
}

void NumberSprite::SetValue(std::int64_t v, bool animated) {
  // Equal non-zero values return before clamping. Zero goes on, so a zero request is still raised
  // to a positive minimum.
  if (v == value_ && v != 0) return;
  v = std::max(std::min(v, maximum_), minimum_);
  const std::int64_t old = value_;
  const bool countingUp = v > old;
  value_ = v;
  if (v == old) return;
  count_ = CountDecimalDigits(v);
  const std::int32_t oldCount = CountDecimalDigits(old);
  std::int64_t remaining = v;
  // Runs over the longer of the new and old digit counts, so places the new value lacks get
  // hidden. For example, 1205 after 7 writes 5, 0, 2, 1 to places 0 to 3.
  for (std::int32_t i = 0; i < std::max(count_, oldCount) && i < capacity_; ++i) {
    const std::int32_t d = static_cast<std::int32_t>(remaining % 10);
    remaining /= 10;
    // Digit sprites are made on first need and kept, with place i at index i.
    if (static_cast<std::size_t>(i) >= digits_.size()) {
      ref_ptr<DigitSprite> made;
      if (factory_) made = ref_ptr<DigitSprite>(dynamic_cast<DigitSprite*>(factory_->CreateInstance()));
      if (!made) return;
      made->LoadSheet(sheet_.c_str(), cell_.width, cell_.height);
      AddChild(made.get(), 0);
      digits_.push_back(made);
    }
    DigitSprite* digit = digits_[static_cast<std::size_t>(i)].get();
    // Places above the new count still get their digit but are hidden.
    const std::int32_t shown = i < count_ ? 1 : 0;
    if (animated) {
      digit->SetShown(shown);
      digit->ChangeDigit(d, countingUp, shown);
    } else {
      digit->SetDigit(d);
      digit->SetShown(shown);
    }
  }
}

void NumberSprite::AddValue(std::int64_t delta, bool animated) {
  if (!animated) {
    SetValue(value_ + delta, false);
    return;
  }
  clock_.Set(0, kCountPhaseDue);
  pending_ += delta;
  // Clamped so that value_ + pending_ stays in range. With value 990 and maximum 999, adding 50
  // queues only 9.
  if (pending_ > 0)
    pending_ = std::min(pending_, maximum_ - value_);
  else
    pending_ = std::max(pending_, minimum_ - value_);
}

BgSize NumberSprite::MeasureDigits(std::int32_t n) {
  // Cells narrower than the pitch take a full pitch each; otherwise the last cell's full width
  // counts. Every three digits past the first add a gap: 7 digits with cell 20, pitch 18 and gap 6
  // give 20 + 108 + 12 = 140.
  const std::int32_t row = cell_.width < pitch_ ? n * pitch_ : cell_.width + (n - 1) * pitch_;
  return BgSize{row + ((n - 1) / 3) * gap_, cell_.height};
}

bool NumberSprite::IsBusy() {
  for (auto& digit : digits_)
    if (digit->IsBusy()) return true;
  return false;
}

void NumberSprite::SetPositionF(float x, float y, float z) {
  // Coordinates truncate toward zero, and the clip then follows the new position.
  VeskSprite::SetPosition(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(z));
  UpdateClip();
}

void NumberSprite::SetSize(std::int32_t width, std::int32_t height) {
  VeskSprite::SetSize(width, height);
  UpdateClip();
}

void NumberSprite::UpdateClip() {
  if (!clipping_) {
    SetClipRect(nullptr);
    return;
  }
  std::int32_t w = 0, h = 0;
  GetSize(&w, &h);
  const std::int32_t x = static_cast<std::int32_t>(GetPosition()->x), y = static_cast<std::int32_t>(GetPosition()->y);
  // The clip is the sprite's own position and size.
  const BgRect clip{x, y, x + w, y + h};
  SetClipRect(&clip);
}

void NumberSprite::Update() {
  std::int32_t w = 0, h = 0;
  GetSize(&w, &h);
  const std::int32_t n = count_, p = pitch_, g = gap_;
  std::int32_t b = 0;
  // b is the x of the ones digit. Digit i sits p i to the left of it, plus one gap for every three
  // places below it.
  switch (align_) {
    case ALIGN_RIGHT:
      // Right alignment: the ones cell ends at the sprite's right edge.
      b = w - cell_.width;
      break;
    case ALIGN_LEFT:
      // Left alignment: the top digit lands at x 0.
      b = (n - 1) * p + ((n - 1) / 3) * g;
      break;
    case ALIGN_CENTRE:
      // Centre alignment: with w 200, 4 digits, pitch 20 and gap 6, b = 100 + 43 - 20 = 123, so
      // the digits sit at 123, 103, 83 and 57.
      b = w / 2 + (((n - 1) / 3) * g + n * p) / 2 - p;
      break;
    default:
      break;
  }
  for (std::size_t k = 0; k < digits_.size(); ++k) {
    const std::int32_t i = static_cast<std::int32_t>(k);
    DigitSprite* digit = digits_[k].get();
    // Sprites past the current count are hidden.
    if (i >= n) {
      digit->SetShown(0);
      continue;
    }
    digit->SetPosition(b - g * (i / 3) - p * i, 0, 0);
    digit->SetShown(1);
  }
  for (std::int32_t c = 0; c < kSeparators; ++c) {
    VeskSpriteBg* separator = separators_[c].get();
    if (!separator) continue;
    // Separator c sits at digit 3c's x plus the offset. It shows only when a digit exists above
    // its group: with 4 digits, only separator 0 shows.
    if (3 * (c + 1) < n) {
      separator->SetPosition(separatorOffset_.x + b - c * (3 * p + g), separatorOffset_.y, 0);
      separator->SetVisible(true);
    } else {
      separator->SetVisible(false);
    }
  }
  switch (clock_.GetMark()) {
    case kCountPhaseDue:
      if (pending_ != 0) {
        // Each step adds the lowest non-zero place of pending_. So 230 goes in three steps of 10,
        // then two steps of 100.
        std::int64_t step = 1;
        while ((pending_ / step) % 10 == 0) step *= 10;
        if (pending_ < 0) step = -step;
        SetValue(value_ + step, true);
        pending_ -= step;
        clock_.Set(0, kCountPhaseWaiting);
      } else {
        clock_.Set(0, kCountPhaseIdle);
      }
      break;
    case kCountPhaseWaiting:
      // The next step comes 41 ms after the last one.
      if (clock_.GetTime() >= kCountStepMs) clock_.Set(0, kCountPhaseDue);
      break;
    default:
      break;
  }
  // The frame after the one that finds a step due counts it.
  if (clock_.GetMark() != kCountPhaseIdle && pending_ != 0)
    clock_.NoteChangeAt(clock_.GetMark() == kCountPhaseDue ? 0 : kCountStepMs);
}
