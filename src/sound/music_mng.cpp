/*
 * Keeps the background music as a list of tracks, with the current one first and older ones behind
 * it while they fade. PlayFile and PlayStream skip a request for the music that is already current
 * and active. Otherwise PlayTrack trims the list, fades the old current track out through Stop,
 * pushes the new track, and StartCurrent opens a PCM stream for it on the device. Update, called
 * after each change, erases every track whose stream is missing or has stopped, so failed starts
 * and finished fades leave the list. The enabled flag and the volumes reach the current track
 * only.
 */
#include "sound/music_mng.h"

#include "core/instance_mng.h"
#include "platform/sjis.h"

namespace {
// More tracks than this (the current one and two fading out) and the oldest ends at once.
constexpr std::size_t kMaxTracks = 3;

// Tolerates tracks that never got a stream.
void EndNow(IGPcmStream* pcm) {
  if (pcm) pcm->StopNow();
}
}  // namespace

IGMusicMng* GetMusicMng() { return VeskIfSingleton<IGMusicMng>::Get(SID_MusicMng); }

VeskMusicMng::~VeskMusicMng() {
  ClearTracks();
  aliases_.clear();
}

HRESULT VeskMusicMng::Init(IGPcmDevice* device) {
  Term();
  // Term runs first and releases tracks and aliases, so a null device leaves the manager empty and
  // unable to start anything.
  if (device) device_ = ref_ptr<IGPcmDevice>(device);
  return 0;
}

HRESULT VeskMusicMng::Term() {
  device_.Reset();
  aliases_.clear();
  ClearTracks();
  volume_ = 0;
  scene_volume_ = 0;
  enabled_ = 1;
  return 0;
}

void VeskMusicMng::ClearTracks() {
  for (Track& t : tracks_) EndNow(t.pcm.get());
  tracks_.clear();
}

HRESULT VeskMusicMng::GetPcmDevice(IGPcmDevice** out) {
  if (!out || !device_) return E_FAIL;
  // The caller gets its own reference and must release it.
  device_->AddRef();
  *out = device_.get();
  return 0;
}

HRESULT VeskMusicMng::SetAlias(const char* alias, const char* file) {
  if (!alias) return 0;
  if (file) {
    aliases_[alias] = file;
  } else {
    aliases_.erase(alias);
  }
  return 0;
}

HRESULT VeskMusicMng::PlayAlias(const char* alias, std::uint8_t loop, std::uint32_t fade_in_ms,
                                std::uint32_t fade_out_ms, std::uint32_t start_sample) {
  auto it = alias ? aliases_.find(alias) : aliases_.end();
  if (it == aliases_.end()) return Stop(fade_out_ms);
  const std::string file = it->second;  // the table may change while the music starts
  return PlayFile(file.c_str(), loop, fade_in_ms, fade_out_ms, start_sample);
}

HRESULT VeskMusicMng::PlayFile(const char* file, std::uint8_t loop, std::uint32_t fade_in_ms,
                               std::uint32_t fade_out_ms, std::uint32_t start_sample) {
  const std::string name = file ? file : "";
  if (!tracks_.empty()) {
    Track& current = tracks_.front();
    // Only name-based tracks match, compared ignoring letter case as Shift-JIS text; a stopped,
    // inactive track of the same name is started afresh.
    if (current.active && !current.source && platform::SjisEqualNoCase(current.file, name)) {
      Update();
      return 0;
    }
  }
  Track track;
  track.loop = loop;
  track.start = start_sample;
  track.file = name;
  return PlayTrack(std::move(track), fade_in_ms, fade_out_ms);
}

HRESULT VeskMusicMng::PlayStream(IGStream* stream, std::uint8_t loop, std::uint32_t fade_in_ms,
                                 std::uint32_t fade_out_ms, std::uint32_t start_sample) {
  if (!tracks_.empty()) {
    Track& current = tracks_.front();
    if (current.active && current.source && current.source.get() == stream) {
      Update();
      return 0;
    }
  }
  Track track;
  track.loop = loop;
  track.start = start_sample;
  if (stream) track.source = ref_ptr<IGStream>(stream);
  // A start failure is dropped here: PlayStream reports 0 even for a stream the PCM stream refuses
  // to open.
  PlayTrack(std::move(track), fade_in_ms, fade_out_ms);
  return 0;
}

HRESULT VeskMusicMng::PlayTrack(Track track, std::uint32_t fade_in_ms, std::uint32_t fade_out_ms) {
  // Trims to two before pushing, so the list never exceeds kMaxTracks; with three listed, the
  // oldest ends at once and the new one makes three again.
  while (tracks_.size() >= kMaxTracks) {
    EndNow(tracks_.back().pcm.get());
    tracks_.pop_back();
  }
  // Stop marks the old current track inactive and fades it before the new track goes in front of
  // it.
  Stop(fade_out_ms);
  tracks_.push_front(std::move(track));
  const HRESULT result = StartCurrent(fade_in_ms);
  Update();
  return result;
}

HRESULT VeskMusicMng::StartCurrent(std::uint32_t fade_in_ms) {
  if (tracks_.empty()) return 0;
  if (!enabled_) {
    // Switched off, a new track gets no stream here, and the following Update drops it.
    FadeOutCurrent(0);
    return 0;
  }
  Track& t = tracks_.front();
  // A stopped track is not restarted, for example by SetEnable.
  if (!t.active) return 0;
  // The stream of an earlier start ends at once with its replacement.
  EndNow(t.pcm.get());
  t.pcm.Reset();
  t.fading = false;
  if (!device_) return 0;
  IGPcmStream* raw = nullptr;
  if (FAILED(device_->CreatePcmStream(&raw)) || !raw) return 0;
  ref_ptr<IGPcmStream> pcm(raw);
  raw->Release();

  HRESULT result;
  if (t.source) {
    t.source->Seek(0);  // a restart reads the file from its beginning again
    result = pcm->Open(t.source.get(), nullptr);
  } else {
    result = pcm->OpenFile(t.file.c_str(), nullptr);
  }
  if (SUCCEEDED(result)) {
    pcm->SetVolume(EffectiveVolume());
    pcm->SetFadeInTime(fade_in_ms);
    pcm->Seek(t.start);
    result = pcm->Play(t.loop);
  }
  if (FAILED(result)) return result;  // listed without a stream: the next Update drops it
  t.pcm = pcm;
  return 0;
}

void VeskMusicMng::FadeOutCurrent(std::uint32_t fade_out_ms) {
  if (tracks_.empty()) return;
  Track& t = tracks_.front();
  // A track already fading keeps its first fade time, so a later Stop with 0 cannot cut it short.
  if (!t.pcm || !t.pcm->IsPlaying() || t.fading) return;
  t.pcm->SetFadeOutTime(fade_out_ms);
  t.pcm->Stop();
  t.fading = true;
}

HRESULT VeskMusicMng::Stop(std::uint32_t fade_out_ms) {
  if (tracks_.empty()) return 0;
  tracks_.front().active = false;
  FadeOutCurrent(fade_out_ms);
  return 0;
}

std::int32_t VeskMusicMng::IsPlaying() {
  if (tracks_.empty()) return 0;
  Track& t = tracks_.front();
  return t.active && t.pcm && t.pcm->IsPlaying() ? 1 : 0;
}

HRESULT VeskMusicMng::SetEnable(std::uint8_t enabled) {
  const std::uint8_t on = enabled ? 1 : 0;
  if (on == enabled_) return 0;
  enabled_ = on;
  if (on) {
    StartCurrent(kEnableFadeMs);
  } else {
    FadeOutCurrent(kEnableFadeMs);
  }
  return 0;
}

HRESULT VeskMusicMng::SetVolume(std::int32_t volume) {
  if (volume == volume_) return 0;
  volume_ = volume;
  // Only the current track follows volume changes; tracks fading out keep the level they had.
  if (IsPlaying()) tracks_.front().pcm->SetVolume(EffectiveVolume());
  return 0;
}

HRESULT VeskMusicMng::SetSceneVolume(std::int32_t volume) {
  if (volume == scene_volume_) return 0;
  scene_volume_ = volume;
  if (IsPlaying()) tracks_.front().pcm->SetVolume(EffectiveVolume());
  return 0;
}

HRESULT VeskMusicMng::Update() {
  for (auto it = tracks_.begin(); it != tracks_.end();) {
    // The current track is erased too once its stream stops, so a non-looping track ends and
    // IsPlaying turns 0.
    if (it->pcm && it->pcm->IsPlaying()) {
      ++it;
      continue;
    }
    EndNow(it->pcm.get());
    it = tracks_.erase(it);
  }
  return 0;
}

std::uint32_t VeskMusicMng::GetPositionMs() {
  PcmPlayInfo info;
  info.flags = 1;
  GetPlayInfo(&info);
  return static_cast<std::uint32_t>(info.position_ms);
}

HRESULT VeskMusicMng::GetPlayInfo(PcmPlayInfo* info) {
  if (!info) return 1;
  // Without a stream the record is left as the caller filled it, yet 0 is returned.
  if (!tracks_.empty() && tracks_.front().pcm) tracks_.front().pcm->GetPlayInfo(info);
  return 0;
}

std::uint32_t VeskMusicMng::GetLengthMs() {
  if (tracks_.empty() || !tracks_.front().pcm) return 0;
  return tracks_.front().pcm->GetLengthMs();
}
