/*
 * Plays numbered effects and streamed sounds, and tracks each play under an id. Load gives a
 * number its voices: the first decodes the file, the rest duplicate it, and any that cannot be
 * made become a VeskNullPcmMem. Play starts a free voice or takes the oldest, while looping plays
 * and PlayStream open a fresh stream per play. plays_ maps ids to shared PlayingInfo, Update drops
 * ended one-shot plays once per frame, and every sound's volume combines volume_ with its play
 * volume.
 */
#include "sound/se_mng.h"

#include <algorithm>

#include "core/instance_mng.h"
#include "sound/null_pcm.h"

IGSeMng* GetSeMng() { return VeskIfSingleton<IGSeMng>::Get(SID_SeMng); }

VeskSeMng::~VeskSeMng() {
  plays_.clear();
  sounds_.clear();
  device_.Reset();
}

HRESULT VeskSeMng::Init(IGPcmDevice* device) {
  // Term runs first, so ids, volumes and the device reset; a null device leaves the manager
  // without one.
  Term();
  if (device) device_ = ref_ptr<IGPcmDevice>(device);
  return 0;
}

HRESULT VeskSeMng::Term() {
  next_play_id_ = 0;
  frame_count_ = 1;
  volume_ = 0;
  default_play_volume_ = 0;
  enabled_ = 1;
  // Streamed plays end as their last reference goes; voices are told to stop here.
  const auto plays = std::move(plays_);
  plays_.clear();
  for (const auto& [id, info] : plays) {
    info->playing = false;
    if (info->sound->IsPlaying()) info->sound->Stop();
  }
  device_.Reset();
  return 0;
}

HRESULT VeskSeMng::GetPcmDevice(IGPcmDevice** out) {
  if (!out || !device_) return E_FAIL;
  // The caller gets its own reference.
  device_->AddRef();
  *out = device_.get();
  return 0;
}

HRESULT VeskSeMng::Load(std::int32_t number, const char* file, std::int32_t voices) {
  // At least one voice, so Play's min_element never sees an empty list.
  voices = std::max(voices, 1);
  Sound& sound = sounds_[number];
  sound.voices.clear();  // voices still listed among the plays sound on until they end
  sound.file = file ? file : "";

  // Voice 0 decodes the file; the others copy its buffer. Whatever cannot be made is a silent
  // sound, so that playing never has to ask.
  ref_ptr<IGPcmMem> first;
  IGPcmMem* raw = nullptr;
  if (device_ && SUCCEEDED(device_->CreatePcmMem(&raw)) && raw) {
    first = ref_ptr<IGPcmMem>(raw);
    raw->Release();
    first->OpenFile(sound.file.c_str(), nullptr);
  } else {
    first = ref_ptr<IGPcmMem>(new VeskNullPcmMem());
  }
  for (std::int32_t i = 0; i < voices; ++i) {
    auto info = std::make_shared<PlayingInfo>();
    ref_ptr<IGPcmMem> voice = first;
    if (i > 0) {
      raw = nullptr;
      if (SUCCEEDED(first->Duplicate(&raw)) && raw) {
        voice = ref_ptr<IGPcmMem>(raw);
        raw->Release();
      } else {
        voice = ref_ptr<IGPcmMem>(new VeskNullPcmMem());
      }
    }
    info->sound = ref_ptr<IGPcmBase>(static_cast<IGPcmBase*>(voice.get()));
    sound.voices.push_back(std::move(info));
  }
  return 0;
}

HRESULT VeskSeMng::Update() {
  ++frame_count_;
  std::vector<Info> ended;
  for (const auto& [id, info] : plays_)
    if (!info->loop && !info->sound->IsPlaying()) ended.push_back(info);
  for (const Info& info : ended) StopEntry(info);
  // Each number can start one voice per frame again.
  for (auto& [number, sound] : sounds_) sound.started_this_frame = false;
  return 0;
}

HRESULT VeskSeMng::PlayStream(const char* file, std::uint8_t loop, std::int32_t* play_id) {
  if (play_id) *play_id = -1;
  if (!device_) return E_FAIL;
  auto info = std::make_shared<PlayingInfo>();
  info->loop = loop;
  info->playing = true;
  info->play_volume = default_play_volume_;
  IGPcmStream* raw = nullptr;
  if (FAILED(device_->CreatePcmStream(&raw)) || !raw) return E_FAIL;
  ref_ptr<IGPcmStream> stream(raw);
  raw->Release();
  const HRESULT result = stream->OpenFile(file, nullptr);
  if (FAILED(result)) return result;
  info->sound = ref_ptr<IGPcmBase>(static_cast<IGPcmBase*>(stream.get()));
  StartEntry(info, play_id);
  return 0;
}

HRESULT VeskSeMng::Play(std::int32_t number, std::uint8_t loop, std::int32_t* play_id) {
  if (play_id) *play_id = -1;
  auto it = sounds_.find(number);
  if (it == sounds_.end()) return E_FAIL;
  Sound& sound = it->second;
  // Looping plays are streamed, one new stream each, and skip the once-per-frame limit.
  if (loop) return PlayStream(sound.file.c_str(), loop, play_id);
  // A second start in one frame returns 0 with play_id -1.
  if (sound.started_this_frame) return 0;
  sound.started_this_frame = true;

  Info voice;
  for (const Info& v : sound.voices) {
    if (!v->playing) {
      voice = v;
      voice->play_volume = default_play_volume_;
      break;
    }
  }
  if (!voice) {
    // The voice started longest ago, the first of equals; it keeps its play volume.
    voice = *std::min_element(sound.voices.begin(), sound.voices.end(),
                              [](const Info& a, const Info& b) { return a->start_stamp < b->start_stamp; });
    // The taken voice's old id leaves plays_ before it gets a new one.
    StopEntry(voice);
  }
  StartEntry(voice, play_id);
  return 0;
}

void VeskSeMng::StartEntry(const Info& info, std::int32_t* play_id) {
  // start_stamp is the frame count, so voices started in the same frame tie.
  info->start_stamp = frame_count_;
  info->playing = true;
  info->play_id = next_play_id_++;
  // While disabled, the play is listed with an id but not sounded.
  if (enabled_) {
    info->sound->SetVolume(CombineVolumes(volume_, info->play_volume));
    info->sound->Play(info->loop);
  }
  plays_[info->play_id] = info;
  if (play_id) *play_id = info->play_id;
}

void VeskSeMng::StopEntry(const Info& info) {
  info->playing = false;
  if (info->sound->IsPlaying()) info->sound->Stop();
  auto it = plays_.find(info->play_id);
  // Only the entry still holding this info is erased, so an id reused after Term leaves the newer
  // play alone.
  if (it != plays_.end() && it->second == info) plays_.erase(it);
}

VeskSeMng::Info VeskSeMng::Find(std::int32_t play_id) const {
  auto it = plays_.find(play_id);
  return it == plays_.end() ? Info() : it->second;
}

HRESULT VeskSeMng::Stop(std::int32_t play_id) {
  if (Info info = Find(play_id)) StopEntry(info);
  return 0;
}

std::uint8_t VeskSeMng::IsPlaying(std::int32_t play_id) {
  Info info = Find(play_id);
  return info ? info->sound->IsPlaying() : 0;
}

HRESULT VeskSeMng::StopSound(std::int32_t number) {
  auto it = sounds_.find(number);
  if (it == sounds_.end()) return E_FAIL;
  const std::vector<Info> voices = it->second.voices;
  for (const Info& v : voices) StopEntry(v);
  return 0;
}

std::uint8_t VeskSeMng::IsSoundPlaying(std::int32_t number) {
  auto it = sounds_.find(number);
  if (it == sounds_.end()) return 0;
  for (const Info& v : it->second.voices)
    if (v->sound->IsPlaying()) return 1;
  return 0;
}

HRESULT VeskSeMng::StopAll() {
  std::vector<Info> all;
  // Collected first because StopEntry erases from plays_.
  for (const auto& [id, info] : plays_) all.push_back(info);
  for (const Info& info : all) StopEntry(info);
  return 0;
}

HRESULT VeskSeMng::SetEnable(std::uint8_t enabled) {
  enabled_ = enabled;
  return 0;
}

HRESULT VeskSeMng::SetVolume(std::int32_t volume) {
  if (volume == volume_) return 0;
  volume_ = volume;
  // Only listed plays are updated here; later starts take the new volume in StartEntry.
  for (const auto& [id, info] : plays_) info->sound->SetVolume(CombineVolumes(volume_, info->play_volume));
  return 0;
}

HRESULT VeskSeMng::SetDefaultPlayVolume(std::int32_t volume) {
  default_play_volume_ = volume;
  return 0;
}

HRESULT VeskSeMng::SetPlayVolume(std::int32_t play_id, std::int32_t volume) {
  Info info = Find(play_id);
  if (!info) return 0;
  info->play_volume = volume;
  info->sound->SetVolume(CombineVolumes(volume_, volume));
  return 0;
}

std::int32_t VeskSeMng::GetPlayVolume(std::int32_t play_id) {
  Info info = Find(play_id);
  // Returns the sound's own volume, which is the combined one, not play_volume.
  return info ? info->sound->GetVolume() : 0;
}
