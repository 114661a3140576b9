// The voice of a page: one or more files under "voice/", each spoken by a named character,
// started together at a volume that combines the page's voice volume, the user's voice setting
// and the user's setting for that speaker. Settings are read from the scenario player's
// databases at every Prepare. Main thread.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "core/object.h"
#include "core/ref_ptr.h"
#include "sound/pcm_base.h"

struct IGScPlayer;

class VeskScVoiceMng : public VeskObject {
 public:
  // The player is not held: it outlives the manager.
  explicit VeskScVoiceMng(IGScPlayer* player) : player_(player) {}
  VeskScVoiceMng(const VeskScVoiceMng&) = delete;
  VeskScVoiceMng& operator=(const VeskScVoiceMng&) = delete;
  ~VeskScVoiceMng() override { StopAll(0); }

  // Stops what plays and opens one stream per voice of the "＠"-separated list, each at its
  // volume, without starting them. The i-th name of the name list is the i-th voice's speaker;
  // a voice whose file does not open is left out.
  void Prepare(const char* voices, const char* names, std::int32_t volume);
  // Starts every prepared voice once.
  void PlayAll();
  // True while any voice of the list plays.
  bool IsPlaying();
  // Every voice fades out over fade_ms and the list empties at once.
  void StopAll(std::uint32_t fade_ms);

  // The pieces of text between separators, double-byte characters kept whole: an empty text is
  // one empty piece, a separator at the end gives an empty last piece.
  static std::vector<std::string> SplitText(std::string_view text, std::string_view separator);
  // A volume scaled by a user setting s (clamped to -10 .. 0): (10000 - 50 s²) ·
  // (volume + 10000) / 10000 - 10000, truncating.
  static std::int32_t ScaleVolume(std::int32_t volume, std::int32_t setting);

 private:
  // Lets go of the voices that have finished their fade-out.
  void DropFaded();

  std::list<ref_ptr<IGPcmStream>> voices_;
  // Voices let go of by StopAll: a stream ends at once when its last reference goes, so they
  // are held here until their fade-out is over.
  std::list<ref_ptr<IGPcmStream>> fading_;
  IGScPlayer* player_;
};
