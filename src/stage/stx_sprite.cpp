/*
 * Shows a character picture file as a sprite. SetFile keeps the file and places and sizes the
 * sprite from its rectangle. STX_SetStand composes a cloth and face into picture_, tints it when
 * asked and shows it in a body child. Update then picks which face frame a second child shows,
 * using the blink clock and schedule. Without a file, STX_SetStand composes nothing and picture_
 * stays as it was.
 */
#include "stage/stx_sprite.h"

#include <algorithm>
#include <random>

namespace {

// r(n): 0 .. n - 1. One sequence for the process, so a replayed run blinks the same.
std::int32_t Random(std::int32_t n) {
  // Static, so it is seeded once and every stand in the process draws from the same sequence.
  static std::minstd_rand generator(20);
  // With n = 3000 the result lies in 0 .. 2999, so 2000 + Random(3000) gives a wait of 2000 to
  // 4999 ms.
  return static_cast<std::int32_t>(generator() % static_cast<std::uint32_t>(n));
}

}  // namespace

VeskStxSprite::VeskStxSprite() = default;

HRESULT VeskStxSprite::SetFile(VeskStxFile* file) {
  // A file whose Info() is null, such as one never opened, is refused and nothing is kept.
  if (!file || !file->Info()) return E_FAIL;
  file_ = ref_ptr<VeskStxFile>(file);
  const BgRect& r = file->Rect();
  // A rect of (100, 50, 140, 110) places the sprite at (100, 50) and sizes it 40 by 60.
  SetPosition(r.left, r.top, 0);
  SetSize(r.right - r.left, r.bottom - r.top);
  return S_OK;
}

// face_ is set before composing, so it changes even when GetData leaves picture_ as it was. A kept
// picture still gets a new body child below.
void VeskStxSprite::STX_SetStand(const char* cloth, std::int32_t face, std::int32_t, std::uint32_t tint) {
  face_ = face;
  if (file_) file_->GetData(cloth, face, &picture_);
  // Tint runs before the body sprite takes the picture, because it replaces picture_.picture with
  // a tinted copy.
  if (tint != 0) Tint(tint);
  if (picture_.picture) {
    if (body_) body_->Detach();
    body_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    body_->SetImage(picture_.picture.get());
    body_->SetPosition(picture_.bodyRect.left, picture_.bodyRect.top, 0);
    AddChild(body_.get(), 0);
  }
  // Restarting the clock at 0 makes the schedule start from its first frame-0 wait each time a
  // stand is set.
  blinkClock_.Set(0, 0);
  if (picture_.option == "eye") BuildBlinkSchedule();
}

void VeskStxSprite::Tint(std::uint32_t tint) {
  // A stand that never composed has nothing to tint.
  if (!picture_.picture || !picture_.picture->GetPixels()) return;
  std::int32_t w = 0, h = 0;
  picture_.picture->GetSize(&w, &h);
  // The colour picture must cover the largest of the body and every face frame, because one colour
  // picture serves them all.
  for (LayerImage& f : picture_.faceFrames) {
    std::int32_t fw = 0, fh = 0;
    f.picture->GetSize(&fw, &fh);
    w = std::max(w, fw), h = std::max(h, fh);
  }
  // The body may be the image manager's cached layer itself: tint a copy.
  ref_ptr<IGBg> own = CreateBg();
  if (!own || own->CopyFrom(picture_.picture.get()) < 0) return;
  picture_.picture = own;
  ref_ptr<IGBg> colour = CreateBlankBg(w, h, true, false);
  if (!colour || !colour->GetPixels()) return;
  // tint >> 8 moves the colour into the low 24 bits, and 0xFF000000 makes it opaque. For example,
  // 0xFF000080 gives 0xFFFF0000 with strength 0x80 = 128.
  colour->Fill(0xFF000000u | tint >> 8, nullptr);
  const std::int32_t strength = static_cast<std::int32_t>(tint & 0xFF);
  // The overlay draws only between rectangles of one size: each picture takes its own part.
  auto tintOne = [&](IGBg* picture) {
    std::int32_t pw = 0, ph = 0;
    picture->GetSize(&pw, &ph);
    const BgRect own{0, 0, pw, ph};
    picture->Blt(colour.get(), 0, 0, strength, &own, nullptr, nullptr, BG_BLEND_OVERLAY);
  };
  tintOne(picture_.picture.get());
  for (LayerImage& f : picture_.faceFrames) tintOne(f.picture.get());
}

// Fourteen (frame, ms) pairs. Four random frame-0 waits separate runs of frame 1 for 50 ms and
// frame 2 for 120 ms, with a 2, 1, 2 run after the second wait. The {0, 0} pair closes the list.
void VeskStxSprite::BuildBlinkSchedule() {
  blink_ = {{0, 2000 + Random(3000)}, {1, 50}, {2, 120}, {0, 5000 + Random(2000)}, {2, 120},
            {1, 50},  {2, 120},  {0, 2000 + Random(2000)}, {1, 50}, {2, 120}, {0, 4000 + Random(2000)},
            {1, 50},  {2, 120},  {0, 0}};
  blinkLength_ = 0;
  // blinkLength_ is the total in ms, the period by which Update wraps the clock; the closing {0,
  // 0} adds nothing.
  for (const auto& [frame, ms] : blink_) blinkLength_ += ms;
}

void VeskStxSprite::Update() {
  const std::size_t frames = picture_.faceFrames.size();
  // With fewer than two frames nothing can change, so a face sprite left from an earlier stand is
  // removed.
  if (frames < 2) {
    if (faceSprite_) {
      faceSprite_->Detach();
      faceSprite_.Reset();
    }
    return;
  }
  if (!faceSprite_) {
    faceSprite_ = ref_ptr<VeskSpriteBg>(new VeskSpriteBg());
    // The face child goes in at 1, above the body child that STX_SetStand adds at 0.
    AddChild(faceSprite_.get(), 1);
  }
  std::int32_t index = 0;
  if (blinkLength_ > 0) {
    // Wraps the time into 0 .. blinkLength_ - 1; a negative remainder is moved up by one period.
    std::int32_t t = blinkClock_.GetTime() % blinkLength_;
    if (t < 0) t += blinkLength_;
    // Walks the pairs, subtracting each duration. With a first wait of 3000, t = 3020 passes frame
    // 0, leaves 20 < 50 and picks frame 1, asking for a change in 30 ms. Without a schedule, index
    // stays 0.
    for (const auto& [frame, ms] : blink_) {
      index = frame;
      if (ms == 0) break;
      if (t < ms) {
        NoteChangeIn(ms - t);
        break;
      }
      t -= ms;
    }
  }
  // The modulo keeps a schedule frame index within the frames this picture has.
  LayerImage& shown = picture_.faceFrames[static_cast<std::size_t>(index) % frames];
  faceSprite_->SetImage(shown.picture.get());
  faceSprite_->SetPosition(shown.rect.left, shown.rect.top, 0);
}
