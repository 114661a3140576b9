/*
 * Runs the sound device. Init opens the platform output, which pulls from `mixer_`, and sets up
 * the device's own root job. Each real sound object made while the output is open joins `live_`,
 * so Term and SetMasterVolume reach it. OnTimer syncs the output and runs one FramePass of the
 * root job. Jobs call WantPass during that pass, and the shortest period asked for decides whether
 * the timer is re-armed or stopped. Arm keeps every pass on the 50 ms grid counted from `origin_`.
 */
#include "sound/pcm_device.h"

#include <algorithm>
#include <vector>

#include "core/engine_classes.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "platform/time_source.h"
#include "sound/music_mng.h"
#include "sound/null_pcm.h"
#include "sound/pcm_decoder.h"
#include "sound/pcm_mem.h"
#include "sound/pcm_stream.h"
#include "sound/se_mng.h"

VeskPcmDevice::~VeskPcmDevice() { Term(); }

// Term comes first, so a second Init closes the earlier output. If the output fails, `output_` is
// reset and the method returns before any root job or timer service exists, so Create* hand out
// silent objects and WantPass does nothing.
HRESULT VeskPcmDevice::Init(IGWindow*) {
  Term();
  output_ = platform::OpenAudioOutput();
  if (!output_ || !output_->Start(&mixer_)) {
    output_.reset();
    return E_FAIL;
  }
  // Falls back to direct construction when creation by class id fails or yields null.
  if (FAILED(CreateByClassId(CLSID_VeskRootJob, root_job_)) || !root_job_)
    root_job_ = ref_ptr<VeskRootJob>(new VeskRootJob());
  root_job_->SetRenderEnabled(false);
  timers_ = &platform::Timers();
  // Arm measures its offset from the 50 ms grid against this time.
  origin_ = platform::NowMs();
  return 0;
}

HRESULT VeskPcmDevice::Term() {
  // Stopping may destroy nothing, but iterate over a copy all the same.
  const std::vector<IGPcmBase*> live(live_.begin(), live_.end());
  for (IGPcmBase* object : live) object->Stop();
  // Every pump job leaves the tree and stops its buffer, without one more pass of the jobs.
  if (root_job_) {
    VeskJobEnum* e = root_job_->BeginChildren();
    while (VeskJob* child = root_job_->NextChild(e)) child->Detach();
    root_job_->EndChildren(e);
    root_job_->Run();
    root_job_.Reset();
  }
  // Disarm runs after the root job is gone. A pass that still arrived would return early in
  // OnTimer anyway, since `root_job_` is null.
  Disarm();
  if (output_) output_->Stop();
  output_.reset();
  return 0;
}

HRESULT VeskPcmDevice::SetMasterVolume(std::int32_t volume) {
  // An unchanged volume returns without touching any sound.
  if (volume == master_volume_) return 0;
  master_volume_ = volume;
  const std::vector<IGPcmBase*> live(live_.begin(), live_.end());
  // Each sound's own volume is set again, so it is combined anew with the new master volume.
  for (IGPcmBase* object : live) object->SetVolume(object->GetVolume());
  return 0;
}

HRESULT VeskPcmDevice::CreatePcmMem(IGPcmMem** out) {
  if (!out) return E_FAIL;
  IGPcmMem* object;
  if (output_) {
    auto* mem = new VeskPcmMem(this);
    // Only real objects join the live set. MarkLive lets their destructor remove them again;
    // silent objects never enter it.
    live_.insert(mem);
    mem->MarkLive();
    object = mem;
  } else {
    object = new VeskNullPcmMem();
  }
  // The reference added here is the caller's.
  object->AddRef();
  *out = object;
  return 0;
}

HRESULT VeskPcmDevice::CreatePcmStream(IGPcmStream** out) {
  if (!out) return E_FAIL;
  IGPcmStream* object;
  if (output_) {
    auto* stream = new VeskPcmStream(this);
    live_.insert(stream);
    stream->MarkLive();
    object = stream;
  } else {
    object = new VeskNullPcmStream();
  }
  object->AddRef();
  *out = object;
  return 0;
}

HRESULT VeskPcmDevice::CreateSoundBuffer(const SoundBufferDesc& desc, std::unique_ptr<platform::SoundBuffer>* out) {
  if (!out || !output_ || !desc.format) return E_FAIL;
  // Each buffer loses the static flag and gains the software flag, whatever else the caller set.
  const std::uint32_t flags = (desc.flags & ~platform::DSBCAPS_STATIC) | platform::DSBCAPS_LOCSOFTWARE;
  platform::PcmFormat format;
  format.channels = desc.format->channels;
  format.rate = desc.format->samples_per_sec;
  format.bits = desc.format->bits_per_sample;
  // Only plain PCM is accepted, and block_align must equal the frame size the mixer computes from
  // channels and bits.
  if (desc.format->format_tag != WAVE_FORMAT_PCM || desc.format->block_align != format.FrameBytes()) return E_FAIL;
  *out = mixer_.CreateBuffer(flags, desc.bytes, format);
  // A null buffer from the mixer becomes E_FAIL.
  return *out ? 0 : E_FAIL;
}

void VeskPcmDevice::SyncOutput() {
  if (output_) output_->Sync();
}

void VeskPcmDevice::OnTimer() {
  SyncOutput();
  if (!root_job_) return;
  // While `in_pass_` is set, WantPass only collects requests into `wanted_`. The timer is chosen
  // once, after the whole pass.
  in_pass_ = true;
  wanted_ = 0;
  root_job_->FramePass();
  in_pass_ = false;
  if (wanted_ == 0)
    Disarm();
  else
    Arm(wanted_);
}

void VeskPcmDevice::WantPass(std::uint32_t ms) {
  if (!root_job_ || !timers_) return;
  if (in_pass_) {
    // Keeps the shortest request; for example, 500 then 50 leaves 50.
    wanted_ = wanted_ ? std::min(wanted_, ms) : ms;
  } else if (!timer_ || period_ > ms) {
    Arm(ms);
  }
}

void VeskPcmDevice::Arm(std::uint32_t period_ms) {
  // An equal stored period keeps the running timer and its phase.
  if (timer_ && period_ == period_ms) return;
  Disarm();
  // Passes keep to the 50 ms steps since Init whenever they run, so a stop or the end of a voice
  // is seen when it always was: a timer started off a step first runs up to the next one, and
  // the pass there starts the one that was asked for.
  const std::uint32_t off_step = (platform::NowMs() - origin_) % kBusyPassMs;
  // Example: Init at 1000 ms and Arm(50) at 1020 ms gives an `off_step` of 20, so the timer first
  // fires after 30 ms, at 1050.
  period_ = period_ms - off_step;
  timer_ = timers_->Start(period_, [this] { OnTimer(); });
}

void VeskPcmDevice::Disarm() {
  if (timer_) timers_->Stop(timer_);
  timer_ = 0;
  period_ = 0;
}

IGPcmDevice* GetPcmDeviceService() { return VeskIfSingleton<IGPcmDevice>::Get(SID_PcmDevice); }

// Registers factory makers for the decoder, device, music and effects classes, so CreateByClassId
// can build them.
void InstallSoundClasses() {
  SetEngineFactoryMaker(CLSID_VeskPcmDecorder, &MakeEngineFactory<VeskPcmDecorder>);
  SetEngineFactoryMaker(CLSID_VeskPcmDevice, &MakeEngineFactory<VeskPcmDevice>);
  SetEngineFactoryMaker(CLSID_VeskMusicMng, &MakeEngineFactory<VeskMusicMng>);
  SetEngineFactoryMaker(CLSID_VeskSeMng, &MakeEngineFactory<VeskSeMng>);
}
