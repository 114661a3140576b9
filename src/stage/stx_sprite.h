// A character's stand picture: the composition of a character picture file shown as a body
// sprite and, when the face comes in several frames, a face sprite above it that shows the
// current frame; frames marked "eye" blink on a schedule that repeats from the last change.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "presentation/sprite/sprite.h"
#include "presentation/sprite/sprite_bg.h"
#include "stage/stx_file.h"

class VeskStxSprite : public VeskSprite {
 public:
  VeskStxSprite();

  // E_FAIL when the file has no "info" tree; else keeps it and takes its rectangle's top-left
  // corner as the position and its extent as the size.
  HRESULT SetFile(VeskStxFile* file);
  // Composes cloth/face (a failure keeps the previous picture), tints it when tint is not 0
  // (0xRRGGBBAA: colour above, strength in the low byte), shows it in a new body sprite and
  // restarts the blink clock; "eye" frames get a fresh blink schedule.
  void STX_SetStand(const char* cloth, std::int32_t face, std::int32_t unused, std::uint32_t tint);
  // Shows the face frame the blink clock is at.
  void Update() override;

  // (frame index, ms) pairs ended by a pair of 0 ms.
  const std::vector<std::pair<std::int32_t, std::int32_t>>& BlinkSchedule() const { return blink_; }
  const StxPicture& Picture() const { return picture_; }
  VeskSpriteBg* BodySprite() { return body_.get(); }
  VeskSpriteBg* FaceSprite() { return faceSprite_.get(); }
  std::int32_t Face() const { return face_; }

 private:
  void Tint(std::uint32_t tint);
  void BuildBlinkSchedule();

  ref_ptr<VeskSpriteBg> body_;
  ref_ptr<VeskSpriteBg> faceSprite_;
  std::int32_t face_ = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> blink_;
  std::int32_t blinkLength_ = 0;
  VeskTimeCounter blinkClock_;
  StxPicture picture_;
  ref_ptr<VeskStxFile> file_;
};
