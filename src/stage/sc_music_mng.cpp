#include "stage/sc_music_mng.h"

#include "presentation/sprite/easing.h"
#include "sound/music_mng.h"

HRESULT VeskScMusicMng::StartRamp(std::int32_t from, std::int32_t to, std::int32_t ms) {
  from_ = from;
  to_ = to;
  ms_ = ms;
  clock_.Set(0, kRamping);
  return 0;
}

HRESULT VeskScMusicMng::Finish() {
  clock_.Set(clock_.GetTime(), 0);
  IGMusicMng* music = GetMusicMng();
  return music ? music->SetSceneVolume(to_) : 0;
}

void VeskScMusicMng::Update() {
  if (clock_.GetMark() != kRamping) return;
  const int t = clock_.GetTime();
  // The easing holds the target from the end on, so the last value sent is the target.
  if (IGMusicMng* music = GetMusicMng()) music->SetSceneVolume(EaseInt(VESK_EASE_LINEAR, ms_, t, from_, to_));
  if (t > ms_)
    clock_.Set(t, 0);
  else
    NoteChangeIn(0);  // a ramp heard on a screen that may draw nothing
}
